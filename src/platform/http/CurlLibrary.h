#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include <curl/curl.h>

// libcurl, opened when the first transfer needs it (a change sent, a map
// tile past an interim head), as Qt opens OpenSSL: "libcurl.so.4" loaded
// with dlopen, the few functions the app calls resolved once into this
// table, curl_global_init() run once. Only curl's header is used when the
// app is built; the app does not link libcurl. Linked, libcurl and the
// libraries it brings (its TLS, SSH, LDAP, RTMP and IDN libraries, 19 in
// all) were loaded and set up before main on every start, whether or not a
// change was ever sent.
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

    // The library, opened and set up on the first call (later calls are
    // free; a call while whenLoaded() opens it waits for it); nullptr when
    // it cannot be opened here or lacks a function, which the log says
    // once. Kept open for the process.
    [[nodiscard]] static const CurlLibrary *load();
    // Opens the library on a worker thread, once, so that what that costs
    // (libcurl and its 19 libraries loaded and set up: some 15 ms) is not
    // spent on the interface thread; then calls then on the interface
    // thread, where context lives, unless context has gone by then. At once
    // when the library is open already, or known not to open.
    static void whenLoaded(QObject *context, std::function<void()> then);

    // Tests only, before the first load(): the file to open instead.
    static void setFileNameForTesting(const QString &fileName);
};
