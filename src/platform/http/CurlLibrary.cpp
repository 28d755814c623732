#include "platform/http/CurlLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>
#include <QLoggingCategory>

#include <dlfcn.h>

#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace {

struct Waiting
{
    QPointer<QObject> context;
    std::function<void()> then;
};

// Under the lock: whether the worker has opened the library (or found it
// cannot be), whether it is at it, and who waits for it.
QMutex g_waitingLock;
bool g_settled = false;
bool g_loading = false;
QList<Waiting> g_waiting;

QString &fileName()
{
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
    void *handle = dlopen(QFile::encodeName(fileName()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qCWarning(lcHttp).noquote() << "libcurl could not be loaded; what goes through it (changes, some map tiles) fails:" << dlerror();
        return curl;
    }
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
    if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        qCWarning(lcHttp) << "libcurl could not be set up; what goes through it fails";
        return CurlLibrary{};
    }
    return curl;
}

// On a thread of the global pool, which the application waits for as it goes.
void settle()
{
    static_cast<void>(CurlLibrary::load());
    QList<Waiting> waiting;
    {
        QMutexLocker locker(&g_waitingLock);
        g_settled = true;
        waiting = std::exchange(g_waiting, {});
    }
    // Each context is looked at on the interface thread, where it lives.
    for (const Waiting &waiter : std::as_const(waiting)) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [waiter] {
                if (waiter.context)
                    waiter.then();
            },
            Qt::QueuedConnection);
    }
}

} // namespace

const CurlLibrary *CurlLibrary::load()
{
    // Once per process, whichever thread comes first; curl_global_init()
    // is run before any other thread could use the library.
    static const CurlLibrary library = open();
    return library.multi_cleanup ? &library : nullptr;
}

void CurlLibrary::whenLoaded(QObject *context, std::function<void()> then)
{
    {
        QMutexLocker locker(&g_waitingLock);
        if (!g_settled) {
            g_waiting.append({QPointer<QObject>(context), std::move(then)});
            if (!std::exchange(g_loading, true))
                QThreadPool::globalInstance()->start(&settle);
            return;
        }
    }
    then();
}


void CurlLibrary::setFileNameForTesting(const QString &name)
{
    fileName() = name;
}
