/*
 * Checks the storyboard-backed screen factory. Each ViewController factory must return a new
 * instance of its expected class, that class name must map to a StoryboardIdentifier in the right
 * storyboard, and only that storyboard may instantiate it. It also checks raw-value lookups for
 * identifiers and table-cell names, and the main storyboard's initial controller. A last test
 * checks that registering a scene with the wrong class ends the program with a failure. For that
 * case the same executable is rerun as a child process with --wrong-class-child, which main
 * intercepts before QTest starts, so the failing exit does not end the test runner.
 */
#include "kit/StoryboardRegistry.h"
#include "kit/TableViewCellIdentifier.h"
#include "kit/TableViewCellNibName.h"
#include "kit/ViewController.h"
#include "platform/ui/UIViewController.h"

#include "scenes/ChangePassword/ChangePasswordViewController.h"
#include "scenes/CountrySelection/CountrySelectionViewController.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchViewController.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationViewController.h"
#include "scenes/PasswordReset/PasswordResetViewController.h"
#include "scenes/Profile/ProfileViewController.h"
#include "scenes/RemotePage/RemotePageViewController.h"
#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "scenes/SignUp/SignUpViewController.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"
#include "shell/SplashViewController.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Runs in a child process: a storyboard scene of the wrong class.
int runWrongClassChild()
{
    // Registers the plain UIViewController creator under the order-detail scene's raw identifier,
    // so the factory receives an object of the wrong class. The parent test expects the process to
    // exit with a nonzero code and a message on stderr before the return is reached.
    StoryboardRegistry::registerCreator(StoryboardIdentifier(StoryboardIdentifier::scheduleOrderDetail).rawValue(),
                                        &StoryboardRegistry::create<UIViewController>);
    ViewController::scheduleOrderDetailViewController();
    return 0; // not reached
}

} // namespace

class TestScreenFactory : public QObject
{
    Q_OBJECT
private slots:
    void factoriesMakeTheirClasses_data()
    {
        QTest::addColumn<std::function<UIViewController *()>>("factory");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("storyboard");
        // Adds one row: the factory, the class it must produce and the name of the storyboard that
        // owns it.
        auto row = [](const char *name, std::function<UIViewController *()> f, const QString &cls,
                      const QString &board) { QTest::newRow(name) << f << cls << board; };
        row("splash", [] { return ViewController::splashViewController(); }, u"SplashViewController"_qs, u"Main"_qs);
        row("signIn", [] { return ViewController::signInViewController(); }, u"SignInViewController"_qs, u"Authentication"_qs);
        row("tracking", [] { return ViewController::trackingOrderTimelineViewController(); },
            u"TrackingOrderTimelineViewController"_qs, u"Orders"_qs);
        row("location", [] { return ViewController::scheduleLocationViewController(); },
            u"ScheduleLocationSelectionViewController"_qs, u"Orders"_qs);
        row("inbox", [] { return ViewController::inboxListViewController(); }, u"MVInboxListViewController"_qs, u"Orders"_qs);
        row("slideMenu", [] { return ViewController::slideMenuViewController(); },
            u"LeftSlideMenuViewController"_qs, u"Main"_qs);
        row("remotePage", [] { return ViewController::remotePageViewController(); }, u"RemotePageViewController"_qs, u"Main"_qs);
        row("numberVerification", [] { return ViewController::numberVerificationViewController(); },
            u"MobileNumberVerificationViewController"_qs, u"Authentication"_qs);
        row("countrySelection", [] { return ViewController::countrySelectionViewController(); },
            u"CountrySelectionViewController"_qs, u"Authentication"_qs);
        row("passwordReset", [] { return ViewController::passwordResetViewController(); },
            u"PasswordResetViewController"_qs, u"Authentication"_qs);
        row("changePassword", [] { return ViewController::changePasswordViewController(); },
            u"ChangePasswordViewController"_qs, u"Authentication"_qs);
        row("signUp", [] { return ViewController::signUpViewController(); }, u"SignUpViewController"_qs, u"Authentication"_qs);
        row("scheduleInfo", [] { return ViewController::scheduleInfoViewController(); },
            u"ScheduleInformationViewController"_qs, u"Orders"_qs);
        row("placeSearch", [] { return ViewController::googlePlaceSearchViewController(); },
            u"GooglePlaceSearchViewController"_qs, u"Orders"_qs);
        row("orderDetail", [] { return ViewController::scheduleOrderDetailViewController(); },
            u"ScheduleOrderDetailViewController"_qs, u"Orders"_qs);
        row("profile", [] { return ViewController::profileViewController(); }, u"ProfileViewController"_qs, u"Main"_qs);
    }
    void factoriesMakeTheirClasses()
    {
        QFETCH(std::function<UIViewController *()>, factory);
        QFETCH(QString, className);
        QFETCH(QString, storyboard);
        // Two calls must give distinct objects, so a factory may not hand out a shared instance;
        // unique_ptr deletes both at the end of the row.
        std::unique_ptr<UIViewController> first(factory());
        std::unique_ptr<UIViewController> second(factory());
        QVERIFY(first);
        QCOMPARE(QString::fromLatin1(first->metaObject()->className()), className);
        QVERIFY(first.get() != second.get());
        const auto id = StoryboardIdentifier::fromRawValue(className);
        QVERIFY(id);
        QCOMPARE(id->storyboard().rawValue(), storyboard);
        // A screen is made by its own storyboard only.
        for (const auto board : {Storyboards::main, Storyboards::authentication, Storyboards::orders}) {
            std::unique_ptr<UIViewController> made(Storyboards(board).viewControllerWithIdentifier(className));
            // Each of the three storyboards is asked for the class name, and only the one whose
            // raw value matches the row may return a controller; e.g. SignInViewController comes
            // only from Authentication.
            QCOMPARE(bool(made), Storyboards(board).rawValue() == storyboard);
        }
    }

