#include "platform/animation/LottieAnimationView.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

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
    // the frame before.
    void changedPartHoldsEveryChangedPixel()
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

        int partial = 0;
        for (int frame = 0; frame < view.totalFrames(); ++frame) {
            const int before = (frame + view.totalFrames() - 1) % view.totalFrames();
            const QImage imageBefore = view.renderFrame(before, view.size());
            const QImage image = view.renderFrame(frame, view.size());
            const QRect changed = view.changedRect(frame);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (!changed.contains(x, y) && imageBefore.pixel(x, y) != image.pixel(x, y))
                        QFAIL(qPrintable(QStringLiteral("frame %1: pixel %2,%3 changed outside %4,%5 %6x%7")
                                             .arg(frame).arg(x).arg(y).arg(changed.x()).arg(changed.y())
                                             .arg(changed.width()).arg(changed.height())));
            QCOMPARE(changed.isEmpty(), imageBefore == image);
            partial += changed.isEmpty() || changed != view.rect();
        }
        // The launch animation moves a part of its picture only.
        QVERIFY2(partial > 0, "every frame draws the whole view again");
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
