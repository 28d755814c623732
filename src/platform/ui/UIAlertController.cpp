/*
 * Builds an alert as a dimmed overlay over the whole window, with a 270-pixel card in its centre
 * that holds an optional title, the message and one button per action, and lets the alert be
 * answered only once. viewDidLoad lays out the card and sets the order of the buttons. Taps,
 * triggerAction, Return (performDefaultAction) and Escape (accessibilityPerformEscape) all go
 * through runAction, which lets only the first answer through, dismisses the alert and then runs
 * that action's handler. preferredActionIndex and cancelActionIndex choose the actions that Return
 * and Escape take, and preferredFocusWidget finds the preferred button by its object name, which
 * holds the action's index in m_actions.
 */
#include "platform/ui/UIAlertController.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {

// Used both in the card's style sheet and by CardBody, so the opaque body and the card's rounded,
// styled edge show the same colour.
const QColor cardColor(0xF2, 0xF2, 0xF2);
// Serves as the style sheet's border-radius and as the inset of CardBody's mask, so the body stops
// where the rounding begins.
constexpr int cardRadius = 12;

// The card's colour but at its round corners, drawn under its texts and
// buttons as the card's own background would be. It is opaque, which the
// card with its round corners cannot be: what lies under it (the splash's
// animation) is not drawn again for a change that cannot show.
class CardBody : public QWidget
{
public:
    // The body is a child of the card, placed below the labels and buttons, and mouse events pass
    // through it to them. It follows the card's size through an event filter, not through the
    // card's layout.
    explicit CardBody(QWidget *card)
        : QWidget(card)
    {
        setObjectName(QStringLiteral("alertCardBody"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        lower();
        card->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            const QRect card = parentWidget()->rect();
            setGeometry(card);
            // The mask is the union of two bands, which leaves out only the four radius-sized
            // corner squares, where the card's own rounded background shows. Example: for a
            // 270x120 card, one band is 246x120 starting at x 12 and the other is 270x96 starting
            // at y 12, so each 12x12 corner is left to the card.
            setMask(QRegion(card.adjusted(cardRadius, 0, -cardRadius, 0))
                    + QRegion(card.adjusted(0, cardRadius, 0, -cardRadius)));
        }
        // Returns the base class's result, so the filter never takes the resize away from the
        // card.
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Filling every pixel of the masked area is what the opaque-paint attribute promises, so
        // Qt does not paint what lies under the body first.
        painter.fillRect(rect(), cardColor);
    }
};

} // namespace

// The alert has a translucent background and does not fill itself, so the semi-transparent black
// of paintEvent lets the screen under it show through.
UIAlertController::UIAlertController(const QString &title, const QString &message, Style style, QWidget *parent)
    : UIViewController(parent), m_title(title), m_message(message), m_style(style)
{
    setObjectName(QStringLiteral("alertController"));
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

void UIAlertController::addAction(const UIAlertAction &action)
{
    m_actions.append(action);
}

void UIAlertController::viewDidLoad()
{
    // Stretches above and below, and a row with stretches on its left and right, keep the card
    // centred in the window.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);

    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("alertCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#alertCard { background: %1; border-radius: %2px; }"
                                       "QLabel { color: black; }"
                                       "QPushButton { border: none; border-top: 1px solid #C8C8C8;"
                                       " color: #007AFF; padding: 10px; font-size: 17px; background: transparent; }"
                                       "QPushButton:pressed { background: #E0E0E0; }")
                           .arg(cardColor.name(), QString::number(cardRadius)));
    // Equal minimum and maximum widths fix the card at 270 pixels, and the word-wrapped labels
    // break their lines to fit that width.
    card->setMaximumWidth(270);
    card->setMinimumWidth(270);
    new CardBody(card);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 16, 0, 0);
    cardLayout->setSpacing(4);

    // A null title adds no label. An empty title that is not null adds a label, but setVisible
    // keeps it hidden.
    if (!m_title.isNull()) {
        auto *titleLabel = new QLabel(m_title, card);
        titleLabel->setObjectName(QStringLiteral("alertTitleLabel"));
        titleLabel->setAlignment(Qt::AlignCenter);
        titleLabel->setWordWrap(true);
        QFont font = titleLabel->font();
        font.setBold(true);
        titleLabel->setFont(font);
        titleLabel->setContentsMargins(16, 0, 16, 0);
        titleLabel->setVisible(!m_title.isEmpty());
        cardLayout->addWidget(titleLabel);
    }
    auto *messageLabel = new QLabel(m_message, card);
    messageLabel->setObjectName(QStringLiteral("alertMessageLabel"));
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setContentsMargins(16, 0, 16, 16);
    cardLayout->addWidget(messageLabel);

    // Two buttons side by side with the cancel one first; otherwise one
    // column with the cancel button last.
    QList<qsizetype> order;
    // Collects the non-cancel actions in the order they were added, then adds the cancel actions.
    // Example: [OK, Cancel] gives [1, 0], with Cancel on the left. [Delete, Cancel, Save] gives
    // [0, 2, 1], in a column with Cancel at the bottom.
    for (qsizetype i = 0; i < m_actions.size(); ++i) {
        if (m_actions.at(i).style != UIAlertAction::Style::Cancel)
            order.append(i);
    }
    for (qsizetype i = 0; i < m_actions.size(); ++i) {
        if (m_actions.at(i).style == UIAlertAction::Style::Cancel) {
            if (m_actions.size() == 2)
                order.prepend(i);
            else
                order.append(i);
        }
    }
    // Exactly two actions go in a row. Any other count, including one or none, goes in a column.
    QBoxLayout *buttons = m_actions.size() == 2 ? static_cast<QBoxLayout *>(new QHBoxLayout)
                                                : static_cast<QBoxLayout *>(new QVBoxLayout);
    buttons->setSpacing(0);
    for (qsizetype index : std::as_const(order)) {
        const UIAlertAction &action = m_actions.at(index);
        auto *button = new QPushButton(action.title, card);
        // The name holds the action's index in m_actions, not its place on screen.
        // preferredFocusWidget matches on it, and the lambda captures the same index.
        button->setObjectName(QStringLiteral("alertAction_%1").arg(index));
        QFont font = button->font();
        font.setBold(action.style == UIAlertAction::Style::Cancel);
        button->setFont(font);
        // The button's own style sheet overrides the card's blue text colour for this button only.
        if (action.style == UIAlertAction::Style::Destructive)
            button->setStyleSheet(QStringLiteral("color: #FF3B30;"));
        connect(button, &QPushButton::clicked, this, [this, index] { runAction(index); });
        buttons->addWidget(button);
        // m_buttons is filled in display order, which is the order that buttons() returns.
        m_buttons.append(button);
    }
    cardLayout->addLayout(buttons);

    // With no button to take it, the alert takes the keyboard itself: it
    // stops whatever lies under it, keys included.
    if (m_actions.isEmpty())
        KeyboardAccess::setHoldsKeyboard(this);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
}

