#include "platform/http/NetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace {
QPointer<QNetworkAccessManager> g_installed;
QPointer<QNetworkAccessManager> g_builtIn;
} // namespace

QNetworkAccessManager *NetworkAccess::shared()
{
    if (g_installed)
        return g_installed;
    if (!g_builtIn) {
        g_builtIn = new QNetworkAccessManager(QCoreApplication::instance());
        // Each client object sets its own redirect policy per request.
        g_builtIn->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return g_builtIn;
}

void NetworkAccess::setShared(QNetworkAccessManager *manager)
{
    g_installed = manager;
}
