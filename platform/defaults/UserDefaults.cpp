/*
 * Keeps the values in memory, where getters and setters work under `mutex_`, and saves them by
 * merging into the file. Each change raises `generation_` and records its key as changed or
 * removed; a delayed task on the queue then saves unless a newer change has come. `save()` copies
 * the pending changes, does the file work without the mutex, and takes it again to adopt the
 * result. `savedGeneration_` differs from `generation_` as long as something is unsaved.
 */
#include "platform/defaults/UserDefaults.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <limits>

#include "platform/dispatch/MainQueue.hpp"
#include "platform/files/Folders.hpp"
#include "platform/files/PrivateFiles.hpp"
#include "platform/plist/PropertyListCoding.hpp"

namespace velto {

namespace {

constexpr int64_t largest = std::numeric_limits<int64_t>::max();
constexpr int64_t smallest = std::numeric_limits<int64_t>::min();

bool isWhiteSpace(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\v' || character == '\f' ||
           character == '\r';
}

int64_t textInteger(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size() && isWhiteSpace(text[index])) {
        ++index;
    }
    bool negative = false;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    // Accumulated as a negative number so that the smallest value fits.
    int64_t value = 0;
    bool clamped = false;
    for (; index < text.size() && text[index] >= '0' && text[index] <= '9'; ++index) {
        int digit = text[index] - '0';
        // Tests whether value * 10 - digit would fall below the smallest value, without computing
        // it. With value -922337203685477580, digit 8 passes and gives exactly the smallest value,
        // while digit 9 makes the bound -922337203685477579 and clamps. Once clamped, the
        // remaining digits are skipped.
        if (clamped || value < (smallest + digit) / 10) {
            clamped = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (clamped) {
        return negative ? smallest : largest;
    }
    if (negative) {
        return value;
    }
    // The smallest value has no positive counterpart, so "9223372036854775808" reads as the
    // largest value instead of overflowing on negation.
    return value == smallest ? largest : -value;
}

bool textBoolean(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size() && isWhiteSpace(text[index])) {
        ++index;
    }
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        ++index;
    }
    // Skipping zeros lets "007" read true at its 7, while "000" runs out and reads false. "0.5" is
    // false too, since a point follows the zero.
    while (index < text.size() && text[index] == '0') {
        ++index;
    }
    if (index == text.size()) {
        return false;
    }
    char next = text[index];
    return next == 'Y' || next == 'y' || next == 'T' || next == 't' || (next >= '1' && next <= '9');
}

std::string fileName() { return std::string(UserDefaults::domain) + ".plist"; }

} // namespace

int64_t UserDefaults::integerReading(const PropertyList& value) {
    if (auto flag = value.boolean()) {
        return *flag ? 1 : 0;
    }
    if (auto number = value.integer()) {
        return *number;
    }
    if (auto real = value.real()) {
        if (std::isnan(*real)) {
            return 0;
        }
        double truncated = std::trunc(*real);
        // The range is tested before the cast because casting a double outside the range of
        // int64_t is undefined. The bound is 2^63, which a double holds exactly, unlike the
        // largest int64_t.
        if (truncated >= 9223372036854775808.0) {
            return largest;
        }
        if (truncated <= -9223372036854775808.0) {
            return smallest;
        }
        return static_cast<int64_t>(truncated);
    }
    if (const std::string* text = value.text()) {
        return textInteger(*text);
    }
    return 0;
}

bool UserDefaults::booleanReading(const PropertyList& value) {
    if (auto flag = value.boolean()) {
        return *flag;
    }
    if (auto number = value.integer()) {
        return *number != 0;
    }
    if (auto real = value.real()) {
        return *real != 0;
    }
    if (const std::string* text = value.text()) {
        return textBoolean(*text);
    }
    return false;
}

// `queue_` is built from `scheduler_`, so it must stay declared after it.
UserDefaults::UserDefaults(Options options)
    : folder_(std::move(options.folder)),
      scheduler_(options.scheduler ? std::move(options.scheduler) : MainQueue::qtScheduler()),
      calls_(options.calls ? std::move(options.calls) : FileSystemCalls::standard()),
      queue_(std::string(domain) + ".defaults", scheduler_) {
    values_ = readFile();
}

UserDefaults::~UserDefaults() {
    bool pending = false;
    {
        // The lock ends before `synchronize()`, because `save()` takes the same non-recursive
        // mutex.
        std::lock_guard lock(mutex_);
        pending = generation_ != savedGeneration_;
    }
    if (pending) {
        (void)synchronize();
    }
}

UserDefaults& UserDefaults::standard() {
    // Never deleted, so the destructor's save doesn't run for this store; a change still waiting
    // for its delay at exit needs a call to `synchronize()`.
    static UserDefaults* store = [] {
        std::string base = Folders::config().value_or(Folders::temporary());
        return new UserDefaults(Options{base + "/Velto", nullptr, nullptr});
    }();
    return *store;
}

std::string UserDefaults::path() const { return folder_ + "/" + fileName(); }

PropertyList UserDefaults::readFile() const {
    auto bytes = PrivateFiles::readPrivate(path(), maximumFileBytes, *calls_);
    if (!bytes) {
        return PropertyList::dictionary();
    }
    auto decoded = PropertyListCoding::read(*bytes, maximumFileBytes);
    if (!decoded || !decoded->isDictionary()) {
        return PropertyList::dictionary();
    }
    return *decoded;
}

// Returns a copy, which stays valid when another thread changes the key after the lock is
// released.
std::optional<PropertyList> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (const PropertyList* value = values_.find(key)) {
        return *value;
    }
    return std::nullopt;
}

