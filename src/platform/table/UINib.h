#pragma once

#include <QString>
#include <functional>

class QWidget;

// A named recipe for a view. Code that owns a "nib" registers a factory under
// its name once (usually from a static initialiser next to the view class);
// anyone can then make a UINib from the name and instantiate fresh views.
// A UINib whose name has no factory is invalid and instantiates nothing.
class UINib
{
public:
    using Factory = std::function<QWidget *()>;

    UINib() = default;
    explicit UINib(const QString &nibName);

    // Registers (or replaces) the factory of a nib name. Returns true so it
    // can initialise a static: `static const bool r = UINib::registerNib(...)`.
    static bool registerNib(const QString &nibName, Factory factory);
    [[nodiscard]] static bool hasNib(const QString &nibName);

    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] bool isValid() const;

    // A new, parentless view made by the registered factory, or nullptr.
    [[nodiscard]] QWidget *instantiate() const;

private:
    QString m_name;
};
