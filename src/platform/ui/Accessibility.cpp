#include "platform/ui/Accessibility.h"

#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/UIWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QTextDocumentFragment>

namespace {

const char kElementsHidden[] = "accessibilityElementsHidden";

// The press a screen reader may give a plain widget; a child of the widget.
class PressAction : public QObject
{
public:
    PressAction(QWidget *widget, std::function<void()> action)
        : QObject(widget), run(std::move(action))
    {
        setObjectName(QStringLiteral("accessibilityPressAction"));
    }
    const std::function<void()> run;
};

PressAction *pressActionOf(const QWidget *widget)
{
    // PressAction has no meta-object of its own: find it by name and type.
    return dynamic_cast<PressAction *>(
        widget->findChild<QObject *>(QStringLiteral("accessibilityPressAction"), Qt::FindDirectChildrenOnly));
}

// The child widgets a screen reader reaches: Qt's choice for a plain widget,
// without those whose elements are hidden.
QList<QWidget *> reachableChildren(const QWidget *widget)
{
    QList<QWidget *> result;
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || qobject_cast<QMenu *>(child)
            || child->objectName() == QLatin1String("qt_rubberband") || Accessibility::elementsHidden(child))
            continue;
        result.append(child);
    }
    return result;
}

// A widget that holds others (a screen, a host, a window, a row).
class ContainerAccessible : public QAccessibleWidget
{
public:
    explicit ContainerAccessible(QWidget *widget, QAccessible::Role role = QAccessible::Client)
        : QAccessibleWidget(widget, role)
    {
    }

    int childCount() const override { return int(reachableChildren(widget()).size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> children = reachableChildren(widget());
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        return int(reachableChildren(widget()).indexOf(qobject_cast<QWidget *>(child->object())));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (Accessibility::elementsHidden(widget())) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

    QAccessible::Role role() const override
    {
        return pressActionOf(widget()) ? QAccessible::Button : QAccessibleWidget::role();
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressActionOf(widget()))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction()) {
            if (PressAction *press = pressActionOf(widget()))
                press->run();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
};

// A row of a table: one list item whose press is a tap on the row.
class TableCellAccessible : public ContainerAccessible
{
public:
    explicit TableCellAccessible(UITableViewCell *cell)
        : ContainerAccessible(cell, QAccessible::ListItem)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name)
            return ContainerAccessible::text(kind);
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? Accessibility::shownText(widget()) : name;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = ContainerAccessible::state();
        const auto *cell = static_cast<const UITableViewCell *>(widget());
        state.selectable = row().has_value();
        state.selected = cell->isSelected();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = ContainerAccessible::actionNames();
        if (row())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction()) {
            ContainerAccessible::doAction(actionName);
            return;
        }
        if (const std::optional<IndexPath> path = row())
            table()->tapRowAt(*path);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction())
            return {};
        return ContainerAccessible::keyBindingsForAction(actionName);
    }

private:
    UITableView *table() const
    {
        for (QWidget *parent = widget()->parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto *table = qobject_cast<UITableView *>(parent))
                return table;
        }
        return nullptr;
    }

    // The row the cell shows now, when a tap on it selects: a pooled cell
    // shows none.
    std::optional<IndexPath> row() const
    {
        UITableView *owner = table();
        if (!owner || !owner->allowsSelection())
            return std::nullopt;
        return owner->indexPathForCell(static_cast<const UITableViewCell *>(widget()));
    }
};

QAccessibleInterface *platformFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("UITableViewCell"))
        return new TableCellAccessible(static_cast<UITableViewCell *>(widget));
    if (className == QLatin1String("UITableView"))
        return new ContainerAccessible(widget, QAccessible::List);
    if (className == QLatin1String("UIWindow"))
        return new ContainerAccessible(widget, QAccessible::Window);
    // Plain holders of other widgets, and our own widgets Qt does not know.
    if (className == QLatin1String("QWidget"))
        return new ContainerAccessible(widget);
    return nullptr;
}

QString plainText(const QLabel *label)
{
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    return (rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text).simplified();
}

} // namespace

void Accessibility::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(platformFactory);
        return true;
    }();
    Q_UNUSED(installed)
}

void Accessibility::setElementsHidden(QWidget *widget, bool hidden)
{
    if (!widget || widget->property(kElementsHidden).toBool() == hidden)
        return;
    widget->setProperty(kElementsHidden, hidden);
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent shown(widget, hidden ? QAccessible::ObjectHide : QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    if (QWidget *parent = widget->parentWidget()) {
        QAccessibleEvent reorder(parent, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
}

void Accessibility::setPressAction(QWidget *widget, const QString &name, std::function<void()> action)
{
    if (!widget)
        return;
    delete pressActionOf(widget);
    new PressAction(widget, std::move(action));
    widget->setAccessibleName(name);
}

bool Accessibility::elementsHidden(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property(kElementsHidden).toBool())
            return true;
        if (const auto *window = qobject_cast<const UIWindow *>(w->parentWidget()))
            return window->isCoveredLayer(w);
    }
    return false;
}

QString Accessibility::shownText(const QWidget *widget)
{
    QStringList texts;
    const QList<QLabel *> labels = widget->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (!label->isVisibleTo(widget))
            continue;
        const QString text = plainText(label);
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(QStringLiteral(", "));
}
