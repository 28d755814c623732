#include "platform/http/NetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QPointer>

#include "platform/http/HttpIdentity.h"
#include "platform/http/OneShotHttpReply.h"

namespace {

QPointer<QNetworkAccessManager> g_installed;
QPointer<QNetworkAccessManager> g_builtIn;
QPointer<QNetworkAccessManager> g_oneShot;

// The cookies of the shared manager, whichever jar it holds at the moment
// (signing out replaces it). Called on the thread of the replies: the main one.
class SharedCookies final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override
    {
        return NetworkAccess::shared()->cookieJar()->cookiesForUrl(url);
    }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override
    {
        return NetworkAccess::shared()->cookieJar()->setCookiesFromUrl(cookies, url);
    }
};

// The managers go while the application object is still whole: a manager
// waits for its own threads as it goes, and they still deliver events. Left
// to the application's children, they went after it was half torn down,
// and a quit could crash.
void dropManagers()
{
    delete g_oneShot.data();
    delete g_builtIn.data();
}

// Sends every request with the app's identity, whoever made it.
class IdentifiedManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) final
    {
        QNetworkRequest identified = request;
        HttpIdentity::identify(identified);
        return send(operation, identified, outgoingData);
    }
    virtual QNetworkReply *send(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData)
    {
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }
};

// Sends each HTTP request on a connection of its own with a reply that
// tells every final head as it comes (OneShotHttpReply); anything else as
// Qt does.
class OneShotManager final : public IdentifiedManager
{
public:
    using IdentifiedManager::IdentifiedManager;

protected:
    QNetworkReply *send(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        const QString scheme = request.url().scheme().toLower();
        QByteArray verb;
        switch (operation) {
        case PostOperation: verb = "POST"; break;
        case PutOperation: verb = "PUT"; break;
        case DeleteOperation: verb = "DELETE"; break;
        case CustomOperation: verb = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray(); break;
        default: break;
        }
        if (verb.isEmpty() || (scheme != u"http" && scheme != u"https"))
            return IdentifiedManager::send(operation, request, outgoingData);
        // Read whole now: a body that can be read once is not read again.
        return new OneShotHttpReply(this, request, verb, outgoingData ? outgoingData->readAll() : QByteArray(), this);
    }
};

template<typename Manager = IdentifiedManager>
QNetworkAccessManager *makeManager()
{
    // Once per application; a second call finds nothing left to drop.
    qAddPostRoutine(dropManagers);
    auto *manager = new Manager(QCoreApplication::instance());
    // Each client object sets its own redirect policy per request.
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // The app's proxy, never Qt's application-wide one (HttpIdentity).
    manager->setProxyFactory(HttpIdentity::proxyFactory());
    return manager;
}

} // namespace

QNetworkAccessManager *NetworkAccess::shared()
{
    if (g_installed)
        return g_installed;
    if (!g_builtIn)
        g_builtIn = makeManager();
    return g_builtIn;
}

void NetworkAccess::setShared(QNetworkAccessManager *manager)
{
    g_installed = manager;
}

QNetworkAccessManager *NetworkAccess::oneShot()
{
    if (g_installed)
        return g_installed;
    if (!g_oneShot) {
        // Each request on a connection of its own, closed after its answer.
        g_oneShot = makeManager<OneShotManager>();
        g_oneShot->setCookieJar(new SharedCookies(g_oneShot));
    }
    return g_oneShot;
}

void NetworkAccess::askPlainly(QNetworkRequest &request)
{
    HttpIdentity::identify(request);
    request.setMaximumRedirectsAllowed(maximumRedirects);
}
