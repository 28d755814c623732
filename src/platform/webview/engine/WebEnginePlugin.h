#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "platform/webview/WebPageBackend.h"
#include "platform/webview/engine/FrameSettler.h"

class EngineView;
class QWebEngineProfile;

// The web view's engine: Qt WebEngine, loaded by the app when a page is
// first shown. Pages run in renderer processes of their own, drawn in
// software (no GPU context enters the app), in an off-the-record profile
// without an HTTP cache: nothing a page leaves (cookies, storage) outlives
// the process, nor the profile, which discardAllWebData() replaces. The
// engine's helper program and files are those installed with Qt (or with
// the app, beside its executable), never those the environment names. The
// pages go before their profile, when it is replaced and when the
// application quits; views, pages and profiles go once the engine has
// stopped drawing them (FrameSettler).
class WebEnginePlugin : public QObject, public WebEngineBackend
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZuvelWebEngineBackend_iid)
    Q_INTERFACES(WebEngineBackend)

public:
    WebEnginePlugin() = default;
    ~WebEnginePlugin() override;
    Q_DISABLE_COPY_MOVE(WebEnginePlugin)

    bool start(const QStringList &engineArguments, const QList<QPair<QByteArray, QByteArray>> &headerFields,
               const QList<WebProxyLogin> &proxyLogins, QString *error) override;
    WebPageBackend *createPage(QWidget *parent, WebPageEvents *events) override;
    void clearWebData() override;
    void discardAllWebData() override;

private:
    [[nodiscard]] QWebEngineProfile *makeProfile();
    void shutDown(FrameSettler::Views views = FrameSettler::Views::Deleted);
    static void shutDownAtExit();

    // Before the views and profiles, so that it goes after them.
    FrameSettler m_settler;
    QPointer<QWebEngineProfile> m_profile;
    QList<QPointer<EngineView>> m_views;
    QString m_userAgent;        // of every profile's requests
    QString m_acceptLanguage;
    bool m_shutDown = false;
};
