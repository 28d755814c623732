#pragma once

#include <QColor>
#include <QLabel>

// A label with the platform's two colour properties: the text colour, and a
// background colour painted by the label's layer (clear by default).
class UILabel : public QLabel
{
    Q_OBJECT
public:
    explicit UILabel(QWidget *parent = nullptr);
    explicit UILabel(const QRect &frame, QWidget *parent = nullptr);

    [[nodiscard]] QColor textColor() const;
    void setTextColor(const QColor &color);
    // Invalid or transparent: clear.
    [[nodiscard]] QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);

private:
    Q_DISABLE_COPY_MOVE(UILabel)
};
