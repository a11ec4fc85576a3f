#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/dispatch/Scheduler.hpp"
#include "platform/dispatch/SerialQueue.hpp"
#include "platform/files/FileSystemCalls.hpp"
#include "platform/files/PrivateFileError.hpp"
#include "platform/plist/PropertyList.hpp"

namespace velto {

// The typed user defaults of the application's domain, persisted as an XML
// property list "<domain>.plist" in a private folder ($XDG_CONFIG_HOME/Velto
// for the standard store).
//
// Values keep their property-list types. Setters change memory at once; a
// save runs on the store's serial queue 0.5 seconds after the last change,
// and `synchronize()` saves now and waits. A save takes an advisory lock on
// the sibling "<domain>.plist.lock", re-reads the file, applies this store's
// changed and removed keys on top, writes the result privately and keeps it,
// so two processes that change different keys both keep their changes. A
// file that is refused (private-read rule, 4 MiB cap) or undecodable reads
// as empty and is replaced at the next save. Every member is thread-safe.
class UserDefaults {
public:
    static constexpr std::string_view domain = "com.tessarwick.velto";
    static constexpr std::size_t maximumFileBytes = 4 * 1024 * 1024;
    static constexpr double saveDelay = 0.5;

    struct Options {
        std::string folder;
        std::shared_ptr<Scheduler> scheduler;  // the main queue's when null
        std::shared_ptr<FileSystemCalls> calls; // the real calls when null
    };

    explicit UserDefaults(Options options);
    // Saves changes not yet saved.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's store, created on first use.
    static UserDefaults& standard();

    std::string path() const;

    std::optional<PropertyList> object(std::string_view key) const;
    // The readings of a stored value of any type (0 or false when absent):
    // Booleans read 1 or 0; reals truncate toward zero, clamp, NaN gives 0;
    // text reads its leading decimal integer after white space and a sign,
    // clamped ("12abc" 12, "abc" 0); other types 0.
    int64_t integer(std::string_view key) const;
    // Integers and reals are true when not 0; text is true when, after white
    // space, a sign and zeros, it goes on with Y, y, T, t or 1–9.
    bool boolean(std::string_view key) const;
    // Only text and only data read as such.
    std::optional<std::string> text(std::string_view key) const;
    std::optional<PropertyList::Data> data(std::string_view key) const;

    void set(std::string_view key, PropertyList value);
    void remove(std::string_view key);
    // Removes every key (the Settings window's reset).
    void removeAll();

    std::expected<void, PrivateFileError> synchronize();

    // The readings of a value, as above.
    static int64_t integerReading(const PropertyList& value);
    static bool booleanReading(const PropertyList& value);

private:
    std::string folder_;
    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<FileSystemCalls> calls_;

    mutable std::mutex mutex_;
    PropertyList values_;
    std::set<std::string, std::less<>> changed_;
    std::set<std::string, std::less<>> removed_;
    bool removedAll_ = false;
    uint64_t generation_ = 0;
    uint64_t savedGeneration_ = 0;

    // Last member: destroyed first, running queued saves while the rest lives.
    SerialQueue queue_;

    void changedLocked();
    std::expected<void, PrivateFileError> save();
    PropertyList readFile() const;
};

} // namespace velto
