/*
 * Implements a scrolling table that lays out only the rows in view, asks the data source for their
 * cells and recycles cells through pools kept per reuse identifier. Every change funnels into
 * layoutRows(), which runs reloadNow() when a reload is pending and then layoutPass().
 * layoutPass() measures rows, places cells, headers and footers, and sets the scroll range.
 * Measured heights live in each Section's rowHeights, where -1 means unmeasured, and are dropped
 * when the width changes. m_live maps index paths to the cells on screen; the keyboard's row, the
 * selection, the pull inset and focus hand-backs are carried across reloads and told to
 * accessibility afterwards.
 */
#include "platform/table/UITableView.h"

#include "platform/table/UIRefreshControl.h"
#include "platform/table/UITableViewCell.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/table/UITableViewDelegate.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/ScrollIndicator.h"
#include "platform/ui/UIWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTable, "zuvel.platform.table")

namespace {
// A wheel turned up at the top this far (in eighths of a degree, 3 notches)
// within a short while counts as a pull.
constexpr int wheelPullNeeded = 360;
constexpr qint64 wheelPullWindowMs = 700;
// Walks the children depth-first and invalidates each layout after those of its children, so a
// parent recomputes from fresh child hints; separate windows are skipped.
void invalidateSizeHints(QWidget *view)
{
    const QObjectList &children = view->children();
    for (QObject *child : children) {
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
            invalidateSizeHints(widget);
    }
    if (QLayout *layout = view->layout()) {
        layout->invalidate();
        view->updateGeometry();
    }
}

} // namespace

UITableView::UITableView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollIndicator::install(this);
    verticalScrollBar()->setSingleStep(20);
    setFocusPolicy(Qt::StrongFocus);
    // With touch events refused, touches reach viewportEvent as synthesized mouse presses and
    // moves, so one drag path serves both.
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);
    // Cells inherit their roles from here: with the scroll area's Base role a
    // label would paint with Text and ignore the WindowText colour it was given.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setForegroundRole(QPalette::WindowText);
    // Sets Base as well as Window, so rows paint on white until a caller picks another colour.
    setBackgroundColor(Qt::white);
    // The rows beside the one with the keyboard are laid out for Tab.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto inside = [this](const QWidget *widget) {
            return widget && (widget == this || viewport()->isAncestorOf(widget));
        };
        // Either side counts: focus leaving the table also relayouts, which lets go of rows that
        // were kept only for the old focus.
        if (inside(old) || inside(now))
            layoutRows();
    });
}

UITableView::~UITableView()
{
    // The focus leaves the table's rows while its base class takes them down.
    disconnect(m_focusConnection);
    // Unregisters from both, so their m_tables lists no longer point at this table.
    if (m_dataSource)
        m_dataSource->m_tables.removeAll(this);
    if (m_delegate)
        m_delegate->m_tables.removeAll(this);
}

void UITableView::setDataSource(UITableViewDataSource *dataSource)
{
    // Setting the same source again changes nothing and does not force a reload.
    if (m_dataSource == dataSource)
        return;
    if (m_dataSource)
        m_dataSource->m_tables.removeAll(this);
    m_dataSource = dataSource;
    if (m_dataSource)
        m_dataSource->m_tables.append(this);
    // The reload is deferred to the next layoutRows(), so setting both the source and the delegate
    // costs one reload.
    m_needsReload = true;
}

void UITableView::setDelegate(UITableViewDelegate *delegate)
{
    if (m_delegate == delegate)
        return;
    if (m_delegate)
        m_delegate->m_tables.removeAll(this);
    m_delegate = delegate;
    if (m_delegate)
        m_delegate->m_tables.append(this);
    m_needsReload = true;
}

// Clears the source only if it is still the given one; a table that has since been given another
// source keeps it.
void UITableView::forgetDataSource(UITableViewDataSource *dataSource)
{
    if (m_dataSource == dataSource) {
        m_dataSource = nullptr;
        m_needsReload = true;
    }
}

void UITableView::forgetDelegate(UITableViewDelegate *delegate)
{
    if (m_delegate == delegate) {
        m_delegate = nullptr;
        m_needsReload = true;
    }
}

// A nib without a factory is still registered, with a warning; makeCell then yields nullptr for
// it.
void UITableView::registerNib(const UINib &nib, const QString &reuseIdentifier)
{
    if (!nib.isValid())
        qCWarning(lcTable) << "registering a nib that has no factory:" << nib.name() << "for" << reuseIdentifier;
    // Replaces any earlier registration of the identifier, whether nib or factory.
    m_registrations.insert(reuseIdentifier, Registration{nib, {}});
}

void UITableView::registerCellFactory(const QString &reuseIdentifier, CellFactory factory)
{
    // Registered with an empty nib, so makeCell takes the factory branch.
    m_registrations.insert(reuseIdentifier, Registration{UINib(), std::move(factory)});
}

bool UITableView::isRegistered(const QString &reuseIdentifier) const
{
    return m_registrations.contains(reuseIdentifier);
}

