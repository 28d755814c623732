/*
 * Exercises the platform UI layer with Qt Test: a window hosting a root view controller,
 * navigation and modal presentation, alerts, labels, text fields, view tags and the side menu
 * container. Most tests build Screen controllers that append "<name>:<event>" to the shared m_log,
 * then compare that log with the exact order of life-cycle calls expected from root swaps, push,
 * pop, present and dismiss. init gives every test a fresh UIWindow and an empty log; cleanup
 * destroys the window and flushes deferred deletions, so controllers released with deleteLater are
 * gone before the next test starts. Controllers are made with new and handed to the window, a
 * navigation controller or the container, and the tests delete one themselves only after its
 * presentation was refused. QPointer guards let a test see when a released controller has actually
 * been destroyed.
 */
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationControllerDelegate.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextFieldDelegate.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewTags.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>
#include <QWindow>
#include <QToolButton>

// A screen that records its life cycle as "<name>:<event>".
class Screen : public UIViewController
{
    Q_OBJECT
public:
    // The log is held by raw pointer and not owned; the fixture's m_log outlives every Screen
    // because cleanup destroys the window, and with it the screens, before the next init clears
    // the list.
    Screen(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}
    void awakeFromNib() override { m_log->append(m_name + u":awake"); }
    void viewDidLoad() override { m_log->append(m_name + u":load"); }
    void viewWillAppear(bool) override { m_log->append(m_name + u":willAppear"); }
    void viewDidAppear(bool) override { m_log->append(m_name + u":didAppear"); }
    void viewWillDisappear(bool) override { m_log->append(m_name + u":willDisappear"); }
    void viewDidDisappear(bool) override { m_log->append(m_name + u":didDisappear"); }

private:
    QString m_name;
    QStringList *m_log;
};

// Records, in order, the objectName of each controller the navigation controller announces it will
// show, so a test can check which screen became visible without reading the appearance log.
class RecordingNavDelegate : public UINavigationControllerDelegate
{
public:
    QStringList shown;
    void navigationControllerWillShow(UINavigationController *, UIViewController *vc, bool) override
    {
        // Screen keeps its name in m_name, not in objectName, so a test must call setObjectName
        // for this list to hold anything but empty strings.
        shown.append(vc->objectName());
    }
};

