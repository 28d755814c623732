/*
 * Exercises UITableView, a list that asks a data source for sections, rows and cells and takes
 * cells from per-identifier reuse pools. It sizes rows by measuring them or by the delegate and
 * selects rows by click or keyboard. It shows section headers and hosts a UIRefreshControl that a
 * pull, a touch drag, a wheel turn or F5 can start. Source serves as both data source and
 * delegate; it is set up per test through its public fields and records each index path asked for,
 * selected or deselected. LinesCell counts awakeFromNib and prepareForReuse calls so that tests
 * can see which cells were reused. makeTable registers both identifiers, wires Source, shows the
 * table and reloads, so every test starts with laid-out cells.
 */
#include "platform/table/UINib.h"
#include "platform/table/UIRefreshControl.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/table/UITableViewDelegate.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace {

// A cell whose height follows its number of text lines.
class LinesCell : public UITableViewCell
{
    Q_OBJECT
public:
    // The label sits in contentView's layout, so its size hint sets the measured row height.
    LinesCell()
    {
        m_label = new QLabel(contentView());
        m_label->setObjectName(QStringLiteral("lines"));
        m_label->setContentsMargins(0, 0, 0, 0);
        contentView()->layout()->addWidget(m_label);
        ++made;
    }
    void awakeFromNib() override { ++awoken; }
    void prepareForReuse() override { ++reused; }
    // Joins lines copies of text with newlines, so a row's height grows with lines.
    void setLines(int lines, const QString &text)
    {
        QStringList all;
        for (int i = 0; i < lines; ++i)
            all << text;
        m_label->setText(all.join(u'\n'));
    }
    void setText(const QString &text) { m_label->setText(text); }
    [[nodiscard]] QString text() const { return m_label->text(); }

    // Per-cell counters: awoken counts awakeFromNib calls, and reused counts prepareForReuse
    // calls.
    int awoken = 0;
    int reused = 0;
    static inline int made = 0;

private:
    QLabel *m_label = nullptr;
};

// A row with a control of its own, as a card with its buttons.
class ButtonCell : public LinesCell
{
    Q_OBJECT
public:
    // The button's object name is how the focus test finds the same control in a row's new cell.
    ButtonCell()
    {
        auto *button = new QPushButton(QStringLiteral("Go"), contentView());
        button->setObjectName(QStringLiteral("rowButton"));
        contentView()->layout()->addWidget(button);
    }
};

// Two identifiers give two separate reuse pools.
const QString kA = QStringLiteral("kindA");
const QString kB = QStringLiteral("kindB");

class Source : public UITableViewDataSource, public UITableViewDelegate
{
public:
    // Defaults: one section of 20 one-line rows, all of kind kindA, with heights measured.
    QList<int> rowsPerSection{20};
    std::function<int(const IndexPath &)> lines = [](const IndexPath &) { return 1; };
    std::function<QString(const IndexPath &)> identifier = [](const IndexPath &) { return kA; };
    QList<IndexPath> asked;
    QList<IndexPath> selected;
    QList<IndexPath> deselected;
    QStringList headerTitles;
    bool headerViews = false;
    QString longText;
    qreal fixedHeight = UITableView::automaticDimension;

    int numberOfSections(UITableView *) override { return int(rowsPerSection.size()); }
    // value() gives 0 rows for a section past the list.
    int numberOfRowsInSection(UITableView *, int section) override { return rowsPerSection.value(section); }
    UITableViewCell *cellForRowAt(UITableView *table, const IndexPath &path) override
    {
        asked << path;
        // A null from dequeue, or a cell that is not a LinesCell, is handed back to the table as
        // null.
        auto *cell = qobject_cast<LinesCell *>(table->dequeueReusableCell(identifier(path), path));
        if (cell)
            cell->setLines(lines(path), QStringLiteral("%1/%2").arg(path.section).arg(path.row));
        // A non-empty longText replaces the per-row text.
        if (cell && !longText.isEmpty())
            cell->setText(longText);
        return cell;
    }
    // value() gives an empty title for a section without one, and the table then shows no header.
    QString titleForHeaderInSection(UITableView *, int section) override { return headerTitles.value(section); }
    QWidget *viewForHeaderInSection(UITableView *, int section) override
    {
        // Returning null lets the table fall back to the title header.
        if (!headerViews)
            return nullptr;
        auto *view = new QWidget;
        view->setObjectName(QStringLiteral("header%1").arg(section));
        view->setFixedHeight(30);
        return view;
    }
    // automaticDimension asks the table to measure the cell; any other value fixes the row height.
    qreal heightForRowAt(UITableView *, const IndexPath &) override { return fixedHeight; }
    void didSelectRowAt(UITableView *, const IndexPath &path) override { selected << path; }
    void didDeselectRowAt(UITableView *, const IndexPath &path) override { deselected << path; }
};

} // namespace

