// CurlLibrary: the HTTP library, opened the first time a download needs it.
// Most starts download nothing, and loading it with the program (it brings
// its TLS, SSH, Kerberos and LDAP libraries along) costs every start time
// before main().
#pragma once

#include <curl/curl.h>

#include <QString>

struct CurlLibrary {
    CURLcode (*global_init)(long flags) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...) = nullptr;
    CURLcode (*easy_perform)(CURL* handle) = nullptr;
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
    void (*easy_cleanup)(CURL* handle) = nullptr;
    const char* (*easy_strerror)(CURLcode code) = nullptr;

    // Loaded once (and initialised) for the whole process; null when the
    // library or one of its functions is missing, with the reason in *why.
    static const CurlLibrary* Get(QString* why);
};
