/*
 * Exercises UIHorizontalScrollView, a widget that moves a content view of a set content size by a
 * content offset. It checks the offset chosen to reveal a rect and direct and animated moves with
 * their contentOffsetChanged signals. It covers how subviews are ordered, tagged and removed, and
 * how a mouse drag scrolls the row and cancels a pressed button. It also covers wheel turns and
 * the geometry of the horizontal indicator. Subview frames are in content coordinates, so a cell's
 * position on screen is its frame x minus the offset.
 */
#include "platform/controls/UIHorizontalScrollView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/ViewTags.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// The view is neither parented nor shown; tests that need real input show it themselves.
std::unique_ptr<UIHorizontalScrollView> makeRow(QSize size, QSizeF contentSize)
{
    auto view = std::make_unique<UIHorizontalScrollView>();
    view->resize(size);
    view->setContentSize(contentSize);
    return view;
}

// A wheel turn over the middle of target.
void sendWheel(QWidget *target, QPoint angleDelta)
{
    // The centre is in target's own coordinates, and the global position is mapped from it so the
    // two positions in the event agree.
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    // There is no pixel delta, so only angleDelta drives the scroll; 120 is one wheel notch.
    QWheelEvent wheel(pos, target->mapToGlobal(pos), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

} // namespace

class TestUIHorizontalScrollView : public QObject
{
    Q_OBJECT
private slots:
    void offsetToShowARect_data()
    {
        QTest::addColumn<QSize>("bounds");
        QTest::addColumn<QSizeF>("contentSize");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QPointF>("expected");

        // Seven day cells: content 100 x 7 + 15 wide, 60 high.
        const QSizeF week(715, 60);
        // Rect spans x 100 to 210, inside the visible 0 to 375, so the offset stays.
        QTest::newRow("visible-stays") << QSize(375, 60) << week << QPointF(0, 0) << QRectF(100, 0, 110, 60)
                                       << QPointF(0, 0);
        // The rect's right edge is 510, and 510 - 375 = 135 brings it to the view's right edge.
        QTest::newRow("beyond-right-aligns-right-edge")
            << QSize(375, 60) << week << QPointF(0, 0) << QRectF(400, 0, 110, 60) << QPointF(135, 0);
        // From offset 300 the view shows 300 to 675; the rect starts at 100, so the offset drops
        // to 100.
        QTest::newRow("beyond-left-aligns-left-edge")
            << QSize(375, 60) << week << QPointF(300, 0) << QRectF(100, 0, 110, 60) << QPointF(100, 0);
        // 710 - 375 = 335, which is under the maximum 715 - 375 = 340, so no clamping happens.
        QTest::newRow("last-day-stops-at-the-content-end")
            << QSize(375, 60) << week << QPointF(0, 0) << QRectF(600, 0, 110, 60) << QPointF(335, 0);
        // 710 - 320 = 390, which is under this view's maximum of 395.
        QTest::newRow("narrow-phone") << QSize(320, 60) << week << QPointF(0, 0) << QRectF(600, 0, 110, 60)
                                      << QPointF(390, 0);
        // 510 - 414 = 96.
        QTest::newRow("wide-phone") << QSize(414, 60) << week << QPointF(0, 0) << QRectF(400, 0, 110, 60)
                                    << QPointF(96, 0);
        // Content no wider than the view: nowhere to go.
        QTest::newRow("short-content") << QSize(375, 60) << QSizeF(215, 60) << QPointF(0, 0)
                                       << QRectF(200, 0, 110, 60) << QPointF(0, 0);
        // Slot row: 85 per slot, 120 high, taller than a 100-high view.
        QTest::newRow("taller-rect-shows-its-top")
            << QSize(375, 100) << QSizeF(425, 120) << QPointF(0, 0) << QRectF(280, 0, 58, 120) << QPointF(0, 0);
        // In a 320-wide view the rect ends at 338, so the offset moves just 338 - 320 = 18.
        QTest::newRow("partly-visible-moves-minimally")
            << QSize(320, 120) << QSizeF(425, 120) << QPointF(0, 0) << QRectF(280, 0, 58, 120) << QPointF(18, 0);
        // Both the starting offset and the rect lie left of the content; the result is clamped to
        // 0.
        QTest::newRow("offset-out-of-range-is-clamped")
            << QSize(375, 60) << week << QPointF(-50, 0) << QRectF(-100, 0, 20, 60) << QPointF(0, 0);
    }

    void offsetToShowARect()
    {
        QFETCH(QSize, bounds);
        QFETCH(QSizeF, contentSize);
        QFETCH(QPointF, start);
        QFETCH(QRectF, rect);
        QFETCH(QPointF, expected);
        auto view = makeRow(bounds, contentSize);
        view->setContentOffset(start);
        // The computed offset and the one applied without animation must agree.
        QCOMPARE(view->contentOffsetToShow(rect), expected);
        view->scrollRectToVisible(rect, false);
        QCOMPARE(view->contentOffset(), expected);
    }

    void offsetMovesTheContentAndIsTakenAsGiven()
    {
        // The maximum offset is 715 - 375 = 340 across and 60 - 60 = 0 down.
        auto view = makeRow({375, 60}, {715, 60});
        auto *cell = new QWidget;
        cell->setGeometry(612, 10, 100, 49);
        view->addSubview(cell);
        QCOMPARE(cell->geometry(), QRect(612, 10, 100, 49)); // frames are content coordinates
        QCOMPARE(view->maximumContentOffset(), QPointF(340, 0));

        // The spy counts each change so that a single emission can be checked.
        QSignalSpy moved(view.get(), &UIHorizontalScrollView::contentOffsetChanged);
        view->setContentOffset({340, 0});
        QCOMPARE(moved.size(), 1);
        // On screen the cell sits at 612 - 340 = 272.
        QCOMPARE(cell->mapTo(view.get(), QPoint(0, 0)), QPoint(272, 10));
        // At the maximum offset the content ends at 715 - 340 = 375, so its right() is 374, the
        // view's last pixel.
        QVERIFY(view->contentView()->geometry().right() >= view->width() - 1);

        // Past the end is allowed from code, as on the phone; the content
        // still reaches the view's far edge.
        view->setContentOffset({500, 0});
        QCOMPARE(view->contentOffset(), QPointF(500, 0));
        // The content view sits at the negated offset.
        QCOMPARE(view->contentView()->x(), -500);
        // The 715-wide content at -500 would end at x 214, so this holds only if the content view
        // is stretched past its content size.
        QVERIFY(view->contentView()->geometry().right() >= view->width() - 1);

        // A new content size keeps the offset.
        view->setContentSize({170, 120});
        QCOMPARE(view->contentOffset(), QPointF(500, 0));
        // 170 is narrower than 375, so nothing scrolls across; the view scrolls 120 - 60 = 60
        // down.
        QCOMPARE(view->maximumContentOffset(), QPointF(0, 60));
    }

    void animatedScrollEndsAtTheTarget()
    {
        auto view = makeRow({375, 60}, {715, 60});
        QSignalSpy moved(view.get(), &UIHorizontalScrollView::contentOffsetChanged);
        view->scrollRectToVisible(QRectF(600, 0, 110, 60), true);
        // An animated scroll leaves the offset unchanged until the event loop runs.
        QCOMPARE(view->contentOffset(), QPointF(0, 0)); // not at once
        // QTRY polls until the animation reaches 710 - 375 = 335.
        QTRY_COMPARE(view->contentOffset(), QPointF(335, 0));
        // More than one emission shows that intermediate steps are reported.
        QVERIFY(moved.size() > 1);

        // A later call overtakes a running animation.
        view->setContentOffset({0, 0}, true);
        // A direct set must stop the running animation; the wait past its duration shows no
        // leftover frame overwrites 100.
        view->setContentOffset({100, 0});
        QCOMPARE(view->contentOffset(), QPointF(100, 0));
        QTest::qWait(UIHorizontalScrollView::animationDurationMs + 50);
        QCOMPARE(view->contentOffset(), QPointF(100, 0));
    }

    void subviewsLeaveOutHelpersAndGoAtOnce()
    {
        QWidget screen;
        // The view is parented to screen so that viewWithTag, searching from screen, reaches the
        // cells.
        auto *view = new UIHorizontalScrollView(&screen);
        view->resize(375, 60);
        view->setContentSize({715, 60});
        QList<QPointer<QWidget>> cells;
        for (int i = 0; i < 3; ++i) {
            auto *cell = new QWidget;
            // Cells sit at x 0, 102 and 204, with tags 10000 to 10002.
            cell->setGeometry(102 * i, 10, 100, 49);
            ViewTags::setTag(cell, 10000 + i);
            view->addSubview(cell);
            cells << cell;
        }
        // A shadow with a path is a helper widget beside the cell.
        ViewLayer *layer = ViewLayer::of(cells[0]);
        QPainterPath path;
        path.addRect(0, 0, 103, 49);
        layer->setShadowPath(path);
        layer->setShadowOpacity(0.5);
        // Front is last in subviews, and the shadow helper does not appear in the list.
        view->bringSubviewToFront(cells[0]);
        QCOMPARE(view->subviews(), (QList<QWidget *>{cells[1], cells[2], cells[0]}));
        // data() turns the QPointer into a raw pointer for the comparison.
        QCOMPARE(ViewTags::viewWithTag(&screen, 10001), cells[1].data());

        view->removeAllSubviews();
        QVERIFY(view->subviews().isEmpty());
        QCOMPARE(ViewTags::viewWithTag(&screen, 10001), nullptr);
        // removeAllSubviews detaches at once, so tag lookup misses, but the deletion waits for the
        // event loop.
        QVERIFY(cells[1]); // deleted later, not under a running handler
        // Delivers the pending deferred deletions, which destroys the three cells.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!cells[0] && !cells[1] && !cells[2]);
        // The cell's shadow went with it.
        QVERIFY(view->contentView()->findChildren<QWidget *>().isEmpty());
    }

    void removingTheRowFromItsOwnButtonIsSafe()
    {
        // Content 170 wide in a 375 view leaves nothing to scroll.
        auto view = makeRow({375, 120}, {170, 120});
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto *container = new QWidget;
        container->setGeometry(10, 0, 65, 120);
        auto *button = new UIButton(container);
        button->setGeometry(0, 25, 65, 65);
        view->addSubview(container);
        // The handler removes the container that holds the very button emitting clicked.
        connect(button, &QPushButton::clicked, view.get(), [&view] { view->removeAllSubviews(); });
        // (30, 30) is inside the 65 by 65 button, in its own coordinates.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(view->subviews().isEmpty());
    }

    void draggingScrollsAndCancelsTheButtonUnderIt()
    {
        // Content 425 in 375 gives a maximum offset of 50.
        auto view = makeRow({375, 120}, {425, 120});
        auto *button = new UIButton;
        button->setGeometry(95, 25, 65, 65);
        view->addSubview(button);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QSignalSpy clicked(button, &QPushButton::clicked);

        // The pressed button hears the whole gesture, as under a real
        // pointer; positions are fixed in the view while the button moves
        // with the row.
        const QPoint start(125, 55);
        // (125, 55) in the view falls inside the button at 95 to 160 by 25 to 90.
        QTest::mousePress(button, Qt::LeftButton, {}, button->mapFrom(view.get(), start));
        QVERIFY(button->isDown());
        // Five steps of 8 px move the pointer 40 px left, and the offset follows it 1:1 to 40.
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(button, button->mapFrom(view.get(), start - QPoint(8 * step, 0)));
        QVERIFY(view->isDragging());
        QCOMPARE(view->contentOffset(), QPointF(40, 0));
        // Once the drag begins, the button's press is cancelled, so the release gives no click.
        QVERIFY(!button->isDown());
        // The indicator is shown while dragging.
        QVERIFY(!view->horizontalIndicatorFrame().isEmpty());
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->mapFrom(view.get(), start - QPoint(40, 0)));
        QCOMPARE(clicked.size(), 0);
        QVERIFY(!view->isDragging());

        // Dragging past the end stops at it.
        QTest::mousePress(button, Qt::LeftButton, {}, button->mapFrom(view.get(), start));
        // Six steps of 20 would reach 160, far past the maximum of 50.
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(button, button->mapFrom(view.get(), start - QPoint(20 * step, 0)));
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->mapFrom(view.get(), start - QPoint(120, 0)));
        QCOMPARE(view->contentOffset(), view->maximumContentOffset());
        QCOMPARE(clicked.size(), 0);

        // A tap is still a tap.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(30, 30));
        // The button now shows at 95 - 50 = 45, but mouseClick takes button coordinates, so it
        // still hits.
        QCOMPARE(clicked.size(), 1);
    }

    void aSmallJitterIsNoDrag()
    {
        auto view = makeRow({375, 120}, {425, 120});
        auto *button = new UIButton;
        button->setGeometry(10, 25, 65, 65);
        view->addSubview(button);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(30, 30));
        // The pointer moves one pixel less than the start drag distance, which is short of a drag,
        // so the release is a click.
        QTest::mouseMove(button, QPoint(30 - QApplication::startDragDistance() + 1, 30));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(30 - QApplication::startDragDistance() + 1, 30));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(view->contentOffset(), QPointF(0, 0));
    }

    void wheelMovesASidewaysRowAndLetsGoAtTheEnds()
    {
        auto view = makeRow({375, 60}, {715, 60});
        auto *cell = new QWidget;
        cell->setGeometry(0, 10, 100, 49);
        view->addSubview(cell);

        // A vertical notch over a child cell still scrolls the row sideways.
        sendWheel(cell, QPoint(0, -120)); // one notch down, over a cell

        QVERIFY(view->contentOffset().x() > 0);
        const qreal afterOne = view->contentOffset().x();
        sendWheel(view.get(), QPoint(-120, 0)); // a sideways wheel moves it too
        // A sideways notch of the same size moves the same step, giving twice the first offset.
        QCOMPARE(view->contentOffset().x(), 2 * afterOne);

        // Twenty notches back overshoot the start, and the offset clamps at 0.
        sendWheel(view.get(), QPoint(0, 120 * 20));
        QCOMPARE(view->contentOffset(), QPointF(0, 0));
        // Nothing left to scroll: the page around may take the wheel.
        const QPointF pos(10, 10);
        // At offset 0 a notch toward the start has nothing to move.
        QWheelEvent atStart(pos, view->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                            Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &atStart);
        // An unaccepted event goes on to the parent widgets.
        QVERIFY(!atStart.isAccepted());
    }

    void indicator_data()
    {
        QTest::addColumn<bool>("shows");
        QTest::addColumn<QSizeF>("contentSize");
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<QRectF>("expected");
        // Track 371 wide (2 in from each side), 3 high, 2 above the bottom.
        QTest::newRow("start") << true << QSizeF(750, 60) << 0.0 << QRectF(2, 55, 185.5, 3);
        // The track is 371 wide from x 2, and y is 60 - 2 - 3 = 55. The knob is 371 × 375 / 750 =
        // 185.5 wide; at the end offset 375 it starts at 2 + 371 - 185.5 = 187.5.
        QTest::newRow("end") << true << QSizeF(750, 60) << 375.0 << QRectF(187.5, 55, 185.5, 3);
        // 371 × 375 / 37500 ≈ 3.7 is under the minimum, so the knob is 36 wide.
        QTest::newRow("long-content-keeps-a-minimum") << true << QSizeF(37500, 60) << 0.0 << QRectF(2, 55, 36, 3);
        // With the indicator turned off the frame is empty.
        QTest::newRow("off") << false << QSizeF(750, 60) << 0.0 << QRectF();
        // Content 300 fits in 375, so there is no indicator frame.
        QTest::newRow("nothing-to-scroll") << true << QSizeF(300, 60) << 0.0 << QRectF();
    }

    void indicator()
    {
        QFETCH(bool, shows);
        QFETCH(QSizeF, contentSize);
        QFETCH(qreal, offset);
        QFETCH(QRectF, expected);
        auto view = makeRow({375, 60}, contentSize);
        view->setShowsHorizontalScrollIndicator(shows);
        view->setContentOffset({offset, 0});
        // Scrolling is along x only, so the knob's y and height stay as in the rows above.
        QCOMPARE(view->horizontalIndicatorFrame(), expected);
    }
};

QTEST_MAIN(TestUIHorizontalScrollView)
#include "tst_UIHorizontalScrollView.moc"
