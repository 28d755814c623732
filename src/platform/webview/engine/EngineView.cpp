#include "platform/webview/engine/EngineView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QResizeEvent>
#include <QWebEngineHttpRequest>

#include "platform/webview/engine/FrameSettler.h"

EngineView::EngineView(QWebEngineProfile *profile, WebPageEvents *events, FrameSettler *settler, QWidget *parent)
    : QWebEngineView(parent)
    , m_events(events)
    , m_settler(settler)
{
    showPage(new EnginePage(profile, events, this));
    watchHolders();
}

void EngineView::showPage(EnginePage *page)
{
    m_page = page;
    m_pageEnded = false;
    m_pageGiven = false;
    setPage(page);
    // After the page's own word of it, which its events hear first.
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this, page] {
        if (page != m_page)
            return;
        page->forgetEvents();
        m_pageEnded = true;
    });
}

void EngineView::replacePage(QWebEngineProfile *profile)
{
    EnginePage *old = m_page;
    const bool wasLoading = old && !m_pageEnded && old->isLoading();
    // What the old page is drawn in, before the new page has any.
    const QList<QObject *> oldFrames = FrameSettler::frameReceivers(this);
    // The new page first: a view without one would make a default page
    // of its own as soon as it is shown or hidden.
    showPage(new EnginePage(profile, m_events, this));
    if (old) {
        old->forgetEvents();
        // Its load ends now, not once the page goes: the engine would
        // otherwise send it again, with what the old profile kept, should
        // its connection close meanwhile.
        old->triggerAction(QWebEnginePage::Stop);
        old->setVisible(false);
        old->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
        old->setParent(nullptr);
        m_settler->settle(old, oldFrames);
    }
    if (wasLoading && m_events)
        m_events->pageLoadFailed(WebPageEvents::Failure::Other, 0);
}

void EngineView::replaceEndedPage()
{
    // The engine gives the keyboard to a page that is loaded again after
    // its renderer ended, wherever the keyboard was; a new page is given
    // nothing. Not while the ended page tells of its end: it goes here.
    if (m_pageEnded && m_page)
        replacePage(m_page->profile());
}

EngineView::~EngineView()
{
    // Whoever listens is going away with this view: the page's last words
    // (a stopped load) reach no one.
    if (m_page)
        m_page->forgetEvents();
}

void EngineView::release()
{
    if (m_released)
        return;
    m_released = true;
    m_events = nullptr;
    for (const QPointer<QWidget> &holder : std::as_const(m_holders)) {
        if (holder)
            holder->removeEventFilter(this);
    }
    m_holders.clear();
    // The keyboard leaves with the page, as it would were the view deleted
    // (hiding a view with the keyboard would hand it on to the next control).
    if (QWidget *focused = QApplication::focusWidget(); focused && (focused == this || isAncestorOf(focused)))
        focused->clearFocus();
    if (!m_page || !m_pageGiven) {
        // A page never given anything to show draws nothing: the view goes
        // at once (hiding it would make the engine start the page, in a
        // screen that may be going).
        delete this;
        return;
    }
    m_page->forgetEvents();
    m_page->triggerAction(QWebEnginePage::Stop);
    const QList<QObject *> frames = FrameSettler::frameReceivers(this);
    hide();
    // Hidden, the page runs nothing more (no script, no request) meanwhile.
    m_page->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
    setParent(nullptr);
    m_settler->settle(this, frames);
}

void EngineView::load(const QUrl &url, const Headers &headers)
{
    if (!m_page || m_released)
        return;
    replaceEndedPage();
    QWebEngineHttpRequest request(url);
    for (const auto &[name, value] : headers)
        request.setHeader(name, value);
    m_pageGiven = true;
    m_page->load(request);
}

void EngineView::loadHtml(const QString &html, const QUrl &baseUrl)
{
    if (!m_page || m_released)
        return;
    replaceEndedPage();
    m_pageGiven = true;
    m_page->setHtml(html, baseUrl);
}

void EngineView::stop()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
}

QString EngineView::title() const
{
    return m_page ? m_page->title() : QString();
}

QUrl EngineView::url() const
{
    return m_page ? m_page->url() : QUrl();
}

void EngineView::plainText(QObject *context, std::function<void(const QString &)> reply)
{
    if (!m_page)
        return;
    QPointer<QObject> receiver(context);
    m_page->toPlainText([receiver, reply = std::move(reply)](const QString &text) {
        if (receiver)
            reply(text);
    });
}

bool EngineView::event(QEvent *event)
{
    if (m_released)
        return QWebEngineView::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
        watchHolders();
        placeMovedSoon();
        break;
    case QEvent::Move:
    case QEvent::Show:
        placeMovedSoon();
        break;
    default:
        break;
    }
    return QWebEngineView::event(event);
}

bool EngineView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
        placeMovedSoon();
        break;
    case QEvent::ParentChange:
        // A holder went elsewhere: so did this view.
        watchHolders();
        placeMovedSoon();
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void EngineView::watchHolders()
{
    for (const QPointer<QWidget> &holder : std::as_const(m_holders)) {
        if (holder)
            holder->removeEventFilter(this);
    }
    m_holders.clear();
    // The window's own moves the engine follows itself.
    for (QWidget *holder = parentWidget(); holder && !holder->isWindow(); holder = holder->parentWidget()) {
        holder->installEventFilter(this);
        m_holders.append(holder);
    }
}

void EngineView::placeMovedSoon()
{
    // Once for all that moved together (a screen sliding in moves its
    // every holder), after the move.
    if (m_placeDue)
        return;
    m_placeDue = true;
    QMetaObject::invokeMethod(this, &EngineView::tellPlace, Qt::QueuedConnection);
}

void EngineView::tellPlace()
{
    m_placeDue = false;
    // The widget the page is drawn in takes the keyboard for the view; it
    // reads its place on screen anew on every resize, of its size or not.
    QWidget *drawn = focusProxy();
    if (!drawn || !drawn->isVisible())
        return;
    QResizeEvent unchanged(drawn->size(), drawn->size());
    QCoreApplication::sendEvent(drawn, &unchanged);
}

// The page's own menu, less what leads out of the app's page (back,
// reload, view source, saving, a new window): copying and editing stay.
void EngineView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_page)
        return;
    QMenu *menu = createStandardContextMenu();
    const QList<QAction *> kept{
        m_page->action(QWebEnginePage::Undo),        m_page->action(QWebEnginePage::Redo),
        m_page->action(QWebEnginePage::Cut),         m_page->action(QWebEnginePage::Copy),
        m_page->action(QWebEnginePage::Paste),       m_page->action(QWebEnginePage::PasteAndMatchStyle),
        m_page->action(QWebEnginePage::SelectAll),   m_page->action(QWebEnginePage::CopyLinkToClipboard),
        m_page->action(QWebEnginePage::CopyImageToClipboard),
    };
    // In the menu's order, a separator where the kept actions' groups meet.
    QList<QAction *> shown;
    bool gap = false;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            gap = !shown.isEmpty();
        } else if (kept.contains(action)) {
            if (gap)
                shown.append(nullptr);
            gap = false;
            shown.append(action);
        }
    }
    menu->clear();
    for (QAction *action : std::as_const(shown)) {
        if (action)
            menu->addAction(action);
        else
            menu->addSeparator();
    }
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
