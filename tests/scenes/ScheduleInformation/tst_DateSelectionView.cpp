/*
 * Tests one date cell of the schedule strip on its own, then seven cells together in a horizontal
 * scroll view. setUpDateView fills the day and date labels, the cell tag and the button tag from a
 * DateView, and every call rewrites all the colours. The button covers the whole cell and hands
 * its own tag to the delegate. A delegate that is a QObject is dropped from the cell once it is
 * destroyed. layoutSubviews resizes the contents to the cell, and the strip can scroll each cell
 * fully into view.
 */
#include "kit/AppColors.h"
#include "platform/controls/UIHorizontalScrollView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/ViewTags.h"
#include "scenes/ScheduleInformation/DateSelectionView.h"

#include <QTest>

#include <memory>

namespace {

// A QObject delegate, so the cell can notice when it is destroyed; its tags list records each tag
// it was told, in order.
struct Recorder : QObject, DateSelectionViewDelegate
{
    QList<int> tags;
    void didSelectData(int buttonTag) override { tags << buttonTag; }
};

// A delegate that is no QObject: the cell cannot watch it.
struct PlainRecorder : DateSelectionViewDelegate
{
    QList<int> tags;
    void didSelectData(int buttonTag) override { tags << buttonTag; }
};

// Reads the colour behind the date view from its layer, but only if a layer already exists; with
// none it returns an invalid QColor, which matches no expected colour.
QColor boxColor(const DateSelectionView &cell)
{
    const ViewLayer *layer = ViewLayer::existing(cell.dateView());
    return layer ? layer->backgroundColor() : QColor();
}

} // namespace

