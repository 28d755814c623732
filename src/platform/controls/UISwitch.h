#pragma once

#include <QAbstractButton>

// An on/off switch. valueChanged() reports a person's flips, however they
// are made: a click, a key (Space on the focused switch) or a screen
// reader's toggle or press action. It comes once a flip, after the new
// position is set. setOn() from code is no flip and reports nothing.
class UISwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit UISwitch(QWidget *parent = nullptr);

    [[nodiscard]] bool isOn() const { return isChecked(); }
    // animated is accepted for the callers' sake; the change is immediate.
    void setOn(bool on, bool animated = false);

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void valueChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(UISwitch)

    bool m_settingFromCode = false;
};
