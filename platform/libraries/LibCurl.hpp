#pragma once

#include <curl/curl.h>

#include <expected>

#include "platform/libraries/SharedLibrary.hpp"

namespace velto {

// The libcurl functions the HTTP sessions call, loaded with the library on
// first use so that programs that never make a request do not load it.
struct LibCurl {
    decltype(&::curl_global_init) globalInit;
    decltype(&::curl_easy_init) easyInit;
    decltype(&::curl_easy_setopt) easySetopt;
    decltype(&::curl_easy_getinfo) easyGetinfo;
    decltype(&::curl_easy_perform) easyPerform;
    decltype(&::curl_easy_cleanup) easyCleanup;
    decltype(&::curl_easy_strerror) easyStrerror;
    decltype(&::curl_slist_append) slistAppend;
    decltype(&::curl_slist_free_all) slistFreeAll;
    decltype(&::curl_url) url;
    decltype(&::curl_url_set) urlSet;
    decltype(&::curl_url_get) urlGet;
    decltype(&::curl_url_cleanup) urlCleanup;
    decltype(&::curl_free) freeMemory;

    // The functions, loaded and resolved once by the first caller on any
    // thread, with libcurl's global initialisation done.
    static std::expected<const LibCurl*, SharedLibraryError> shared();
};

} // namespace velto
