#pragma once

#include <sys/inotify.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velto {

class InotifyWatcher;

// Events of one file-system object, delivered to a handler on a target queue.
// The object is the one the path named when the source was made: the path is
// opened without following a link at its last component (a link is refused
// with ELOOP), the watch is added through that descriptor and the descriptor
// is closed again, so a source keeps no file open and no volume busy.
//
// At most one delivery waits at a time: events that arrive before the handler
// runs fold into that delivery, whose argument is the union of their inotify
// masks. An overflow of the shared event queue (IN_Q_OVERFLOW) reaches every
// source. After the kernel drops the watch (IN_IGNORED: the object is gone or
// its file system unmounted) the source stays silent.
//
// Cancelling (or destroying) the source stops deliveries that have not
// started; a handler already running finishes. Any thread.
class FileEventSource {
public:
    using Handler = std::function<void(uint32_t events)>;
    // One event of an entry of a watched folder: its mask, the cookie that
    // pairs the two halves of a rename, and the entry's name.
    using EntryHandler = std::function<void(uint32_t event, uint32_t cookie, const std::string& name)>;
    // Runs a task on the target queue.
    using Executor = std::function<void(std::function<void()>)>;

    // The events of a file: write and extend, attributes and link count,
    // rename, delete, unmount.
    static constexpr uint32_t fileEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT;

    // Starts watching `path` for `events` (inotify mask bits). Fails with the
    // error number of the open, ELOOP for a symbolic link, or that of
    // inotify_add_watch (ENOSPC at the watch limit).
    static std::expected<std::unique_ptr<FileEventSource>, int> watch(std::string_view path, uint32_t events,
                                                                      Handler handler, Executor executor);

    // Watches the entries of the folder at `path`: every named event is
    // delivered on its own, in order, without folding.
    static std::expected<std::unique_ptr<FileEventSource>, int> watchEntries(std::string_view path, uint32_t events,
                                                                             EntryHandler handler, Executor executor);

    ~FileEventSource();
    FileEventSource(const FileEventSource&) = delete;
    FileEventSource& operator=(const FileEventSource&) = delete;

    // Stops deliveries; harmless when repeated.
    void cancel();

    // The watch descriptor shared by every source of the same object.
    int watchDescriptor() const { return watchDescriptor_; }

    struct State;

private:
    FileEventSource(std::shared_ptr<State> state, int watchDescriptor)
        : state_(std::move(state)), watchDescriptor_(watchDescriptor) {}

    std::shared_ptr<State> state_;
    int watchDescriptor_ = -1;
};

} // namespace velto