    void identifiersFromRawValues()
    {
        // Sixteen identifiers, one per factory row. Lookup is exact: a different case, a missing
        // prefix or an empty string gives no value.
        QCOMPARE(StoryboardIdentifier::allCases().size(), 16);
        QCOMPARE(*StoryboardIdentifier::fromRawValue(u"MVInboxListViewController"_qs), StoryboardIdentifier::inboxList);
        QVERIFY(!StoryboardIdentifier::fromRawValue(u"mvinboxlistviewcontroller"_qs));
        QVERIFY(!StoryboardIdentifier::fromRawValue(u"InboxListViewController"_qs));
        QVERIFY(!StoryboardIdentifier::fromRawValue(QString()));
        QCOMPARE(*Storyboards::fromRawValue(u"Orders"_qs), Storyboards::orders);
        QVERIFY(!Storyboards::fromRawValue(u"orders"_qs));
        // Cell identifiers and nib names convert both ways between enum and raw string.
        QCOMPARE(TableViewCellIdentifier(TableViewCellIdentifier::completed).rawValue(),
                 u"completedProgressTableViewCell"_qs);
        QCOMPARE(*TableViewCellIdentifier::fromRawValue(u"scheduledProgressTableViewCell"_qs),
                 TableViewCellIdentifier::scheduled);
        QCOMPARE(TableViewCellNibName(TableViewCellNibName::inProgressCell).rawValue(), u"InProgressTableViewCell"_qs);
    }

    // Main's initial controller is an AppNavigationController; Orders has none and returns null.
    void mainStartsWithANavigationController()
    {
        std::unique_ptr<UIViewController> initial(Storyboards(Storyboards::main).initialViewController());
        QVERIFY(initial);
        QCOMPARE(QString::fromLatin1(initial->metaObject()->className()), u"AppNavigationController"_qs);
        QVERIFY(!Storyboards(Storyboards::orders).initialViewController());
    }

    // Runs this binary with the child flag and allows 30 seconds. A normal exit with a nonzero
    // code and the expected stderr text shows that the wrong class ended the program through a
    // checked exit; a crash would report CrashExit instead.
    void wrongClassStopsTheProgramWithFailure()
    {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({u"--wrong-class-child"_qs});
        child.start();
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY(child.exitCode() != 0);
        const QString err = QString::fromUtf8(child.readAllStandardError());
        // The child's stderr is printed on failure so the actual message can be seen.
        QVERIFY2(err.contains(u"ScheduleOrderDetailViewController not set properly"_qs), qPrintable(err));
    }
};

// A custom main checks for the child flag once QApplication exists and before any test runs;
// otherwise argc and argv go on to QTest::qExec.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (app.arguments().contains(u"--wrong-class-child"_qs))
        return runWrongClassChild();
    TestScreenFactory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ScreenFactory.moc"
