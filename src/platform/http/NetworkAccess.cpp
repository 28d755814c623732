#include "platform/http/NetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSysInfo>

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

QByteArray NetworkAccess::userAgent()
{
    return QStringLiteral("Zuvel/%1 (%2; Qt %3)")
        .arg(QStringLiteral(ZUVEL_VERSION), QSysInfo::kernelType(), QString::fromLatin1(qVersion()))
        .toUtf8();
}