// A factory wins over a nib. The new cell gets its identifier, is parented to the viewport so the
// table owns it, stays hidden until a pass lays it out, and is counted in m_createdCells.
UITableViewCell *UITableView::makeCell(const QString &reuseIdentifier)
{
    const auto it = m_registrations.constFind(reuseIdentifier);
    if (it == m_registrations.constEnd())
        return nullptr;
    UITableViewCell *cell = nullptr;
    bool fromNib = false;
    if (it->factory) {
        cell = it->factory();
    } else {
        QWidget *view = it->nib.instantiate();
        cell = qobject_cast<UITableViewCell *>(view);
        // A nib that makes some other widget: that widget is deleted and no cell results.
        if (!cell && view) {
            qCWarning(lcTable) << "nib" << it->nib.name() << "does not make a table cell";
            delete view;
        }
        fromNib = true;
    }
    if (!cell)
        return nullptr;
    cell->setReuseIdentifier(reuseIdentifier);
    cell->setParent(viewport());
    cell->hide();
    ++m_createdCells;
    // awakeFromNib runs only for nib-made cells, after reparenting.
    if (fromNib)
        cell->awakeFromNib();
    return cell;
}

UITableViewCell *UITableView::dequeueReusableCell(const QString &reuseIdentifier)
{
    // operator[] creates an empty pool for an identifier not seen before.
    QList<QPointer<UITableViewCell>> &pool = m_pools[reuseIdentifier];
    while (!pool.isEmpty()) {
        UITableViewCell *cell = pool.takeLast();
        // A QPointer goes null when a pooled cell is deleted elsewhere; such entries are dropped.
        if (!cell)
            continue;
        // prepareForReuse runs only on recycled cells, never on fresh ones from makeCell.
        cell->prepareForReuse();
        return cell;
    }
    return makeCell(reuseIdentifier);
}

UITableViewCell *UITableView::dequeueReusableCell(const QString &reuseIdentifier, const IndexPath &indexPath)
{
    // The index path is not consulted; this overload only adds a warning when no cell comes back.
    Q_UNUSED(indexPath)
    UITableViewCell *cell = dequeueReusableCell(reuseIdentifier);
    if (!cell)
        qCWarning(lcTable) << "no cell registered under" << reuseIdentifier;
    return cell;
}

void UITableView::enqueue(UITableViewCell *cell)
{
    if (!cell)
        return;
    // Deselected without animation so a recycled cell starts unselected; the table's m_selected is
    // left alone.
    cell->hide();
    if (cell->isSelected())
        cell->setSelected(false, false);
    // A cell without an identifier cannot be reused, so it is deleted on the next return to the
    // event loop.
    if (cell->reuseIdentifier().isEmpty()) {
        cell->deleteLater();
        return;
    }
    QList<QPointer<UITableViewCell>> &pool = m_pools[cell->reuseIdentifier()];
    // Keeps a cell from sitting twice in a pool, where it could be handed to two rows.
    if (!pool.contains(cell))
        pool.append(cell);
}

int UITableView::pooledCellCount() const
{
    int count = 0;
    // Only pooled cells that are still alive are counted.
    for (const auto &pool : m_pools)
        count += int(std::count_if(pool.cbegin(), pool.cend(), [](const auto &cell) { return !cell.isNull(); }));
    return count;
}

void UITableView::setRowHeight(qreal height)
{
    m_rowHeight = height;
    layoutRows();
}

void UITableView::setEstimatedRowHeight(qreal height)
{
    // Zero or a negative height falls back to 44.
    m_estimatedRowHeight = height > 0 ? height : 44;
    layoutRows();
}

void UITableView::reloadData()
{
    m_needsReload = true;
    layoutRows();
}

void UITableView::reloadRows(const QList<IndexPath> &indexPaths)
{
    // A pending full reload rebuilds every row anyway, so the paths are ignored.
    if (m_needsReload) {
        layoutRows();
        return;
    }
    for (const IndexPath &path : indexPaths) {
        if (path.section < 0 || path.section >= m_sections.size())
            continue;
        Section &section = m_sections[path.section];
        if (path.row < 0 || path.row >= section.rowHeights.size())
            continue;
        // Forgets the row's measured height and returns its cell to the pool, so the next pass
        // asks the data source for a new cell and measures it; out-of-range paths are skipped.
        section.rowHeights[path.row] = -1;
        enqueue(m_live.take(path));
    }
    layoutRows();
}

void UITableView::layoutIfNeeded()
{
    layoutRows();
}

// Runs a pending reload first, so the count matches the data source.
int UITableView::numberOfSections()
{
    if (m_needsReload)
        layoutRows();
    return int(m_sections.size());
}

int UITableView::numberOfRowsInSection(int section)
{
    if (m_needsReload)
        layoutRows();
    if (section < 0 || section >= m_sections.size())
        return 0;
    return int(m_sections.at(section).rowHeights.size());
}

UITableViewCell *UITableView::cellForRowAt(const IndexPath &indexPath) const
{
    // Only rows laid out now have a cell; any other row gives nullptr even though it exists.
    return m_live.value(indexPath, nullptr);
}

std::optional<IndexPath> UITableView::indexPathForCell(const UITableViewCell *cell) const
{
    for (auto it = m_live.constBegin(); it != m_live.constEnd(); ++it) {
        if (it.value() == cell)
            return it.key();
    }
    return std::nullopt;
}

// The point is in viewport coordinates and is matched against the live cells' geometry, so rows
// out of view never match.
std::optional<IndexPath> UITableView::indexPathForRowAt(const QPoint &point) const
{
    for (auto it = m_live.constBegin(); it != m_live.constEnd(); ++it) {
        if (it.value()->geometry().contains(point))
            return it.key();
    }
    return std::nullopt;
}

QList<UITableViewCell *> UITableView::visibleCells() const
{
    return m_live.values();
}

QList<IndexPath> UITableView::indexPathsForVisibleRows() const
{
    return m_live.keys();
}