class tst_UITableView : public QObject
{
    Q_OBJECT

private:
    // The table is 320 wide and 300 high by default.
    std::unique_ptr<UITableView> makeTable(Source &source, int height = 300)
    {
        auto table = std::make_unique<UITableView>();
        table->resize(320, height);
        table->registerClass<LinesCell>(kA);
        table->registerClass<LinesCell>(kB);
        table->setDataSource(&source);
        table->setDelegate(&source);
        table->show();
        // The reload comes after show, so layout uses the real viewport size.
        table->reloadData();
        return table;
    }

    // The height of one line of label text without margins, used to bound how many one-line rows
    // fit.
    static int lineHeight()
    {
        QLabel probe(QStringLiteral("x"));
        probe.setContentsMargins(0, 0, 0, 0);
        return probe.sizeHint().height();
    }

private slots:
    void onlyRowsInViewHaveCells()
    {
        Source source;
        source.rowsPerSection = {1000};
        auto table = makeTable(source);
        const int rowHeight = lineHeight();
        // For example, a 20 px line gives 300 / 20 + 1 = 16 rows that can be at least partly on
        // screen.
        const int inView = 300 / rowHeight + 1;
        QVERIFY(table->visibleCells().size() <= inView);
        QVERIFY(!table->visibleCells().isEmpty());
        // The data source was asked only for rows that came into view; the set drops repeats.
        QVERIFY(QSet<IndexPath>(source.asked.cbegin(), source.asked.cend()).size() <= inView);

        table->scrollToRowAt({0, 999}, UITableView::ScrollPosition::Bottom);
        QVERIFY(table->cellForRowAt({0, 999}));
        QVERIFY(!table->cellForRowAt({0, 0}));
        QVERIFY(table->visibleCells().size() <= inView + 1);
        // Reuse keeps the made cells near the rows in view.
        QVERIFY2(table->createdCellCount() <= 2 * (inView + 1), qPrintable(QString::number(table->createdCellCount())));
        const auto *last = qobject_cast<LinesCell *>(table->cellForRowAt({0, 999}));
        QCOMPARE(last->text(), QStringLiteral("0/999"));
        QCOMPARE(table->indexPathForCell(last), IndexPath({0, 999}));
    }

    void cellsComeOnlyFromTheirOwnPool()
    {
        Source source;
        source.rowsPerSection = {200};
        // Odd rows use kindB and even rows kindA.
        source.identifier = [](const IndexPath &p) { return p.row % 2 ? kB : kA; };
        auto table = makeTable(source);
        // Offsets 0, 97, … 1940 scroll far enough that cells must be reused.
        for (int offset = 0; offset < 2000; offset += 97)
            table->setContentOffset(offset);
        const QList<IndexPath> paths = table->indexPathsForVisibleRows();
        QVERIFY(!paths.isEmpty());
        for (const IndexPath &path : paths)
            QCOMPARE(table->cellForRowAt(path)->reuseIdentifier(), path.row % 2 ? kB : kA);
        int reused = 0;
        for (UITableViewCell *cell : table->visibleCells())
            reused += static_cast<LinesCell *>(cell)->reused;
        // prepareForReuse ran on at least one cell that is now on screen.
        QVERIFY(reused > 0);
    }

    void automaticHeightsFollowTheCell_data()
    {
        QTest::addColumn<qreal>("fixedHeight");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("automatic") << UITableView::automaticDimension << true;
        QTest::newRow("delegate-fixed") << qreal(57) << false;
    }
    void automaticHeightsFollowTheCell()
    {
        QFETCH(qreal, fixedHeight);
        QFETCH(bool, automatic);
        Source source;
        source.rowsPerSection = {3};
        source.fixedHeight = fixedHeight;
        // Rows have 1, 2 and 3 lines.
        source.lines = [](const IndexPath &p) { return p.row + 1; };
        auto table = makeTable(source, 600);
        const int h0 = table->cellForRowAt({0, 0})->height();
        const int h2 = table->cellForRowAt({0, 2})->height();
        if (automatic) {
            // Measured, a three-line row is more than twice a one-line row.
            QVERIFY2(h2 > h0 * 2, qPrintable(QStringLiteral("%1 %2").arg(h0).arg(h2)));
        } else {
            QCOMPARE(h0, 57);
            QCOMPARE(h2, 57);
        }
        // Rows sit one under the other.
        QCOMPARE(table->cellForRowAt({0, 1})->y(), table->cellForRowAt({0, 0})->geometry().bottom() + 1);
        QCOMPARE(table->rectForRowAt({0, 2}).top(), table->cellForRowAt({0, 2})->y());
    }

