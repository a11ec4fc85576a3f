#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/images/VeltoRemoteImageURLPolicy.hpp"
#include "editor/clipboard/URIReference.hpp"
#include "platform/net/HttpSession.hpp"

namespace velto {

// What a fetch ends with: the body and the last response head, or a sentence.
struct VeltoRemoteImageFetchResponse {
    std::vector<uint8_t> bytes;
    std::optional<HttpResponseHead> response;
};
struct VeltoRemoteImageFetchFailure {
    std::string text;
};
using VeltoRemoteImageFetchOutcome = std::variant<VeltoRemoteImageFetchResponse, VeltoRemoteImageFetchFailure>;

// What the pipeline fetches through: one call of the completion per fetch,
// on any thread, except for fetches that `cancelAll` drops after they started.
class VeltoRemoteImageFetching {
public:
    using Completion = std::function<void(VeltoRemoteImageFetchOutcome)>;
    virtual ~VeltoRemoteImageFetching() = default;
    virtual void fetch(const URIReference& url, Completion completion) = 0;
    virtual void cancelAll() = 0;
};

// The one network client of remote images. Every URL, and every redirect
// target, passes the network check on the admission queue first; the
// connection goes directly to the addresses that check judged public (and
// every socket is judged again as it opens); redirects are followed here,
// never by the session; the status, the declared length and the body are
// held to the limits as they arrive. At most 4 transfers run per host; more
// wait in order.
class VeltoRemoteImageTransport final : public VeltoRemoteImageFetching {
public:
    static constexpr std::string_view cancelledText = "Remote image loading was cancelled.";
    static constexpr std::string_view noRedirectDestinationText = "Remote image redirect has no destination.";
    static constexpr int maximumConnectionsPerHost = 4;

    struct Options {
        VeltoRemoteImageURLPolicy::Rules rules;
        std::string caFile;           // the system's store when empty
        double timeoutSeconds = 10.0; // the whole fetch, and the connect and idle limits
    };

    VeltoRemoteImageTransport();
    explicit VeltoRemoteImageTransport(Options options);
    ~VeltoRemoteImageTransport() override;

    void fetch(const URIReference& url, Completion completion) override;
    void cancelAll() override;

    // The finding of a response head: a status outside 200 to 299, or a
    // declared length above the limit (-1 is undeclared); none passes.
    static std::optional<std::string> responseFinding(long status, int64_t declaredLength, int64_t maximumBytes);
    static std::string sizeText(int64_t maximumBytes);

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace velto
