#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <curl/curl.h>

// libcurl, opened when the first transfer needs it (a change sent, a map
// tile), as Qt opens OpenSSL: "libcurl.so.4" loaded
// with dlopen, the few functions the app calls resolved once into this
// table, curl_global_init() run once. Only curl's header is used when the
// app is built; the app does not link libcurl. Linked, libcurl and the
// libraries it brings (its TLS, SSH, LDAP, RTMP and IDN libraries, 19 in
// all) were loaded and set up before main on every start, whether or not a
// change was ever sent or a map shown.
//
// A session's worker opens it (CurlSession), never the thread that made the
// session: what that costs (libcurl and its 19 libraries loaded and set up,
// some 15 ms) is not spent on the interface thread. Kept open for the
// process.
struct CurlLibrary
{
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_pause) easy_pause = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_setopt) multi_setopt = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_socket_action) multi_socket_action = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;

    // How long a thread waits for another to open the library: its files
    // read and set up, some 15 ms where they are cached, more from a slow
    // disk or on a busy machine. Past it the library counts as not there
    // for the one that waited, and the log says so.
    static constexpr int openingBoundMs = 5000;

    // Opens the library on the calling thread, once per process, unless
    // another thread is at it (then waits for it, openingBoundMs at most);
    // later calls are free. nullptr when it cannot be opened here or lacks
    // a function, which the log says once.
    [[nodiscard]] static const CurlLibrary *load();
    // The library once a thread has opened it; waits for an open that is
    // under way or about to be (a session's worker just started) until
    // deadline. Never opens it itself. nullptr when it cannot be opened,
    // or was not by then.
    [[nodiscard]] static const CurlLibrary *opened(QDeadlineTimer deadline);

    // Tests only, before the first load(): the file to open instead.
    static void setFileNameForTesting(const QString &fileName);
};
