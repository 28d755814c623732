/*
 * Implements the shared one-line text overlay. The constructor builds a tinted top area over a
 * white bottom card and fills in the texts. It then subscribes to keyboard notifications and gives
 * the field the keyboard. Every exit funnels into confirm or cancelButtonPressed: the confirm
 * button, Return, the cancel button, Escape and a tap above the card. These report through the
 * subclass's notifyConfirm / notifyCancel, then call hideView. hideView is guarded by m_hidden, so
 * reporting and teardown happen once. Keyboard notifications and resizes all rerun layoutContent,
 * which lifts the card by the keyboard's overlap.
 */
#include "kit/TextInputOverlay.h"

#include "kit/AppColors.h"
#include "kit/MVButton.h"
#include "kit/MVUITextField.h"
#include "kit/StringHelpers.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/ViewLayer.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {

// Card height; when the overlay is shorter than this, the card takes the whole height.
constexpr int kCardHeight = 250;

// The tinted area above the card: a tap there cancels.
class HoverArea : public QWidget
{
public:
    explicit HoverArea(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
    }

protected:
    // Accepting the press keeps it from propagating to the widgets beneath.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // Only a release inside the area counts, so a press dragged out and released elsewhere
        // does not cancel.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Swallows clicks so taps on the card's empty parts do nothing.
class CardView : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

TextInputOverlay::TextInputOverlay(const QRect &frame, const Texts &texts, QWidget *parent)
    : QWidget(parent), m_texts(texts)
{
    setGeometry(frame);
    setObjectName(texts.layoutName);
    buildLayout();
    // Laid out before any notification arrives, so the card starts at the bottom with no overlap.
    layoutContent();
    KeyboardNotifications::install();
    registerForKeyboardNotifications();
    ViewLayer::of(this)->setBackgroundColor(AppColors::withAlpha(AppColors::appTransparencyBG(), 0.7));
    if (m_topHoverView)
        ViewLayer::of(m_topHoverView)->setBackgroundColor(AppColors::withAlpha(AppColors::appTransparencyBG(), 0.2));
    setAttribute(Qt::WA_TranslucentBackground);
    configureUIText();
    // Escape refuses, as the cancel button does.
    KeyboardAccess::setEscapeAction(this, [self = QPointer<TextInputOverlay>(this)] {
        if (self)
            self->cancelButtonPressed();
    });
    // The field gets the keyboard last, after its delegate and texts are in place.
    m_userInputField->becomeFirstResponder();
}

TextInputOverlay::~TextInputOverlay()
{
    // Covers an overlay destroyed without passing through hideView; removing all of its
    // observations again is harmless.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TextInputOverlay::buildLayout()
{
    // The overlay's layout: placeholder > mainView > (topView > topHoverView, bottomView card).
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_mainView = new QWidget(m_placeholder);
    m_mainView->setObjectName(QStringLiteral("mainView"));
    m_topView = new QWidget(m_mainView);
    m_topView->setObjectName(QStringLiteral("topView"));
    QPointer<TextInputOverlay> self(this);
    // The same QPointer guard as Escape: a tap delivered after destruction does nothing.
    m_topHoverView = new HoverArea([self] { if (self) self->handleTap(); }, m_topView);
    m_topHoverView->setObjectName(QStringLiteral("topHoverView"));

    auto *card = new CardView(m_mainView);
    card->setObjectName(QStringLiteral("bottomView"));
    ViewLayer::of(card)->setBackgroundColor(Qt::white);
    m_bottomView = card;
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(8);

    m_placeholderImageView = new QLabel(card);
    m_placeholderImageView->setObjectName(QStringLiteral("placeholderImageView"));
    // Height 0 makes the image slot take no space in the card's column.
    m_placeholderImageView->setFixedHeight(0);
    layout->addWidget(m_placeholderImageView);

    m_titleLabel = new QLabel(card);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = m_titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(18);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setWordWrap(true);
    layout->addWidget(m_titleLabel);

    m_subTitleLabel = new QLabel(card);
    m_subTitleLabel->setObjectName(QStringLiteral("subTitleLabel"));
    m_subTitleLabel->setWordWrap(true);
    layout->addWidget(m_subTitleLabel);

    m_userInputField = new MVUITextField(card);
    m_userInputField->setObjectName(QStringLiteral("userInputField"));
    m_userInputField->setMinimumHeight(40);
    layout->addWidget(m_userInputField);
    // The stretch pushes the buttons to the bottom of the card, whatever the label heights.
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_cancelButton = new MVButton(card);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setMinimumHeight(44);
    m_confirmButton = new MVButton(card);
    m_confirmButton->setObjectName(QStringLiteral("confirmButton"));
    m_confirmButton->setMinimumHeight(44);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_confirmButton);
    KeyboardAccess::setMainButton(this, m_confirmButton);
    layout->addLayout(buttons);

    connect(m_cancelButton, &QPushButton::clicked, this, &TextInputOverlay::cancelButtonPressed);
    connect(m_confirmButton, &QPushButton::clicked, this, &TextInputOverlay::confirmButtonPressed);
}

void TextInputOverlay::configureUIText()
{
    if (m_cancelButton)
        m_cancelButton->setTitle(StringHelpers::localized(m_texts.cancelTitleKey));
    if (m_confirmButton) {
        m_confirmButton->setTitle(StringHelpers::localized(m_texts.confirmTitleKey));
        // Disabled at first because the field starts empty; textFieldDidChange enables it.
        m_confirmButton->setEnabled(false);
        m_confirmButton->disabled();
    }
    if (m_cancelButton)
        m_cancelButton->deSelected();
    if (m_titleLabel)
        m_titleLabel->setText(m_texts.titleKey.isEmpty() ? QString() : StringHelpers::localized(m_texts.titleKey));
    if (m_subTitleLabel)
        m_subTitleLabel->setText(m_texts.subTitleKey.isEmpty() ? QString()
                                                               : StringHelpers::localized(m_texts.subTitleKey));
    if (m_userInputField) {
        m_userInputField->setDelegate(this);
        // Every change of the text, not only typed edits: a paste, a program
        // or an assistive tool setting the text must move the button too.
        connect(m_userInputField, &QLineEdit::textChanged, this,
                [this] { textFieldDidChange(m_userInputField); });
        m_userInputField->setPlaceholder(StringHelpers::localized(m_texts.placeholderKey),
                                         AppColors::appPlaceHolderColor());
    }
}

void TextInputOverlay::registerForKeyboardNotifications()
{
    auto &center = NotificationCenter::defaultCenter();
    // Both observers are tied to this, so deregisterFromKeyboardNotifications and the destructor
    // can remove them by owner.
    center.addObserver(KeyboardNotifications::willShowName, this,
                       [this](const Notification &n) { keyboardWasShown(n); });
    center.addObserver(KeyboardNotifications::willHideName, this,
                       [this](const Notification &n) { keyboardWillBeHidden(n); });
}

void TextInputOverlay::deregisterFromKeyboardNotifications()
{
    auto &center = NotificationCenter::defaultCenter();
    center.removeObserver(this, KeyboardNotifications::willShowName);
    center.removeObserver(this, KeyboardNotifications::willHideName);
}

void TextInputOverlay::textFieldDidChange(UITextField *textField)
{
    if (!m_confirmButton || !textField)
        return;
    // Counted in user-perceived characters, so a single emoji or accented letter already enables
    // the button, and "" disables it.
    m_confirmButton->setEnabled(StringHelpers::length(textField->text()) >= 1);
    // The button's style follows the enabled state just set.
    if (m_confirmButton->isEnabled())
        m_confirmButton->setSelected();
    else
        m_confirmButton->disabled();
}

void TextInputOverlay::confirm()
{
    // A second confirm does nothing, for example Return followed by a click already queued.
    if (m_hidden)
        return;
    // The field gives the keyboard to the confirm button as the overlay
    // goes, and the overlay gives it back: one move, to where it lands.
    const Accessibility::FocusMove move;
    // The field gives up the keyboard before the delegate hears the answer.
    m_userInputField->resignFirstResponder();
    // Reported before hideView, while the overlay still exists.
    notifyConfirm(m_userInputField->text());
    hideView();
}

bool TextInputOverlay::textFieldShouldReturn(UITextField *textField)
{
    // Return confirms whatever the field holds, an empty text too: the
    // delegate decides what an empty answer means.
    Q_UNUSED(textField)
    confirm();
    return true;
}

void TextInputOverlay::confirmButtonPressed()
{
    confirm();
}

void TextInputOverlay::cancelButtonPressed()
{
    // Same once-only guard as confirm, so a refusal is never reported after an answer.
    if (m_hidden)
        return;
    const Accessibility::FocusMove move;
    notifyCancel();
    hideView();
}

void TextInputOverlay::handleTap()
{
    cancelButtonPressed();
}

void TextInputOverlay::hideView()
{
    if (m_hidden)
        return;
    // Set first, so a re-entrant call triggered by hide() or a notification returns at once.
    m_hidden = true;
    hide();
    // Detached from its parent, so the window neither draws nor owns it any longer.
    setParent(nullptr);
    if (m_placeholder) {
        m_placeholder->hide();
        // The placeholder, a child of the overlay, is hidden at once and freed later in the event
        // loop.
        m_placeholder->deleteLater();
    }
    deregisterFromKeyboardNotifications();
    // Out of the window nothing else holds the overlay.
    deleteLater();
}

void TextInputOverlay::keyboardWasShown(const Notification &notification)
{
    const QRectF end = notification.userInfo.value(KeyboardNotifications::frameEndKey).toRectF();
    const QRectF begin = notification.userInfo.value(KeyboardNotifications::frameBeginKey).toRectF();
    // Prefers the end frame and falls back to the begin frame when the end frame is missing or
    // empty.
    const QRectF frame = !end.isEmpty() ? end : begin;
    // An empty frame keeps the previous height, which is 216 at first.
    if (!frame.isEmpty())
        m_keyboardHeight = frame.height();
    if (!end.isEmpty()) {
        // The keyboard's top edge, in this overlay's coordinates.
        const QWidget *top = window();
        // The overlay's origin mapped into its window; for a top-level overlay the offset is 0.
        const qreal overlayTopInWindow = top && top != this ? mapTo(top, QPoint(0, 0)).y() : 0;
        // The overlap is the overlay's bottom in window coordinates minus the keyboard's top. For
        // example, top 0, height 800 and keyboard top 500 give 300. A keyboard wholly below the
        // overlay gives max(0, negative), which is 0.
        m_keyboardOverlap = std::max(0.0, overlayTopInWindow + height() - end.top());
    } else {
        // With no end frame, the card is lifted by the whole keyboard height.
        m_keyboardOverlap = m_keyboardHeight;
    }
    layoutContent();
}

void TextInputOverlay::keyboardWillBeHidden(const Notification &notification)
{
    Q_UNUSED(notification)
    m_keyboardOverlap = 0;
    layoutContent();
}

void TextInputOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new size moves the card, since its position depends on the overlay's height.
    layoutContent();
}

void TextInputOverlay::layoutContent()
{
    if (!m_placeholder)
        return;
    m_placeholder->setGeometry(rect());
    if (!m_mainView)
        return;
    m_mainView->setGeometry(m_placeholder->rect());
    const int w = m_mainView->width();
    const int h = m_mainView->height();
    const int cardHeight = std::min(kCardHeight, h);
    // For example, h 800, a 250 card and overlap 300 give y 250: the top area spans 0 to 250 and
    // the card spans 250 to 500. An overlap of 600 would give -50, which is clamped to 0, so the
    // card stays at the top.
    const int y = std::max(0, h - cardHeight - int(m_keyboardOverlap));
    if (m_bottomView)
        m_bottomView->setGeometry(0, y, w, cardHeight);
    if (m_topView)
        m_topView->setGeometry(0, 0, w, y);
    if (m_topHoverView && m_topView)
        m_topHoverView->setGeometry(m_topView->rect());
}