class TestDateSelectionView : public QObject
{
    Q_OBJECT
private slots:
    // The fixture's first day, 2017-06-15, as the strip hands it over: its
    // label and the third part of its date.
    void showsTheDaysTextsAndTags_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("shownDay");
        // The day text is upper-cased for display; the date text goes to its label unchanged.
        QTest::newRow("2017-06-15") << u"Thu"_qs << u"15"_qs << u"THU"_qs;
        QTest::newRow("leading-zero-stays") << u"Sun"_qs << u"07"_qs << u"SUN"_qs;
        // Upper case without the device's locale rules.
        QTest::newRow("i-without-locale") << u"fri"_qs << u"16"_qs << u"FRI"_qs;
        // Empty texts stay empty and must not disturb the tags.
        QTest::newRow("empty") << QString() << QString() << QString();
    }

    void showsTheDaysTextsAndTags()
    {
        QFETCH(QString, day);
        QFETCH(QString, date);
        QFETCH(QString, shownDay);
        // 0,5 and 100x55 are the place and size the strip gives a raised, chosen cell.
        DateSelectionView cell(QRect(0, 5, 100, 55));
        // The third value becomes the cell's tag and the fourth the button's tag, as the next
        // checks show.
        cell.setUpDateView(DateView{day, date, 10000, 0, true});
        QCOMPARE(cell.dayLabel()->text(), shownDay);
        QCOMPARE(cell.dateLabel()->text(), date);
        QCOMPARE(ViewTags::tag(&cell), 10000);
        QCOMPARE(ViewTags::tag(cell.dateButton()), 0);
        QVERIFY(cell.dateButton()->accessibleName().contains(date));
    }

    void looks_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("box");
        QTest::addColumn<QColor>("dayBackground");
        QTest::addColumn<QColor>("dayText");
        QTest::addColumn<QColor>("dateText");
        // Chosen: theme box, a white day band with black text, and a white date.
        QTest::newRow("selected") << true << AppColors::appThemeSelectedColor() << QColor(Qt::white)
                                  << QColor(Qt::black) << QColor(Qt::white);
        // Plain: a transparent day band, so the box shows through, and stroke-coloured texts.
        QTest::newRow("plain") << false << AppColors::DateViewBGColor() << QColor(Qt::transparent)
                               << AppColors::appStrokeColor() << AppColors::appStrokeColor();
    }

    // Every call writes every colour: a cell set up selected and then plain
    // shows exactly the plain look.
    void looks()
    {
        QFETCH(bool, selected);
        QFETCH(QColor, box);
        QFETCH(QColor, dayBackground);
        QFETCH(QColor, dayText);
        QFETCH(QColor, dateText);
        // The opposite look is set first, so any colour the second call fails to rewrite would
        // show here.
        DateSelectionView cell(QRect(102, 10, 100, 49));
        cell.setUpDateView(DateView{u"Fri"_qs, u"16"_qs, 10001, 1, !selected});
        cell.setUpDateView(DateView{u"Fri"_qs, u"16"_qs, 10001, 1, selected});
        QCOMPARE(boxColor(cell), box);
        QCOMPARE(cell.dayLabel()->backgroundColor(), dayBackground);
        QCOMPARE(cell.dateLabel()->backgroundColor(), QColor(Qt::transparent));
        QCOMPARE(cell.dayLabel()->textColor(), dayText);
        QCOMPARE(cell.dateLabel()->textColor(), dateText);

        // What is painted: the box colour beside the labels, the day band
        // white only when chosen.
        const QImage image = cell.grab().toImage();
        // Two pixels in from the left and three up from the bottom, a corner the labels do not
        // cover.
        QCOMPARE(QColor(image.pixel(2, cell.height() - 3)), box);
        // The day label's geometry is relative to the date view, so it is shifted by the date
        // view's offset to match the grabbed image of the whole cell.
        const QRect band = cell.dayLabel()->geometry().translated(cell.dateView()->mapTo(&cell, QPoint(0, 0)));
        // One pixel inside the band: white when chosen; otherwise the transparent band shows the
        // box colour.
        QCOMPARE(QColor(image.pixel(band.left() + 1, band.top() + 1)), selected ? QColor(Qt::white) : box);
    }

    void tapTellsTheButtonTagNotTheCellTag()
    {
        DateSelectionView cell(QRect(204, 10, 100, 49));
        cell.setUpDateView(DateView{u"Sat"_qs, u"17"_qs, 10002, 2, false});
        // Shown and exposed before clicking, so the click reaches a window on screen.
        cell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cell));
        Recorder recorder;
        cell.setDelegate(&recorder);
        QTest::mouseClick(cell.dateButton(), Qt::LeftButton);
        // The delegate gets the button tag 2, not the cell tag 10002.
        QCOMPARE(recorder.tags, QList<int>{2});

        // A tap anywhere on the cell lands on the button.
        QCOMPARE(cell.childAt(QPoint(50, 40)), cell.dateButton());
        // The button spans the cell's whole rect, which is why childAt at any point finds it.
        QCOMPARE(cell.dateButton()->geometry(), cell.rect());
    }

    void tapAfterTheDelegateWentAwayIsIgnored()
    {
        DateSelectionView cell(QRect(0, 5, 100, 55));
        cell.setUpDateView(DateView{u"Thu"_qs, u"15"_qs, 10000, 0, true});
        cell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cell));
        {
            Recorder gone;
            // The recorder is destroyed at the end of this block, while the cell still holds it.
            cell.setDelegate(&gone);
        }
        // A QObject delegate is dropped from the cell once it is gone, so the tap that follows
        // reaches nobody.
        QCOMPARE(cell.delegate(), nullptr);
        QTest::mouseClick(cell.dateButton(), Qt::LeftButton); // no crash, nobody told

        PlainRecorder plain;
        // A delegate that is not a QObject cannot be watched, but it is still called.
        cell.setDelegate(&plain);
        QTest::mouseClick(cell.dateButton(), Qt::LeftButton);
        QCOMPARE(plain.tags, QList<int>{0});

        // The template argument is given explicitly, because a bare nullptr carries no delegate
        // type to deduce.
        cell.setDelegate<DateSelectionViewDelegate>(nullptr);
        QTest::mouseClick(cell.dateButton(), Qt::LeftButton);
        // Still one tag: once the delegate is cleared, taps are no longer passed on.
        QCOMPARE(plain.tags, QList<int>{0});
    }

    // Laid out at once when made, and again after every size change (the
    // strip moves the chosen cell between 49 and 55 high).
    void contentFollowsTheCellsSize()
    {
        DateSelectionView cell(QRect(0, 10, 100, 49));
        // Contents are laid out at construction, at the cell's 49-pixel height.
        QCOMPARE(cell.placeholder()->geometry(), QRect(0, 0, 100, 49));
        QCOMPARE(cell.dateView()->geometry(), QRect(0, 0, 100, 49));
        QVERIFY(cell.dateLabel()->geometry().bottom() < 49);
        QVERIFY(cell.dayLabel()->geometry().bottom() < cell.dateLabel()->geometry().top() + 1);

        // setGeometry does not lay out again on its own here; layoutSubviews is called explicitly,
        // then every part is 55 high.
        cell.setGeometry(0, 5, 100, 55);
        cell.layoutSubviews();
        QCOMPARE(cell.placeholder()->geometry(), QRect(0, 0, 100, 55));
        QCOMPARE(cell.dateView()->geometry(), QRect(0, 0, 100, 55));
        QCOMPARE(cell.dateButton()->geometry(), QRect(0, 0, 100, 55));
    }

    // Seven days in the strip at each phone width, chosen first day raised:
    // the cells sit where the strip puts them and each can be brought fully
    // into view.
    void stripAtPhoneWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("320") << 320;
        QTest::newRow("375") << 375;
        QTest::newRow("414") << 414;
    }

    void stripAtPhoneWidths()
    {
        QFETCH(int, width);
        const QStringList days{u"Thu"_qs, u"Fri"_qs, u"Sat"_qs, u"Sun"_qs, u"Mon"_qs, u"Tue"_qs, u"Wed"_qs};
        UIHorizontalScrollView strip;
        strip.resize(width, 65);
        QList<DateSelectionView *> cells;
        for (int i = 0; i < days.size(); ++i) {
            const bool first = i == 0;
            // Cell i sits at x = 102·i (100 wide plus a 2-pixel gap); the first is raised to y 5
            // and 55 high, the others sit at y 10 and are 49 high.
            auto *cell = new DateSelectionView(QRect(102 * i, first ? 5 : 10, 100, first ? 55 : 49));
            cell->setUpDateView(DateView{days[i], QString::number(15 + i), 10000 + i, i, first});
            strip.addSubview(cell);
            cells << cell;
        }
        // 100·7 + 15 = 715 wide, 60 high.
        strip.setContentSize({100.0 * days.size() + 15, 60});
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));

        QCOMPARE(cells[0]->mapTo(&strip, QPoint(0, 0)), QPoint(0, 5));
        QCOMPARE(cells[1]->mapTo(&strip, QPoint(0, 0)), QPoint(102, 10));
        for (DateSelectionView *cell : std::as_const(cells)) {
            // Each cell is scrolled to in turn, without animation, and must then lie fully inside
            // the strip.
            strip.scrollRectToVisible(cell->geometry(), false);
            const QRect shown(cell->mapTo(&strip, QPoint(0, 0)), cell->size());
            QVERIFY2(strip.rect().contains(shown),
                     qPrintable(u"%1..%2 of %3"_qs.arg(shown.left()).arg(shown.right()).arg(width)));
        }
        // The last cell spans x 612 to 711, so bringing it into view leaves its right edge at the
        // strip's edge: offset 712 − width, e.g. 337 at 375.
        QCOMPARE(strip.contentOffset(), QPointF(712 - width, 0));
    }
};

QTEST_MAIN(TestDateSelectionView)
#include "tst_DateSelectionView.moc"
