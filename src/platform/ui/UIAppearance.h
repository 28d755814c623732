/*
 * Stores the colours and the translucency that navigation bars and their items read, in one object
 * reached through instance(). Every setter emits the same changed signal without saying which
 * value changed, so a listener re-reads the values it uses. That is how bars made before a change
 * follow it.
 */
#pragma once

#include <QColor>
#include <QObject>

// Process-wide looks of navigation bars and their items. Bars made before or
// after a change follow it.
class UIAppearance : public QObject
{
    Q_OBJECT
public:
    static UIAppearance *instance();

    [[nodiscard]] QColor navigationBarTintColor() const { return m_barTint; }
    void setNavigationBarTintColor(const QColor &color);
    [[nodiscard]] QColor navigationBarTitleColor() const { return m_titleColor; }
    void setNavigationBarTitleColor(const QColor &color);
    [[nodiscard]] QColor navigationBarItemTintColor() const { return m_barItemTint; }
    void setNavigationBarItemTintColor(const QColor &color);
    [[nodiscard]] QColor barButtonItemTintColor() const { return m_buttonTint; }
    void setBarButtonItemTintColor(const QColor &color);
    [[nodiscard]] bool isNavigationBarTranslucent() const { return m_translucent; }
    void setNavigationBarTranslucent(bool translucent);

signals:
    void changed();

private:
    // The private constructor and the disabled copy and move leave instance() as the only way to
    // reach the object.
    UIAppearance() = default;
    Q_DISABLE_COPY_MOVE(UIAppearance)

    QColor m_barTint = QColor(0xF7, 0xF7, 0xF7);
    QColor m_titleColor = Qt::black;
    // The item tint and the button tint start as the same blue, but they are separate values and
    // can be set apart.
    QColor m_barItemTint = QColor(0x00, 0x7A, 0xFF);
    QColor m_buttonTint = QColor(0x00, 0x7A, 0xFF);
    bool m_translucent = true;
};
