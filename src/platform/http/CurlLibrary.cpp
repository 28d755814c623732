/*
 * Opens libcurl at run time with dlopen, once per process, and fills a table of its functions;
 * load() opens it and opened() only waits for it. Both share one Opening record, whose state moves
 * from Untried to Opening to Settled under a mutex, and a condition variable wakes the waiters
 * once the table is stored. The thread that claims Untried opens the library with the lock
 * released. A failed open still settles, with an empty table, so no later call tries again.
 */
#include "platform/http/CurlLibrary.h"

#include <QFile>
#include <QLoggingCategory>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace {

// Whether the library was opened (or found not to open), and whether a
// thread is at it. Never freed: a session's worker that finishes alone may
// outlive main().
struct Opening
{
    // Settled never changes again; the table stored with it is final.
    enum class State { Untried, Opening, Settled };

    std::mutex lock;
    std::condition_variable settled;
    State state = State::Untried;
    // Written once, under the lock, before the state is Settled.
    CurlLibrary library;
    // Set by the first wait that ends while the state is still Opening, so the late warning is
    // logged once per process.
    bool toldLate = false;
};

Opening &opening()
{
    // A function-local static is initialized once even when threads race, so every caller shares
    // this one record.
    static auto *const state = new Opening;
    return *state;
}

QString &fileName()
{
    // Read only by open(), so a change takes effect only before the state leaves Untried.
    static QString name = QStringLiteral("libcurl.so.4");
    return name;
}

template<typename Function>
bool resolve(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

CurlLibrary open()
{
    CurlLibrary curl;
    // RTLD_NOW binds every symbol at load, so a missing dependency fails here instead of at a
    // later call; on failure the default table, all nullptr, is returned.
    void *handle = dlopen(QFile::encodeName(fileName()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qCWarning(lcHttp).noquote() << "libcurl could not be loaded; what goes through it (changes, map tiles) fails:" << dlerror();
        return curl;
    }
    // The && chain stops at the first missing symbol, and the partial table is then discarded, so
    // callers get either every pointer or none.
    const bool whole = resolve(handle, "curl_global_init", curl.global_init)
                       && resolve(handle, "curl_easy_init", curl.easy_init)
                       && resolve(handle, "curl_easy_setopt", curl.easy_setopt)
                       && resolve(handle, "curl_easy_getinfo", curl.easy_getinfo)
                       && resolve(handle, "curl_easy_pause", curl.easy_pause)
                       && resolve(handle, "curl_easy_cleanup", curl.easy_cleanup)
                       && resolve(handle, "curl_easy_strerror", curl.easy_strerror)
                       && resolve(handle, "curl_slist_append", curl.slist_append)
                       && resolve(handle, "curl_slist_free_all", curl.slist_free_all)
                       && resolve(handle, "curl_multi_init", curl.multi_init)
                       && resolve(handle, "curl_multi_setopt", curl.multi_setopt)
                       && resolve(handle, "curl_multi_add_handle", curl.multi_add_handle)
                       && resolve(handle, "curl_multi_remove_handle", curl.multi_remove_handle)
                       && resolve(handle, "curl_multi_socket_action", curl.multi_socket_action)
                       && resolve(handle, "curl_multi_info_read", curl.multi_info_read)
                       && resolve(handle, "curl_multi_cleanup", curl.multi_cleanup);
    if (!whole) {
        qCWarning(lcHttp) << "libcurl lacks a function the app uses; what goes through it fails";
        return CurlLibrary{};
    }
    // Runs on the opening thread before the table is published under the lock, so no user of the
    // table can come first.
    if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        qCWarning(lcHttp) << "libcurl could not be set up; what goes through it fails";
        return CurlLibrary{};
    }
    return curl;
}

// Under the state's lock: the library, once settled.
const CurlLibrary *settledLibrary(const Opening &state)
{
    if (state.state != Opening::State::Settled)
        return nullptr;
    // multi_cleanup is resolved last and any failure stores an empty table, so a non-null value
    // means the whole open succeeded.
    return state.library.multi_cleanup ? &state.library : nullptr;
}

// Under the state's lock: waits until another thread has settled it, or
// deadline; said once when it comes to nothing.
const CurlLibrary *waitForIt(Opening &state, std::unique_lock<std::mutex> &locker, QDeadlineTimer deadline)
{
    // The predicate absorbs spurious wakeups. If the state is still Untried at the deadline
    // (opened() before any load()), the result is nullptr with no warning; a zero deadline returns
    // at once.
    const auto settled = [&state] { return state.state == Opening::State::Settled; };
    if (deadline.isForever())
        state.settled.wait(locker, settled);
    else
        state.settled.wait_until(locker, deadline.deadline<std::chrono::steady_clock>(), settled);
    if (state.state == Opening::State::Opening && !std::exchange(state.toldLate, true))
        qCWarning(lcHttp) << "libcurl was not opened in time; what goes through it meanwhile fails";
    return settledLibrary(state);
}

} // namespace

const CurlLibrary *CurlLibrary::load()
{
    Opening &state = opening();
    std::unique_lock locker(state.lock);
    if (state.state == Opening::State::Untried) {
        state.state = Opening::State::Opening;
        // Unlocked so that waiters block on the condition variable and not on the mutex during the
        // slow dlopen.
        locker.unlock();
        // curl_global_init() runs before any thread can use the library.
        const CurlLibrary library = open();
        locker.lock();
        state.library = library;
        state.state = Opening::State::Settled;
        state.settled.notify_all();
    }
    // The opener finds Settled and passes straight through; every other caller waits up to
    // openingBoundMs.
    return waitForIt(state, locker, QDeadlineTimer(openingBoundMs));
}

const CurlLibrary *CurlLibrary::opened(QDeadlineTimer deadline)
{
    Opening &state = opening();
    std::unique_lock locker(state.lock);
    return waitForIt(state, locker, deadline);
}

void CurlLibrary::setFileNameForTesting(const QString &name)
{
    fileName() = name;
}
