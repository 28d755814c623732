/*
 * Keeps a process-wide table from nib names to factories. registerNib writes to it, and every
 * UINib looks its name up there on each isValid or instantiate call, so a factory registered after
 * the UINib was made is still found.
 */
#include "platform/table/UINib.h"

#include <QHash>
#include <QLoggingCategory>
#include <QWidget>

Q_LOGGING_CATEGORY(lcNib, "zuvel.platform.nib")

namespace {

QHash<QString, UINib::Factory> &registry()
{
    // A function-local static, so registrations made from static initialisers in other files find
    // the table already built, whatever their order.
    static QHash<QString, UINib::Factory> factories;
    return factories;
}

} // namespace

UINib::UINib(const QString &nibName)
    : m_name(nibName)
{
}

bool UINib::registerNib(const QString &nibName, Factory factory)
{
    registry().insert(nibName, std::move(factory));
    return true;
}

bool UINib::hasNib(const QString &nibName)
{
    return registry().contains(nibName);
}

bool UINib::isValid() const
{
    return !m_name.isEmpty() && registry().contains(m_name);
}

QWidget *UINib::instantiate() const
{
    const auto it = registry().constFind(m_name);
    // An entry whose factory is empty is treated like no entry: nothing is made.
    if (it == registry().constEnd() || !*it) {
        qCWarning(lcNib) << "no nib registered under" << m_name;
        return nullptr;
    }
    return (*it)();
}
