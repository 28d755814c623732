/*
 * Rebuilds a row of flat buttons, one per bar item with null items as stretches, and owns the
 * items it shows; as an input accessory it follows the focus of one field through an event filter.
 */
#include "platform/controls/UIToolbar.h"

#include "platform/ui/UIBarButtonItem.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

UIToolbar::UIToolbar(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(8, 4, 8, 4);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(247, 247, 247));
    setPalette(palette);
}

void UIToolbar::setItems(const QList<UIBarButtonItem *> &items)
{
    // takeAt() hands back each layout item; a button is deleted with it, while a stretch has no
    // widget and deleting null does nothing.
    while (QLayoutItem *child = m_layout->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    m_buttons.clear();
    // Items it owned and no longer shows go with their buttons.
    for (const QPointer<UIBarButtonItem> &old : std::as_const(m_items)) {
        // An item passed again is kept, so setItems(items()) rebuilds the buttons without losing
        // the items.
        if (old && !items.contains(old.data()))
            old->deleteLater();
    }
    m_items.clear();
    for (UIBarButtonItem *item : items) {
        // E.g. {Cancel, nullptr, Done} puts Cancel at the left edge and Done, in bold, at the
        // right.
        if (!item) {
            m_layout->addStretch(1);
            continue;
        }
        item->setParent(this);
        m_items.append(item);
        auto *button = new QPushButton(item->title(), this);
        button->setFlat(true);
        // The field keeps the focus while its bar is used.
        button->setFocusPolicy(Qt::NoFocus);
        if (item->style() == UIBarButtonItem::Style::Done) {
            QFont font = button->font();
            font.setBold(true);
            button->setFont(font);
        }
        if (item->tintColor().isValid())
            button->setStyleSheet(QStringLiteral("color: %1;").arg(item->tintColor().name()));
        connect(button, &QPushButton::clicked, item, &UIBarButtonItem::trigger);
        m_layout->addWidget(button);
        m_buttons.append({item, button});
    }
}

QList<UIBarButtonItem *> UIToolbar::items() const
{
    QList<UIBarButtonItem *> result;
    for (const auto &item : m_items) {
        if (item)
            result.append(item);
    }
    return result;
}

QPushButton *UIToolbar::buttonFor(const UIBarButtonItem *item) const
{
    for (const auto &[owner, button] : m_buttons) {
        if (owner == item)
            return button;
    }
    return nullptr;
}

void UIToolbar::attachAsInputAccessory(QWidget *field)
{
    // One field at a time: the filter comes off the previous field first.
    if (m_field)
        m_field->removeEventFilter(this);
    m_field = field;
    if (field) {
        field->installEventFilter(this);
        // Matches the field's current focus at once, since no FocusIn comes for focus it already
        // holds.
        setVisible(field->hasFocus());
    }
}

bool UIToolbar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn)
            show();
        else if (event->type() == QEvent::FocusOut)
            hide();
    }
    // Events are only observed, never consumed, so the field still gets its focus changes.
    return QWidget::eventFilter(watched, event);
}
