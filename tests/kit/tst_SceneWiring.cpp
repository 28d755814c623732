#include "kit/PushOrRelease.h"
#include "kit/WeakOutput.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIViewController.h"

#include <QPointer>
#include <QTest>

namespace {

class Output
{
public:
    virtual ~Output() = default;
    virtual void present(int value) = 0;
};

// A screen, as a presenter's output is.
class Screen : public UIViewController, public Output
{
public:
    void present(int value) override { last = value; }
    int last = 0;
};

// An output that is no QObject.
class PlainOutput : public Output
{
public:
    void present(int value) override { last = value; }
    int last = 0;
};

} // namespace

// What every scene's wiring relies on: the presenter's weak reference to its
// screen, and the push that never leaks a screen it cannot show.
class tst_SceneWiring : public QObject
{
    Q_OBJECT
private slots:
    void weakOutputForgetsAScreenThatIsGone()
    {
        auto *screen = new Screen;
        WeakOutput<Output> output(screen);
        QCOMPARE(output.get(), static_cast<Output *>(screen));
        output->present(3);
        QCOMPARE(screen->last, 3);

        delete screen;
        // The pointer and the bool conversion both clear without any call on output.
        QVERIFY(!output.get());
        QVERIFY(!output);
    }

    void weakOutputHoldsAnOutputThatIsNoQObject()
    {
        PlainOutput plain;
        WeakOutput<Output> output(&plain);
        QVERIFY(output);
        output->present(5);
        QCOMPARE(plain.last, 5);
        output.reset(nullptr);
        QVERIFY(!output);
    }

    void pushOrReleasePushesOnTheOpenersStack()
    {
        auto *opener = new UIViewController;
        // Built with opener as its root controller, which is how navigationControllerOf finds it.
        UINavigationController navigation(opener);
        QCOMPARE(navigationControllerOf(opener), &navigation);

        QPointer<UIViewController> next = new UIViewController;
        pushOrRelease(navigationControllerOf(opener), next);
        QCOMPARE(navigation.viewControllers().size(), 2);
        QCOMPARE(navigation.topViewController(), next.data());
    }

    void pushOrReleaseReleasesAScreenWithNowhereToGo()
    {
        auto *alone = new UIViewController;
        QVERIFY(!navigationControllerOf(alone));
        QVERIFY(!navigationControllerOf(nullptr));

        QPointer<UIViewController> next = new UIViewController;
        pushOrRelease(navigationControllerOf(alone), next);
        // QTRY_VERIFY lets posted events run, so the test passes whether the release is immediate
        // or deferred.
        QTRY_VERIFY(!next);
        delete alone;

        pushOrRelease(nullptr, nullptr); // nothing to show, nothing happens
    }
};

QTEST_MAIN(tst_SceneWiring)
#include "tst_SceneWiring.moc"
