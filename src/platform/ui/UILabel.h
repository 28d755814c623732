#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

// A label with the platform's two colour properties: the text colour, and a
// background colour painted by the label's layer (clear by default).
//
// With adjustsFontSizeToFitWidth the text is drawn smaller, down to
// minimumScaleFactor of the font, rather than cut where its rectangle is too
// narrow (or, wrapping, too low); fittedFont() is the font it is drawn in.
class UILabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QFont fittedFont READ fittedFont)
public:
    explicit UILabel(QWidget *parent = nullptr);
    explicit UILabel(const QRect &frame, QWidget *parent = nullptr);

    [[nodiscard]] QColor textColor() const;
    void setTextColor(const QColor &color);
    // Invalid or transparent: clear.
    [[nodiscard]] QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);

    [[nodiscard]] bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    [[nodiscard]] qreal minimumScaleFactor() const { return m_minimumScale; }
    void setMinimumScaleFactor(qreal factor);
    [[nodiscard]] QFont fittedFont() const;

    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(UILabel)

    [[nodiscard]] bool fits(const QFont &font) const;

    bool m_adjusts = false;
    qreal m_minimumScale = 0.5;
};