    void nibCellsAwakeOnceAndUnknownIdentifiersGiveNothing()
    {
        // Registers, under a name, a factory that UINib(name) later refers to.
        UINib::registerNib(QStringLiteral("LinesCellNib"), [] { return new LinesCell; });
        Source source;
        source.rowsPerSection = {3};
        UITableView table;
        table.resize(320, 600);
        table.registerNib(UINib(QStringLiteral("LinesCellNib")), kA);
        table.setDataSource(&source);
        table.show();
        table.reloadData();
        // Three rows fit in 600 px, so all have cells.
        QCOMPARE(table.visibleCells().size(), 3);
        for (UITableViewCell *cell : table.visibleCells())
            QCOMPARE(static_cast<LinesCell *>(cell)->awoken, 1);
        // A second reload gives the same three cells back from the pool; awoken staying 1 and
        // createdCellCount staying 3 show no new cell was made.
        table.reloadData();
        for (UITableViewCell *cell : table.visibleCells())
            QCOMPARE(static_cast<LinesCell *>(cell)->awoken, 1);
        QCOMPARE(table.createdCellCount(), 3);
        // An identifier never registered gives null, not a default cell.
        QVERIFY(!table.dequeueReusableCell(QStringLiteral("neverRegistered")));
        QVERIFY(!UINib(QStringLiteral("noSuchNib")).isValid());
    }

    void reloadReadsCountsAgainAndClearsSelection()
    {
        Source source;
        source.rowsPerSection = {2, 3};
        auto table = makeTable(source, 800);
        QCOMPARE(table->numberOfSections(), 2);
        QCOMPARE(table->numberOfRowsInSection(1), 3);
        // tapRowAt selects as a click on the row would.
        table->tapRowAt({1, 1});
        QCOMPARE(table->indexPathForSelectedRow(), IndexPath({1, 1}));
        QVERIFY(table->cellForRowAt({1, 1})->isSelected());
        // One section with no rows.
        source.rowsPerSection = {0};
        table->reloadData();
        QCOMPARE(table->numberOfSections(), 1);
        QCOMPARE(table->numberOfRowsInSection(0), 0);
        QVERIFY(table->visibleCells().isEmpty());
        QVERIFY(!table->indexPathForSelectedRow());
        // All 2 + 3 cells go back to the pools instead of being deleted.
        QCOMPARE(table->pooledCellCount(), 5);
        // Pooled cells stay children of the table, hidden and no longer selected.
        for (UITableViewCell *cell : table->findChildren<UITableViewCell *>())
            QVERIFY(!cell->isVisible() && !cell->isSelected());
    }

