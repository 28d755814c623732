/*
 * Each message view gets one MessageVoice child, which decides when the view's words go to
 * Accessibility::announce. ContentMessage::show sets the label, shows and raises the view, then
 * passes the text, the content and the Heard mode to the voice. The voice watches the view's Show
 * and Hide events. It says words that became due while the view was off screen, and it forgets
 * what was heard once the view stays hidden.
 */
#include "kit/ContentMessage.h"

#include "kit/ActivityIndicator.h"
#include "platform/ui/Accessibility.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace {

const char kVoiceName[] = "contentMessageVoice";

// What a screen reader has heard of one message view, and what it is still
// to hear once the view's screen shows.
class MessageVoice : public QObject
{
public:
    explicit MessageVoice(QWidget *view)
        : QObject(view), m_view(view)
    {
        setObjectName(QLatin1String(kVoiceName));
        view->installEventFilter(this);
    }

    static MessageVoice *of(QWidget *view)
    {
        // The voice is looked up by object name among direct children only, so a view has at most
        // one voice. It is made on the first call and parented to the view, so it goes when the
        // view goes.
        auto *voice = view->findChild<MessageVoice *>(QLatin1String(kVoiceName), Qt::FindDirectChildrenOnly);
        return voice ? voice : new MessageVoice(view);
    }

    // Already marks the text as heard at once. The other modes mark it due, and it is said now or
    // on the next Show of the view.
    void shows(const QString &text, const QWidget *content, ContentMessage::Heard heard)
    {
        m_text = text;
        m_content = content;
        if (heard == ContentMessage::Heard::Already) {
            m_due = false;
            markHeard();
            return;
        }
        m_due = true;
        m_dueAsOutcome = heard == ContentMessage::Heard::AsAnOutcome;
        // Not on screen: said when its screen shows.
        if (!m_view->isVisible())
            return;
        // When the same words over the same content were already heard, they are dropped. The
        // exceptions are while ActivityIndicator reports a wait, or when AsAnOutcome was asked.
        // For example, a reload that fails with the same error, with no wait running and
        // AsTheyShow, stays silent.
        if (alreadyHeard() && !ActivityIndicator::shared().isWaiting() && !m_dueAsOutcome) {
            m_due = false;
            return;
        }
        say();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view)
            return false;
        // A due message is said on Show unless it matches what was heard; AsAnOutcome is said even
        // then.
        if (event->type() == QEvent::Show && m_due) {
            if (alreadyHeard() && !m_dueAsOutcome)
                m_due = false;
            else
                say();
        } else if (event->type() == QEvent::Hide && m_view->isHidden()) {
            // Hidden and shown again in one go (a list reloaded as it was),
            // it still shows what was heard; hidden for longer, it does not.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // This is checked a turn later. A Show that comes in between leaves m_heard
                    // set, so an unchanged reload is not said twice.
                    if (m_view->isHidden())
                        m_heard = false;
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    [[nodiscard]] bool alreadyHeard() const
    {
        return m_heard && m_heardText == m_text && m_heardContent == m_content;
    }

    void markHeard()
    {
        m_heard = true;
        m_heardText = m_text;
        m_heardContent = m_content;
    }

    // The due flags are cleared and the words and content are recorded before announcing, so a
    // later matching show() or Show event counts them as heard.
    void say()
    {
        m_due = false;
        m_dueAsOutcome = false;
        markHeard();
        Accessibility::announce(m_view, m_text);
    }

    QWidget *const m_view;
    QString m_text;
    QPointer<const QWidget> m_content;
    bool m_due = false;
    bool m_dueAsOutcome = false;
    bool m_heard = false;
    QString m_heardText;
    QPointer<const QWidget> m_heardContent;
};

} // namespace

void ContentMessage::show(QWidget *view, QLabel *label, const QString &text, const QWidget *content, Heard heard)
{
    // A null view does nothing at all. A null label only skips setting the text.
    if (!view)
        return;
    if (label)
        label->setText(text);
    view->show();
    view->raise();
    // This runs after show(), so the voice's isVisible() check fails only when the view's screen
    // itself is not on show.
    MessageVoice::of(view)->shows(text, content, heard);
}
