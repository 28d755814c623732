#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>

// An item of a navigation bar: an image, a title or a system item, with one
// action run when the user taps it (or when trigger() is called).
class UIBarButtonItem : public QObject
{
    Q_OBJECT
public:
    enum class Style { Plain, Done };
    enum class SystemItem { None, Done, Stop };

    explicit UIBarButtonItem(QObject *parent = nullptr);
    // An item showing the named bundle image (no title).
    static UIBarButtonItem *withImage(const QString &imageName, Style style,
                                      std::function<void()> action, QObject *parent = nullptr);
    static UIBarButtonItem *withTitle(const QString &title, Style style,
                                      std::function<void()> action, QObject *parent = nullptr);
    static UIBarButtonItem *withSystemItem(SystemItem item, std::function<void()> action,
                                           QObject *parent = nullptr);

    [[nodiscard]] QString imageName() const { return m_imageName; }
    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; emit changed(); }
    [[nodiscard]] SystemItem systemItem() const { return m_systemItem; }
    // What a screen reader calls the item; an item without a title needs one.
    [[nodiscard]] QString accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(const QString &label) { m_accessibilityLabel = label; emit changed(); }
    // Invalid: the bar's tint.
    [[nodiscard]] QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor &color) { m_tintColor = color; emit changed(); }
    // Whether the item leaves the screen (back, close, done): Escape presses
    // it. System Done and Stop items do from the start.
    [[nodiscard]] bool backsOut() const { return m_backsOut; }
    void setBacksOut(bool backsOut) { m_backsOut = backsOut; emit changed(); }
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    [[nodiscard]] bool hasAction() const { return bool(m_action); }

    // Runs the action, as a tap does.
    void trigger();

signals:
    void changed();
    void triggered();

private:
    Q_DISABLE_COPY_MOVE(UIBarButtonItem)

    QString m_imageName;
    QString m_title;
    Style m_style = Style::Plain;
    SystemItem m_systemItem = SystemItem::None;
    QString m_accessibilityLabel;
    QColor m_tintColor;
    bool m_backsOut = false;
    std::function<void()> m_action;
};
