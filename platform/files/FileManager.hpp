#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <expected>
#include <memory>
#include <string>

namespace velto {

// The file operations of the update system, behind one seam so tests can
// inject failures. Failures answer the errno of the failing call. The
// standard one is POSIX.
class FileManager {
public:
    virtual ~FileManager() = default;

    // The attributes of the item itself, never of a link's target.
    virtual std::expected<struct stat, int> attributes(const std::string& path);
    // Whether anything exists at the path, following links.
    virtual bool fileExists(const std::string& path);
    // Makes the folder with `mode`; with `intermediates`, missing parents too
    // (also with `mode`) and an existing folder is no failure.
    virtual std::expected<void, int> createDirectory(const std::string& path, mode_t mode, bool intermediates);
    virtual std::expected<void, int> changeMode(const std::string& path, mode_t mode);
    // Removes the item and, for a folder, everything in it. Links inside are
    // removed as names and never followed.
    virtual std::expected<void, int> removeItem(const std::string& path);
    virtual std::expected<void, int> moveItem(const std::string& from, const std::string& to);
    // Swaps the two items in one step (renameat2 RENAME_EXCHANGE); EINVAL
    // where the file system cannot.
    virtual std::expected<void, int> exchangeItems(const std::string& first, const std::string& second);
    // Puts `replacement` at `original` and the original item at `backup`, all
    // on one file system. With the exchange, `original` holds a complete item
    // throughout; without it, the original is moved to `backup` and back
    // again when the replacement cannot follow.
    virtual std::expected<void, int> replaceItem(const std::string& original, const std::string& replacement,
                                                 const std::string& backup);
    virtual bool isWritable(const std::string& path);
    virtual bool isExecutable(const std::string& path);
    // The user's application support folder ($XDG_DATA_HOME), made 0700 with
    // its missing parents when `create` is set; ENOENT without one.
    virtual std::expected<std::string, int> applicationSupportFolder(bool create);
    virtual std::string temporaryFolder();

    static const std::shared_ptr<FileManager>& standard();
};

} // namespace velto