QWidget *UITableView::headerViewForSection(int section) const
{
    return section >= 0 && section < m_sections.size() ? m_sections.at(section).header.data() : nullptr;
}

QWidget *UITableView::footerViewForSection(int section) const
{
    return section >= 0 && section < m_sections.size() ? m_sections.at(section).footer.data() : nullptr;
}

// The delegate's height comes first, then rowHeight, each used only when it is non-negative. A
// negative value falls through to the measured height in rowHeights, or to the estimate while the
// row is unmeasured, with *known set to false.
int UITableView::heightOfRow(const IndexPath &indexPath, bool *known) const
{
    qreal asked = m_delegate ? m_delegate->heightForRowAt(const_cast<UITableView *>(this), indexPath)
                             : automaticDimension;
    if (asked < 0)
        asked = m_rowHeight;
    if (asked >= 0) {
        *known = true;
        return qRound(asked);
    }
    // Reads rowHeights directly, so indexPath must be in range.
    const int measured = m_sections.at(indexPath.section).rowHeights.at(indexPath.row);
    *known = measured >= 0;
    return measured >= 0 ? measured : qRound(m_estimatedRowHeight);
}

int UITableView::measureView(QWidget *view, int width) const
{
    if (!view)
        return 0;
    // A cell set up just now may hold size hints cached for its previous
    // content in nested layouts; drop them, innermost first.
    invalidateSizeHints(view);
    // Height-for-width wins when the view supports it, as with word-wrapped contents; the result
    // never goes below the minimum height.
    if (view->hasHeightForWidth()) {
        const int h = view->heightForWidth(width);
        if (h >= 0)
            return qMax(h, view->minimumHeight());
    }
    return qMax(view->sizeHint().height(), view->minimumHeight());
}

int UITableView::headerOrFooterHeight(QWidget *view, qreal asked, int width) const
{
    // An explicit non-negative height wins over measuring; with no view and no height the result
    // is 0.
    if (asked >= 0)
        return qRound(asked);
    return view ? measureView(view, width) : 0;
}

// Sums the table header, section headers, rows and footers from the top, as layoutPass does, so
// the result is in content coordinates without the top inset. Unmeasured rows count at their
// estimate. A path not in the table gives an empty QRect.
QRect UITableView::rectForRowAt(const IndexPath &indexPath) const
{
    const int width = viewport()->width();
    int y = m_tableHeader ? measureView(m_tableHeader, width) : 0;
    for (int s = 0; s < m_sections.size(); ++s) {
        const Section &section = m_sections.at(s);
        y += headerOrFooterHeight(section.header, section.headerHeight, width);
        for (int r = 0; r < section.rowHeights.size(); ++r) {
            bool known = false;
            const int h = heightOfRow({s, r}, &known);
            if (indexPath == IndexPath{s, r})
                return QRect(0, y, width, h);
            y += h;
        }
        y += headerOrFooterHeight(section.footer, section.footerHeight, width);
    }
    return {};
}

int UITableView::topInset() const
{
    // The list follows the finger up to the control's height, then more and
    // more slowly, never leaving more than twice that height empty.
    const int height = UIRefreshControl::refreshHeight;
    // With a height of 56, a pull of 40 gives 40 and a pull of 116 gives 56 + 60 / 3 = 76; the cap
    // of 112 is reached at a pull of 224.
    int inset = m_pull <= height ? m_pull : qMin(2 * height, height + (m_pull - height) / 3);
    // While refreshing, the room stays open at least the control's height.
    if (m_refreshControl && m_refreshControl->isRefreshing())
        inset = qMax(inset, int(UIRefreshControl::refreshHeight));
    return inset;
}

// Parented to the viewport so it scrolls with the rows and is deleted with the table; hidden until
// a pass places it.
void UITableView::adopt(QWidget *view)
{
    if (!view)
        return;
    if (view->parentWidget() != viewport())
        view->setParent(viewport());
    view->hide();
}

void UITableView::layoutRows()
{
    // A call made during a pass, from a resize, a scroll or a focus change, only asks for another
    // round.
    if (m_inLayout) {
        m_layoutAgain = true;
        return;
    }
    m_inLayout = true;
    int rounds = 0;
    do {
        m_layoutAgain = false;
        if (m_needsReload)
            reloadNow();
        layoutPass();
    } while (m_layoutAgain && ++rounds < 4);
    m_inLayout = false;
    // Focus returns after the passes, once the row's new cell exists, and only if the table still
    // has focus and that cell has a child of the remembered name that can take it.
    if (m_refocusRow) {
        const IndexPath row = *m_refocusRow;
        m_refocusRow.reset();
        UITableViewCell *cell = hasFocus() ? m_live.value(row, nullptr) : nullptr;
        QWidget *control = cell && !m_refocusName.isEmpty() ? cell->findChild<QWidget *>(m_refocusName) : nullptr;
        if (control && KeyboardAccess::canTakeFocus(control))
            control->setFocus(Qt::OtherFocusReason);
    }
    // These run after every layout, not only after reloads; each does nothing when nothing is
    // pending or changed.
    handBackComeBacks();
    tellCurrentRow();
}

