#pragma once

#include <QPointer>
#include <QWebEngineView>

#include "platform/webview/WebPageBackend.h"
#include "platform/webview/engine/EnginePage.h"

class FrameSettler;
class QWebEngineProfile;

// The widget that shows one EnginePage; it owns the page. The engine
// learns where the page is on screen (for what it tells a screen reader of
// the page's boxes, and for its pop-ups) from its own widget's resizes and
// the window's moves only: this view tells it again whenever the view, or
// anything it lies in, moves within the window. A page whose renderer has
// ended is replaced by a new one before the next load. A page, and the
// view, go through the settler, once the engine has stopped drawing them.
class EngineView : public QWebEngineView, public WebPageBackend
{
    Q_OBJECT

public:
    // settler outlives the view.
    EngineView(QWebEngineProfile *profile, WebPageEvents *events, FrameSettler *settler, QWidget *parent);
    ~EngineView() override;
    Q_DISABLE_COPY_MOVE(EngineView)

    [[nodiscard]] EnginePage *enginePage() const { return m_page; }
    // Shows a new, empty page of profile instead of the page shown, which
    // is let go at once (so that its profile, let go after it, goes after
    // it); a load it had under way fails.
    void replacePage(QWebEngineProfile *profile);
    [[nodiscard]] bool isReleased() const { return m_released; }

    QWidget *widget() override { return this; }
    void load(const QUrl &url, const Headers &headers) override;
    void loadHtml(const QString &html, const QUrl &baseUrl) override;
    void stop() override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QUrl url() const override;
    void plainText(QObject *context, std::function<void(const QString &)> reply) override;
    void release() override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showPage(EnginePage *page);
    void replaceEndedPage();
    // Watches the widgets this view lies in, up to its window, for moves.
    void watchHolders();
    void placeMovedSoon();
    void tellPlace();

    WebPageEvents *m_events;
    FrameSettler *m_settler;
    QPointer<EnginePage> m_page;
    bool m_released = false;
    bool m_pageEnded = false;
    // The page shown has been given something to show.
    bool m_pageGiven = false;
    QList<QPointer<QWidget>> m_holders;
    bool m_placeDue = false;
};
