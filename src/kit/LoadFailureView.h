#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class MVButton;
class QLabel;
namespace Accessibility {
class FocusMove;
}
class UIAlertController;
class UIViewController;

// What a screen shows in place of content that failed to load: the
// failure's words (ContentMessage: heard where they appear) and a "Try
// again" button under them that asks for the content again. F5 anywhere in
// the window asks too, while the button can be reached (not under an alert,
// an overlay, an open menu or a wait, whose keys go nowhere).
//
// The first failure is told by an alert as well: its words are heard with
// the alert, not again as they show, and the keyboard goes to Try again
// first, so that the alert gives it back there when it is answered. Told
// before the screen is on show (a load that failed at once, as the window
// was being set up), the alert waits for the screen, and the keyboard goes
// to Try again as the view shows, heard only with the alert that comes. A
// failure that answers a try is told in place alone and heard as the try's
// outcome, also when its words have not changed. When the content comes the
// view goes, and the keyboard, if it was on Try again, goes to the content.
//
// The view stands in the content's place: the content is hidden while it
// shows, so that neither Tab nor a screen reader finds an empty list behind
// the words. The screen lays the view out over the content and fills its
// background as the content's.
class LoadFailureView : public QWidget
{
    Q_OBJECT
public:
    explicit LoadFailureView(QWidget *parent = nullptr);
    ~LoadFailureView() override;
    Q_DISABLE_COPY_MOVE(LoadFailureView)

    // What asks for the content again, as the first load did.
    void setTryAgain(std::function<void()> tryAgain);

    // Shows text in place of content. An alert over screen tells it too,
    // unless the failure answers a try (or screen is null); it is given for
    // CustomAlertView::withdraw(), for a screen that goes on by itself.
    UIAlertController *showFailure(const QString &text, QWidget *content, UIViewController *screen);
    // The content came: it shows again, and the view goes.
    void contentShown();

    // Asks again, as the button and F5 do; nothing when the button cannot
    // be reached.
    void tryAgain();

    [[nodiscard]] QLabel *messageLabel() const { return m_messageLabel; }
    [[nodiscard]] MVButton *tryAgainButton() const { return m_tryAgainButton; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void endMoveUntilAlert();

    QLabel *m_messageLabel = nullptr;
    MVButton *m_tryAgainButton = nullptr;
    std::function<void()> m_tryAgain;
    QPointer<QWidget> m_content;
    // A try is out: the next failure is its outcome.
    bool m_trying = false;
    // The alert of a failure told before the screen was on show, which
    // waits for it: Try again is to have the keyboard before it comes.
    QPointer<UIAlertController> m_alertAwaitingTheScreen;
    // From the keyboard's move to Try again as the screen shows until that
    // alert shows (or goes untold): one move, heard as the alert.
    std::unique_ptr<Accessibility::FocusMove> m_moveUntilAlert;
    QPointer<UIAlertController> m_moveEndsWith;
};