int64_t UserDefaults::integer(std::string_view key) const {
    auto value = object(key);
    return value ? integerReading(*value) : 0;
}

bool UserDefaults::boolean(std::string_view key) const {
    auto value = object(key);
    return value ? booleanReading(*value) : false;
}

std::optional<std::string> UserDefaults::text(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->isText()) {
        return std::nullopt;
    }
    return *value->text();
}

std::optional<PropertyList::Data> UserDefaults::data(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->isData()) {
        return std::nullopt;
    }
    return *value->data();
}

void UserDefaults::set(std::string_view key, PropertyList value) {
    std::lock_guard lock(mutex_);
    values_.set(key, std::move(value));
    // A key is in at most one of `changed_` and `removed_`, so the last call for it decides what a
    // save does.
    removed_.erase(std::string(key));
    changed_.emplace(key);
    changedLocked();
}

void UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    values_.remove(key);
    changed_.erase(std::string(key));
    removed_.emplace(key);
    changedLocked();
}

void UserDefaults::removeAll() {
    std::lock_guard lock(mutex_);
    values_ = PropertyList::dictionary();
    changed_.clear();
    removed_.clear();
    // Makes the next save start from an empty dictionary instead of the file, which is why the
    // pending keys can be dropped. Keys set afterwards are recorded again and survive the reset.
    removedAll_ = true;
    changedLocked();
}

// The caller must hold `mutex_`. Every change queues its own task, and only the one with the
// current generation saves: after changes at 0 and 0.3 seconds, the task at 0.5 finds itself
// outdated and the one at 0.8 writes both.
void UserDefaults::changedLocked() {
    uint64_t generation = ++generation_;
    queue_.asyncAfter(saveDelay, [this, generation] {
        bool latest = false;
        {
            std::lock_guard lock(mutex_);
            latest = generation == generation_;
        }
        if (latest) {
            (void)save();
        }
    });
}

std::expected<void, PrivateFileError> UserDefaults::synchronize() {
    std::expected<void, PrivateFileError> result;
    auto queued = queue_.sync([&] { result = save(); });
    // When the queue reports failure, the save runs on the calling thread, so the caller still
    // gets a real outcome.
    if (!queued) {
        return save();
    }
    return result;
}

// Runs on the store's queue.
std::expected<void, PrivateFileError> UserDefaults::save() {
    std::set<std::string, std::less<>> changed;
    std::set<std::string, std::less<>> removed;
    PropertyList changedValues;
    bool removedAll = false;
    uint64_t generation = 0;
    {
        // This copy lets setters go on during the slow file work; `generation` tells later whether
        // any did.
        std::lock_guard lock(mutex_);
        changed = changed_;
        removed = removed_;
        removedAll = removedAll_;
        generation = generation_;
        for (const std::string& key : changed) {
            if (const PropertyList* value = values_.find(key)) {
                changedValues.set(key, *value);
            }
        }
    }
    if (auto created = PrivateFiles::createFolders(folder_, *calls_); !created) {
        return created;
    }
    std::string lockPath = path() + ".lock";
    // `O_NOFOLLOW` makes the open fail when the lock's name is a symbolic link. The file is left
    // in place after the save.
    int lock = calls_->open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) {
        return std::unexpected(PrivateFileError{PrivateFileStep::beginWriting, errno});
    }
    while (calls_->flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // `errno` is kept first, since closing may overwrite it. A wait interrupted by a
            // signal is simply tried again.
            int errorNumber = errno;
            calls_->close(lock);
            return std::unexpected(PrivateFileError{PrivateFileStep::beginWriting, errorNumber});
        }
    }
    // Read only once the lock is held, so the merge starts from the latest save of another
    // process. If the file holds a=1, b=3 and this store changed a to 5, the result is a=5, b=3.
    PropertyList merged = removedAll ? PropertyList::dictionary() : readFile();
    for (const std::string& key : removed) {
        merged.remove(key);
    }
    for (const PropertyListEntry& entry : *changedValues.asDictionary()) {
        merged.set(entry.key, entry.value);
    }
    std::expected<void, PrivateFileError> written;
    auto bytes = PropertyListCoding::write(merged, PropertyListCoding::Format::xml);
    if (!bytes) {
        written = std::unexpected(PrivateFileError{PrivateFileStep::write, EINVAL});
    } else {
        written = PrivateFiles::writeAtomically(folder_, fileName(), *bytes, "." + fileName() + "-", *calls_);
    }
    calls_->flock(lock, LOCK_UN);
    calls_->close(lock);
    // On failure the pending keys and the generation stay untouched, so a later save tries them
    // again.
    if (!written) {
        return written;
    }

    std::lock_guard guard(mutex_);
    // No change came in between, so nothing is pending, and the merged values bring other
    // processes' keys into memory.
    if (generation == generation_) {
        changed_.clear();
        removed_.clear();
        removedAll_ = false;
        savedGeneration_ = generation;
        values_ = std::move(merged);
    } else if (!removedAll_) {
        // Changes made while saving stay pending and show over the file.
        for (const std::string& key : changed_) {
            if (const PropertyList* value = values_.find(key)) {
                merged.set(key, *value);
            }
        }
        for (const std::string& key : removed_) {
            merged.remove(key);
        }
        // The pending sets and `savedGeneration_` are kept, so the task of the newer change saves
        // again.
        values_ = std::move(merged);
    }
    // After a reset, memory alone is authoritative until it is saved.
    return {};
}

} // namespace velto
