#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class UIWindow;

// The ring around the control that has the keyboard, one per window, above
// everything in it, while the keyboard is in use (see KeyboardAccess). It
// goes round the control a little outside it, whatever the control's look,
// in a dark line with a white line inside it, so that one of the two shows
// on light, dark and themed (blue or orange) backgrounds alike, and round a table's current row when the table has the
// keyboard. It stays within what of the control is in view (a scroll view
// or the window cuts it short), and follows the control as it moves. A text
// field gets it too, round the row that draws its frame where it sits
// frameless in one: its own focused border is also the look of a field
// that holds text.
class FocusRing : public QWidget
{
    Q_OBJECT
public:
    // How far the ring reaches outside the control, and how thick it is.
    static constexpr int gap = 2;
    static constexpr int thickness = 4;
    static constexpr int reach = gap + thickness;

    // The ring of a control set in running text (KeyboardAccess::setInline):
    // thin, along the control's own edge, so it covers none of the words
    // around it; round each rectangle of the control's mask, where it has
    // one (a link that wraps onto a second line).
    static constexpr int inlineThickness = 2;

    explicit FocusRing(UIWindow *window);

    // The widget the ring goes round now (a control, or a table's current
    // row), or nullptr while no ring shows.
    [[nodiscard]] QWidget *target() const { return isVisible() ? m_target.data() : nullptr; }
    // The ring's outer edge, in the window's coordinates.
    [[nodiscard]] QRect ringRect() const { return geometry(); }

    // Places the ring anew (the focus, the keyboard's use or a layer changed).
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(FocusRing)

    [[nodiscard]] QWidget *ringedWidget(QWidget *focus) const;
    void follow(QWidget *widget);

    UIWindow *m_window;
    QPointer<QWidget> m_focus;
    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_followed;
    qreal m_radius = 0;
    int m_thickness = thickness;
    QList<QRect> m_rings;  // in the ring's own coordinates
};