void UITableView::handBackComeBacks()
{
    auto *window = qobject_cast<UIWindow *>(this->window());
    // Taken and cleared at once, so each hand-back is tried on one layout only.
    const QList<ComeBack> comeBacks = std::exchange(m_comeBacks, {});
    for (const ComeBack &comeBack : comeBacks) {
        if (!window || !comeBack.control)
            continue;
        // The row, else the one that took its place, else the last.
        std::optional<IndexPath> row;
        // A row past the section's end is clamped: a control that was on row 7 of a section now
        // holding 5 rows maps to row 4.
        if (comeBack.row.section < m_sections.size()) {
            const int rows = int(m_sections.at(comeBack.row.section).rowHeights.size());
            if (rows > 0)
                row = IndexPath{comeBack.row.section, std::min(comeBack.row.row, rows - 1)};
        }
        if (!row)
            row = edgeRow(true);
        UITableViewCell *cell = row ? m_live.value(*row, nullptr) : nullptr;
        QWidget *standIn = cell && !comeBack.name.isEmpty() ? cell->findChild<QWidget *>(comeBack.name) : nullptr;
        if (!standIn && row) {
            // Out of view, or without such a control: the list, on that row.
            m_current = row;
            standIn = this;
        }
        window->replaceFocusToComeBackTo(comeBack.control, standIn);
    }
}

void UITableView::reloadNow()
{
    m_needsReload = false;
    // Focus on a control inside a live cell: that cell is about to be pooled, so the table takes
    // the focus and remembers the row and the control's object name to give it back.
    if (const std::optional<IndexPath> row = focusedRow(); row && QApplication::focusWidget() != this) {
        // The cell goes back to its pool: the list holds the keyboard, so it
        // does not jump elsewhere on the screen.
        m_refocusRow = row;
        m_refocusName = QApplication::focusWidget()->objectName();
        m_current = row;
        setFocus(Qt::OtherFocusReason);
    }
    if (const auto *window = qobject_cast<const UIWindow *>(this->window())) {
        // For each control the window will hand focus back to that sits in a live cell, this
        // records the row and the control's name, so handBackComeBacks can point the window at the
        // matching control in the new cell.
        for (QWidget *control : window->focusToComeBackTo()) {
            for (auto it = m_live.constBegin(); it != m_live.constEnd(); ++it) {
                if (it.value()->isAncestorOf(control)) {
                    m_comeBacks.append({it.key(), control->objectName(), control});
                    break;
                }
            }
        }
    }
    for (UITableViewCell *cell : std::as_const(m_live))
        enqueue(cell);
    m_live.clear();
    // The selection does not survive a reload.
    if (m_selected)
        m_selected.reset();
    const std::optional<IndexPath> current = m_current;

    // The old headers and footers are kept aside because the delegate may return the same widgets;
    // only those not returned are deleted below.
    QList<QPointer<QWidget>> previous;
    for (const Section &section : std::as_const(m_sections)) {
        previous << section.header << section.footer;
    }
    m_sections.clear();

    // Negative counts from the data source are treated as 0.
    const int sections = m_dataSource ? qMax(0, m_dataSource->numberOfSections(this)) : 0;
    m_sections.reserve(sections);
    for (int s = 0; s < sections; ++s) {
        Section section;
        const int rows = qMax(0, m_dataSource->numberOfRowsInSection(this, s));
        // Every row starts unmeasured, at -1.
        section.rowHeights = QList<int>(rows, -1);
        // A delegate view wins; otherwise a non-empty title from the data source becomes a
        // wrapping label named sectionHeader or sectionFooter, and an empty title gives no view.
        const auto makeSupplementary = [this, s](bool header) -> QWidget * {
            QWidget *view = nullptr;
            if (m_delegate)
                view = header ? m_delegate->viewForHeaderInSection(this, s) : m_delegate->viewForFooterInSection(this, s);
            if (!view && m_dataSource) {
                const QString title = header ? m_dataSource->titleForHeaderInSection(this, s)
                                             : m_dataSource->titleForFooterInSection(this, s);
                if (!title.isEmpty()) {
                    auto *label = new QLabel(title);
                    label->setObjectName(header ? QStringLiteral("sectionHeader") : QStringLiteral("sectionFooter"));
                    label->setContentsMargins(15, 6, 15, 6);
                    label->setWordWrap(true);
                    view = label;
                }
            }
            return view;
        };
        section.header = makeSupplementary(true);
        section.footer = makeSupplementary(false);
        if (m_delegate) {
            section.headerHeight = m_delegate->heightForHeaderInSection(this, s);
            section.footerHeight = m_delegate->heightForFooterInSection(this, s);
        }
        adopt(section.header);
        adopt(section.footer);
        m_sections.append(section);
    }

    // Told with the row's new cell once the layout is done. A list that has
    // the keyboard keeps it on a row: the last, when its row has gone.
    if (current && (current->section >= m_sections.size() || current->row >= m_sections.at(current->section).rowHeights.size()))
        m_current = hasFocus() ? edgeRow(true) : std::nullopt;

    // Header and footer views of the previous load that were not handed back go.
    for (const QPointer<QWidget> &old : std::as_const(previous)) {
        if (!old)
            continue;
        bool kept = false;
        for (const Section &section : std::as_const(m_sections))
            kept = kept || section.header == old || section.footer == old;
        if (!kept)
            old->deleteLater();
    }
}

