/*
 * Checks the text of a relative image destination, resolves it against the document's project
 * root, and reads the file on the calling thread. When that read is refused access, the request
 * moves to a serial queue for a second read while the caller waits for a limited time. A gate
 * shared by the process admits one such retry at a time. The caller and the job share the result
 * and the semaphore, so either may finish first.
 */
#include "desktop/images/MarkdownImageLoader.hpp"

#include "editor/clipboard/URIReference.hpp"
#include "editor/images/MarkdownLocalAssetReader.hpp"
#include "editor/images/MarkdownPercentDecoding.hpp"
#include "editor/images/MarkdownProjectRoot.hpp"
#include "platform/dispatch/SerialQueue.hpp"

#include <chrono>
#include <mutex>
#include <semaphore>
#include <vector>

namespace velto::MarkdownImageLoader {

namespace {

using namespace MarkdownLocalAssetRead;

// Applied twice in `readLocal`: to the destination as written and to its decoded form.
constexpr std::size_t maximumPathBytes = 4096;
constexpr auto coordinationWait = std::chrono::milliseconds(500);

constexpr std::string_view unsavedText = "Unsaved documents cannot resolve local images.";
constexpr std::string_view tooLongText = "Local image path exceeds the 4 KiB limit.";
constexpr std::string_view absoluteText = "Absolute paths and file URLs are blocked.";
constexpr std::string_view encodingText =
    "Local image path has invalid percent encoding or exceeds the path limit.";
constexpr std::string_view blockedComponentText =
    "Local image path contains a blocked absolute, backslash, NUL, or control component.";
constexpr std::string_view traversalText = "Local image traversal outside the project root is blocked.";
constexpr std::string_view busyText =
    "Local image coordination is busy; retry when the current access request finishes.";
constexpr std::string_view timeOutText = "Local image access exceeded the 500 ms coordination limit.";
// The coordinator's own refusal; kept for platforms that coordinate file access.
[[maybe_unused]] constexpr std::string_view notGrantedText =
    "Local image access was not granted or the file changed during coordination.";
constexpr std::string_view uncoordinatedText = "Local image access could not be coordinated.";

LocalReadResult failure(std::string_view text) { return std::unexpected(std::string(text)); }

// Whether a coordinated read is running; one for the process.
struct RelatedAssetCoordinationGate {
    std::mutex lock;
    // Set by the caller in `readCoordinated` and cleared by the job, so a retry whose caller has
    // timed out still holds the gate until its read ends.
    bool active = false;

