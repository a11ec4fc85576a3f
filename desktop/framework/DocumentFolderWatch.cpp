#include "desktop/framework/DocumentFolderWatch.hpp"

namespace velto {

namespace {

// How long the first half of a rename waits for its second half.
constexpr double pairingDelay = 0.05;
constexpr uint32_t folderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

bool isOwnTemporary(const std::string& name) { return name.starts_with(DocumentFolderWatch::ownTemporaryPrefix); }

} // namespace

DocumentFolderWatch::DocumentFolderWatch(std::string folder, std::string name, OnChange onChange, OnMove onMove,
                                         MainQueue mainQueue)
    : folder_(std::move(folder)), name_(std::move(name)), onChange_(std::move(onChange)), onMove_(std::move(onMove)),
      mainQueue_(std::move(mainQueue)) {}

DocumentFolderWatch::~DocumentFolderWatch() {
    *alive_ = false;
    if (source_) source_->cancel();
}

std::unique_ptr<DocumentFolderWatch> DocumentFolderWatch::start(const std::string& filePath, OnChange onChange,
                                                                OnMove onMove, const MainQueue& mainQueue) {
    const auto slash = filePath.rfind('/');
    if (slash == std::string::npos || slash + 1 == filePath.size()) return nullptr;
    const std::string folder = slash == 0 ? "/" : filePath.substr(0, slash);
    std::unique_ptr<DocumentFolderWatch> watch(
        new DocumentFolderWatch(folder, filePath.substr(slash + 1), std::move(onChange), std::move(onMove), mainQueue));
    auto source = FileEventSource::watchEntries(
        folder, folderEvents,
        [raw = watch.get(), alive = watch->alive_](uint32_t event, uint32_t cookie, const std::string& name) {
            if (*alive) raw->handle(event, cookie, name);
        },
        [mainQueue](std::function<void()> task) { mainQueue.async(std::move(task)); });
    if (!source) return nullptr;
    watch->source_ = std::move(*source);
    return watch;
}

void DocumentFolderWatch::flushPendingMoveOut() {
    if (!pending_) return;
    const bool ours = pending_->name == name_;
    pending_.reset();
    if (ours && onChange_) onChange_(); // moved out of the folder: the name is gone
}

void DocumentFolderWatch::handle(uint32_t event, uint32_t cookie, const std::string& name) {
    if (event & IN_MOVED_TO) {
        if (pending_ && pending_->cookie == cookie) {
            const PendingMove from = *pending_;
            pending_.reset();
            if (isOwnTemporary(from.name) || isOwnTemporary(name)) return;
            if (from.name == name_ && name != name_) {
                name_ = name;
                if (onMove_) onMove_(folder_ + (folder_ == "/" ? "" : "/") + name);
                return;
            }
            if (name == name_ && onChange_) onChange_();
            return;
        }
        flushPendingMoveOut();
        if (!isOwnTemporary(name) && name == name_ && onChange_) onChange_();
        return;
    }
    flushPendingMoveOut();
    if (event & IN_MOVED_FROM) {
        // Kept even for our own names: the other half must be recognised.
        pending_ = PendingMove{cookie, name};
        // The second half of a rename inside the folder follows at once; a
        // first half still alone after a moment was a move out of the folder.
        mainQueue_.asyncAfter(pairingDelay, [alive = std::weak_ptr<bool>(alive_), this, cookie] {
            auto held = alive.lock();
            if (held && *held && pending_ && pending_->cookie == cookie) flushPendingMoveOut();
        });
        return;
    }
    if (!isOwnTemporary(name) && (event & (IN_CREATE | IN_DELETE)) && name == name_ && onChange_) onChange_();
}

} // namespace velto