void UITableView::layoutPass()
{
    const int width = viewport()->width();
    const int viewHeight = viewport()->height();
    // A width change invalidates every measured height, since wrapped contents change height; rows
    // are measured again as they come into view.
    if (width != m_measuredWidth) {
        for (Section &section : m_sections)
            section.rowHeights.fill(-1);
        m_measuredWidth = width;
    }
    const int inset = topInset();
    const int offset = verticalScrollBar()->value();
    // Content y maps to viewport y: the scroll offset moves rows up and the pull inset moves them
    // down. Content y 100 with offset 40 and inset 56 gives 116.
    const auto toViewport = [&](int contentY) { return contentY - offset + inset; };
    const auto inView = [&](int contentY, int h) {
        const int top = toViewport(contentY);
        // An item of zero height is never in view, so it is hidden.
        return h > 0 && top < viewHeight && top + h > 0;
    };
    const auto place = [&](QWidget *view, int contentY, int h) {
        if (!view)
            return;
        if (inView(contentY, h)) {
            view->setGeometry(0, toViewport(contentY), width, h);
            view->show();
            if (QLayout *layout = view->layout())
                layout->activate();
        } else {
            view->hide();
        }
    };

    // The row with the keyboard and its neighbours stay laid out, in view or
    // not, so that Tab finds the next row's controls and a focused control
    // is not taken away.
    QList<IndexPath> kept;
    if (const std::optional<IndexPath> focused = focusedRow()) {
        kept.append(*focused);
        for (int step : {-1, 1}) {
            if (const std::optional<IndexPath> beside = rowBeside(*focused, step))
                kept.append(*beside);
        }
    }

    QMap<IndexPath, UITableViewCell *> live;
    int y = 0;
    if (m_tableHeader) {
        const int h = measureView(m_tableHeader, width);
        place(m_tableHeader, y, h);
        y += h;
    }
    for (int s = 0; s < m_sections.size(); ++s) {
        Section &section = m_sections[s];
        const int headerHeight = headerOrFooterHeight(section.header, section.headerHeight, width);
        place(section.header, y, headerHeight);
        y += headerHeight;
        const int rows = int(section.rowHeights.size());
        for (int r = 0; r < rows; ++r) {
            const IndexPath path{s, r};
            bool known = false;
            int h = heightOfRow(path, &known);
            // A row out of view that is not kept only advances y by its height, estimated if
            // unmeasured, without asking for a cell.
            if (!inView(y, h) && !kept.contains(path)) {
                y += h;
                continue;
            }
            // An existing live cell for the row is taken over; whatever stays in m_live goes to
            // the pools after the loop.
            UITableViewCell *cell = m_live.take(path);
            const bool fresh = !cell;
            if (fresh && m_dataSource) {
                cell = m_dataSource->cellForRowAt(this, path);
                if (cell) {
                    adopt(cell);
                    // A fresh cell shows the table's selection, without animation.
                    cell->setSelected(m_selected && *m_selected == path, false);
                }
            }
            // A data source that returns no cell leaves the row empty but keeps its height.
            if (!cell) {
                y += h;
                continue;
            }
            // Automatic means the height comes from the cell rather than a fixed value: a fixed
            // height leaves rowHeights at -1 with known true. A reused cell is measured again only
            // if its height is still unknown, as after reloadRows or a width change.
            const bool automatic = !known || section.rowHeights.at(r) >= 0;
            if (automatic && (fresh || section.rowHeights.at(r) < 0)) {
                h = measureView(cell, width);
                section.rowHeights[r] = h;
            }
            updateSeparator(cell, path);
            live.insert(path, cell);
            // willDisplayCell is called only for cells obtained in this pass.
            if (fresh && m_delegate)
                m_delegate->willDisplayCell(this, cell, path);
            cell->setGeometry(0, toViewport(y), width, h);
            cell->show();
            if (QLayout *layout = cell->layout())
                layout->activate();
            y += h;
        }
        const int footerHeight = headerOrFooterHeight(section.footer, section.footerHeight, width);
        place(section.footer, y, footerHeight);
        y += footerHeight;
    }
    if (m_tableFooter) {
        const int h = measureView(m_tableFooter, width);
        place(m_tableFooter, y, h);
        y += h;
    }

    // Cells whose rows left the view, or the table, go back to their pools.
    for (UITableViewCell *cell : std::as_const(m_live))
        enqueue(cell);
    m_live = live;
    // The content height leaves the inset out; the scroll range below adds it back.
    m_contentHeight = y;

    if (m_refreshControl) {
        const bool shown = inset > 0;
        m_refreshControl->setPullDistance(m_pull);
        // The control sits just above the first row, inset tall at viewport y -offset, so it
        // scrolls away with the content when the list is scrolled while refreshing.
        m_refreshControl->setGeometry(0, -offset, width, inset);
        m_refreshControl->setVisible(shown);
        // Raised above the cells, which may overlap its area.
        if (shown)
            m_refreshControl->raise();
    }

    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewHeight);
    // Content 900, inset 56 and a viewport 600 tall give a maximum of 356.
    const int maximum = qMax(0, y + inset - viewHeight);
    if (bar->maximum() != maximum)
        bar->setRange(0, maximum); // a clamped value scrolls, which lays out again
}

void UITableView::updateSeparator(UITableViewCell *cell, const IndexPath &indexPath)
{
    // Every row gets the same separator; the index path is not consulted.
    Q_UNUSED(indexPath)
    cell->setSeparatorVisible(m_separatorStyle == SeparatorStyle::SingleLine, m_separatorColor);
}

int UITableView::contentOffset() const
{
    return verticalScrollBar()->value();
}

void UITableView::setContentOffset(int y)
{
    // Laid out first so the range includes every row measured so far, since setValue clamps to the
    // current maximum; laid out again at the new offset.
    layoutRows();
    verticalScrollBar()->setValue(y);
    layoutRows();
}

