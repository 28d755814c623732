/*
 * Checks two order-summary cells as a table builds them from their nibs. The status cell must
 * style its title, its round dot and its bordered, see-through box on awaking, and keep that look
 * after a resize and a text change. The tracking cell's button must carry its title and colours
 * before any row data arrives. Taps on that button must reach a delegate once each, be dropped
 * while there is none, and stop once the delegate is destroyed.
 */
#include "kit/AppColors.h"
#include "kit/MVButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/table/UINib.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/ViewLayer.h"
#include "scenes/ScheduleOrderDetail/CurrentStatusTableViewCell.h"
#include "scenes/ScheduleOrderDetail/OrderDetailTrackingHistoryTableViewCell.h"

#include <QPointer>
#include <QTest>

#include <memory>

namespace {

// A cell as the table makes it from its nib.
template<typename Cell>
std::unique_ptr<Cell> fromNib(const QString &nibName)
{
    // A root that is not a Cell casts to null, which skips awakeFromNib and hands back an empty
    // pointer, so the test's QVERIFY(cell) fails instead of crashing.
    auto *cell = qobject_cast<Cell *>(UINib(nibName).instantiate());
    if (cell)
        cell->awakeFromNib();
    return std::unique_ptr<Cell>(cell);
}

// Derives from QObject too, because the last test expects the cell's delegate to read null once
// this object is destroyed.
class CountingDelegate : public QObject, public TrackingCellDelegate
{
public:
    // Counts each call, so a test can tell one tap from a repeated or dropped one.
    void didSelectTrackingDetails() override { ++taps; }
    int taps = 0;
};

} // namespace

class tst_SummaryCells : public QObject
{
    Q_OBJECT

private slots:
    void statusCellStylesItselfOnce()
    {
        auto cell = fromNib<CurrentStatusTableViewCell>(CurrentStatusTableViewCell::nibName());
        QVERIFY(cell);
        QCOMPARE(cell->statusTitleLabel()->text(), localized(QStringLiteral("Current_Status")));
        ViewLayer *dot = ViewLayer::of(cell->statusTitleDotView());
        QCOMPARE(dot->backgroundColor(), QColor(Qt::black));
        // A circle: half the side of the square dot.
        QCOMPARE(cell->statusTitleDotView()->width(), cell->statusTitleDotView()->height());
        // For a 12 by 12 dot, the radius must be 6.0.
        QCOMPARE(dot->cornerRadius(), cell->statusTitleDotView()->height() / 2.0);
        ViewLayer *box = ViewLayer::of(cell->statusView());
        QCOMPARE(box->borderColor(), QColor(Qt::black));
        QCOMPARE(box->borderWidth(), 1.0);
        QCOMPARE(box->cornerRadius(), 5.0);
        QVERIFY(box->masksToBounds());
        // An alpha of 0 leaves the box's fill transparent, so only its black border shows.
        QCOMPARE(box->backgroundColor().alpha(), 0);

        // Shown at another width, it keeps its look; only texts change later.
        cell->resize(414, 90);
        cell->currentStatusLabel()->setText(QStringLiteral("x"));
        // The radius and border still hold after the resize and the new text, so neither a layout
        // pass nor a text change undoes or redoes the styling.
        QCOMPARE(dot->cornerRadius(), cell->statusTitleDotView()->height() / 2.0);
        QCOMPARE(box->borderWidth(), 1.0);
    }

    void trackButtonIsReadyBeforeAnyRow()
    {
        auto cell = fromNib<OrderDetailTrackingHistoryTableViewCell>(OrderDetailTrackingHistoryTableViewCell::nibName());
        QVERIFY(cell);
        QCOMPARE(cell->trackButton()->title(), localized(QStringLiteral("Tracking_History")));
        // The fill is read from the button's layer and must match the app's theme colour.
        QCOMPARE(ViewLayer::of(cell->trackButton())->backgroundColor(), AppColors::appThemeSelectedColor());
        QCOMPARE(cell->trackButton()->titleColor(), QColor(Qt::white));
    }

    void eachTapReachesTheDelegateOnce()
    {
        auto cell = fromNib<OrderDetailTrackingHistoryTableViewCell>(OrderDetailTrackingHistoryTableViewCell::nibName());
        QVERIFY(cell);
        cell->resize(375, 60);
        // Sized and shown as a table row would be before the button is clicked.
        cell->show();
        // No delegate yet: ignored.
        QTest::mouseClick(cell->trackButton(), Qt::LeftButton);

        CountingDelegate first;
        cell->setDelegate(&first);
        QTest::mouseClick(cell->trackButton(), Qt::LeftButton);
        QTest::mouseClick(cell->trackButton(), Qt::LeftButton);
        // A count of 2, not 3, shows the click made before any delegate was set was dropped, not
        // kept for later.
        QCOMPARE(first.taps, 2);

        // The cell does not keep its delegate alive, nor call one that has gone.
        auto second = std::make_unique<CountingDelegate>();
        cell->setDelegate(second.get());
        second.reset();
        QVERIFY(!cell->delegate());
        QTest::mouseClick(cell->trackButton(), Qt::LeftButton);
        // The tap after the second delegate is gone must neither crash nor fall back to the first
        // delegate, whose count stays at 2.
        QCOMPARE(first.taps, 2);
    }
};

QTEST_MAIN(tst_SummaryCells)
#include "tst_SummaryCells.moc"
