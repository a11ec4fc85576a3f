#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace velto {

// A non-owning reference to a callable `bool(uint8_t)`, passed to byte scans.
// It never allocates; the referenced callable must outlive the call it is
// passed to (a lambda written in the argument list does).
class BytePredicate {
public:
    template <typename Callable>
        requires(!std::is_same_v<std::remove_cvref_t<Callable>, BytePredicate> &&
                 std::is_invocable_r_v<bool, Callable&, uint8_t>)
    BytePredicate(Callable&& callable) noexcept // NOLINT(google-explicit-constructor)
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          invoke_([](void* object, uint8_t byte) -> bool {
              return (*static_cast<std::remove_reference_t<Callable>*>(object))(byte);
          }) {}

    bool operator()(uint8_t byte) const { return invoke_(object_, byte); }

private:
    void* object_;
    bool (*invoke_)(void*, uint8_t);
};

} // namespace velto