class TestPlatformUi : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function and every data row, so each one starts with an
    // empty log and a new, not yet visible window.
    void init()
    {
        m_log.clear();
        m_window = std::make_unique<UIWindow>();
    }
    void cleanup()
    {
        // Destroying the window also destroys the controllers it holds; the DeferredDelete flush
        // then runs any pending deleteLater, so nothing from this test can still append to m_log
        // during the next one.
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void windowIsPhoneSizedAndResizable()
    {
        // A new window starts at 375 by 667 before anything is set or shown.
        QCOMPARE(m_window->size(), QSize(375, 667));
        auto *root = new Screen(u"root"_qs, &m_log);
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        m_window->resize(414, 736);
        // The root view follows the window when it is resized, here to 414 by 736.
        QCOMPARE(root->size(), QSize(414, 736));
        QVERIFY(m_window->isKeyWindow());
    }

    // The window is never narrower than the screens are laid out for: not
    // by the app, nor by a person dragging its edge (the window manager
    // keeps to the minimum the window states).
    void windowIsNoNarrowerThanTheScreensAreLaidOutFor_data()
    {
        // Each row asks for a width and gives the width the window must end up with; every request
        // under 320 comes out as 320, so these rows expect UIWindow::narrowestWidth to be 320.
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("width");
        QTest::newRow("narrower-240-is-refused") << 240 << 320;
        QTest::newRow("narrower-319-is-refused") << 319 << 320;
        QTest::newRow("narrowest-320") << 320 << 320;
        QTest::newRow("wider-414") << 414 << 414;
    }
    void windowIsNoNarrowerThanTheScreensAreLaidOutFor()
    {
        QFETCH(int, asked);
        QFETCH(int, width);
        auto *root = new Screen(u"root"_qs, &m_log);
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        // Only the width is varied; the height 667 is kept so the check on the size isolates the
        // width clamp.
        m_window->resize(asked, 667);
        QCOMPARE(m_window->size(), QSize(width, 667));
        QCOMPARE(root->width(), width);
        // The minimum width is also set on the native window handle, which is what lets the window
        // manager stop a user from dragging the window narrower.
        QCOMPARE(m_window->windowHandle()->minimumSize().width(), UIWindow::narrowestWidth);
    }

    void viewLoadsOnceLazily()
    {
        // The Screen lives on the stack here and is never given to the window, so the test sees
        // only its own calls.
        Screen screen(u"a"_qs, &m_log);
        // Constructing a controller loads nothing; awakeFromNib is not triggered either, since the
        // log stays empty.
        QVERIFY(m_log.isEmpty());
        screen.view();
        screen.loadViewIfNeeded();
        // view() loads the view on first use and loadViewIfNeeded does nothing once it is loaded,
        // so exactly one load entry is logged.
        QCOMPARE(m_log, QStringList{u"a:load"_qs});
    }

    void rootAppearsWhenWindowBecomesVisible()
    {
        auto *root = new Screen(u"root"_qs, &m_log);
        m_window->setRootViewController(root);
        // Setting the root loads its view at once, but the appearance calls wait until the window
        // is made visible.
        QCOMPARE(m_log, QStringList{u"root:load"_qs});
        m_window->makeKeyAndVisible();
        QCOMPARE(m_log, (QStringList{u"root:load"_qs, u"root:willAppear"_qs, u"root:didAppear"_qs}));
    }

    // The window is on screen with its root drawn before the root hears it
    // appeared: a root that moves on at once (a splash) is still seen, and
    // the first frame is never an undrawn one.
    void rootIsDrawnBeforeItAppears()
    {
        class Painted : public UIViewController
        {
        public:
            int paints = 0;
            // Starts at -1 so that, if viewDidAppear never runs, the check that it is greater than
            // zero fails instead of passing on a default.
            int paintsAtAppearance = -1;
            bool exposedAtAppearance = false;

        protected:
            void paintEvent(QPaintEvent *) override { ++paints; }
            void viewDidAppear(bool) override
            {
                paintsAtAppearance = paints;
                // Both the handle and its exposed state are checked, because a window that was
                // never shown may have no native handle yet.
                exposedAtAppearance = window()->windowHandle() && window()->windowHandle()->isExposed();
            }
        };
        auto *root = new Painted;
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        QVERIFY(root->exposedAtAppearance);
        // At least one paint must have happened before viewDidAppear, proving the root was drawn
        // before it was told it appeared.
        QVERIFY(root->paintsAtAppearance > 0);
    }

    // The launch screen is drawn at once and stands until the root's first
    // frame; the launch goes on without drawing the root itself.
    void launchScreenStandsUntilTheRootsFirstFrame()
    {
        class Painted : public UIViewController
        {
        public:
            int paints = 0;
            int paintsAtAppearance = -1;

        protected:
            void paintEvent(QPaintEvent *) override { ++paints; }
            void viewDidAppear(bool) override { paintsAtAppearance = paints; }
        };
        class Launch : public QWidget
        {
        public:
            int paints = 0;

        protected:
            void paintEvent(QPaintEvent *) override { ++paints; }
        };
        auto *launch = new Launch;
        // The QPointer turns null when the launch widget is deleted, which is how the later checks
        // tell that the launch screen is gone.
        QPointer<QWidget> launchScreen(launch);
        int ranWhileShowing = 0;
        // The callback runs while the launch screen is up; the counter proves it ran once and
        // synchronously, before showLaunchScreen returned.
        m_window->showLaunchScreen(launch, [&] { ++ranWhileShowing; });
        QCOMPARE(ranWhileShowing, 1);
        QVERIFY(m_window->windowHandle()->isExposed());
        QVERIFY(launch->paints > 0);
        // The launch widget is laid over the window's whole rect.
        QCOMPARE(launch->geometry(), m_window->rect());

        auto *root = new Painted;
        m_window->setRootViewController(root);
        QVERIFY(!launchScreen || launchScreen->isHidden());
        m_window->makeKeyAndVisible();
        // Zero paints when the root appears: the launch goes on without drawing the root itself,
        // unlike the plain makeKeyAndVisible path in the previous test.
        QCOMPARE(root->paintsAtAppearance, 0);
        QVERIFY(m_window->isKeyWindow());
        // The root's first frame, the launch screen's removal and activation happen in later
        // event-loop passes, hence QTRY instead of a single check.
        QTRY_VERIFY(root->paints > 0);
        QTRY_VERIFY(!launchScreen);
        QTRY_VERIFY(m_window->isActiveWindow());
    }

    void labelShrinksItsTextToFit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wraps");
        QTest::addColumn<bool>("smaller");
        // Each row gives the text, the fixed width, whether the label wraps and whether the fitted
        // font is expected to be smaller than 20 px.
        QTest::newRow("fits-as-it-is") << u"Orders"_qs << 200 << false << false;
        QTest::newRow("one-line-too-long") << u"Delivery Information"_qs << 150 << false << true;
        // At 90 px this text must wrap onto two lines, which the one-line height set in the test
        // cannot hold, so it too has to shrink.
        QTest::newRow("wrapped-too-low") << u"09:00 AM - 12:00 PM"_qs << 90 << true << true;
    }

    // Text that does not fit is drawn smaller, never below the minimum
    // scale; text that fits keeps its size.
    void labelShrinksItsTextToFit()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, wraps);
        QFETCH(bool, smaller);
        UILabel label;
        QFont font = label.font();
        font.setPixelSize(20);
        label.setFont(font);
        label.setWordWrap(wraps);
        label.setText(text);
        // The label is one line of the 20 px font high plus 2 px, so any text that needs a second
        // line does not fit.
        label.setFixedSize(width, QFontMetrics(font).height() + 2);
        // Before fitting is switched on, the fitted font is the font as set, whatever the text.
        QCOMPARE(label.fittedFont().pixelSize(), 20);
        label.setAdjustsFontSizeToFitWidth(true);
        // With a scale factor of 0.5, 20 px may shrink to no less than 10 px, which the following
        // check relies on.
        label.setMinimumScaleFactor(0.5);
        const QFont fitted = label.fittedFont();
        QCOMPARE(fitted.pixelSize() < 20, smaller);
        QVERIFY(fitted.pixelSize() >= 10);
        const QFontMetrics metrics(fitted);
        // A wrapping label must fit in height at its width; a single-line label must fit in width.
        if (wraps)
            QVERIFY(metrics.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, text).height() <= label.height());
        else
            QVERIFY(metrics.horizontalAdvance(text) <= width);
        // Drawing the label with the fitted font must produce an image.
        QVERIFY(!label.grab().isNull());
    }

    // A label of a number of lines is at most that high at any width; what
    // does not fit ends in "…" on its last line, and the text stays whole.
    void labelShowsAtMostItsLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << u"Royal Opera House Muscat, Sultan Qaboos Street, Shati Al Qurum, Muscat, Oman"_qs;
        QTest::newRow("rich") << u"Royal <b>Opera</b> House Muscat, Sultan Qaboos Street, Shati Al Qurum, Muscat, Oman"_qs;
    }

    void labelShowsAtMostItsLines()
    {
        QFETCH(QString, text);
        UILabel label;
        label.setWordWrap(true);
        label.setText(text);
        const QFontMetrics metrics(label.font());
        const int natural = label.heightForWidth(180);
        // The test relies on the text needing at least three lines at 180 px; if the default font
        // made it shorter, the two-line checks below would prove nothing.
        QVERIFY2(natural >= 3 * metrics.lineSpacing(), "the text takes three lines or more at 180");
        label.setNumberOfLines(2);
        // A line limit turns on eliding, which puts the ellipsis on the last line shown.
        QVERIFY(label.elidesText());
        const int limited = label.heightForWidth(180);
        QVERIFY(limited >= 2 * metrics.height());
        // At 180 px the limited height covers two full lines but stays below three line spacings.
        QVERIFY(limited < 3 * metrics.lineSpacing());
        // sizeHint may not ask for more height than the two-line limit allows.
        QVERIFY(label.sizeHint().height() <= limited);
        // Wide enough, it takes the lines it needs.
        QCOMPARE(label.heightForWidth(2000), metrics.boundingRect(QRect(0, 0, 2000, 1000), Qt::TextWordWrap,
                                                                   QTextDocumentFragment::fromHtml(text).toPlainText())
                                                 .height());
        // Eliding is only in the drawing: text() still returns the whole string, markup included
        // for the rich row.
        QCOMPARE(label.text(), text);

        // Drawn cut after two lines, not two lines and a half.
        label.resize(180, limited);
        const QImage cut = label.grab().toImage();
        label.setNumberOfLines(0);
        const QImage clipped = label.grab().toImage();
        // If the limit only clipped the overflow, both images would match; they differ because the
        // limited label ends its second line with an ellipsis instead of showing part of a third.
        QVERIFY(cut != clipped);
    }

    void rootSwapRunsDisappearAndReleasesOldRoot()
    {
        // The QPointer lets the test see that the old root is destroyed after it is replaced.
        QPointer<Screen> first = new Screen(u"first"_qs, &m_log);
        m_window->setRootViewController(first);
        m_window->makeKeyAndVisible();
        // The log is cleared so only the swap's calls are compared.
        m_log.clear();
        auto *second = new Screen(u"second"_qs, &m_log);
        m_window->setRootViewController(second, UIWindow::RootTransition::CrossDissolve);
        // The new root loads first, then both will-calls come before both did-calls, old root
        // before new in each pair.
        QCOMPARE(m_log, (QStringList{u"second:load"_qs, u"first:willDisappear"_qs, u"second:willAppear"_qs,
                                     u"first:didDisappear"_qs, u"second:didAppear"_qs}));
        QCOMPARE(m_window->rootViewController(), second);
        // The old root is released with a deferred delete, so it is only gone after the event loop
        // runs.
        QTRY_VERIFY(first.isNull());
        // The cross-dissolve snapshot goes away after its 0.5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->findChild<QLabel *>(u"__crossDissolve"_qs), 10000);
    }

    void pushAndPopDriveAppearance()
    {
        auto *root = new Screen(u"root"_qs, &m_log);
        root->setObjectName(u"root"_qs);
        auto *nav = new UINavigationController(root);
        RecordingNavDelegate delegate;
        // The delegate is a stack object held by raw pointer.
        nav->setDelegate(&delegate);
        m_window->setRootViewController(nav);
        m_window->makeKeyAndVisible();
        // The delegate already hears about the root when the window first shows the navigation
        // controller.
        QCOMPARE(delegate.shown, QStringList{u"root"_qs});
        m_log.clear();

        QPointer<Screen> detail = new Screen(u"detail"_qs, &m_log);
        detail->setObjectName(u"detail"_qs);
        nav->pushViewController(detail, true);
        // A push runs the same order as a root swap: load the new screen, will-calls for old then
        // new, did-calls for old then new.
        QCOMPARE(m_log, (QStringList{u"detail:load"_qs, u"root:willDisappear"_qs, u"detail:willAppear"_qs,
                                     u"root:didDisappear"_qs, u"detail:didAppear"_qs}));
        QCOMPARE(detail->navigationController(), nav);
        QCOMPARE(nav->viewControllers().size(), 2);
        QCOMPARE(delegate.shown, (QStringList{u"root"_qs, u"detail"_qs}));

        m_log.clear();
        // Popping returns the removed screen; the pop runs the calls in reverse roles, without a
        // load because root was loaded already.
        QCOMPARE(nav->popViewController(true), detail.data());
        QCOMPARE(m_log, (QStringList{u"detail:willDisappear"_qs, u"root:willAppear"_qs,
                                     u"detail:didDisappear"_qs, u"root:didAppear"_qs}));
        QCOMPARE(delegate.shown.last(), u"root"_qs);
        // The popped screen is released later through the event loop.
        QTRY_VERIFY(detail.isNull());
        // With only the root left, popping refuses and returns null.
        QVERIFY(!nav->popViewController(true));
    }

    void popToRootAndPopToScreen()
    {
        auto *root = new Screen(u"root"_qs, &m_log);
        auto *nav = new UINavigationController(root);
        m_window->setRootViewController(nav);
        m_window->makeKeyAndVisible();
        auto *b = new Screen(u"b"_qs, &m_log);
        auto *c = new Screen(u"c"_qs, &m_log);
        auto *d = new Screen(u"d"_qs, &m_log);
        nav->pushViewController(b, false);
        nav->pushViewController(c, false);
        nav->pushViewController(d, false);
        // Popping to b removes every screen above it and returns them bottom first, here c then d.
        QCOMPARE(nav->popToViewController(b, false), (QList<UIViewController *>{c, d}));
        QCOMPARE(nav->topViewController(), b);
        // From b, only b lies above the root, so popping to root returns one screen.
        QCOMPARE(nav->popToRootViewController(false).size(), 1);
        QCOMPARE(nav->topViewController(), root);
    }

    void backButtonShownOnDeeperScreensUnlessHidden()
    {
        auto *nav = new UINavigationController(new Screen(u"root"_qs, &m_log));
        m_window->setRootViewController(nav);
        m_window->makeKeyAndVisible();
        auto *detail = new Screen(u"detail"_qs, &m_log);
        nav->pushViewController(detail, false);
        // The back button is looked up by object name among the navigation controller's children.
        auto *back = nav->findChild<QWidget *>(u"backBarButton"_qs);
        QVERIFY(back);
        detail->navigationItem()->setHidesBackButton(true);
        // Hiding the back button on the top screen's item removes that widget at once.
        QVERIFY(!nav->findChild<QWidget *>(u"backBarButton"_qs));
    }

    void barItemsStayTappableUnderAWideTitleView()
    {
        auto *root = new Screen(u"root"_qs, &m_log);
        auto *nav = new UINavigationController(root);
        m_window->setRootViewController(nav);
        m_window->makeKeyAndVisible();
        int taps = 0;
        root->navigationItem()->setLeftBarButtonItem(
            UIBarButtonItem::withTitle(u"Menu"_qs, UIBarButtonItem::Style::Plain, [&taps] { ++taps; }));
        auto *title = new QLabel(u"A title wider than the bar"_qs);
        // The title view is 20 px wider than the window, so it would overlap the left bar button
        // if laid out over it.
        title->setFixedSize(m_window->width() + 20, 44);
        root->navigationItem()->setTitleView(title);

        QToolButton *button = nav->navigationBar()->leftButtons().value(0);
        QVERIFY(button);
        // The button's centre is turned into window coordinates so the test can ask which widget
        // is really on top there.
        const QPoint inWindow = button->mapTo(m_window.get(), button->rect().center());
        QWidget *hit = m_window->childAt(inWindow);
        QVERIFY(hit);
        // Clicking whatever childAt found, not the button itself, checks that the title view does
        // not cover the button and swallow the tap.
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(m_window.get(), inWindow));
        QCOMPARE(taps, 1);
    }

    void presentAndDismissWithCompletion()
    {
        auto *root = new Screen(u"root"_qs, &m_log);
        auto *nav = new UINavigationController(root);
        m_window->setRootViewController(nav);
        m_window->makeKeyAndVisible();
        m_log.clear();

        QPointer<Screen> modal = new Screen(u"modal"_qs, &m_log);
        bool presented = false;
        root->present(modal, true, [&] { presented = true; });
        QVERIFY(presented);
        // The presenting controller is the navigation controller holding root, not root itself.
        QCOMPARE(modal->presentingViewController(), nav);
        QCOMPARE(root->presentedViewController(), modal.data());
        // The navigation controller's visible controller becomes the modal even though its stack
        // is unchanged.
        QCOMPARE(nav->visibleViewController(), modal.data());
        // A full-screen presentation runs the same appearance order as a push.
        QCOMPARE(m_log, (QStringList{u"modal:load"_qs, u"root:willDisappear"_qs, u"modal:willAppear"_qs,
                                     u"root:didDisappear"_qs, u"modal:didAppear"_qs}));

        // A second presentation from the same context is refused.
        auto *other = new Screen(u"other"_qs, &m_log);
        // The root already presents the modal, so this call is refused and never takes ownership
        // of other.
        root->present(other, false);
        QVERIFY(!other->presentingViewController());
        // Because the refused presentation did not take other, the test deletes it itself.
        delete other;

        m_log.clear();
        bool dismissed = false;
        modal->dismiss(true, [&] { dismissed = true; });
        // The completion runs before dismiss returns, as presentation's did.
        QVERIFY(dismissed);
        QCOMPARE(m_log, (QStringList{u"modal:willDisappear"_qs, u"root:willAppear"_qs,
                                     u"modal:didDisappear"_qs, u"root:didAppear"_qs}));
        QVERIFY(!root->presentedViewController());
        // After dismissal the modal is released through a deferred delete.
        QTRY_VERIFY(modal.isNull());
    }

    void alertIsNonBlockingAndRunsActionAfterDismissal()
    {
        auto *root = new Screen(u"root"_qs, &m_log);
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        m_log.clear();

        auto *alert = new UIAlertController(u"Title"_qs, u"Message"_qs);
        QStringList taps;
        alert->addAction({u"Cancel"_qs, UIAlertAction::Style::Cancel, [&](const UIAlertAction &a) {
                              taps << a.title;
                              // The action runs only after the alert is dismissed, so the root no
                              // longer presents anything when it is called.
                              QVERIFY(!root->presentedViewController());
                          }});
        alert->addAction({u"Go"_qs, UIAlertAction::Style::Default, [&](const UIAlertAction &a) { taps << a.title; }});
        root->present(alert, true);
        // Over full screen: the presenting screen stays on screen.
        QVERIFY(m_log.isEmpty() || !m_log.contains(u"root:willDisappear"_qs));
        // presentedAlerts lists the alerts currently shown in the given window.
        QCOMPARE(UIAlertController::presentedAlerts(m_window.get()).size(), 1);
        QCOMPARE(alert->buttons().size(), 2);
        QCOMPARE(alert->buttons().first()->text(), u"Cancel"_qs); // two buttons: cancel first

        // An unknown action title triggers nothing and returns false.
        QVERIFY(!alert->triggerAction(u"Missing"_qs));
        QVERIFY(alert->triggerAction(u"Cancel"_qs));
        QCOMPARE(taps, QStringList{u"Cancel"_qs});
        // Triggering an action dismisses the alert, which leaves the window's alert list.
        QVERIFY(UIAlertController::presentedAlerts(m_window.get()).isEmpty());
    }

    void presentedScreenTakesTheKeyboardAndGivesItBack()
    {
        auto *root = new Screen(u"root"_qs, &m_log);
        auto *field = new QLineEdit(root);
        field->setGeometry(10, 10, 200, 30);
        auto *other = new QPushButton(u"Below"_qs, root);
        other->setGeometry(10, 50, 100, 30);
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        // Focus can only be checked once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);

        auto *alert = new UIAlertController(QString(), u"Message"_qs);
        alert->addAction({u"No"_qs, UIAlertAction::Style::Cancel, {}});
        alert->addAction({u"Yes"_qs, UIAlertAction::Style::Default, {}});
        root->present(alert, false);
        // Presenting the alert moves keyboard focus from the field to one of the alert's buttons.
        QVERIFY(alert->buttons().contains(qobject_cast<QPushButton *>(QApplication::focusWidget())));
        QTest::keyClicks(QApplication::focusWidget(), u"typed"_qs);
        // Typing while the alert is up does not reach the field underneath.
        QVERIFY(field->text().isEmpty());
        // Tab goes round the alert's buttons only.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(alert->isAncestorOf(QApplication::focusWidget()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(alert->isAncestorOf(QApplication::focusWidget()));

        // Dismissing the alert gives focus back to the widget that had it before the alert
        // appeared.
        QVERIFY(alert->triggerAction(u"No"_qs));
        QCOMPARE(QApplication::focusWidget(), field);
    }

    void tabStaysInsideAFullWindowOverlay()
    {
        auto *root = new Screen(u"root"_qs, &m_log);
        auto *field = new QLineEdit(root);
        field->setGeometry(10, 10, 200, 30);
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

        auto *overlay = new QWidget;
        // The overlay covers the whole window, as a full-window view added with addSubview does.
        overlay->setGeometry(m_window->rect());
        auto *first = new QLineEdit(overlay);
        first->setGeometry(10, 300, 100, 30);
        auto *second = new QPushButton(u"OK"_qs, overlay);
        second->setGeometry(10, 340, 100, 30);
        m_window->addSubview(overlay);
        first->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), first);
        // Four tabs over two focusable widgets wrap twice, and focus must stay in the overlay each
        // time.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(overlay->isAncestorOf(QApplication::focusWidget()));
        }
        delete overlay;
        // With the overlay gone, tab reaches the root's field again, the only focusable widget
        // left.
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), field);
    }

    void alertButtonClickTriggersAction()
    {
        auto *root = new Screen(u"root"_qs, &m_log);
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        auto *alert = new UIAlertController(QString(), u"Message"_qs);
        int count = 0;
        alert->addAction({u"Okay"_qs, UIAlertAction::Style::Cancel, [&](const UIAlertAction &) { ++count; }});
        root->present(alert, false);
        // A real mouse click on the button, not triggerAction, must run the action and dismiss the
        // alert.
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        QCOMPARE(count, 1);
        QVERIFY(!root->presentedViewController());
    }

    // The card is opaque but at its round corners: what lies under it is
    // hidden (a change there is not drawn), what lies around it shows dimmed.
    void alertCardHidesWhatLiesUnderItButItsCorners()
    {
        auto *root = new Screen(u"root"_qs, &m_log);
        auto *below = new QWidget(root);
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        // The covering widget is sized after the window is shown so it fills the root at its final
        // size.
        below->setGeometry(root->rect());
        below->show();
        auto *alert = new UIAlertController(QString(), u"Message"_qs);
        alert->addAction({u"Okay"_qs, UIAlertAction::Style::Cancel, {}});
        root->present(alert, false);
        auto *card = alert->findChild<QWidget *>(u"alertCard"_qs);
        QVERIFY(card);
        // The card is laid out asynchronously; waiting for more than 24 px each way leaves room
        // for the corner probes below.
        QTRY_VERIFY(card->isVisible() && card->width() > 24 && card->height() > 24);

        // The card's top-left in window coordinates minus the covering widget's top-left gives the
        // card's rect in that widget's own coordinates, where visibleRegion is expressed.
        const QRect onBelow(card->mapTo(m_window.get(), QPoint(0, 0)) - below->mapTo(m_window.get(), QPoint(0, 0)),
                            card->size());
        const QRegion visible = below->visibleRegion();
        // The centre and the middles of the top and left edges, each 1 px in, lie on the opaque
        // card, so the widget below must not count them as visible.
        QVERIFY(!visible.contains(onBelow.center()));
        QVERIFY(!visible.contains(onBelow.topLeft() + QPoint(onBelow.width() / 2, 1)));
        QVERIFY(!visible.contains(onBelow.topLeft() + QPoint(1, onBelow.height() / 2)));
        // The pixels 1 px in from the top-left and bottom-right corners fall outside the rounded
        // corners, so they stay visible beneath.
        QVERIFY(visible.contains(onBelow.topLeft() + QPoint(1, 1)));
        QVERIFY(visible.contains(onBelow.bottomRight() - QPoint(1, 1)));
        // A point 5 px above the card is outside it and must stay visible, where the dim shows
        // through.
        QVERIFY(visible.contains(onBelow.topLeft() - QPoint(0, 5)));
    }

    // The card's opaque body draws what the card's own background draws.
    void alertCardLooksTheSameWithItsOpaqueBody()
    {
        auto *root = new Screen(u"root"_qs, &m_log);
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        auto *alert = new UIAlertController(u"Title"_qs, u"A message long enough to wrap onto a second line"_qs);
        alert->addAction({u"Later"_qs, UIAlertAction::Style::Cancel, {}});
        alert->addAction({u"Update"_qs, UIAlertAction::Style::Default, {}});
        root->present(alert, false);
        auto *card = alert->findChild<QWidget *>(u"alertCard"_qs);
        auto *body = alert->findChild<QWidget *>(u"alertCardBody"_qs);
        QVERIFY(card && body);
        QTRY_VERIFY(card->isVisible() && body->isVisible());
        // Grabbing the card with the opaque body shown and hidden must give identical images, so
        // the body adds no visible difference.
        const QImage withBody = card->grab().toImage();
        body->hide();
        const QImage withoutBody = card->grab().toImage();
        QCOMPARE(withBody, withoutBody);
    }

    void overlaysStayAboveLaterPresentations()
    {
        auto *root = new Screen(u"root"_qs, &m_log);
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        auto *overlay = new QWidget;
        overlay->setGeometry(m_window->rect());
        m_window->addSubview(overlay);
        root->present(new Screen(u"modal"_qs, &m_log), false);
        const auto children = m_window->children();
        // Children are stacked in list order, so a larger index means drawn above: the overlay
        // added first must stay over the modal presented after it.
        QVERIFY(children.indexOf(overlay) > children.indexOf(root->presentedViewController()));
        m_window->resize(400, 700);
        // The overlay keeps following the window's size after the presentation.
        QCOMPARE(overlay->size(), QSize(400, 700));
    }

    void tagsFindViews()
    {
        QWidget root;
        auto *a = new QWidget(&root);
        auto *b = new QWidget(a);
        // Tags are looked up through the whole subtree, not only direct children.
        ViewTags::setTag(b, 2003);
        QCOMPARE(ViewTags::viewWithTag(&root, 2003), b);
        // A tag no view carries returns null.
        QCOMPARE(ViewTags::viewWithTag(&root, 2004), nullptr);
        ViewTags::setTag(&root, 7);
        // The search includes the root it starts from.
        QCOMPARE(ViewTags::viewWithTag(&root, 7), &root);
    }

    void sideMenuOpensClosesAndReplacesMain()
    {
        // These setters are static and are set before the container is built; the checks just
        // below expect the container to take them up.
        SideMenuController::setLeftViewWidth(237.5);
        SideMenuController::setContentViewScale(1.0);
        auto *mainNav = new UINavigationController(new Screen(u"main"_qs, &m_log));
        auto *left = new Screen(u"left"_qs, &m_log);
        auto *container = new SideMenuController(mainNav, left);
        QCOMPARE(container->leftViewWidth(), 237.5);
        QCOMPARE(container->contentViewScale(), 1.0);
        m_window->setRootViewController(container);
        m_window->makeKeyAndVisible();
        // The left menu's view loads with the container, but it does not appear until the menu
        // opens.
        QVERIFY(m_log.contains(u"left:load"_qs)); // loaded with the container
        QVERIFY(!m_log.contains(u"left:willAppear"_qs));
        // containerOf finds the container from a screen nested inside the main navigation
        // controller, and from the container itself.
        QCOMPARE(SideMenuController::containerOf(mainNav->topViewController()), container);
        QCOMPARE(SideMenuController::containerOf(container), container);

        auto *top = mainNav->topViewController();
        SideMenuController::addLeftBarButtonWithImage(top, u"ic_menu_white"_qs);
        // Triggering the added bar button opens the left menu, which runs its appearance calls.
        top->navigationItem()->leftBarButtonItem()->trigger();
        QVERIFY(container->isLeftOpen());
        QVERIFY(m_log.contains(u"left:didAppear"_qs));
        container->closeLeft();
        QVERIFY(!container->isLeftOpen());
        QVERIFY(m_log.contains(u"left:didDisappear"_qs));

        container->removeLeftGestures();
        container->removeRightGestures();
        // Removing gestures on each side turns them off, and adding them on the left turns only
        // that side back on.
        QVERIFY(!container->leftGesturesEnabled());
        QVERIFY(!container->rightGesturesEnabled());
        container->addLeftGestures();
        QVERIFY(container->leftGesturesEnabled());

        QPointer<UINavigationController> oldMain = mainNav;
        auto *profile = new UINavigationController(new Screen(u"profile"_qs, &m_log));
        // The menu is opened first so the test can check that replacing the main controller also
        // closes it.
        container->openLeft();
        m_log.clear();
        container->changeMainViewController(profile, true);
        QCOMPARE(container->mainViewController(), profile);
        QVERIFY(!container->isLeftOpen());
        // Replacing the main controller runs disappearance for the old main screen and appearance
        // for the new one.
        QVERIFY(m_log.contains(u"main:didDisappear"_qs));
        QVERIFY(m_log.contains(u"profile:didAppear"_qs));
        // Flushing deferred deletes proves the old main controller is not released when replaced;
        // it survives and can be set back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(oldMain); // kept for whoever brings it back
        container->changeMainViewController(oldMain, true);
        QCOMPARE(container->mainViewController(), oldMain.data());
    }

    void textFieldHooks()
    {
        struct Delegate : UITextFieldDelegate
        {
            int returns = 0;
            bool allowDigitsOnly = false;
            // Counts return presses and always allows them.
            bool textFieldShouldReturn(UITextField *) override { ++returns; return true; }
            bool textFieldShouldChangeCharacters(UITextField *, int, int, const QString &replacement) override
            {
                if (!allowDigitsOnly)
                    return true;
                // Any non-digit in the replacement refuses the whole change.
                for (QChar c : replacement) {
                    if (!c.isDigit())
                        return false;
                }
                return true;
            }
        } delegate;
        UITextField field;
        field.setDelegate(&delegate);
        QSignalSpy changed(&field, &UITextField::editingChanged);
        QTest::keyClicks(&field, u"ab"_qs);
        // Each typed character sends one editingChanged.
        QCOMPARE(changed.count(), 2);
        // Setting the text in code does not send editingChanged, so the count stays at 2.
        field.setText(u"x"_qs); // programmatic: no editing-changed
        QCOMPARE(changed.count(), 2);
        delegate.allowDigitsOnly = true;
        field.clear();
        QTest::keyClicks(&field, u"1a2"_qs);
        // The delegate refuses the a, so only the digits reach the field.
        QCOMPARE(field.text(), u"12"_qs);
        QTest::keyClick(&field, Qt::Key_Return);
        QCOMPARE(delegate.returns, 1);

        auto *left = new QWidget;
        left->resize(30, 24);
        field.setLeftView(left);
        field.setLeftViewMode(UITextField::ViewMode::Always);
        // A left view shown always reserves its width, here 30, as the text's left margin; with
        // Never the margin goes back to 0.
        QCOMPARE(field.textMargins().left(), 30);
        field.setLeftViewMode(UITextField::ViewMode::Never);
        QCOMPARE(field.textMargins().left(), 0);
    }

    void disabledTextFieldTakesNoKeyboard()
    {
        struct Delegate : UITextFieldDelegate
        {
            int began = 0;
            void textFieldDidBeginEditing(UITextField *) override { ++began; }
        } delegate;
        UITextField field;
        field.setDelegate(&delegate);
        // The field is shown so that a refusal to take focus comes from its being disabled rather
        // than from its being hidden.
        field.setEnabled(false);
        field.show();
        // A disabled field refuses to become first responder and its delegate is not told editing
        // began.
        QVERIFY(!field.becomeFirstResponder());
        QVERIFY(!field.isFirstResponder());
        QCOMPARE(delegate.began, 0);
        field.setEnabled(true);
        // Once enabled, the same call succeeds and the delegate hears of it once.
        QVERIFY(field.becomeFirstResponder());
        QCOMPARE(delegate.began, 1);
    }

    void sideViewsFollowTheContentsRect()
    {
        UITextField field;
        field.resize(200, 60);
        auto *right = new QWidget;
        right->resize(40, 20);
        field.setRightView(right);
        field.setRightViewMode(UITextField::ViewMode::Always);
        // The right view sits at the right edge and is centred vertically: x is 200 minus 40, 160,
        // and y is (60 minus 20) / 2, 20.
        QCOMPARE(right->geometry(), QRect(160, 20, 40, 20));
        // Margins (a title above, a line below) narrow the band the views sit in.
        field.setContentsMargins(0, 20, 4, 10);
        // The contents rect is now 196 wide and 30 high starting at y 20, so x is 196 minus 40,
        // 156, and y is 20 plus (30 minus 20) / 2, 25.
        QCOMPARE(right->geometry(), QRect(156, 25, 40, 20));
        // The text's right margin equals the right view's width, 40.
        QCOMPARE(field.textMargins().right(), 40);
    }

private:
    // Shared by every Screen in a test through a pointer; cleared in init and by tests that want
    // to compare only the calls of a later step.
    QStringList m_log;
    // Owned here so cleanup can destroy the window, and every controller in it, at a known point
    // after each test.
    std::unique_ptr<UIWindow> m_window;
};

// Creates the QApplication that widgets need and runs every private slot as a test, with init and
// cleanup around each one and each data row.
QTEST_MAIN(TestPlatformUi)
#include "tst_PlatformUi.moc"
