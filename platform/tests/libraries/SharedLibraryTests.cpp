/*
 * Checks how functions are taken from shared libraries at run time. A resolver callback fills a
 * struct of function pointers, and the caller gets either the finished table or an error that
 * tells an absent library from one that lacks a function. The first two tests drive this with a
 * one-entry table of their own; the last goes through the shared curl and HEIF tables.
 */
#include "platform/libraries/SharedLibrary.hpp"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cmath>

#include "platform/libraries/LibCurl.hpp"
#include "platform/libraries/LibHeif.hpp"

namespace velto {
namespace {

struct MathFunctions {
    double (*cosine)(double) = nullptr;
};

bool resolveCosine(const SharedLibrary& library, MathFunctions& functions) {
    return library.resolve(functions.cosine, "cos");
}

TEST(SharedLibrary, FillsATableOfTheLibrarysFunctions) {
    const auto table = SharedLibrary::table<MathFunctions>("libm.so.6", resolveCosine);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->cosine(0.0), 1.0);
    // The pointer leads into `table` itself, not to a copy, so it is good only while `table`
    // lives.
    const auto address = SharedLibrary::address(table);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(*address, &*table);
}

TEST(SharedLibrary, NamesWhyATableCannotBeHad) {
    const auto missing = SharedLibrary::table<MathFunctions>("libvelto-absent.so.0", resolveCosine);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), SharedLibraryError::missing);
    EXPECT_FALSE(SharedLibrary::address(missing).has_value());
    EXPECT_EQ(message(SharedLibraryError::missing), "A library this feature needs is not installed.");

    // Here the library loads but the resolver returns false, and that one failed name refuses the
    // whole table.
    const auto incomplete = SharedLibrary::table<MathFunctions>(
        "libm.so.6", [](const SharedLibrary& library, MathFunctions& functions) {
            return library.resolve(functions.cosine, "velto_no_such_function");
        });
    ASSERT_FALSE(incomplete.has_value());
    EXPECT_EQ(incomplete.error(), SharedLibraryError::incomplete);
    EXPECT_EQ(message(SharedLibraryError::incomplete), "A library this feature needs is too old.");
}

// The optional libraries resolve every function their callers use, once:
// later callers get the same table.
TEST(SharedLibrary, OptionalLibrariesResolveWhollyAndOnce) {
    const auto curl = LibCurl::shared();
    ASSERT_TRUE(curl.has_value()) << message(curl.error());
    // Compares the table pointers, so equality means the same table and not merely equal contents.
    EXPECT_EQ(*LibCurl::shared(), *curl);
    EXPECT_STREQ((*curl)->easyStrerror(CURLE_OK), "No error");
    const auto heif = LibHeif::shared();
    ASSERT_TRUE(heif.has_value()) << message(heif.error());
    EXPECT_EQ(*LibHeif::shared(), *heif);
    // RTLD_NOLOAD gives a handle only for a library already in the process, so this shows that the
    // lookup above loaded it.
    EXPECT_NE(::dlopen("libheif.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

} // namespace
} // namespace velto
