#include "platform/ui/UITextField.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UITextFieldDelegate.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QToolButton>

UITextField::UITextField(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, &UITextField::onTextEdited);
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_reverting)
            m_lastText = text;
        // A read-only field is read by what it shows.
        if (isReadOnly() && QAccessible::isActive()) {
            QAccessibleEvent renamed(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        }
    });
    connect(this, &QLineEdit::returnPressed, this, &UITextField::onReturn);
}

UITextField::~UITextField() = default;

void UITextField::setDelegate(UITextFieldDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

UITextFieldDelegate *UITextField::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void UITextField::setPlaceholder(const QString &text, const QColor &color)
{
    // A screen reader names the field by its placeholder unless the screen
    // named it itself.
    if (accessibleName().isEmpty() || accessibleName() == placeholderText())
        setAccessibleName(text);
    setPlaceholderText(text);
    if (color.isValid()) {
        QPalette pal = palette();
        pal.setColor(QPalette::PlaceholderText, color);
        setPalette(pal);
    }
}

void UITextField::setClearButtonEnabled(bool enable)
{
    QLineEdit::setClearButtonEnabled(enable);
    if (!enable)
        return;
    // The button Qt adds shows an icon only.
    for (QToolButton *button : findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->inherits("QLineEditIconButton") && button->accessibleName().isEmpty())
            button->setAccessibleName(tr("Clear text"));
    }
}

void UITextField::setLeftView(QWidget *view)
{
    if (m_leftView && m_leftView != view)
        m_leftView->deleteLater();
    m_leftView = view;
    if (view)
        view->setParent(this);
    layoutSideViews();
}

void UITextField::setLeftViewMode(ViewMode mode)
{
    m_leftMode = mode;
    layoutSideViews();
}

void UITextField::setRightView(QWidget *view)
{
    if (m_rightView && m_rightView != view)
        m_rightView->deleteLater();
    m_rightView = view;
    if (view)
        view->setParent(this);
    layoutSideViews();
}

void UITextField::setRightViewMode(ViewMode mode)
{
    m_rightMode = mode;
    layoutSideViews();
}

void UITextField::setSecureTextEntry(bool secure)
{
    setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

bool UITextField::becomeFirstResponder()
{
    // A disabled field takes no keyboard, as a tap on it would not.
    if (!isEnabled())
        return false;
    if (UITextFieldDelegate *d = delegate(); d && !d->textFieldShouldBeginEditing(this))
        return false;
    setFocus(Qt::OtherFocusReason);
    beginEditing();
    return true;
}

bool UITextField::resignFirstResponder()
{
    // The keyboard goes on to the screen's main button rather than nowhere.
    if (hasFocus())
        KeyboardAccess::resignFocus(this);
    endEditing();
    return true;
}

void UITextField::setTextColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

bool UITextField::event(QEvent *event)
{
    const bool handled = QLineEdit::event(event);
    if (event->type() == QEvent::ContentsRectChange)
        layoutSideViews();
    return handled;
}

void UITextField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ReadOnlyChange) {
        // Filled from code only (a picker, the map): nothing to type, so no
        // stop for Tab or a click; the control that fills it is the stop.
        setFocusPolicy(isReadOnly() ? Qt::NoFocus : Qt::StrongFocus);
        Accessibility::kindChanged(this);
    }
}

void UITextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    beginEditing();
}

void UITextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A popup (context menu) taking focus does not end editing.
    if (event->reason() != Qt::PopupFocusReason)
        endEditing();
}

void UITextField::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    // Made first responder before it was on screen (an overlay asks while it
    // is being built): it takes the keyboard now.
    if (m_firstResponder && !hasFocus())
        setFocus(Qt::OtherFocusReason);
}

void UITextField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    layoutSideViews();
}

void UITextField::beginEditing()
{
    if (m_firstResponder)
        return;
    m_firstResponder = true;
    layoutSideViews();
    if (UITextFieldDelegate *d = delegate())
        d->textFieldDidBeginEditing(this);
    emit editingDidBegin();
}

void UITextField::endEditing()
{
    if (!m_firstResponder)
        return;
    m_firstResponder = false;
    layoutSideViews();
    if (UITextFieldDelegate *d = delegate())
        d->textFieldDidEndEditing(this);
    emit editingDidEnd();
}

void UITextField::onTextEdited(const QString &text)
{
    if (m_reverting)
        return;
    const QString before = m_lastText;
    if (UITextFieldDelegate *d = delegate()) {
        // The edit as one replaced range: common prefix and suffix stay.
        int prefix = 0;
        const int maxPrefix = int(std::min(before.size(), text.size()));
        while (prefix < maxPrefix && before.at(prefix) == text.at(prefix))
            ++prefix;
        int suffix = 0;
        while (suffix < int(before.size()) - prefix && suffix < int(text.size()) - prefix
               && before.at(before.size() - 1 - suffix) == text.at(text.size() - 1 - suffix))
            ++suffix;
        const int length = int(before.size()) - prefix - suffix;
        const QString replacement = text.mid(prefix, text.size() - prefix - suffix);
        if (!d->textFieldShouldChangeCharacters(this, prefix, length, replacement)) {
            m_reverting = true;
            setText(before);
            setCursorPosition(prefix + length);
            m_reverting = false;
            return;
        }
    }
    m_lastText = text;
    emit editingChanged();
}

void UITextField::onReturn()
{
    if (UITextFieldDelegate *d = delegate())
        d->textFieldShouldReturn(this);
}

void UITextField::layoutSideViews()
{
    auto visible = [this](ViewMode mode) {
        switch (mode) {
        case ViewMode::Never: return false;
        case ViewMode::Always: return true;
        case ViewMode::WhileEditing: return m_firstResponder;
        case ViewMode::UnlessEditing: return !m_firstResponder;
        }
        return false;
    };
    // Side views sit beside the text, inside the contents margins (a field
    // that draws a title above its text keeps them off the title).
    const QRect band = contentsRect();
    int left = 0;
    int right = 0;
    if (m_leftView) {
        const bool show = visible(m_leftMode);
        m_leftView->setVisible(show);
        if (show) {
            const QSize size = m_leftView->size();
            m_leftView->move(band.left(), band.top() + (band.height() - size.height()) / 2);
            left = size.width();
        }
    }
    if (m_rightView) {
        const bool show = visible(m_rightMode);
        m_rightView->setVisible(show);
        if (show) {
            const QSize size = m_rightView->size();
            m_rightView->move(band.right() + 1 - size.width(), band.top() + (band.height() - size.height()) / 2);
            right = size.width();
        }
    }
    setTextMargins(left, 0, right, 0);
}
