/*
 * Loads libcurl on the first call and keeps one table of its functions for later callers. The
 * static is initialised once, with other threads waiting until it is done. A failure is kept as
 * well, so later calls return the same error without another try.
 */
#include "platform/libraries/LibCurl.hpp"

namespace velto {

std::expected<const LibCurl*, SharedLibraryError> LibCurl::shared() {
    static const auto loaded = SharedLibrary::table<LibCurl>("libcurl.so.4", [](const SharedLibrary& library,
                                                                                 LibCurl& functions) {
        // Stops at the first name not found; the table is then reported as incomplete and
        // libcurl's global initialisation is not run.
        if (!(library.resolve(functions.globalInit, "curl_global_init") &&
              library.resolve(functions.easyInit, "curl_easy_init") &&
              library.resolve(functions.easySetopt, "curl_easy_setopt") &&
              library.resolve(functions.easyGetinfo, "curl_easy_getinfo") &&
              library.resolve(functions.easyPerform, "curl_easy_perform") &&
              library.resolve(functions.easyCleanup, "curl_easy_cleanup") &&
              library.resolve(functions.easyStrerror, "curl_easy_strerror") &&
              library.resolve(functions.slistAppend, "curl_slist_append") &&
              library.resolve(functions.slistFreeAll, "curl_slist_free_all") &&
              library.resolve(functions.url, "curl_url") && library.resolve(functions.urlSet, "curl_url_set") &&
              library.resolve(functions.urlGet, "curl_url_get") &&
              library.resolve(functions.urlCleanup, "curl_url_cleanup") &&
              library.resolve(functions.freeMemory, "curl_free")))
            return false;
        // Not thread-safe in libcurl itself: done here, under the static's
        // guard. A failure shows as the first handle's.
        (void)functions.globalInit(CURL_GLOBAL_DEFAULT);
        return true;
    });
    // Points into the static itself, so each successful caller gets the same table.
    return SharedLibrary::address(loaded);
}

} // namespace velto
