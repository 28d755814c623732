#include "kit/LoadFailureView.h"

#include "kit/AppColors.h"
#include "kit/ContentMessage.h"
#include "kit/CustomAlertView.h"
#include "kit/MVButton.h"
#include "kit/StringHelpers.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/ViewLayer.h"

#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int kMargin = 24;
constexpr int kButtonHeight = 40;
constexpr int kButtonMinimumWidth = 160;

} // namespace

LoadFailureView::LoadFailureView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("loadFailureView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::screenBG());
    setPalette(palette);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("loadFailureMessageLabel"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setFont(UIFont::systemFont(15));
    QPalette text = m_messageLabel->palette();
    text.setColor(QPalette::WindowText, AppColors::appThemeColor());
    m_messageLabel->setPalette(text);

    m_tryAgainButton = new MVButton(this);
    m_tryAgainButton->setObjectName(QStringLiteral("tryAgainButton"));
    m_tryAgainButton->setTitle(StringHelpers::localized(QStringLiteral("Try_Again_Button")));
    m_tryAgainButton->setFont(UIFont::boldSystemFont(15));
    m_tryAgainButton->deSelected();
    m_tryAgainButton->setFixedSize(std::max(kButtonMinimumWidth, m_tryAgainButton->sizeHint().width() + 2 * kMargin),
                                   kButtonHeight);
    ViewLayer::of(m_tryAgainButton)->setCornerRadius(kButtonHeight / 2.0);
    connect(m_tryAgainButton, &QPushButton::clicked, this, &LoadFailureView::tryAgain);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_tryAgainButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // F5 wherever the keyboard is in the window; Qt passes it on only while
    // the view shows.
    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    refresh->setContext(Qt::WindowShortcut);
    connect(refresh, &QShortcut::activated, this, &LoadFailureView::tryAgain);

    hide();
}

LoadFailureView::~LoadFailureView() = default;

void LoadFailureView::setTryAgain(std::function<void()> tryAgain)
{
    m_tryAgain = std::move(tryAgain);
}

void LoadFailureView::tryAgain()
{
    // Not from under an alert that still tells the failure, nor from a
    // screen that is not on show.
    if (!m_tryAgain || !KeyboardAccess::canTakeFocus(m_tryAgainButton))
        return;
    m_trying = true;
    m_tryAgain();
}

UIAlertController *LoadFailureView::showFailure(const QString &text, QWidget *content, UIViewController *screen)
{
    m_content = content;
    // Neither Tab nor a screen reader finds an empty list behind the words.
    if (content)
        content->hide();
    const bool answersATry = std::exchange(m_trying, false);
    if (answersATry || !screen) {
        ContentMessage::show(this, m_messageLabel, text, content,
                             answersATry ? ContentMessage::Heard::AsAnOutcome : ContentMessage::Heard::AsTheyShow);
        return nullptr;
    }
    // One move: a screen reader hears the alert, and Try again once the
    // alert has gone.
    const Accessibility::FocusMove move;
    ContentMessage::show(this, m_messageLabel, text, content, ContentMessage::Heard::Already);
    // A screen not yet on show (on no window yet) has it as it shows.
    const bool focused = m_tryAgainButton->isVisible() && KeyboardAccess::canTakeFocus(m_tryAgainButton);
    if (focused)
        m_tryAgainButton->setFocus(Qt::OtherFocusReason);
    UIAlertController *alert = CustomAlertView::sharedInstance().showAppAlertView(screen, text);
    endMoveUntilAlert();
    m_alertAwaitingTheScreen = focused || !alert || alert->presentingViewController() ? nullptr : alert;
    return alert;
}

void LoadFailureView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The screen shows before the alert that waited for it comes: the
    // keyboard goes to Try again for the alert to give back, in a move that
    // lasts until the alert shows, so that it is heard with the alert, as
    // when the screen was already on show.
    const QPointer<UIAlertController> alert = std::exchange(m_alertAwaitingTheScreen, nullptr);
    if (!alert || alert->presentingViewController() || !KeyboardAccess::canTakeFocus(m_tryAgainButton))
        return;
    endMoveUntilAlert();
    m_moveUntilAlert = std::make_unique<Accessibility::FocusMove>();
    m_moveEndsWith = alert;
    m_tryAgainButton->setFocus(Qt::OtherFocusReason);
    alert->installEventFilter(this);
    // Withdrawn before it showed: nothing more to wait for.
    connect(alert, &QObject::destroyed, this, &LoadFailureView::endMoveUntilAlert);
}

bool LoadFailureView::eventFilter(QObject *watched, QEvent *event)
{
    // Once it has taken the keyboard, after the turn that shows it.
    if (event->type() == QEvent::Show && watched == m_moveEndsWith)
        QMetaObject::invokeMethod(this, &LoadFailureView::endMoveUntilAlert, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void LoadFailureView::endMoveUntilAlert()
{
    if (m_moveEndsWith) {
        m_moveEndsWith->removeEventFilter(this);
        disconnect(m_moveEndsWith, &QObject::destroyed, this, &LoadFailureView::endMoveUntilAlert);
    }
    m_moveEndsWith = nullptr;
    m_moveUntilAlert.reset();
}

void LoadFailureView::contentShown()
{
    m_trying = false;
    m_alertAwaitingTheScreen = nullptr;
    endMoveUntilAlert();
    if (isHidden())
        return;
    // Heard where it lands, once, with the answer that brought the content.
    const Accessibility::FocusMove move;
    if (m_content)
        m_content->show();
    const QWidget *focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused) && m_content)
        KeyboardAccess::focusFirst(m_content);
    hide();
}
