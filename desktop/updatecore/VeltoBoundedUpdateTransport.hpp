#pragma once

#include <memory>
#include <optional>

#include "desktop/updatecore/VeltoUpdateTransporting.hpp"
#include "platform/dispatch/MainQueue.hpp"
#include "platform/net/HttpSession.hpp"

namespace velto {

class VeltoUpdateNetworkOperation;

// The transport over the HTTP session: no redirects, only status 200 from
// exactly the requested URL, a manifest of at most 64 KiB and an archive of
// exactly the announced size. One operation runs at a time; starting another
// cancels it. Make it with std::make_shared: a running operation reaches
// the transport only weakly, so releasing the transport leaves it to finish
// and deliver.
class VeltoBoundedUpdateTransport final : public VeltoUpdateTransporting,
                                          public std::enable_shared_from_this<VeltoBoundedUpdateTransport> {
public:
    explicit VeltoBoundedUpdateTransport(std::optional<HttpSessionConfiguration> configuration = std::nullopt,
                                         MainQueue mainQueue = MainQueue::standard());
    ~VeltoBoundedUpdateTransport() override;

    // No cache, cookies or credentials; 15 s without data, 120 s in all.
    static HttpSessionConfiguration ephemeralConfiguration();
    // At exit: cancels every running transfer of any transport and waits up
    // to three seconds in all for their workers, leaving one that does not
    // stop. Their completions are posted but never run.
    static void abandonAll();

    const HttpSessionConfiguration& configuration() const { return configuration_; }

    void fetchManifest(const std::string& url, ManifestCompletion completion) override;
    void downloadArchive(const std::string& url, uint64_t expectedSize, const std::string& destination,
                         Progress progress, ArchiveCompletion completion) override;
    void cancel() override;

private:
    template <typename Result>
    std::function<void(const Result&)> wrapped(std::function<void(const Result&)> completion);
    void run(std::shared_ptr<VeltoUpdateNetworkOperation> operation, const std::string& url, const char* accept);

    HttpSessionConfiguration configuration_;
    MainQueue mainQueue_;
    std::shared_ptr<VeltoUpdateNetworkOperation> operation_;
    uint64_t generation_ = 0; // of the running operation
};

} // namespace velto
