#pragma once

#include <QAbstractButton>

// An on/off switch. valueChanged() reports the user's flips only; setOn()
// from code is silent.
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
};
