#include "platform/animation/LottieAnimationView.h"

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
        // A whole cycle and a bit: the frame number comes back to 0.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(frames.cbegin(), frames.cend(),
                                             [](const QList<QVariant> &args) { return args.at(0).toInt() == 0; }),
                                 int(2000 * view.totalFrames() / view.frameRate()) + 2000);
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
        QVERIFY(finished.wait(int(2000 * view.totalFrames() / view.frameRate()) + 2000));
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