void UITableView::scrollToRowAt(const IndexPath &indexPath, ScrollPosition position, bool animated)
{
    Q_UNUSED(animated)
    layoutRows();
    // Twice: rows measured on the way may move the target.
    for (int round = 0; round < 2; ++round) {
        const QRect rect = rectForRowAt(indexPath);
        // A null rect means the path is not in the table, so nothing scrolls.
        if (rect.isNull())
            return;
        const int viewHeight = viewport()->height();
        const int offset = contentOffset();
        int target = offset;
        switch (position) {
        case ScrollPosition::Top:
            target = rect.top();
            break;
        case ScrollPosition::Middle:
            // A row spanning 400 to 443, whose centre is 421, in a view 600 tall gives a target of
            // 121.
            target = rect.center().y() - viewHeight / 2;
            break;
        case ScrollPosition::Bottom:
            target = rect.bottom() + 1 - viewHeight;
            break;
        // Scrolls only as far as needed to show the whole row, and not at all if it is already
        // shown.
        case ScrollPosition::None:
            if (rect.top() < offset)
                target = rect.top();
            else if (rect.bottom() + 1 > offset + viewHeight)
                target = rect.bottom() + 1 - viewHeight;
            break;
        }
        // The scroll bar clamps the target to its range.
        verticalScrollBar()->setValue(target);
        layoutRows();
    }
}

void UITableView::scrollToTop()
{
    setContentOffset(0);
}

void UITableView::setAllowsSelection(bool allows)
{
    m_allowsSelection = allows;
    // Turning selection off also clears the current selection, without calling the delegate.
    if (!allows && m_selected)
        deselectRowAt(*m_selected);
}

void UITableView::selectRowAt(const std::optional<IndexPath> &indexPath, bool animated)
{
    // Only live cells show the selection; an off-screen row is selected in m_selected alone, and
    // its cell picks it up when laid out.
    if (m_selected) {
        if (UITableViewCell *cell = cellForRowAt(*m_selected))
            cell->setSelected(false, animated);
    }
    m_selected = indexPath;
    if (m_selected) {
        if (UITableViewCell *cell = cellForRowAt(*m_selected))
            cell->setSelected(true, animated);
    }
}

void UITableView::deselectRowAt(const IndexPath &indexPath, bool animated)
{
    if (!m_selected || *m_selected != indexPath)
        return;
    if (UITableViewCell *cell = cellForRowAt(indexPath))
        cell->setSelected(false, animated);
    m_selected.reset();
}

void UITableView::tapRowAt(const IndexPath &indexPath)
{
    if (!m_allowsSelection)
        return;
    // numberOfRowsInSection runs a pending reload and gives 0 for a bad section, so any row in
    // such a section fails the check.
    if (indexPath.section < 0 || indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section))
        return;
    // The row tapped and where the tap takes the keyboard (a menu closing on
    // an alert, a screen that opens) are one move of the keyboard.
    const Accessibility::FocusMove move;
    const std::optional<IndexPath> previous = m_selected;
    // Tapping the selected row again skips the deselection and calls didSelectRowAt again.
    if (previous && *previous != indexPath) {
        deselectRowAt(*previous);
        if (m_delegate)
            m_delegate->didDeselectRowAt(this, *previous);
    }
    selectRowAt(indexPath);
    setCurrentRow(indexPath);
    if (m_delegate)
        m_delegate->didSelectRowAt(this, indexPath);
}

void UITableView::setCurrentRow(const std::optional<IndexPath> &indexPath)
{
    std::optional<IndexPath> row = indexPath;
    // An out-of-range row becomes no current row.
    if (row && (row->section < 0 || row->row < 0 || row->row >= numberOfRowsInSection(row->section)))
        row.reset();
    if (row == m_current)
        return;
    m_current = row;
    tellCurrentRow();
}

void UITableView::tellCurrentRow()
{
    UITableViewCell *cell = currentCell();
    // Nothing is emitted when neither the row nor its cell changed, so repeated layouts stay
    // quiet.
    if (m_current == m_toldRow && cell == m_toldCell)
        return;
    const QPointer<UITableViewCell> previous = m_toldCell;
    m_toldRow = m_current;
    m_toldCell = cell;
    // Also when only the cell is new: a reload or a scroll lays the row out
    // in another cell of the pool.
    emit currentRowChanged();
    // The previous cell hears that it lost the selection only if it still exists and is not the
    // new cell.
    if (previous && previous != cell)
        Accessibility::selectedChanged(previous);
    if (cell) {
        Accessibility::selectedChanged(cell);
        // focusInEvent sets m_takingFocus, so the move to the row is not announced on its own
        // while the list takes the focus.
        if (hasFocus() && !m_takingFocus)
            Accessibility::focusMovedTo(cell);
    }
}

UITableViewCell *UITableView::currentCell() const
{
    return m_current ? m_live.value(*m_current, nullptr) : nullptr;
}

std::optional<IndexPath> UITableView::focusedRow() const
{
    const QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return std::nullopt;
    // When the table itself has focus, the keyboard's row is m_current.
    if (focus == this)
        return m_current;
    // Focus outside the viewport, or on a header or footer inside it, gives no row.
    if (!viewport()->isAncestorOf(focus))
        return std::nullopt;
    for (auto it = m_live.constBegin(); it != m_live.constEnd(); ++it) {
        if (it.value()->isAncestorOf(focus))
            return it.key();
    }
    return std::nullopt;
}