    void clickSelectsAndTellsTheDelegate()
    {
        Source source;
        source.rowsPerSection = {5};
        auto table = makeTable(source);
        UITableViewCell *second = table->cellForRowAt({0, 1});
        // (10, 2) lands near the top of the cell.
        QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(10, 2));
        QCOMPARE(source.selected, QList<IndexPath>{IndexPath({0, 1})});
        QTest::mouseClick(table->cellForRowAt({0, 3}), Qt::LeftButton, {}, QPoint(10, 2));
        // Only one row is selected at a time: picking row 3 deselects row 1 and tells the
        // delegate.
        QCOMPARE(source.deselected, QList<IndexPath>{IndexPath({0, 1})});
        QCOMPARE(table->indexPathForSelectedRow(), IndexPath({0, 3}));
        QVERIFY(!second->isSelected());
        table->setAllowsSelection(false);
        QTest::mouseClick(table->cellForRowAt({0, 0}), Qt::LeftButton, {}, QPoint(10, 2));
        // With selection off the click is ignored, so the count stays 2.
        QCOMPARE(source.selected.size(), 2);
    }

    void cellLabelsKeepTheirTextColour()
    {
        Source source;
        source.rowsPerSection = {1};
        auto table = makeTable(source);
        // The object name was set in LinesCell's constructor.
        auto *label = table->cellForRowAt({0, 0})->findChild<QLabel *>(QStringLiteral("lines"));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        label->setPalette(palette);
        // With WindowText as the foreground role the label paints in the palette colour just set.
        QCOMPARE(label->foregroundRole(), QPalette::WindowText);
        const QImage image = label->grab().toImage();
        bool red = false;
        for (int x = 0; x < image.width() && !red; ++x)
            for (int y = 0; y < image.height() && !red; ++y)
                red = image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 80;
        QVERIFY(red);
    }

    void sectionHeaders()
    {
        Source source;
        source.rowsPerSection = {1, 1};
        // Section 1's empty title means it gets no header.
        source.headerTitles = {QStringLiteral("First"), QString()};
        auto table = makeTable(source, 600);
        // A title header is a QLabel holding the title.
        auto *title = qobject_cast<QLabel *>(table->headerViewForSection(0));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("First"));
        QVERIFY(!table->headerViewForSection(1));
        // The first row starts right under the header.
        QCOMPARE(table->cellForRowAt({0, 0})->y(), title->geometry().bottom() + 1);

        source.headerViews = true;
        table->reloadData();
        QWidget *header = table->headerViewForSection(1);
        QVERIFY(header);
        QCOMPARE(header->objectName(), QStringLiteral("header1"));
        QCOMPARE(header->height(), 30);
        // Section 0 now has a 30-high header view, and its row begins below it.
        QCOMPARE(table->cellForRowAt({0, 0})->y(), 30);
    }

    void pullingDownAtTheTopRefreshes_data()
    {
        QTest::addColumn<int>("startOffset");
        QTest::addColumn<int>("drag");
        QTest::addColumn<int>("emitted");
        // Rows cover: a long pull from the top, a pull too short, an upward drag, and a pull after
        // scrolling away from the top.
        QTest::newRow("far-enough") << 0 << 120 << 1;
        QTest::newRow("too-short") << 0 << 30 << 0;
        QTest::newRow("upwards") << 0 << -120 << 0;
        QTest::newRow("scrolled-down-first") << 400 << 120 << 0;
    }
    void pullingDownAtTheTopRefreshes()
    {
        QFETCH(int, startOffset);
        QFETCH(int, drag);
        QFETCH(int, emitted);
        Source source;
        source.rowsPerSection = {100};
        auto table = makeTable(source);
        auto *control = new UIRefreshControl;
        control->setAttributedTitle(QStringLiteral("Pull to refresh"));
        table->setRefreshControl(control);
        // setContentOffset takes the vertical offset as an int.
        table->setContentOffset(startOffset);
        QSignalSpy spy(control, &UIRefreshControl::valueChanged);

        QWidget *viewport = table->viewport();
        const QPoint start(160, 150);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(viewport, start + QPoint(0, drag * step / 6));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, drag));

        QCOMPARE(spy.size(), emitted);
        QCOMPARE(control->isRefreshing(), emitted == 1);
        QVERIFY(source.selected.isEmpty()); // a drag is no tap
        if (emitted) {
            QVERIFY(control->isVisible());
            QCOMPARE(control->attributedTitle(), QStringLiteral("Pull to refresh"));
            // Rows make room for the control while it spins.
            QCOMPARE(table->cellForRowAt({0, 0})->y(), int(UIRefreshControl::refreshHeight));
            control->endRefreshing();
            QVERIFY(!control->isVisible());
            QCOMPARE(table->cellForRowAt({0, 0})->y(), 0);
        } else if (drag < 0) {
            // An upward drag scrolls the list down instead.
            QVERIFY(table->contentOffset() > startOffset);
        }
    }

    static IndexPath middleVisibleRow(const UITableView &table)
    {
        QList<IndexPath> rows = table.indexPathsForVisibleRows();
        std::sort(rows.begin(), rows.end());
        // Sorting orders rows by section, then row, so the middle index is the middle row on
        // screen; an empty list yields a default IndexPath.
        return rows.value(rows.size() / 2);
    }

    // Drags as a hand does: a press, moves in steps, a release; with
    // midway called before the release.
    static void drag(QWidget *viewport, QPoint from, int dy, const std::function<void()> &midway = {})
    {
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // At least four steps, more for long drags: dy = 390 gives 15 steps, each reaching 390 ×
        // step / 15.
        const int steps = qMax(4, qAbs(dy) / 25);
        for (int step = 1; step <= steps; ++step)
            QTest::mouseMove(viewport, from + QPoint(0, dy * step / steps));
        if (midway)
            midway();
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, dy));
    }

    void dragsSettleAtTheTop_data()
    {
        QTest::addColumn<int>("scrollFirst");
        QTest::addColumn<int>("thenDown");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("pull-from-the-top") << 0 << 200 << true;
        QTest::newRow("back-past-the-top-into-a-pull") << 240 << 240 + 150 << true;
        QTest::newRow("back-past-the-top-short") << 240 << 240 + 30 << false;
        QTest::newRow("back-exactly-to-the-top") << 240 << 240 << false;
    }

    // Rows taller than their estimate are measured on the way; wherever a
    // drag ends at the top, the first row rests right under the top edge
    // (below the control while it refreshes, which takes its own height).
    void dragsSettleAtTheTop()
    {
        QFETCH(int, scrollFirst);
        QFETCH(int, thenDown);
        QFETCH(bool, refreshes);
        Source source;
        // Two sections with no headers; rows have 2 + (row × 3) % 7, that is 2 to 8, lines.
        source.rowsPerSection = {2, 30};
        source.lines = [](const IndexPath &path) { return 2 + (path.row * 3) % 7; };
        auto table = makeTable(source, 480);
        // The reload makes the new estimate apply to rows not yet measured.
        table->setEstimatedRowHeight(200);
        table->reloadData();
        auto *control = new UIRefreshControl;
        control->setAttributedTitle(QStringLiteral("Pull to refresh"));
        table->setRefreshControl(control);
        QSignalSpy spy(control, &UIRefreshControl::valueChanged);
        QWidget *viewport = table->viewport();

        if (scrollFirst > 0) {
            // Drags up from near the bottom to scroll down first.
            drag(viewport, QPoint(160, 400), -scrollFirst);
            QVERIFY(table->contentOffset() > 0);
        }
        // Drags down from near the top; with 240 + 150 it goes 150 past the top.
        drag(viewport, QPoint(160, 40), thenDown);

        QCOMPARE(spy.size(), refreshes ? 1 : 0);
        // Where the first row should rest: under the control while refreshing, else at 0.
        const int top = refreshes ? int(UIRefreshControl::refreshHeight) : 0;
        QCOMPARE(table->contentOffset(), 0);
        QCOMPARE(table->cellForRowAt({0, 0})->y(), top);
        QCOMPARE(control->isVisible(), refreshes);
        if (refreshes)
            QCOMPARE(control->height(), int(UIRefreshControl::refreshHeight));
        // Whether or not a refresh ran, ending leaves the rows at the top.
        control->endRefreshing();
        QCOMPARE(table->contentOffset(), 0);
        QCOMPARE(table->cellForRowAt({0, 0})->y(), 0);
        QVERIFY(!control->isVisible());
    }

    void endingARefreshSettlesAtTheTopOrKeepsTheRows_data()
    {
        QTest::addColumn<int>("scrolledWhileRefreshing");
        QTest::newRow("left-at-the-top") << 0;
        QTest::newRow("nudged-less-than-the-control") << 23;
        QTest::newRow("scrolled-well-down") << 300;
    }

    // A refresh ending takes the control's room away: rows a hand left near
    // the top settle at the top (never a part of the first one hidden), rows
    // scrolled further stay where they are on screen.
    void endingARefreshSettlesAtTheTopOrKeepsTheRows()
    {
        QFETCH(int, scrolledWhileRefreshing);
        Source source;
        source.rowsPerSection = {60};
        auto table = makeTable(source, 400);
        auto *control = new UIRefreshControl;
        table->setRefreshControl(control);
        QWidget *viewport = table->viewport();
        // A 150 px pull from the top starts a refresh.
        drag(viewport, QPoint(160, 40), 150);
        QVERIFY(control->isRefreshing());
        if (scrolledWhileRefreshing > 0)
            drag(viewport, QPoint(160, 380), -scrolledWhileRefreshing);
        const int scrolled = table->contentOffset();
        // The drag may lose up to the start drag distance before the list moves.
        QVERIFY(qAbs(scrolled - scrolledWhileRefreshing) <= QApplication::startDragDistance());

        const IndexPath watched = middleVisibleRow(*table);
        const int before = table->cellForRowAt(watched)->y();
        control->endRefreshing();
        // Rows scrolled less than the control's height settle at the top; the others keep their
        // screen place.
        if (scrolled < int(UIRefreshControl::refreshHeight)) {
            QCOMPARE(table->contentOffset(), 0);
            QCOMPARE(table->cellForRowAt({0, 0})->y(), 0);
        } else {
            QVERIFY(table->cellForRowAt(watched));
            QCOMPARE(table->cellForRowAt(watched)->y(), before);
        }
    }

    // F5 away from the top begins a refresh without moving the rows.
    void aRefreshBegunAwayFromTheTopKeepsTheRows()
    {
        Source source;
        source.rowsPerSection = {60};
        auto table = makeTable(source, 400);
        auto *control = new UIRefreshControl;
        table->setRefreshControl(control);
        table->setContentOffset(200);
        const IndexPath watched = middleVisibleRow(*table);
        const int before = table->cellForRowAt(watched)->y();
        // Starts a refresh from code, as F5 does.
        control->sendValueChanged();
        QCOMPARE(table->cellForRowAt(watched)->y(), before);
        control->endRefreshing();
        QCOMPARE(table->cellForRowAt(watched)->y(), before);
        QCOMPARE(table->contentOffset(), 200);
    }

    // What the control says follows the pull: its own title while pulled
    // short, a call to let go once far enough, then that it refreshes.
    void theControlSaysWhatAPullWillDo()
    {
        Source source;
        source.rowsPerSection = {40};
        auto table = makeTable(source);
        auto *control = new UIRefreshControl;
        control->setAttributedTitle(QStringLiteral("Pull to refresh"));
        table->setRefreshControl(control);
        QWidget *viewport = table->viewport();
        QCOMPARE(control->state(), UIRefreshControl::State::Idle);

        // A 30 px pull is too short: the control is Pulling and shows its own title.
        drag(viewport, QPoint(160, 40), 30, [&] {
            QCOMPARE(control->state(), UIRefreshControl::State::Pulling);
            QCOMPARE(control->shownTitle(), QStringLiteral("Pull to refresh"));
        });
        // Letting go of a short pull leaves the control Idle.
        QCOMPARE(control->state(), UIRefreshControl::State::Idle);

        drag(viewport, QPoint(160, 40), 150, [&] {
            QCOMPARE(control->state(), UIRefreshControl::State::ReadyToRefresh);
            // Compared through tr so that a translation still matches.
            QCOMPARE(control->shownTitle(), UIRefreshControl::tr("Release to refresh"));
        });
        QCOMPARE(control->state(), UIRefreshControl::State::Refreshing);
        QCOMPARE(control->shownTitle(), UIRefreshControl::tr("Refreshing…"));
        control->endRefreshing();
        QCOMPARE(control->state(), UIRefreshControl::State::Idle);
        QCOMPARE(control->shownTitle(), QStringLiteral("Pull to refresh"));
    }

    // F5 anywhere in the window refreshes the list on show, not a hidden one.
    void f5RefreshesTheShownListWhereverTheFocusIs()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        Source source;
        auto *shown = new UITableView(&window);
        auto *hidden = new UITableView(&window);
        layout->addWidget(field);
        layout->addWidget(shown);
        layout->addWidget(hidden);
        // Both tables share the source and get a control each.
        for (UITableView *table : {shown, hidden}) {
            table->registerClass<LinesCell>(kA);
            table->setDataSource(&source);
            table->setRefreshControl(new UIRefreshControl);
        }
        hidden->hide();
        window.resize(320, 480);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QSignalSpy shownSpy(shown->refreshControl(), &UIRefreshControl::valueChanged);
        QSignalSpy hiddenSpy(hidden->refreshControl(), &UIRefreshControl::valueChanged);

        // F5 goes to the line edit, yet it reaches the visible table, and the field keeps focus.
        QTest::keyClick(field, Qt::Key_F5);
        QCOMPARE(shownSpy.size(), 1);
        QCOMPARE(hiddenSpy.size(), 0);
        QVERIFY(field->hasFocus());

        // Ends the refresh so that a second F5 could start one; with this table now hidden, it
        // must not.
        shown->refreshControl()->endRefreshing();
        shown->hide();
        hidden->show();
        QTest::keyClick(field, Qt::Key_F5);
        QCOMPARE(shownSpy.size(), 1);
        QCOMPARE(hiddenSpy.size(), 1);
    }

    void aTouchPullRefreshes()
    {
        Source source;
        source.rowsPerSection = {50};
        auto table = makeTable(source);
        auto *control = new UIRefreshControl;
        table->setRefreshControl(control);
        QSignalSpy spy(control, &UIRefreshControl::valueChanged);
        // Creates a touch screen device for the touch events.
        QPointingDevice *screen = QTest::createTouchDevice();
        QWidget *viewport = table->viewport();
        QTest::touchEvent(viewport, screen).press(0, QPoint(150, 40));
        // Eight moves of 15 px pull down 120 in all.
        for (int step = 1; step <= 8; ++step)
            QTest::touchEvent(viewport, screen).move(0, QPoint(150, 40 + 15 * step));
        QTest::touchEvent(viewport, screen).release(0, QPoint(150, 160));
        // QTRY gives the event loop time to finish handling the touch.
        QTRY_COMPARE(spy.size(), 1);
        QVERIFY(source.selected.isEmpty());
    }

    void refreshOnlyOnceWhileRefreshing()
    {
        Source source;
        auto table = makeTable(source);
        auto *control = new UIRefreshControl;
        table->setRefreshControl(control);
        QSignalSpy spy(control, &UIRefreshControl::valueChanged);
        table->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(table.get()));
        // Repeated starts and F5 during a refresh add nothing.
        control->sendValueChanged();
        control->sendValueChanged();
        QTest::keyClick(table.get(), Qt::Key_F5);
        QCOMPARE(spy.size(), 1);
        control->endRefreshing();
        QTest::keyClick(table.get(), Qt::Key_F5);
        QCOMPARE(spy.size(), 2);
        control->endRefreshing();
        // A disabled control ignores sendValueChanged.
        control->setEnabled(false);
        control->sendValueChanged();
        QCOMPARE(spy.size(), 2);
    }

    void wheelUpAtTheTopRefreshes()
    {
        Source source;
        auto table = makeTable(source);
        auto *control = new UIRefreshControl;
        table->setRefreshControl(control);
        QSignalSpy spy(control, &UIRefreshControl::valueChanged);
        const QPointF at(100, 100);
        for (int notch = 0; notch < 3; ++notch) {
            // Three upward notches while already at the top.
            QWheelEvent wheel(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(table->viewport(), &wheel);
        }
        // Three notches start only one refresh.
        QCOMPARE(spy.size(), 1);
    }

    void aDestroyedDataSourceIsForgotten()
    {
        auto source = std::make_unique<Source>();
        auto table = makeTable(*source);
        QVERIFY(!table->visibleCells().isEmpty());
        // After the source is destroyed, the table must report no source and no delegate.
        source.reset();
        QVERIFY(!table->dataSource());
        QVERIFY(!table->delegate());
        table->resize(320, 500);
        table->reloadData();
        // With no source the table has no sections.
        QCOMPARE(table->numberOfSections(), 0);
        QVERIFY(table->visibleCells().isEmpty());
    }

    void aPooledCellDeletedElsewhereIsNeverHandedOut()
    {
        Source source;
        source.rowsPerSection = {3};
        auto table = makeTable(source, 600);
        source.rowsPerSection = {0};
        table->reloadData();
        QCOMPARE(table->pooledCellCount(), 3);
        const QList<UITableViewCell *> pooled = table->findChildren<UITableViewCell *>();
        QCOMPARE(pooled.size(), 3);
        // Deletes one pooled cell behind the table's back.
        delete pooled.at(0);
        // The pool drops the deleted cell at once.
        QCOMPARE(table->pooledCellCount(), 2);

        source.rowsPerSection = {3};
        table->reloadData();
        QCOMPARE(table->visibleCells().size(), 3);
        for (int row = 0; row < 3; ++row) {
            auto *cell = qobject_cast<LinesCell *>(table->cellForRowAt({0, row}));
            QVERIFY(cell);
            QCOMPARE(cell->text(), QStringLiteral("0/%1").arg(row));
        }
        // The two pooled cells plus the one deleted make 3, and one new cell replaces the deleted
        // one: 4 in all.
        QCOMPARE(table->createdCellCount(), 4);
    }

    void resizingMeasuresAgainForTheNewWidth()
    {
        Source source;
        source.rowsPerSection = {1};
        // Forty words, 200 characters, enough to wrap in a narrow row.
        source.longText = QStringLiteral("word ").repeated(40);
        UITableView table;
        // The factory turns on word wrap so the row's height depends on its width.
        table.registerCellFactory(kA, [] {
            auto *cell = new LinesCell;
            cell->findChild<QLabel *>()->setWordWrap(true);
            return cell;
        });
        table.setDataSource(&source);
        table.resize(600, 400);
        table.show();
        table.reloadData();
        const int wide = table.cellForRowAt({0, 0})->height();
        // Resizing alone, with no reload, must measure the row again at the narrower width.
        table.resize(150, 400);
        QVERIFY2(table.cellForRowAt({0, 0})->height() > wide,
                 qPrintable(QStringLiteral("%1 -> %2").arg(wide).arg(table.cellForRowAt({0, 0})->height())));
    }

    void keysMoveTheCurrentRowAndTapIt_data()
    {
        QTest::addColumn<QList<int>>("sections");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("current");   // "<section>/<row>"
        QTest::addColumn<QStringList>("tapped");
        // The key columns hold ints, so the key codes are stored as int.
        const int down = Qt::Key_Down;
        const int up = Qt::Key_Up;
        QTest::newRow("starts-on-the-first-row") << QList<int>{20} << QList<int>{} << u"0/0"_qs << QStringList{};
        QTest::newRow("down-down-return") << QList<int>{20} << QList<int>{down, down, Qt::Key_Return} << u"0/2"_qs
                                          << QStringList{u"0/2"_qs};
        QTest::newRow("space-taps") << QList<int>{20} << QList<int>{down, Qt::Key_Space} << u"0/1"_qs
                                    << QStringList{u"0/1"_qs};
        QTest::newRow("enter-taps") << QList<int>{20} << QList<int>{Qt::Key_Enter} << u"0/0"_qs << QStringList{u"0/0"_qs};
        QTest::newRow("up-at-the-top-stays") << QList<int>{20} << QList<int>{up, up} << u"0/0"_qs << QStringList{};
        // Nineteen downs reach the last row, past the 300 px view, so the list must scroll.
        QTest::newRow("down-past-the-view") << QList<int>{20} << QList<int>(19, down) << u"0/19"_qs << QStringList{};
        QTest::newRow("end-then-down-stays-last") << QList<int>{20} << QList<int>{Qt::Key_End, down} << u"0/19"_qs
                                                  << QStringList{};
        QTest::newRow("home-after-end") << QList<int>{20} << QList<int>{Qt::Key_End, Qt::Key_Home} << u"0/0"_qs
                                        << QStringList{};
        // From 0/0: 0/1, then past the empty section 1 to 2/0, then 2/1.
        QTest::newRow("across-an-empty-section") << QList<int>{2, 0, 3} << QList<int>{down, down, down} << u"2/1"_qs
                                                 << QStringList{};
        // End goes to 2/2; three ups give 2/1, 2/0, then 0/1, skipping section 1.
        QTest::newRow("back-across-sections") << QList<int>{2, 0, 3} << QList<int>{Qt::Key_End, up, up, up}
                                              << u"0/1"_qs << QStringList{};
    }

    // From the keyboard a list has a current row, shown and in view; Return
    // or Space taps it.
    void keysMoveTheCurrentRowAndTapIt()
    {
        QFETCH(QList<int>, sections);
        QFETCH(QList<int>, keys);
        QFETCH(QString, current);
        QFETCH(QStringList, tapped);
        Source source;
        source.rowsPerSection = sections;
        source.lines = [](const IndexPath &) { return 3; };
        auto table = makeTable(source);
        QVERIFY(QTest::qWaitForWindowActive(table.get()));
        // Tab focus gives the list its current row.
        table->setFocus(Qt::TabFocusReason);
        for (int key : std::as_const(keys))
            QTest::keyClick(table.get(), Qt::Key(key));
        QVERIFY(table->currentRow());
        QCOMPARE(u"%1/%2"_qs.arg(table->currentRow()->section).arg(table->currentRow()->row), current);
        QStringList selected;
        for (const IndexPath &path : std::as_const(source.selected))
            selected << u"%1/%2"_qs.arg(path.section).arg(path.row);
        QCOMPARE(selected, tapped);
        UITableViewCell *cell = table->currentCell();
        QVERIFY(cell);
        // The current row's cell lies wholly inside the viewport.
        QVERIFY(table->viewport()->rect().contains(cell->geometry()));
    }

    // The list takes the keyboard on the first row in view.
    void currentRowStartsInView()
    {
        Source source;
        source.lines = [](const IndexPath &) { return 3; };
        auto table = makeTable(source);
        QVERIFY(QTest::qWaitForWindowActive(table.get()));
        table->clearFocus();
        // Focus is cleared first, so the setFocus that follows is a fresh focus-in, which lands on
        // row 12 at the top.
        table->scrollToRowAt(IndexPath{0, 12}, UITableView::ScrollPosition::Top);
        table->setFocus(Qt::TabFocusReason);
        QCOMPARE(table->currentRow(), std::optional(IndexPath{0, 12}));
    }

    // A reload takes the cells away: the keyboard stays on its row, on the
    // control of the same name in the row's new cell.
    void keyboardStaysOnItsRowAcrossAReload()
    {
        Source source;
        const QString kind = QStringLiteral("kindWithButton");
        source.identifier = [kind](const IndexPath &) { return kind; };
        auto table = makeTable(source);
        // Registered after makeTable, so a second reload makes ButtonCells.
        table->registerClass<ButtonCell>(kind);
        table->reloadData();
        QVERIFY(QTest::qWaitForWindowActive(table.get()));
        const auto buttonOf = [&table](int row) {
            UITableViewCell *cell = table->cellForRowAt({0, row});
            return cell ? cell->findChild<QPushButton *>(u"rowButton"_qs) : nullptr;
        };
        QVERIFY(buttonOf(2));
        // Focus sits on a control inside row 2's cell.
        buttonOf(2)->setFocus(Qt::TabFocusReason);
        table->reloadData();
        // buttonOf(2) looks up row 2 again, finding the button in the cell it has after the
        // reload.
        QCOMPARE(QApplication::focusWidget(), buttonOf(2));
        QCOMPARE(table->currentRow(), std::optional(IndexPath{0, 2}));

        // Fewer rows: the row is gone, the list keeps the keyboard.
        source.rowsPerSection = {1};
        // With one row left, row 2 no longer exists, and focus goes to the table itself.
        table->reloadData();
        QCOMPARE(QApplication::focusWidget(), table.get());
    }
};

QTEST_MAIN(tst_UITableView)
#include "tst_UITableView.moc"
