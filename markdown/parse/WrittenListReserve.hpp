#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velto {

// Lists reserved at least this large ask for huge pages.
inline constexpr std::size_t hugePageListBytes = std::size_t{4} << 20;

// Reserves room for `count` items in a list about to be written through.
// A large one asks the kernel to back its storage with transparent huge
// pages: writing it then takes one page fault per 2 MiB instead of one per
// 4 KiB page, which on a window of hostile input costs more than the parse.
// Only whole pages inside the storage are advised; without the facility the
// advice is refused and the list is as reserved.
template <typename Item>
void reserveWrittenList(std::vector<Item>& list, std::size_t count) {
    if (count <= list.capacity()) {
        return;
    }
    list.reserve(count);
    const std::size_t bytes = list.capacity() * sizeof(Item);
#ifdef MADV_HUGEPAGE
    if (bytes >= hugePageListBytes) {
        constexpr uintptr_t page = 4096;
        const auto begin = (reinterpret_cast<uintptr_t>(list.data()) + page - 1) & ~(page - 1);
        const auto end = (reinterpret_cast<uintptr_t>(list.data()) + bytes) & ~(page - 1);
        if (end > begin) {
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        }
    }
#else
    (void)bytes;
#endif
}

} // namespace velto
