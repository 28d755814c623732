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
//
// With a number of lines (a wrapping label, plain or rich text) the label
// is at most that many lines high, at whatever width it is given, and a
// text that needs more ends its last line in "…". text() stays whole, so a
// screen reader reads all of it.
class UILabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QFont fittedFont READ fittedFont)
    Q_PROPERTY(int numberOfLines READ numberOfLines)
    Q_PROPERTY(bool elidesText READ elidesText)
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

    // 0: as many lines as the text needs.
    [[nodiscard]] int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    // True when some of the text may end in "…" rather than show.
    [[nodiscard]] bool elidesText() const { return m_lines > 0; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(UILabel)

    [[nodiscard]] bool fits(const QFont &font) const;
    // The height of the most lines the label shows, margins included; -1
    // when it has no limit.
    [[nodiscard]] int linesHeightLimit() const;
    // Paints the text cut after the last line it may show; false when the
    // text fits (or has no limit) and QLabel paints it.
    bool paintLimitedLines();

    bool m_adjusts = false;
    qreal m_minimumScale = 0.5;
    int m_lines = 0;
};