// Steps across section boundaries and skips empty sections. From {0, 2} in a 3-row section with
// step +1, row 3 is out, so section 1 is tried from row 0; if section 1 is empty, the result is
// {2, 0}.
std::optional<IndexPath> UITableView::rowBeside(const IndexPath &from, int step) const
{
    int section = from.section;
    int row = from.row + step;
    while (section >= 0 && section < m_sections.size()) {
        const int rows = int(m_sections.at(section).rowHeights.size());
        if (row >= 0 && row < rows)
            return IndexPath{section, row};
        section += step;
        if (section < 0 || section >= m_sections.size())
            break;
        row = step > 0 ? 0 : int(m_sections.at(section).rowHeights.size()) - 1;
    }
    return std::nullopt;
}

// Gives the first row of the first non-empty section, or the last row of the last non-empty one;
// there is none when every section is empty.
std::optional<IndexPath> UITableView::edgeRow(bool last) const
{
    for (int i = 0; i < m_sections.size(); ++i) {
        const int section = last ? int(m_sections.size()) - 1 - i : i;
        const int rows = int(m_sections.at(section).rowHeights.size());
        if (rows > 0)
            return IndexPath{section, last ? rows - 1 : 0};
    }
    return std::nullopt;
}

void UITableView::setRefreshControl(UIRefreshControl *control)
{
    if (m_refreshControl == control)
        return;
    // The table owns its control: the one it replaces is deleted.
    if (m_refreshControl)
        m_refreshControl->deleteLater();
    m_refreshControl = control;
    if (control) {
        control->setParent(viewport());
        control->hide();
        // Starting and ending a refresh shift the rows to open or close the control's room.
        connect(control, &UIRefreshControl::refreshingChanged, this, &UITableView::refreshingChanged);
    }
    // F5 refreshes the list on show wherever the focus is in its window: a
    // window shortcut of a hidden table does not answer, so of two lists
    // sharing a place only the visible one does.
    if (!m_refreshShortcut) {
        m_refreshShortcut = new QShortcut(QKeySequence::Refresh, this);
        m_refreshShortcut->setContext(Qt::WindowShortcut);
        connect(m_refreshShortcut, &QShortcut::activated, this, [this] {
            if (m_refreshControl)
                m_refreshControl->sendValueChanged();
        });
    }
    // The shortcut is created once and kept; without a control it is only disabled.
    m_refreshShortcut->setEnabled(control != nullptr);
    layoutRows();
}

void UITableView::refreshingChanged(bool refreshing)
{
    // The control's room comes and goes above the rows. Rows scrolled away
    // from the top stay where they are on screen; rows within that room of
    // the top settle at the top when it goes, never resting with part of
    // the first row hidden.
    QScrollBar *bar = verticalScrollBar();
    const int room = UIRefreshControl::refreshHeight;
    const int value = bar->value();
    // Laid out first so the range gains or drops the room before the offset is set, since setValue
    // clamps to the current range.
    layoutRows();
    if (refreshing) {
        // Scrolled down and not mid-pull: the offset grows by the room, so a value of 200 becomes
        // 256 and the rows on screen stay put.
        if (value > 0 && m_pull == 0)
            bar->setValue(value + room);
    } else {
        // A value of 30 becomes 0 and a value of 200 becomes 144.
        bar->setValue(qMax(0, value - room));
    }
    layoutRows();
}

void UITableView::setTableHeaderView(QWidget *view)
{
    // The previous header is deleted; setting the same view again keeps it.
    if (m_tableHeader && m_tableHeader != view)
        m_tableHeader->deleteLater();
    m_tableHeader = view;
    adopt(view);
    layoutRows();
}

void UITableView::setTableFooterView(QWidget *view)
{
    if (m_tableFooter && m_tableFooter != view)
        m_tableFooter->deleteLater();
    m_tableFooter = view;
    adopt(view);
    layoutRows();
}

void UITableView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    viewport()->setPalette(palette);
    // An invalid colour stops the background from being filled.
    viewport()->setAutoFillBackground(color.isValid());
}

void UITableView::setSeparatorStyle(SeparatorStyle style)
{
    m_separatorStyle = style;
    for (auto it = m_live.constBegin(); it != m_live.constEnd(); ++it)
        updateSeparator(it.value(), it.key());
}

void UITableView::setSeparatorColor(const QColor &color)
{
    m_separatorColor = color;
    // Reapplies the style so live cells take the new colour.
    setSeparatorStyle(m_separatorStyle);
}

void UITableView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Qt hands a hidden table its pending resize while it renders something
    // else in the window (a grab, a graphics effect), with updates switched
    // off on the widget for just that moment. A cell parented now would keep
    // updates off for good and never paint, so rows are laid out right after.
    if (!updatesEnabled() || !viewport()->updatesEnabled()) {
        scheduleLayout();
        return;
    }
    layoutRows();
}

void UITableView::scheduleLayout()
{
    // At most one queued layout is pending at a time.
    if (m_layoutScheduled)
        return;
    m_layoutScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_layoutScheduled = false;
            layoutRows();
        },
        Qt::QueuedConnection);
}

void UITableView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    layoutRows();
}

// Any scroll, by bar, key or wheel, relayouts and emits didScroll; the deltas are not needed
// because layoutPass places rows from the bar's value.
void UITableView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx)
    Q_UNUSED(dy)
    layoutRows();
    emit didScroll();
}

void UITableView::setPull(int pull)
{
    // Negative pulls clamp to 0.
    pull = qMax(0, pull);
    if (pull == m_pull)
        return;
    m_pull = pull;
    layoutRows();
}

