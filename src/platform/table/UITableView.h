#pragma once

#include "platform/table/IndexPath.h"
#include "platform/table/UINib.h"
#include "platform/table/UIRefreshControl.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QShortcut;
class UITableViewCell;
class UITableViewDataSource;
class UITableViewDelegate;

// A vertically scrolling list of sections and rows whose rows are cell
// widgets handed out by a data source, as on the phone platform.
//
// Usage:
//   table->registerClass<MyCell>("MyCell");              // or registerNib(UINib("MyCell"), "MyCell")
//   table->setDataSource(this);                          // UITableViewDataSource: rows and cells
//   table->setDelegate(this);                            // UITableViewDelegate: heights, headers, selection
//   table->reloadData();                                 // re-asks counts, lays out the visible rows now
//   // in cellForRowAt():
//   auto *cell = qobject_cast<MyCell *>(tableView->dequeueReusableCell("MyCell"));
//   cell->setup(model.at(indexPath.row));
//   return cell;
//
// Only the rows in view have live cells; a cell scrolled out goes back to the
// pool of its reuse identifier and comes out again (after prepareForReuse())
// for another row. With rowHeight() automatic (the default) each row is as
// high as its cell's layout says for the table's width; rows not yet seen
// count estimatedRowHeight(). Data source and delegate are held weakly.
//
// Pull to refresh: setRefreshControl(); a pull down at the top (mouse drag,
// touch, wheel at the top, or F5 anywhere in the window while the table is
// on show) emits the control's valueChanged().
//
// From the keyboard, a table that has the focus has a current row (the
// first row in view when it takes the focus): Up and Down move it, Home and
// End go to the first and last row, each scrolled into view, and Return or
// Space taps it. The focus ring goes round it (FocusRing). Tab reaches the
// controls of the rows in view and of the rows next to the focused one,
// which are kept laid out for it. A reload keeps the keyboard on its row: on
// the control of the same name in the row's new cell, else on the list. A
// screen reader hears the current row as the focused, selected item of the
// list (Accessibility).
class UITableView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr qreal automaticDimension = -1.0;
    enum class SeparatorStyle { None, SingleLine };
    enum class ScrollPosition { None, Top, Middle, Bottom };
    using CellFactory = std::function<UITableViewCell *()>;

    explicit UITableView(QWidget *parent = nullptr);
    ~UITableView() override;
    Q_DISABLE_COPY_MOVE(UITableView)

    void setDataSource(UITableViewDataSource *dataSource);
    [[nodiscard]] UITableViewDataSource *dataSource() const { return m_dataSource; }
    void setDelegate(UITableViewDelegate *delegate);
    [[nodiscard]] UITableViewDelegate *delegate() const { return m_delegate; }

    // Cell registrations: new cells of an identifier come from its nib (and
    // get awakeFromNib()), its class, or its factory. A later registration of
    // the same identifier replaces the earlier one.
    void registerNib(const UINib &nib, const QString &reuseIdentifier);
    template<typename Cell>
    void registerClass(const QString &reuseIdentifier)
    {
        registerCellFactory(reuseIdentifier, [] { return new Cell(); });
    }
    void registerCellFactory(const QString &reuseIdentifier, CellFactory factory);
    [[nodiscard]] bool isRegistered(const QString &reuseIdentifier) const;

    // A pooled cell of the identifier, or a new one from its registration;
    // nullptr when the identifier is not registered and its pool is empty.
    [[nodiscard]] UITableViewCell *dequeueReusableCell(const QString &reuseIdentifier);
    [[nodiscard]] UITableViewCell *dequeueReusableCell(const QString &reuseIdentifier, const IndexPath &indexPath);

    [[nodiscard]] qreal rowHeight() const { return m_rowHeight; }
    void setRowHeight(qreal height);
    [[nodiscard]] qreal estimatedRowHeight() const { return m_estimatedRowHeight; }
    void setEstimatedRowHeight(qreal height);

    // Re-reads sections and rows from the data source and lays out the rows
    // in view at once. Clears the selection.
    void reloadData();
    // Asks the data source again for these rows (counts unchanged).
    void reloadRows(const QList<IndexPath> &indexPaths);
    // Lays out now what is pending (a reload, a resize, a scroll).
    void layoutIfNeeded();

    [[nodiscard]] int numberOfSections();
    [[nodiscard]] int numberOfRowsInSection(int section);

    // Live cells only: a row out of view has none.
    [[nodiscard]] UITableViewCell *cellForRowAt(const IndexPath &indexPath) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForCell(const UITableViewCell *cell) const;
    // Point in viewport coordinates.
    [[nodiscard]] std::optional<IndexPath> indexPathForRowAt(const QPoint &point) const;
    [[nodiscard]] QList<UITableViewCell *> visibleCells() const;
    [[nodiscard]] QList<IndexPath> indexPathsForVisibleRows() const;
    // In content coordinates (y from the top of the first section).
    [[nodiscard]] QRect rectForRowAt(const IndexPath &indexPath) const;
    [[nodiscard]] QWidget *headerViewForSection(int section) const;
    [[nodiscard]] QWidget *footerViewForSection(int section) const;

    [[nodiscard]] int contentOffset() const;
    void setContentOffset(int y);
    [[nodiscard]] int contentHeight() const { return m_contentHeight; }
    void scrollToRowAt(const IndexPath &indexPath, ScrollPosition position = ScrollPosition::None, bool animated = false);
    void scrollToTop();

    [[nodiscard]] bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows);
    [[nodiscard]] std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    // Programmatic selection: the delegate is not told (as on the phone platform).
    void selectRowAt(const std::optional<IndexPath> &indexPath, bool animated = false);
    void deselectRowAt(const IndexPath &indexPath, bool animated = false);
    // A tap on a row, as a user would do it: selects it and tells the delegate.
    void tapRowAt(const IndexPath &indexPath);

    // The row the keyboard is on, and its cell while it is laid out.
    [[nodiscard]] std::optional<IndexPath> currentRow() const { return m_current; }
    void setCurrentRow(const std::optional<IndexPath> &indexPath);
    [[nodiscard]] UITableViewCell *currentCell() const;

    // The table takes ownership of the control.
    void setRefreshControl(UIRefreshControl *control);
    [[nodiscard]] UIRefreshControl *refreshControl() const { return m_refreshControl; }

    // Views above the first and below the last section; the table owns them.
    void setTableHeaderView(QWidget *view);
    [[nodiscard]] QWidget *tableHeaderView() const { return m_tableHeader; }
    void setTableFooterView(QWidget *view);
    [[nodiscard]] QWidget *tableFooterView() const { return m_tableFooter; }

    void setBackgroundColor(const QColor &color);
    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    [[nodiscard]] SeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(SeparatorStyle style);
    void setSeparatorColor(const QColor &color);

    // Cells made so far (pooled or live): reuse keeps this near the rows in view.
    [[nodiscard]] int createdCellCount() const { return m_createdCells; }
    [[nodiscard]] int pooledCellCount() const;

