#pragma once

#include <QColor>
#include <QHashFunctions>
#include <QString>

#include <optional>

class QWidget;

// The four edges a line can be drawn along; the raw value names the line's
// layer.
class ViewBorder
{
public:
    enum Value { Left, Right, Top, Bottom };

    constexpr ViewBorder(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] QString rawValue() const
    {
        switch (m_value) {
        case Left: return QStringLiteral("borderLeft");
        case Right: return QStringLiteral("borderRight");
        case Top: return QStringLiteral("borderTop");
        case Bottom: return QStringLiteral("borderBottom");
        }
        return {};
    }
    [[nodiscard]] static std::optional<ViewBorder> fromRawValue(const QString &rawValue)
    {
        for (Value v : {Left, Right, Top, Bottom}) {
            if (ViewBorder(v).rawValue() == rawValue)
                return ViewBorder(v);
        }
        return std::nullopt;
    }

private:
    Value m_value;
};

inline size_t qHash(ViewBorder value, size_t seed = 0)
{
    return qHash(int(ViewBorder::Value(value)), seed);
}

// Edge lines and the light drop shadow, on any widget, without touching its
// own border.
namespace ViewBorders {

// Adds a named line layer inside the view along the edge, sized from the
// view's current size (it does not follow later resizes).
void addBorder(QWidget *view, ViewBorder vBorder, const QColor &color, qreal width);
// Removes the topmost line of that edge, if any.
void removeBorder(QWidget *view, ViewBorder border);
// A light shadow under the view's bounds, for views that fill them.
void setCustomShadow(QWidget *view);
void removeCustomShadow(QWidget *view);

} // namespace ViewBorders
