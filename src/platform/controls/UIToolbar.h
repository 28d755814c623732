#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QPushButton;
class UIBarButtonItem;

// A bar of items, e.g. the bar above a number pad. A null item in the list
// is a flexible space.
class UIToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit UIToolbar(QWidget *parent = nullptr);

    // The toolbar takes ownership of the items.
    void setItems(const QList<UIBarButtonItem *> &items);
    [[nodiscard]] QList<UIBarButtonItem *> items() const;
    // The button shown for item, or nullptr.
    [[nodiscard]] QPushButton *buttonFor(const UIBarButtonItem *item) const;

    // Shows the toolbar while field has the keyboard focus, as the field's
    // input accessory.
    void attachAsInputAccessory(QWidget *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(UIToolbar)

    QHBoxLayout *m_layout;
    QList<QPointer<UIBarButtonItem>> m_items;
    QList<QPair<const UIBarButtonItem *, QPushButton *>> m_buttons;
    QPointer<QWidget> m_field;
};
