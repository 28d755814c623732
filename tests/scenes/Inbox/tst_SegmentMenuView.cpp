/*
 * Tests the two-segment menu, which switches between an in-progress list and a completed list.
 * Each test builds a shown 375×48 menu and drives it by mouse clicks, by the accessibility press
 * action or by resizing. It then reads back the title colours, the button titles, the accessible
 * checked state and the number of "borderBottom" sublayers on each button's layer. A Recorder
 * delegate collects the segment id reported on each tap, in order.
 */
#include "kit/AppColors.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/ViewLayer.h"
#include "scenes/Inbox/SegmentMenuView.h"

#include <QAccessible>
#include <QTest>
#include <memory>

namespace {

// Holds the reported segment ids in call order. The menu reports the in-progress segment as 1 and
// the completed segment as 2. The type derives from QObject as well as the delegate interface; the
// delegate test destroys one after handing it to the menu and expects no call.
struct Recorder : QObject, SegmentMenuViewDelegate
{
    QList<int> segments;
    void didSelectSegment(int segmentID) override { segments << segmentID; }
};

// Counts the underline sublayers on a button. A button with no layer yet counts 0. A count of
// exactly 1 also catches a second underline added by a repeated tap.
int underlines(QWidget *button)
{
    ViewLayer *layer = ViewLayer::existing(button);
    if (!layer)
        return 0;
    int count = 0;
    for (const LayerItem &item : layer->sublayers())
        count += item.name == u"borderBottom" ? 1 : 0;
    return count;
}

} // namespace

class tst_SegmentMenuView : public QObject
{
    Q_OBJECT

private:
    // Resizes and shows the menu so layout runs and the buttons, and the underline frame, have
    // real sizes before anything is compared.
    std::unique_ptr<SegmentMenuView> makeMenu()
    {
        auto menu = std::make_unique<SegmentMenuView>();
        menu->resize(375, 48);
        menu->show();
        return menu;
    }

private slots:
    void startsWithTheInProgressLook()
    {
        auto menu = makeMenu();
        QCOMPARE(menu->inProgressButton()->titleColor(), QColor(Qt::black));
        QCOMPARE(menu->deliveredButton()->titleColor(), AppColors::appBodyColor());
        QCOMPARE(underlines(menu->inProgressButton()), 1);
        QCOMPARE(underlines(menu->deliveredButton()), 0);
        // The underline runs along the bottom of the laid-out button.
        const LayerItem line = ViewLayer::existing(menu->inProgressButton())->sublayers().constLast();
        // The last sublayer is taken as the underline: as wide as the button, with its bottom edge
        // on the button's bottom and its height equal to bottomBorderWidth.
        QCOMPARE(line.frame.width(), qreal(menu->inProgressButton()->width()));
        QCOMPARE(line.frame.bottom(), qreal(menu->inProgressButton()->height()));
        QCOMPARE(line.frame.height(), SegmentMenuView::bottomBorderWidth);
    }

    void tapsTellTheDelegateAndMoveTheUnderline()
    {
        auto menu = makeMenu();
        Recorder recorder;
        menu->setDelegate(&recorder);
        // Both titles are overwritten first, so the later comparisons show which tap writes the
        // localized titles back.
        menu->inProgressButton()->setTitle(QStringLiteral("stale"));
        menu->deliveredButton()->setTitle(QStringLiteral("stale"));

        // Two taps on the already chosen segment: the delegate hears each one, yet the underline
        // count stays at 1 rather than growing to 2.
        QTest::mouseClick(menu->deliveredButton(), Qt::LeftButton);
        QTest::mouseClick(menu->deliveredButton(), Qt::LeftButton);
        QCOMPARE(recorder.segments, (QList<int>{2, 2}));
        QCOMPARE(underlines(menu->inProgressButton()), 0);
        QCOMPARE(underlines(menu->deliveredButton()), 1);
        QCOMPARE(menu->deliveredButton()->titleColor(), QColor(Qt::black));
        QCOMPARE(menu->inProgressButton()->titleColor(), AppColors::appBodyColor());
        QVERIFY(menu->deliveredButton()->isSelectedState());
        // Only the in-progress tap sets the titles.
        QCOMPARE(menu->deliveredButton()->title(), QStringLiteral("stale"));

        // Tapping back reports 1, moves the underline back, and restores both localized titles,
        // overwriting the stale ones.
        QTest::mouseClick(menu->inProgressButton(), Qt::LeftButton);
        QCOMPARE(recorder.segments, (QList<int>{2, 2, 1}));
        QCOMPARE(underlines(menu->inProgressButton()), 1);
        QCOMPARE(underlines(menu->deliveredButton()), 0);
        QCOMPARE(menu->inProgressButton()->title(), localized(QStringLiteral("In Progress")));
        QCOMPARE(menu->deliveredButton()->title(), localized(QStringLiteral("Completed")));
    }

    void withoutADelegateTapsOnlyRestyle()
    {
        auto menu = makeMenu();
        auto recorder = std::make_unique<Recorder>();
        menu->setDelegate(recorder.get());
        recorder.reset(); // a delegate that has gone is not called
        // With the delegate gone, the tap still moves the underline and restyles the buttons.
        QTest::mouseClick(menu->deliveredButton(), Qt::LeftButton);
        QCOMPARE(underlines(menu->deliveredButton()), 1);
        QCOMPARE(underlines(menu->inProgressButton()), 0);
    }

    // A screen reader hears which list is shown, as it hears which day is
    // chosen: the segments are a set of choices, one checked at a time.
    void segmentsSayWhichListIsShown()
    {
        auto menu = makeMenu();
        QAccessibleInterface *inProgress = QAccessible::queryAccessibleInterface(menu->inProgressButton());
        QAccessibleInterface *completed = QAccessible::queryAccessibleInterface(menu->deliveredButton());
        for (QAccessibleInterface *segment : {inProgress, completed})
            QCOMPARE(segment->role(), QAccessible::RadioButton);
        QCOMPARE(inProgress->text(QAccessible::Name), localized(QStringLiteral("In Progress")));
        QCOMPARE(completed->text(QAccessible::Name), localized(QStringLiteral("Completed")));
        QVERIFY(inProgress->state().checked);
        QVERIFY(!completed->state().checked);

        // The accessibility press action has the same effect as a click: the underline moves and
        // the checked states swap.
        completed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(underlines(menu->deliveredButton()), 1);
        QVERIFY(!inProgress->state().checked);
        QVERIFY(completed->state().checked);

        // A mouse click back updates the accessible checked states as well, not only the
        // accessibility action.
        QTest::mouseClick(menu->inProgressButton(), Qt::LeftButton);
        QVERIFY(inProgress->state().checked);
        QVERIFY(!completed->state().checked);
    }

    void theUnderlineFollowsAResize()
    {
        auto menu = makeMenu();
        // The underline follows only after the next layout, so the width is polled with
        // QTRY_COMPARE rather than read at once.
        menu->resize(600, 48);
        QTRY_COMPARE(ViewLayer::existing(menu->inProgressButton())->sublayers().constLast().frame.width(),
                     qreal(menu->inProgressButton()->width()));
        // Confirms the button itself grew, so the matching width above comes from a relayout and
        // not from an unchanged size.
        QVERIFY(menu->inProgressButton()->width() > 250);
    }
};

QTEST_MAIN(tst_SegmentMenuView)
#include "tst_SegmentMenuView.moc"