    static RelatedAssetCoordinationGate& shared() {
        static RelatedAssetCoordinationGate gate;
        return gate;
    }
};

// The answer of one coordinated read, shared by the waiting caller and the job.
struct LocalReadBox {
    std::mutex lock;
    // Empty until the job has stored its answer.
    std::optional<LocalReadResult> storage;
};

SerialQueue& coordinationQueue() {
    // Lives as long as the process: a decode may still read while it ends.
    static auto* queue = new SerialQueue("com.tessarwick.Velto.related-asset-coordination");
    return *queue;
}

struct ReadRequest {
    std::vector<std::string> components;
    std::string documentURL;
    std::string targetURL;
    int64_t maximumBytes;
    std::string root;
    std::shared_ptr<LocalAssetSystemCalls> calls;
};

// Keeps a refusal of access apart from other failures, because `readLocal` retries that case
// alone.
MarkdownLocalAssetDetailedReadResult readOnce(const ReadRequest& request) {
    return MarkdownLocalAssetReader::readDetailed(request.components, request.documentURL, request.targetURL,
                                                  request.maximumBytes, request.root, *request.calls);
}

// Without file coordination on this platform, the job reads the target once
// more; a permission refusal then is final.
void runCoordinatedJob(const ReadRequest& request, LocalReadBox& box, std::binary_semaphore& done) {
    LocalReadResult result = MarkdownLocalAssetReader::deniedAsFailure(readOnce(request));
    {
        // The answer is stored before the semaphore is released, so a caller that wakes finds it.
        // The gate opens before the release too, so a caller that asks again at once is not turned
        // away because of this job.
        const std::lock_guard guard(box.lock);
        box.storage = std::move(result);
    }
    {
        RelatedAssetCoordinationGate& gate = RelatedAssetCoordinationGate::shared();
        const std::lock_guard guard(gate.lock);
        gate.active = false;
    }
    done.release();
}

LocalReadResult readCoordinated(ReadRequest request) {
    RelatedAssetCoordinationGate& gate = RelatedAssetCoordinationGate::shared();
    {
        const std::lock_guard guard(gate.lock);
        // A second retry is refused at once instead of queued, since its wait would include the
        // time of the read ahead of it.
        if (gate.active) return failure(busyText);
        gate.active = true;
    }
    // Shared ownership, because the job may write the result and release the semaphore after the
    // caller has timed out and returned.
    auto box = std::make_shared<LocalReadBox>();
    auto done = std::make_shared<std::binary_semaphore>(0);
    coordinationQueue().async([request = std::move(request), box, done] { runCoordinatedJob(request, *box, *done); });
    // A timeout does not stop the job; its late answer goes into a box that nobody reads.
    if (!done->try_acquire_for(coordinationWait)) return failure(timeOutText);
    const std::lock_guard guard(box->lock);
    if (!box->storage) return failure(uncoordinatedText);
    return std::move(*box->storage);
}

bool parsesWithScheme(std::string_view source) {
    const std::optional<URIReference> uri = URIReference::parse(source);
    return uri && uri->scheme;
}

} // namespace

LocalReadResult readLocal(std::string_view source, const std::optional<std::string>& documentURL,
                          int64_t maximumEncodedBytes, const std::shared_ptr<LocalAssetSystemCalls>& calls) {
    if (!documentURL) return failure(unsavedText);
    if (source.size() > maximumPathBytes) return failure(tooLongText);
    if (source.starts_with('/') || parsesWithScheme(source)) return failure(absoluteText);
    const std::optional<std::string> decoded = MarkdownPercentDecoding::decoded(source);
    if (!decoded || decoded->size() > maximumPathBytes) return failure(encodingText);
    // Checked again after decoding: "%2Fa.png" passes the first slash test but decodes to
    // "/a.png".
    if (decoded->starts_with('/') || MarkdownProjectRoot::holdsBlockedCharacter(*decoded))
        return failure(blockedComponentText);

    const std::string documentFolder = MarkdownProjectRoot::deletingLastComponent(*documentURL);
    // Without a project root, the document's own folder becomes the boundary.
    const std::string root =
        MarkdownProjectRoot::root(documentURL, MarkdownProjectRoot::itemExists).value_or(documentFolder);
    std::optional<std::vector<std::string>> components =
        MarkdownProjectRoot::componentsWithinRoot(*decoded, documentFolder, root);
    if (!components) return failure(traversalText);
    std::string target = root;
    for (const std::string& component : *components) target = MarkdownProjectRoot::appendingComponent(target, component);
    target = MarkdownProjectRoot::standardizedPath(target);
    // The closing slash makes the comparison end at a folder boundary: with root "/p", the target
    // "/p/a.png" matches "/p/", while "/pq/a.png" does not. A root that already ends in a slash
    // gets no second one.
    const std::string prefix = root.ends_with('/') ? root : root + "/";
    if (!target.starts_with(prefix)) return failure(traversalText);

    ReadRequest request{std::move(*components), *documentURL, std::move(target), maximumEncodedBytes, root, calls};
    MarkdownLocalAssetDetailedReadResult first = readOnce(request);
    // `readOnce` takes the request by const reference, so it is still whole here and can move into
    // the retry.
    if (std::holds_alternative<AccessDenied>(first)) return readCoordinated(std::move(request));
    return MarkdownLocalAssetReader::deniedAsFailure(std::move(first));
}

} // namespace velto::MarkdownImageLoader
