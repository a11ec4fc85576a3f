#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/MainQueue.hpp"
#include "platform/watch/FileEventSource.hpp"

namespace velto {

// Watches the folder of a document's file for what other programs do to
// its name, on the main queue: a rename away from the name inside the
// folder is a move to the new path; another file created or moved onto the
// name, or the name removed or moved out, is a change. The guarded writer's
// own files (".velto-save-…") are ignored, and so is either half of a rename
// whose other half has such a name.
class DocumentFolderWatch {
public:
    using OnChange = std::function<void()>;
    using OnMove = std::function<void(const std::string& newPath)>;

    static constexpr std::string_view ownTemporaryPrefix = ".velto-save-";

    // None when the folder cannot be watched.
    static std::unique_ptr<DocumentFolderWatch> start(const std::string& filePath, OnChange onChange, OnMove onMove,
                                                      const MainQueue& mainQueue = MainQueue::standard());
    ~DocumentFolderWatch();
    DocumentFolderWatch(const DocumentFolderWatch&) = delete;
    DocumentFolderWatch& operator=(const DocumentFolderWatch&) = delete;

    // One event of the folder, in arrival order (the inotify mask bits).
    void handle(uint32_t event, uint32_t cookie, const std::string& name);

private:
    DocumentFolderWatch(std::string folder, std::string name, OnChange onChange, OnMove onMove, MainQueue mainQueue);
    void flushPendingMoveOut();

    std::string folder_;
    std::string name_;
    OnChange onChange_;
    OnMove onMove_;
    MainQueue mainQueue_;
    std::unique_ptr<FileEventSource> source_;
    // The first half of a rename waiting for its second half.
    struct PendingMove {
        uint32_t cookie = 0;
        std::string name;
    };
    std::optional<PendingMove> pending_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velto
