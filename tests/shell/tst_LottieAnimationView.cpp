#include "platform/animation/LottieAnimationView.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// The paint events a widget gets, with the part each asks for.
class PaintLog : public QObject
{
public:
    explicit PaintLog(QWidget *widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

// A white window holding the view, 160 x 160 at 20, 20, on white.
struct Stage
{
    QWidget window;
    LottieAnimationView *view;

    Stage()
        : view(new LottieAnimationView(QStringLiteral("zuvel_runner"), &window))
    {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(200, 200);
        view->setBackgroundColor(Qt::white);
        view->setLoopAnimation(true);
        view->setGeometry(20, 20, 160, 160);
    }

    [[nodiscard]] int loopMs() const { return int(1000 * view->totalFrames() / view->frameRate()); }

    // What the window's screen shows where the view is: what its backing
    // store holds, only the parts painted so far.
    [[nodiscard]] QImage shown() const
    {
        return window.screen()
            ->grabWindow(window.winId(), view->x(), view->y(), view->width(), view->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    [[nodiscard]] QImage wholeFrame(int frame) const
    {
        return view->renderFrame(frame, view->size()).convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace

class tst_LottieAnimationView : public QObject
{
    Q_OBJECT
private slots:
    void launchAnimationIsBundled()
    {
        LottieAnimationView view(QStringLiteral("zuvel_runner"));
        QVERIFY(view.isLoaded());
        QVERIFY(view.totalFrames() > 1);
        QVERIFY(view.frameRate() > 0.0);
    }

    void framesDrawSomethingAndMove()
    {
        LottieAnimationView view(QStringLiteral("zuvel_runner"));
        const QImage first = view.renderFrame(0, QSize(200, 200));
        const QImage middle = view.renderFrame(view.totalFrames() / 4, QSize(200, 200));
        QVERIFY(!first.isNull());
        int painted = 0;
        for (int y = 0; y < first.height(); ++y)
            for (int x = 0; x < first.width(); ++x)
                painted += qAlpha(first.pixel(x, y)) > 0;
        QVERIFY2(painted > 500, "the first frame is empty");
        QVERIFY2(first != middle, "the animation does not move");
    }

    void aspectFitKeepsTheShapeInAWideView()
    {
        LottieAnimationView view(QStringLiteral("zuvel_runner"));
        view.setContentMode(LottieAnimationView::ContentMode::ScaleAspectFit);
        const QImage wide = view.renderFrame(0, QSize(600, 200));
        // Aspect fit centres a square drawing: the outer thirds stay empty.
        for (int y = 0; y < wide.height(); y += 4) {
            QCOMPARE(qAlpha(wide.pixel(10, y)), 0);
            QCOMPARE(qAlpha(wide.pixel(590, y)), 0);
        }
    }

    void loopingWrapsAroundAndPauseStops()
    {
        LottieAnimationView view(QStringLiteral("zuvel_runner"));
        view.setLoopAnimation(true);
        QSignalSpy frames(&view, &LottieAnimationView::frameChanged);
        view.play();
        QVERIFY(view.isAnimationPlaying());
        // A whole cycle and a bit: the frame number comes back to 0. One
        // frame a tick of its timer, and a busy machine's ticks come late.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(frames.cbegin(), frames.cend(),
                                             [](const QList<QVariant> &args) { return args.at(0).toInt() == 0; }),
                                 int(4000 * view.totalFrames() / view.frameRate()) + 10000);
        view.pause();
        QVERIFY(!view.isAnimationPlaying());
        const int stoppedAt = view.currentFrame();
        QCoreApplication::processEvents();
        QCOMPARE(view.currentFrame(), stoppedAt);
    }

    void withoutLoopItStopsAtTheEnd()
    {
        LottieAnimationView view(QStringLiteral("zuvel_runner"));
        QSignalSpy finished(&view, &LottieAnimationView::finished);
        view.play();
        QVERIFY(finished.wait(int(4000 * view.totalFrames() / view.frameRate()) + 10000));
        QVERIFY(!view.isAnimationPlaying());
        QCOMPARE(view.currentFrame(), view.totalFrames() - 1);
    }

    void framesAreRenderedOnceAndDropped()
    {
        LottieAnimationView view(QStringLiteral("zuvel_runner"));
        view.resize(120, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage first = view.grab().toImage();
        QCOMPARE(view.renderedFrameCount(), 1);
        // Drawn again from the kept image, the same picture.
        QCOMPARE(view.grab().toImage(), first);
        QCOMPARE(view.renderedFrameCount(), 1);

        view.resize(80, 80);
        (void)view.grab();
        QCOMPARE(view.renderedFrameCount(), 1);
        view.hide();
        QCOMPARE(view.renderedFrameCount(), 0);
    }

    // From one frame to the next only the changed part is drawn again: it
    // must hold every pixel that changes, or the screen would keep bits of
    // the frame before; and little else: within each band of four rows, no
    // pixel outside the box round those that change there (not the box round
    // the whole moving picture, whose empty corners would go to the window
    // again every frame).
    void changedPartHoldsEveryChangedPixelAndLittleElse()
    {
        LottieAnimationView view(QStringLiteral("zuvel_runner"));
        view.setBackgroundColor(Qt::white);
        view.setLoopAnimation(true);
        view.resize(160, 160);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Every frame shown drawn once.
        view.play();
        QTRY_VERIFY_WITH_TIMEOUT(view.renderedFrameCount() == view.totalFrames(),
                                 int(4000 * view.totalFrames() / view.frameRate()) + 10000);
        view.pause();

        constexpr int bandRows = 4;
        int partial = 0;
        for (int frame = 0; frame < view.totalFrames(); ++frame) {
            const int before = (frame + view.totalFrames() - 1) % view.totalFrames();
            const QImage imageBefore = view.renderFrame(before, view.size());
            const QImage image = view.renderFrame(frame, view.size());
            const QRegion changed = view.changedRegion(frame);
            for (int top = 0; top < image.height(); top += bandRows) {
                const QRect band(0, top, image.width(), std::min(bandRows, image.height() - top));
                QRect box;
                for (int y = band.top(); y <= band.bottom(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        if (imageBefore.pixel(x, y) != image.pixel(x, y)) {
                            if (!changed.contains(QPoint(x, y)))
                                QFAIL(qPrintable(QStringLiteral("frame %1: pixel %2,%3 changed outside what is drawn")
                                                     .arg(frame).arg(x).arg(y)));
                            box |= QRect(x, y, 1, 1);
                        }
                if (!(changed.intersected(band) - box).isEmpty())
                    QFAIL(qPrintable(QStringLiteral("frame %1: rows %2-%3 draw pixels beyond those that change")
                                         .arg(frame).arg(band.top()).arg(band.bottom())));
            }
            QCOMPARE(changed.isEmpty(), imageBefore == image);
            partial += changed.isEmpty() || changed != QRegion(view.rect());
        }
        // The launch animation moves a part of its picture only.
        QVERIFY2(partial > 0, "every frame draws the whole view again");
    }

    // Each frame is drawn in part, only where it changes; what the screen
    // shows is still the whole frame, pixel for pixel, every frame of a loop.
    void framesDrawnInPartShowTheWholeFrame()
    {
        Stage stage;
        stage.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        stage.view->play();
        QTRY_VERIFY_WITH_TIMEOUT(stage.view->renderedFrameCount() == stage.view->totalFrames(),
                                 2 * stage.loopMs() + 5000);

        PaintLog paints(stage.view);
        QStringList faults;
        int checked = 0;
        connect(stage.view, &LottieAnimationView::frameChanged, this, [&](int frame) {
            if (checked >= stage.view->totalFrames())
                return;
            ++checked;
            if (stage.shown() != stage.wholeFrame(frame))
                faults << QStringLiteral("frame %1 shows otherwise than drawn whole").arg(frame);
            // Only the part that changed was drawn again.
            if (paints.regions.size() != 1 || paints.regions.first() != stage.view->changedRegion(frame))
                faults << QStringLiteral("frame %1 drew more or less than its change").arg(frame);
            paints.regions.clear();
        });
        QTRY_VERIFY_WITH_TIMEOUT(checked == stage.view->totalFrames(), 2 * stage.loopMs() + 5000);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Under an opaque view (an alert's card over the splash) a change does
    // not show: it is not drawn, and after a whole loop of such frames the
    // clock stops. When the cover goes, the view shows its frame whole and
    // plays on.
    void changesUnderAnOpaqueViewAreNotDrawn()
    {
        Stage stage;
        // Over the band of the view where the launch animation moves.
        auto *cover = new QWidget(&stage.window);
        QPalette palette = cover->palette();
        palette.setColor(QPalette::Window, Qt::gray);
        cover->setPalette(palette);
        cover->setAutoFillBackground(true);
        cover->setGeometry(0, stage.view->y() + 30, stage.window.width(), 110);
        stage.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        QSignalSpy frames(stage.view, &LottieAnimationView::frameChanged);
        stage.view->play();
        QTRY_VERIFY_WITH_TIMEOUT(stage.view->renderedFrameCount() == stage.view->totalFrames(),
                                 2 * stage.loopMs() + 5000);

        PaintLog paints(stage.view);
        QElapsedTimer waited;
        waited.start();
        // Within a loop the clock stops: a second goes by without a frame.
        while (frames.wait(1000)) {
            QVERIFY2(waited.elapsed() < 3 * stage.loopMs() + 5000, "the clock never stops");
            frames.clear();
        }
        QVERIFY(paints.regions.isEmpty());
        QVERIFY(stage.view->isAnimationPlaying());

        QStringList faults;
        int checked = 0;
        connect(stage.view, &LottieAnimationView::frameChanged, this, [&](int frame) {
            if (checked < stage.view->totalFrames() && ++checked && stage.shown() != stage.wholeFrame(frame))
                faults << QStringLiteral("frame %1 shows otherwise than drawn whole").arg(frame);
        });
        cover->hide();
        QTRY_VERIFY(!paints.regions.isEmpty());
        QCOMPARE(stage.shown(), stage.wholeFrame(stage.view->currentFrame()));
        QTRY_VERIFY_WITH_TIMEOUT(checked == stage.view->totalFrames(), 2 * stage.loopMs() + 5000);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void backgroundIsDrawnUnderTheAnimation()
    {
        LottieAnimationView view(QStringLiteral("zuvel_runner"));
        const QImage clear = view.renderFrame(0, QSize(100, 100));
        view.setBackgroundColor(Qt::white);
        const QImage onWhite = view.renderFrame(0, QSize(100, 100));
        QImage expected(clear.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.drawImage(0, 0, clear);
        painter.end();
        QCOMPARE(onWhite.convertToFormat(QImage::Format_RGB32), expected);
        QVERIFY(view.testAttribute(Qt::WA_OpaquePaintEvent));
    }

    void unknownAnimationIsEmptyAndInert()
    {
        LottieAnimationView view(QStringLiteral("no_such_animation"));
        QVERIFY(!view.isLoaded());
        view.play();
        QVERIFY(!view.isAnimationPlaying());
        QVERIFY(view.renderFrame(0, QSize(10, 10)).isNull());
    }
};

QTEST_MAIN(tst_LottieAnimationView)
#include "tst_LottieAnimationView.moc"