signals:
    void didScroll();
    // The current row, or the cell that shows it, changed.
    void currentRowChanged();

protected:
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    friend class UITableViewDataSource;
    friend class UITableViewDelegate;
    void forgetDataSource(UITableViewDataSource *dataSource);
    void forgetDelegate(UITableViewDelegate *delegate);

    struct Section
    {
        QPointer<QWidget> header;
        QPointer<QWidget> footer;
        qreal headerHeight = automaticDimension; // from the delegate
        qreal footerHeight = automaticDimension;
        QList<int> rowHeights;                   // measured; -1 when not yet
    };

    void layoutRows();
    void scheduleLayout();
    void reloadNow();
    void layoutPass();
    [[nodiscard]] int heightOfRow(const IndexPath &indexPath, bool *known) const;
    [[nodiscard]] int measureView(QWidget *view, int width) const;
    [[nodiscard]] int headerOrFooterHeight(QWidget *view, qreal asked, int width) const;
    [[nodiscard]] int topInset() const;
    void enqueue(UITableViewCell *cell);
    UITableViewCell *makeCell(const QString &reuseIdentifier);
    void adopt(QWidget *view);
    void applyDrag(int dy);
    void refreshingChanged(bool refreshing);
    void finishPull();
    void setPull(int pull);
    void updateSeparator(UITableViewCell *cell, const IndexPath &indexPath);
    // The row whose controls have the keyboard, or the current row while
    // the table itself has it.
    [[nodiscard]] std::optional<IndexPath> focusedRow() const;
    // The row before (step -1) or after (step 1) from, across sections.
    [[nodiscard]] std::optional<IndexPath> rowBeside(const IndexPath &from, int step) const;
    [[nodiscard]] std::optional<IndexPath> edgeRow(bool last) const;
    // Tells a screen reader about a current row that moved or has a new cell.
    void tellCurrentRow();
    // After a reload: the controls to come back to, of the rows' new cells.
    void handBackComeBacks();

    struct Registration
    {
        UINib nib;
        CellFactory factory;
    };

    UITableViewDataSource *m_dataSource = nullptr;
    UITableViewDelegate *m_delegate = nullptr;
    QHash<QString, Registration> m_registrations;
    // Weak: a pooled cell its owner deleted is skipped, never handed out.
    QHash<QString, QList<QPointer<UITableViewCell>>> m_pools;
    QMap<IndexPath, UITableViewCell *> m_live;
    QList<Section> m_sections;
    QList<QPointer<QWidget>> m_orphans;
    qreal m_rowHeight = automaticDimension;
    qreal m_estimatedRowHeight = 44;
    int m_measuredWidth = -1;
    int m_contentHeight = 0;
    int m_createdCells = 0;
    bool m_needsReload = true;
    bool m_inLayout = false;
    bool m_layoutAgain = false;
    bool m_layoutScheduled = false;
    bool m_allowsSelection = true;
    std::optional<IndexPath> m_selected;
    std::optional<IndexPath> m_current;
    // The current row as a screen reader was last told of it.
    std::optional<IndexPath> m_toldRow;
    QPointer<UITableViewCell> m_toldCell;
    bool m_takingFocus = false;  // its row is told once the list's own focus is
    QMetaObject::Connection m_focusConnection;
    // A control of a row that had the keyboard when the rows were reloaded:
    // the list holds it meanwhile, and the row's new cell gets it back.
    std::optional<IndexPath> m_refocusRow;
    QString m_refocusName;
    // Controls of rows the keyboard is to come back to once a layer over
    // the list goes (an alert), taken with their cells by a reload: the
    // row's new cell gives the control of the same name in their place.
    struct ComeBack
    {
        IndexPath row;
        QString name;
        QPointer<QWidget> control;
    };
    QList<ComeBack> m_comeBacks;
    QPointer<UIRefreshControl> m_refreshControl;
    QShortcut *m_refreshShortcut = nullptr;
    QPointer<QWidget> m_tableHeader;
    QPointer<QWidget> m_tableFooter;
    QColor m_backgroundColor;
    SeparatorStyle m_separatorStyle = SeparatorStyle::SingleLine;
    QColor m_separatorColor = QColor(200, 199, 204);

    // Pointer drag: scrolls, or pulls the refresh control at the top.
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    int m_lastY = 0;
    int m_pull = 0;
    int m_wheelPull = 0;
    QElapsedTimer m_wheelClock;
};