void UITableView::applyDrag(int dy)
{
    const bool canPull = m_refreshControl && m_refreshControl->isEnabled() && !m_refreshControl->isRefreshing();
    QScrollBar *bar = verticalScrollBar();
    // A pull in progress absorbs all movement, up or down; a new pull starts only at the top,
    // dragging down, with a control that can refresh. From a pull of 20, a drag of -30 sets the
    // pull to 0, and the remaining 10 scroll the list down.
    if (m_pull > 0 || (canPull && bar->value() == bar->minimum() && dy > 0)) {
        const int pull = m_pull + dy;
        setPull(pull);
        if (pull < 0)
            bar->setValue(bar->value() - pull);
        return;
    }
    // Dragging down, with dy > 0, lowers the offset, so the content moves with the pointer.
    bar->setValue(bar->value() - dy);
}

void UITableView::finishPull()
{
    const bool pulledEnough = m_pull >= UIRefreshControl::refreshHeight;
    // The pull is cleared before sendValueChanged, so the relayout it triggers uses the refreshing
    // inset alone.
    m_pull = 0;
    if (pulledEnough && m_refreshControl)
        m_refreshControl->sendValueChanged(); // relays out through refreshingChanged
    layoutRows();
}

bool UITableView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // The press is consumed; a tap is recognised on release, not on press.
        m_pressed = true;
        m_dragging = false;
        m_pressPos = mouse->position().toPoint();
        m_lastY = m_pressPos.y();
        setFocus(Qt::MouseFocusReason);
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPoint pos = mouse->position().toPoint();
        // A move shorter than QApplication::startDragDistance() keeps the press a tap.
        if (!m_dragging && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            // Measuring from the press point makes the first drag step include the movement made
            // before the threshold.
            m_lastY = m_pressPos.y();
        }
        if (m_dragging) {
            const int dy = pos.y() - m_lastY;
            m_lastY = pos.y();
            applyDrag(dy);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            break;
        m_pressed = false;
        if (m_dragging) {
            m_dragging = false;
            finishPull();
        } else if (const auto path = indexPathForRowAt(m_pressPos)) {
            tapRowAt(*path);
        }
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void UITableView::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    const int delta = event->angleDelta().y();
    const bool canPull = m_refreshControl && m_refreshControl->isEnabled() && !m_refreshControl->isRefreshing();
    // A wheel turned up at the top adds toward a pull instead of scrolling, and a gap longer than
    // the window restarts the count. With notches of 120, three within 700 ms reach 360 and start
    // refreshing.
    if (canPull && delta > 0 && bar->value() == bar->minimum()) {
        if (!m_wheelClock.isValid() || m_wheelClock.elapsed() > wheelPullWindowMs)
            m_wheelPull = 0;
        m_wheelClock.restart();
        m_wheelPull += delta;
        if (m_wheelPull >= wheelPullNeeded) {
            m_wheelPull = 0;
            m_refreshControl->sendValueChanged();
        }
        event->accept();
        return;
    }
    // Any other wheel event resets the accumulated pull.
    m_wheelPull = 0;
    QAbstractScrollArea::wheelEvent(event);
}

void UITableView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // A screen reader hears of the list taking the focus after this, as the
    // row it is on (Accessibility): not of the row on its own before.
    const QScopedValueRollback<bool> takingFocus(m_takingFocus, true);
    layoutRows();
    // The keyboard starts on the first row in view, unless its row still is.
    const int viewHeight = viewport()->height();
    const auto inView = [viewHeight](const UITableViewCell *cell) {
        return cell->geometry().bottom() >= 0 && cell->geometry().top() < viewHeight;
    };
    if (const UITableViewCell *cell = currentCell(); cell && inView(cell))
        return;
    std::optional<IndexPath> first;
    for (auto it = m_live.constBegin(); it != m_live.constEnd(); ++it) {
        // Prefers the first live row, in index order, whose top is in view; failing that, any
        // partly visible row; failing that, the table's first row.
        if (inView(it.value()) && it.value()->geometry().top() >= 0) {
            first = it.key();
            break;
        }
    }
    if (!first) {
        for (auto it = m_live.constBegin(); it != m_live.constEnd() && !first; ++it) {
            if (inView(it.value()))
                first = it.key();
        }
    }
    setCurrentRow(first ? first : edgeRow(false));
}

void UITableView::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    // The keypad modifier is ignored so keypad keys count as plain; any other modifier hands the
    // key to the scroll area.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const auto moveTo = [this](const std::optional<IndexPath> &row) {
        if (!row)
            return;
        setCurrentRow(row);
        scrollToRowAt(*row);
    };
    switch (plain ? event->key() : Qt::Key_unknown) {
    case Qt::Key_Home:
        // Scrolls to the edge first; moveTo then makes the edge row current and fully visible.
        bar->setValue(bar->minimum());
        moveTo(edgeRow(false));
        return;
    case Qt::Key_End:
        bar->setValue(bar->maximum());
        moveTo(edgeRow(true));
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Laid out first so m_current and rowBeside see the current sections.
        layoutRows();
        if (!m_current)
            moveTo(edgeRow(false));
        else
            moveTo(rowBeside(*m_current, event->key() == Qt::Key_Down ? 1 : -1));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Auto-repeat is ignored, so holding Enter taps once.
        if (m_current && !event->isAutoRepeat()) {
            scrollToRowAt(*m_current);
            tapRowAt(*m_current);
        }
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