void UIAlertController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // With no widget focused, or with focus outside the alert, the alert announces itself.
    const QWidget *focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused))
        Accessibility::focusMovedTo(this);
}

bool UIAlertController::triggerAction(const QString &title)
{
    // The first action with a matching title wins. The method returns true even when the alert was
    // already answered and runAction does nothing.
    for (qsizetype i = 0; i < m_actions.size(); ++i) {
        if (m_actions.at(i).title == title) {
            runAction(i);
            return true;
        }
    }
    return false;
}

qsizetype UIAlertController::preferredActionIndex() const
{
    // Example: [Cancel, Destructive] has no default action and two actions, so the result is -1. A
    // lone Cancel gives 0, so Return answers it.
    for (qsizetype i = 0; i < m_actions.size(); ++i) {
        if (m_actions.at(i).style == UIAlertAction::Style::Default)
            return i;
    }
    return m_actions.size() == 1 ? 0 : -1;
}

qsizetype UIAlertController::cancelActionIndex() const
{
    // Example: [OK, Delete] has no cancel action, so the result is -1 and Escape leaves the alert
    // open. A lone OK gives 0.
    for (qsizetype i = 0; i < m_actions.size(); ++i) {
        if (m_actions.at(i).style == UIAlertAction::Style::Cancel)
            return i;
    }
    return m_actions.size() == 1 ? 0 : -1;
}

bool UIAlertController::accessibilityPerformEscape()
{
    // Returns true even when the index is -1, which runAction ignores, so Escape is used up here
    // and does not reach what lies under the alert.
    runAction(cancelActionIndex());
    return true;
}

bool UIAlertController::performDefaultAction()
{
    const qsizetype index = preferredActionIndex();
    // With no preferred action it returns false, so the caller can handle Return some other way.
    if (index < 0)
        return false;
    runAction(index);
    return true;
}

QWidget *UIAlertController::preferredFocusWidget() const
{
    if (m_actions.isEmpty())
        return const_cast<UIAlertController *>(this);
    // A -1 index makes the name alertAction_-1, which matches no button, so the result is nullptr.
    // The result is also nullptr before viewDidLoad has made any buttons.
    const QString name = QStringLiteral("alertAction_%1").arg(preferredActionIndex());
    for (QPushButton *button : m_buttons) {
        if (button->objectName() == name)
            return button;
    }
    return nullptr;
}

void UIAlertController::runAction(qsizetype index)
{
    // m_handled makes the first answer final: a later tap or key press is ignored. Any index out
    // of range, -1 included, does nothing.
    if (m_handled || index < 0 || index >= m_actions.size())
        return;
    m_handled = true;
    // The answer and what it sets off (another alert, an overlay, a new
    // screen) are one move of the keyboard.
    const Accessibility::FocusMove move;
    // The action is copied so that the completion lambda owns it and does not read m_actions after
    // the dismissal.
    const UIAlertAction action = m_actions.at(index);
    // The handler runs from dismiss's completion, after the alert has gone, and receives the
    // copied action.
    dismiss(true, [action] {
        if (action.handler)
            action.handler(action);
    });
}

QList<UIAlertController *> UIAlertController::presentedAlerts(UIWindow *window)
{
    // A null window means the key window. When there is none, the result is an empty list.
    if (!window)
        window = UIApplication::shared()->keyWindow();
    QList<UIAlertController *> alerts;
    if (!window)
        return alerts;
    // Keeps the order in which the view controllers were presented and skips any that are not
    // alerts.
    for (UIViewController *vc : window->presentedViewControllers()) {
        if (auto *alert = qobject_cast<UIAlertController *>(vc))
            alerts.append(alert);
    }
    return alerts;
}

void UIAlertController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Dims everything under the alert with black at alpha 100 out of 255.
    painter.fillRect(rect(), QColor(0, 0, 0, 100));
}
