#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velto {

// A string of a rich block's payload: the text as written, and beside it its
// canonical composition (NFC), stored only when it differs. Equality and
// hashing go by the composition, so canonically equivalent texts are one
// key; everything that reads or loads the text uses it as written. Shared
// and immutable, so copies cost a reference count.
class RichBlockString {
public:
    RichBlockString() = default;
    RichBlockString(std::string written);
    RichBlockString(std::string_view written) : RichBlockString(std::string(written)) {}
    RichBlockString(const char* written) : RichBlockString(std::string(written)) {}

    const std::string& written() const { return storage_ ? storage_->written : none(); }
    const std::string& composed() const {
        return storage_ && !storage_->composed.empty() ? storage_->composed : written();
    }
    bool empty() const { return written().empty(); }

    friend bool operator==(const RichBlockString& a, const RichBlockString& b) {
        return a.storage_ == b.storage_ || a.composed() == b.composed();
    }

private:
    struct Storage {
        std::string written;
        std::string composed; // empty when the written text is composed already
    };
    std::shared_ptr<const Storage> storage_;

    static const std::string& none();
};

} // namespace velto

template <>
struct std::hash<velto::RichBlockString> {
    std::size_t operator()(const velto::RichBlockString& text) const noexcept {
        return std::hash<std::string>{}(text.composed());
    }
};
