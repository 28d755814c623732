#pragma once

#include <QPointer>
#include <QWebEngineView>

#include "platform/webview/WebPageBackend.h"
#include "platform/webview/engine/EnginePage.h"

class QWebEngineProfile;

// The widget that shows one EnginePage; it owns the page.
class EngineView : public QWebEngineView, public WebPageBackend
{
    Q_OBJECT

public:
    EngineView(QWebEngineProfile *profile, WebPageEvents *events, QWidget *parent);
    ~EngineView() override;
    Q_DISABLE_COPY_MOVE(EngineView)

    [[nodiscard]] EnginePage *enginePage() const { return m_page; }
    // Shows a new, empty page of profile instead of the page shown, which
    // goes at once (so its profile may go after it); a load it had under
    // way fails.
    void replacePage(QWebEngineProfile *profile);

    QWidget *widget() override { return this; }
    void load(const QUrl &url, const Headers &headers) override;
    void loadHtml(const QString &html, const QUrl &baseUrl) override;
    void stop() override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QUrl url() const override;
    void plainText(QObject *context, std::function<void(const QString &)> reply) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    WebPageEvents *m_events;
    QPointer<EnginePage> m_page;
};
