#include "support/SceneTestEnvironment.h"

#include "kit/ActivityIndicator.h"
#include "kit/ActivityRingView.h"
#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/CustomAlertView.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/FocusRing.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIAlertController.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

class Screen : public UIViewController
{
    Q_OBJECT
};

class TestAlertsAndIndicator : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_app = std::make_unique<SceneTest::TestAppDelegate>(); }
    void cleanup()
    {
        ActivityIndicator::shared().reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void appAlertHasEmptyTitleAndOkay()
    {
        auto *screen = new Screen;
        m_app->window()->setRootViewController(screen);
        m_app->show();
        CustomAlertView::sharedInstance().showAppAlertView(screen, QString());
        const auto alerts = UIAlertController::presentedAlerts();
        QCOMPARE(alerts.size(), 1);
        UIAlertController *alert = alerts.first();
        QVERIFY(!alert->alertTitle().isNull());
        QVERIFY(alert->alertTitle().isEmpty());
        QVERIFY(alert->message().isEmpty());
        QCOMPARE(alert->actions().size(), 1);
        QCOMPARE(alert->actions().first().title, u"Okay"_qs);
        QCOMPARE(alert->actions().first().style, UIAlertAction::Style::Cancel);
        QVERIFY(alert->triggerAction(u"Okay"_qs));
        QVERIFY(UIAlertController::presentedAlerts().isEmpty());
        QVERIFY(!screen->presentedViewController());
    }

    void alertOnRootStackGoesFromItsFirstScreen()
    {
        auto *first = new Screen;
        auto *nav = new AppNavigationController(first);
        m_app->window()->setRootViewController(nav);
        m_app->show();
        nav->pushViewController(new Screen, false);
        nav->pushViewController(new Screen, false);
        CustomAlertView::sharedInstance().showAlertView(u"Hello"_qs);
        const auto alerts = UIAlertController::presentedAlerts();
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first()->message(), u"Hello"_qs);
        QCOMPARE(CustomAlertView::rootPresenter(), first);
        QCOMPARE(first->presentedViewController(), alerts.first());
    }

    void alertOnContainerRoot()
    {
        auto *container = new SideMenuController(new AppNavigationController(new Screen), new Screen);
        m_app->window()->setRootViewController(container);
        m_app->show();
        CustomAlertView::sharedInstance().showAlertView(u"Session expired"_qs);
        QCOMPARE(container->presentedViewController(), UIAlertController::presentedAlerts().value(0));
    }

    void alertWhileAScreenIsPresentedIsNotLost()
    {
        auto *first = new Screen;
        auto *nav = new AppNavigationController(first);
        m_app->window()->setRootViewController(nav);
        m_app->show();
        auto *modal = new Screen;
        first->present(modal, false);
        CustomAlertView::sharedInstance().showAlertView(u"One"_qs);
        CustomAlertView::sharedInstance().showAppAlertView(first, u"Two"_qs);
        const auto alerts = UIAlertController::presentedAlerts();
        QCOMPARE(alerts.size(), 2);
        QCOMPARE(alerts.at(0)->presentingViewController(), modal);
        QCOMPARE(alerts.at(1)->presentingViewController(), alerts.at(0));
    }

    void maintenanceMessageHasNoButton()
    {
        m_app->window()->setRootViewController(new Screen);
        m_app->show();
        CustomAlertView::sharedInstance().showMaintainenceMessage(u"Down for maintenance"_qs);
        const auto alerts = UIAlertController::presentedAlerts();
        QCOMPARE(alerts.size(), 1);
        QVERIFY(alerts.first()->actions().isEmpty());
        QVERIFY(alerts.first()->buttons().isEmpty());
    }

    void noWindowNoAlert()
    {
        m_app.reset();
        CustomAlertView::sharedInstance().showAlertView(u"x"_qs);
        QVERIFY(UIAlertController::presentedAlerts(nullptr).isEmpty());
        // Nothing was kept for a window that comes later.
        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        m_app->window()->setRootViewController(new Screen);
        m_app->show();
        QCoreApplication::processEvents();
        QVERIFY(UIAlertController::presentedAlerts().isEmpty());
    }

    void alertBeforeAnyScreenIsShownOnceOneIs_data()
    {
        // The launch's order: the root screen first, then the window made key;
        // or a key window that gets its root screen afterwards.
        QTest::addColumn<bool>("rootFirst");
        QTest::newRow("root-then-key") << true;
        QTest::newRow("key-then-root") << false;
    }
    void alertBeforeAnyScreenIsShownOnceOneIs()
    {
        QFETCH(bool, rootFirst);
        auto *first = new Screen;
        auto *nav = new AppNavigationController(first);
        CustomAlertView::sharedInstance().showAlertView(u"No connection"_qs);
        CustomAlertView::sharedInstance().showAppAlertView(nullptr, u"Second"_qs);
        CustomAlertView::sharedInstance().showMaintainenceMessage(u"Down"_qs);
        QCoreApplication::processEvents();
        QVERIFY(UIAlertController::presentedAlerts(m_app->window()).isEmpty());

        if (rootFirst) {
            m_app->window()->setRootViewController(nav);
            QCoreApplication::processEvents();
            QVERIFY(UIAlertController::presentedAlerts(m_app->window()).isEmpty());
            m_app->show();
        } else {
            m_app->show();
            QCoreApplication::processEvents();
            QVERIFY(UIAlertController::presentedAlerts(m_app->window()).isEmpty());
            m_app->window()->setRootViewController(nav);
        }

        // In the order raised, each over the one before, from the stack's first screen.
        QTRY_COMPARE(UIAlertController::presentedAlerts().size(), 3);
        const auto alerts = UIAlertController::presentedAlerts();
        QCOMPARE(alerts.at(0)->message(), u"No connection"_qs);
        QCOMPARE(alerts.at(1)->message(), u"Second"_qs);
        QCOMPARE(alerts.at(2)->message(), u"Down"_qs);
        QVERIFY(alerts.at(2)->actions().isEmpty());
        QCOMPARE(first->presentedViewController(), alerts.at(0));
        QCOMPARE(alerts.at(1)->presentingViewController(), alerts.at(0));
        QVERIFY(alerts.at(2)->isVisible());
    }

    void indicatorCoversWindowWithCardAndRing()
    {
        m_app->window()->setRootViewController(new Screen);
        m_app->show();
        ActivityIndicator &indicator = ActivityIndicator::shared();
        indicator.lockView();
        QWidget *container = indicator.container();
        QVERIFY(container);
        QCOMPARE(container->parentWidget(), m_app->window());
        QCOMPARE(container->geometry(), m_app->window()->rect());
        // Above everything but the window's own focus ring.
        QObjectList stack = m_app->window()->children();
        stack.removeAll(m_app->window()->focusRing());
        QCOMPARE(stack.last(), container);
        QWidget *card = indicator.loadingView();
        QCOMPARE(card->parentWidget(), container);
        QCOMPARE(card->size(), QSize(80, 80));
        QVERIFY(std::abs(card->geometry().center().x() - container->rect().center().x()) <= 1);
        auto *ring = qobject_cast<ActivityRingView *>(indicator.preLoader());
        QCOMPARE(ring->parentWidget(), card);
        QCOMPARE(ring->geometry(), QRect(27, 27, 26, 26));
        QCOMPARE(ring->borderWidth(), 4.0);
        QCOMPARE(ring->borderColor(), AppColors::appThemeColor());
        QCOMPARE(ring->cornerRadius(), 13.0);
    }

    void indicatorBlocksClicks()
    {
        int clicks = 0;
        showScreenWithAButton(clicks);
        ActivityIndicator::shared().lockView();
        clickOnTheButton();
        QCOMPARE(clicks, 0);
        ActivityIndicator::shared().unlock();
        clickOnTheButton();
        QCOMPARE(clicks, 1);
    }

    // The keys typed while locked reach nothing, and the keyboard is not
    // taken from the control that has it: a screen reader hears no move to
    // the layer and back, however often a screen checks something.
    void indicatorBlocksKeysAndLeavesTheKeyboardWhereItIs_data()
    {
        QTest::addColumn<bool>("escapeGoesBack");
        QTest::newRow("screen") << false;
        QTest::newRow("screen-that-goes-back-on-escape") << true;
    }
    void indicatorBlocksKeysAndLeavesTheKeyboardWhereItIs()
    {
        QFETCH(bool, escapeGoesBack);
        auto *screen = new Screen;
        auto *field = new QLineEdit(screen);
        field->setGeometry(10, 10, 200, 30);
        auto *button = new QPushButton(u"Send"_qs, screen);
        button->setGeometry(10, 50, 100, 40);
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&] { ++clicks; });
        int escapes = 0;
        if (escapeGoesBack)
            KeyboardAccess::setEscapeAction(field, [&] { ++escapes; });
        m_app->window()->setRootViewController(screen);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        m_app->window()->setKeyboardInUse(true);
        FocusRing *ring = m_app->window()->focusRing();
        QCOMPARE(ring->target(), field);
        QSignalSpy moves(qApp, &QApplication::focusChanged);

        ActivityIndicator::shared().lockView();
        QCOMPARE(QApplication::focusWidget(), field);
        // Covered, the field shows no ring meanwhile.
        QVERIFY(!ring->target());
        // Tabbing, typing, pressing and backing out reach nothing below it.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), u"x"_qs);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        QVERIFY(field->text().isEmpty());
        QCOMPARE(clicks, 0);
        QCOMPARE(escapes, 0);

        ActivityIndicator::shared().unlock();
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(ring->target(), field);
        QCOMPARE(moves.count(), 0);
        // Unlocked, the keys are the field's again.
        QTest::keyClicks(field, u"ok"_qs);
        QCOMPARE(field->text(), u"ok"_qs);
    }

    // An overlay that goes while the indicator is up (a note confirmed, the
    // next screen loading) leaves the keyboard to the window for want of a
    // control in the indicator; when the indicator goes, the screen now on
    // top takes it, ringed.
    void keyboardGoesToTheScreenWhenTheIndicatorGoes()
    {
        auto *screen = new Screen;
        auto *next = new QPushButton(u"Next"_qs, screen);
        next->setGeometry(10, 50, 100, 40);
        UIWindow *window = m_app->window();
        window->setRootViewController(screen);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *overlay = new QWidget;
        overlay->setGeometry(window->rect());
        auto *field = new QLineEdit(overlay);
        field->setGeometry(10, 10, 200, 30);
        window->addSubview(overlay);
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, u"Blue gate"_qs);
        QVERIFY(window->isKeyboardInUse());

        ActivityIndicator::shared().lockView();
        overlay->hide();
        overlay->setParent(nullptr);
        overlay->deleteLater();
        ActivityIndicator::shared().unlock();
        QCOMPARE(QApplication::focusWidget(), next);
        QCOMPARE(window->focusRing()->target(), next);
    }

    // A screen reader finds the wait over the window for what it is, from
    // its first showing: one element, a progress bar named "Please wait"
    // that is busy, standing in for the screen it covers. The keyboard stays
    // where it was.
    void indicatorIsOneNamedBusyElement()
    {
        auto *screen = new Screen;
        auto *button = new QPushButton(u"Send"_qs, screen);
        button->setGeometry(10, 50, 100, 40);
        UIWindow *window = m_app->window();
        window->setRootViewController(screen);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        button->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), button);

        ActivityIndicator::shared().lockView();
        QWidget *layer = ActivityIndicator::shared().container();
        QAccessibleInterface *wait = QAccessible::queryAccessibleInterface(layer);
        QVERIFY(wait);
        QCOMPARE(wait->role(), QAccessible::ProgressBar);
        QCOMPARE(wait->text(QAccessible::Name), u"Please wait"_qs);
        QVERIFY(wait->state().busy);
        QVERIFY(!wait->state().invisible);
        QVERIFY(!wait->state().offscreen);
        QVERIFY(!wait->state().focused);
        // Its card and ring are drawing, not elements of their own.
        QCOMPARE(wait->childCount(), 0);
        QAccessibleInterface *top = QAccessible::queryAccessibleInterface(window);
        bool reached = false;
        for (int i = 0; i < top->childCount(); ++i) {
            QAccessibleInterface *child = top->child(i);
            if (child && child->object() == layer)
                reached = !child->state().invisible;
        }
        QVERIFY(reached);
        QCOMPARE(QApplication::focusWidget(), button);
    }

    // The control with the keyboard goes during a wait (an overlay's
    // Confirm, the overlay closing as the request goes out): the window
    // has no control to give the keyboard to, and gives it to the wait,
    // which a screen reader hears by its name, not to itself, which would
    // be heard as nothing but the window. When the wait ends the keyboard
    // goes to the control it was on before the overlay, or when that has
    // gone (meanwhile, or with the answer: a list reloaded), to the top
    // screen's first control; either way a named control.
    void keyboardWithoutAControlWaitsInTheIndicator_data()
    {
        QTest::addColumn<QString>("openerGoes");
        QTest::addColumn<QString>("focusAfter");
        QTest::newRow("opener-stays") << u"never"_qs << u"open"_qs;
        QTest::newRow("opener-goes-during-the-wait") << u"during"_qs << u"first"_qs;
        QTest::newRow("opener-goes-with-the-answer") << u"after"_qs << u"first"_qs;
    }
    void keyboardWithoutAControlWaitsInTheIndicator()
    {
        QFETCH(QString, openerGoes);
        QFETCH(QString, focusAfter);
        auto *screen = new Screen;
        auto *first = new QPushButton(u"Menu"_qs, screen);
        first->setObjectName(u"first"_qs);
        first->setGeometry(10, 10, 100, 40);
        QPointer<QPushButton> open = new QPushButton(u"Cancel"_qs, screen);
        open->setObjectName(u"open"_qs);
        open->setGeometry(10, 300, 100, 40);
        UIWindow *window = m_app->window();
        window->setRootViewController(screen);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        open->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), open.data());
        window->setKeyboardInUse(true);

        auto *overlay = new QWidget;
        overlay->setGeometry(window->rect());
        auto *confirm = new QPushButton(u"Confirm"_qs, overlay);
        confirm->setGeometry(10, 400, 100, 40);
        window->addSubview(overlay);
        confirm->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), confirm);

        ActivityIndicator &indicator = ActivityIndicator::shared();
        indicator.lockView();
        // As a text overlay leaves the window once confirmed.
        overlay->hide();
        overlay->setParent(nullptr);
        overlay->deleteLater();
        QWidget *layer = indicator.container();
        QCOMPARE(QApplication::focusWidget(), layer);
        QAccessibleInterface *wait = QAccessible::queryAccessibleInterface(layer);
        QCOMPARE(wait->text(QAccessible::Name), u"Please wait"_qs);
        QCOMPARE(wait->role(), QAccessible::ProgressBar);
        QVERIFY(wait->state().focused);
        QVERIFY(wait->state().focusable);
        QVERIFY(wait->state().busy);
        QVERIFY(!wait->state().invisible);
        QVERIFY(!wait->state().offscreen);
        // No ring round the whole window.
        QVERIFY(!window->focusRing()->target());

        if (openerGoes == u"during"_qs)
            delete open;
        indicator.unlock();
        if (openerGoes == u"after"_qs)
            delete open;
        const auto focusName = [] {
            return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : u"(none)"_qs;
        };
        QTRY_COMPARE(focusName(), focusAfter);
        QAccessibleInterface *landed = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        QVERIFY(!landed->text(QAccessible::Name).isEmpty());
        QVERIFY(!landed->state().invisible);
        QCOMPARE(window->focusRing()->target(), QApplication::focusWidget());
    }

    void indicatorCountsLocks()
    {
        m_app->window()->setRootViewController(new Screen);
        m_app->show();
        ActivityIndicator &indicator = ActivityIndicator::shared();
        indicator.unlock(); // nothing pending: nothing happens
        QCOMPARE(indicator.lockCount(), 0);
        QVERIFY(!indicator.isShown());
        indicator.lockView();
        indicator.lockView();
        QCOMPARE(indicator.lockCount(), 2);
        indicator.unlock();
        QVERIFY(indicator.isShown());
        indicator.unlock();
        QVERIFY(!indicator.isShown());
        indicator.unlock();
        QCOMPARE(indicator.lockCount(), 0);
        indicator.lockView();
        indicator.lockView();
        indicator.reset();
        QVERIFY(!indicator.isShown());
        QCOMPARE(indicator.lockCount(), 0);
    }

    // A wait whose screen shows it itself (the splash's animation) is held
    // as any wait over the window, without the card and with no ring
    // turning; the card shows while a wait that is seen is on too. Each
    // kind ends only by its own unlock, or by reset().
    void unseenWaitIsHeldWithoutItsCard_data()
    {
        QTest::addColumn<QStringList>("steps");   // lock/unlock, unseen/seen, or reset
        QTest::addColumn<QStringList>("shows");   // after each step: nothing, layer (no card) or card
        QTest::newRow("unseen-alone") << QStringList{u"lock-unseen"_qs, u"unlock-unseen"_qs}
                                      << QStringList{u"layer"_qs, u"nothing"_qs};
        QTest::newRow("seen-over-unseen")
            << QStringList{u"lock-unseen"_qs, u"lock-seen"_qs, u"unlock-seen"_qs, u"unlock-unseen"_qs}
            << QStringList{u"layer"_qs, u"card"_qs, u"layer"_qs, u"nothing"_qs};
        QTest::newRow("unseen-over-seen")
            << QStringList{u"lock-seen"_qs, u"lock-unseen"_qs, u"unlock-unseen"_qs, u"unlock-seen"_qs}
            << QStringList{u"card"_qs, u"card"_qs, u"card"_qs, u"nothing"_qs};
        QTest::newRow("a-seen-unlock-leaves-the-unseen-wait")
            << QStringList{u"lock-unseen"_qs, u"unlock-seen"_qs, u"unlock-seen"_qs, u"unlock-unseen"_qs}
            << QStringList{u"layer"_qs, u"layer"_qs, u"layer"_qs, u"nothing"_qs};
        QTest::newRow("reset-ends-both")
            << QStringList{u"lock-unseen"_qs, u"lock-seen"_qs, u"reset"_qs, u"unlock-unseen"_qs, u"lock-seen"_qs}
            << QStringList{u"layer"_qs, u"card"_qs, u"nothing"_qs, u"nothing"_qs, u"card"_qs};
    }
    void unseenWaitIsHeldWithoutItsCard()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, shows);
        int clicks = 0;
        showScreenWithAButton(clicks);
        ActivityIndicator &indicator = ActivityIndicator::shared();
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString &step = steps.at(i);
            if (step == u"lock-unseen")
                indicator.lockViewUnseen();
            else if (step == u"unlock-unseen")
                indicator.unlockUnseen();
            else if (step == u"lock-seen")
                indicator.lockView();
            else if (step == u"unlock-seen")
                indicator.unlock();
            else
                indicator.reset();
            const QString shown = !indicator.isShown()                    ? u"nothing"_qs
                                  : indicator.loadingView()->isVisible() ? u"card"_qs
                                                                          : u"layer"_qs;
            QVERIFY2(shown == shows.at(i), qPrintable(u"after %1: %2"_qs.arg(step, shown)));
            // The ring turns only where it shows.
            bool turning = false;
            for (const auto *animation : indicator.container()->findChildren<QVariantAnimation *>()) {
                if (animation->state() == QAbstractAnimation::Running)
                    turning = true;
            }
            QCOMPARE(turning, shown == u"card");
            // Held: what lies under it takes no click.
            clickOnTheButton();
            QCOMPARE(clicks, shown == u"nothing" ? 1 : 0);
            clicks = 0;
        }
        indicator.reset();
    }

    // Over one view (a page that loads): that view takes no click and no
    // Tab, the window's other controls do; the keyboard that was in the
    // view waits in the layer and goes back; the view's locks are counted
    // with the window's, and end with the view.
    void indicatorOverAViewLeavesTheRestOfTheWindow()
    {
        auto *screen = new Screen;
        auto *bar = new QPushButton(u"Back"_qs, screen);
        bar->setGeometry(10, 10, 100, 40);
        auto *page = new QWidget(screen);
        page->setGeometry(0, 60, 375, 600);
        auto *field = new QLineEdit(page);
        field->setGeometry(10, 10, 200, 30);
        int backs = 0;
        connect(bar, &QPushButton::clicked, this, [&] { ++backs; });
        m_app->window()->setRootViewController(screen);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);

        ActivityIndicator &indicator = ActivityIndicator::shared();
        indicator.lockView(page);
        indicator.lockView(page);
        QCOMPARE(indicator.lockCount(), 2);
        QVERIFY(indicator.isShown());
        QWidget *layer = indicator.layerOver(page);
        QVERIFY(layer);
        QCOMPARE(layer->parentWidget(), page);
        QCOMPARE(layer->geometry(), page->rect());
        QVERIFY(!indicator.container() || !indicator.container()->parentWidget());
        auto *card = layer->findChild<QWidget *>(u"activityIndicatorLoadingView"_qs);
        QVERIFY(card);
        QVERIFY((card->geometry().center() - layer->rect().center()).manhattanLength() <= 2);
        // Added later to the view (a page's widget), it still lies below.
        auto *later = new QWidget(page);
        later->setGeometry(page->rect());
        later->show();
        QTRY_COMPARE(page->children().last(), layer);

        QTest::keyClicks(QApplication::focusWidget(), u"x"_qs);
        QVERIFY(field->text().isEmpty());
        const QPoint onBar = bar->mapTo(m_app->window(), bar->rect().center());
        QTest::mouseClick(m_app->window()->childAt(onBar), Qt::LeftButton, {},
                          m_app->window()->childAt(onBar)->mapFrom(m_app->window(), onBar));
        QCOMPARE(backs, 1);
        const QPoint onField = field->mapTo(m_app->window(), field->rect().center());
        QCOMPARE(m_app->window()->childAt(onField), layer);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar);

        indicator.unlock(page);
        QVERIFY(indicator.layerOver(page));
        indicator.unlock(page);
        QVERIFY(!indicator.layerOver(page));
        QVERIFY(!indicator.isShown());
        QCOMPARE(indicator.lockCount(), 0);
        // The keyboard moved on meanwhile: it stays where it went.
        QCOMPARE(QApplication::focusWidget(), bar);

        field->setFocus();
        indicator.lockView(page);
        QCOMPARE(QApplication::focusWidget(), indicator.layerOver(page));
        // What holds the keyboard meanwhile is heard for what it is.
        QAccessibleInterface *holder = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        QVERIFY(holder);
        QCOMPARE(holder->text(QAccessible::Name), u"Loading"_qs);
        QCOMPARE(holder->role(), QAccessible::ProgressBar);
        indicator.unlock(page);
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, u"x"_qs);
        QCOMPARE(field->text(), u"x"_qs);

        indicator.lockView(page);
        indicator.lockView();
        QCOMPARE(indicator.lockCount(), 2);
        delete page;
        QCOMPARE(indicator.lockCount(), 1);
        indicator.unlock();
        QVERIFY(!indicator.isShown());
    }

    // Over a view that had the keyboard (a page that loads a link), the
    // layer holds it as any control would: a progress bar named "Loading",
    // shown, focused, busy, at every moment it holds it, whatever the view
    // does meanwhile; what the view shows is out of reach, and Tab's.
    void loaderHoldsTheKeyboardAsAShownNamedControl_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("as-it-takes-it") << QString();
        QTest::newRow("the-view-adds-its-page") << u"adds"_qs;
        QTest::newRow("the-view-is-resized") << u"resized"_qs;
        QTest::newRow("locked-again") << u"locked"_qs;
    }
    void loaderHoldsTheKeyboardAsAShownNamedControl()
    {
        QFETCH(QString, meanwhile);
        auto *screen = new Screen;
        auto *bar = new QPushButton(u"Back"_qs, screen);
        bar->setGeometry(10, 10, 100, 40);
        auto *page = new QWidget(screen);
        page->setGeometry(0, 60, 375, 600);
        auto *link = new QPushButton(u"Questions"_qs, page);
        link->setGeometry(10, 10, 200, 30);
        m_app->window()->setRootViewController(screen);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
        link->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), link);

        ActivityIndicator &indicator = ActivityIndicator::shared();
        indicator.lockView(page);
        QWidget *layer = indicator.layerOver(page);
        if (meanwhile == u"adds"_qs) {
            auto *shown = new QPushButton(u"Answers"_qs, page);
            shown->setGeometry(page->rect());
            shown->show();
            QTRY_COMPARE(page->children().last(), layer);
        } else if (meanwhile == u"resized"_qs) {
            page->resize(375, 300);
            QCOMPARE(layer->geometry(), page->rect());
        } else if (meanwhile == u"locked"_qs) {
            indicator.lockView(page);
            QCOMPARE(indicator.layerOver(page), layer);
        }
        QCOMPARE(QApplication::focusWidget(), layer);
        QAccessibleInterface *loader = QAccessible::queryAccessibleInterface(layer);
        QCOMPARE(loader->role(), QAccessible::ProgressBar);
        QCOMPARE(loader->text(QAccessible::Name), u"Loading"_qs);
        QVERIFY(!loader->state().invisible);
        QVERIFY(!loader->state().offscreen);
        QVERIFY(loader->state().focused);
        QVERIFY(loader->state().focusable);
        QVERIFY(loader->state().busy);
        QCOMPARE(loader->childCount(), 0);
        // The view holds the layer alone, as a screen reader finds it.
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(page);
        QVERIFY(!view->state().invisible);
        QCOMPARE(view->childCount(), 1);
        QCOMPARE(view->child(0)->object(), layer);
        QCOMPARE(KeyboardAccess::focusChain(screen), QList<QWidget *>{bar});

        while (indicator.layerOver(page))
            indicator.unlock(page);
        QCOMPARE(QApplication::focusWidget(), link);
        QVERIFY(!QAccessible::queryAccessibleInterface(link)->state().invisible);
        QVERIFY(KeyboardAccess::focusChain(screen).contains(link));
    }

    // As the layer goes, the keyboard it held comes back into the view: to
    // the control it was taken from, or, when that control went or hides
    // meanwhile (a page drawn in a new widget once a link crossed to
    // another site), to the view's first control; never nowhere.
    void keyboardComesBackIntoTheViewAsTheLayerGoes_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing") << QString();
        QTest::newRow("its-control-is-replaced") << u"replaced"_qs;
        QTest::newRow("its-control-hides") << u"hidden"_qs;
    }
    void keyboardComesBackIntoTheViewAsTheLayerGoes()
    {
        QFETCH(QString, meanwhile);
        auto *screen = new Screen;
        auto *bar = new QPushButton(u"Back"_qs, screen);
        bar->setGeometry(10, 10, 100, 40);
        auto *page = new QWidget(screen);
        page->setGeometry(0, 60, 375, 600);
        auto *drawn = new QLineEdit(page);
        drawn->setGeometry(page->rect());
        m_app->window()->setRootViewController(screen);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
        drawn->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), drawn);

        ActivityIndicator &indicator = ActivityIndicator::shared();
        indicator.lockView(page);
        QCOMPARE(QApplication::focusWidget(), indicator.layerOver(page));
        QWidget *expected = drawn;
        if (meanwhile == u"replaced"_qs) {
            delete drawn;
            expected = new QLineEdit(page);
            expected->setGeometry(page->rect());
            expected->show();
        } else if (meanwhile == u"hidden"_qs) {
            drawn->hide();
            expected = new QLineEdit(page);
            expected->setGeometry(0, 0, 375, 40);
            expected->show();
        }
        indicator.unlock(page);
        QVERIFY(!indicator.layerOver(page));
        QCOMPARE(QApplication::focusWidget(), expected);
        QTest::keyClicks(QApplication::focusWidget(), u"x"_qs);
        QCOMPARE(static_cast<QLineEdit *>(expected)->text(), u"x"_qs);
    }

    void indicatorWithoutWindowDoesNothing()
    {
        UIApplication::shared()->setDelegate(nullptr);
        ActivityIndicator::shared().lockView();
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QVERIFY(!ActivityIndicator::shared().isShown());
    }

    void colourFromHex()
    {
        QCOMPARE(ActivityIndicator::UIColorFromHex(0xFFFFFF), QColor(Qt::white));
        QCOMPARE(ActivityIndicator::UIColorFromHex(0x000000), QColor(Qt::black));
        QVERIFY(std::abs(ActivityIndicator::UIColorFromHex(0xFF8800, 0.5).alphaF() - 0.5f) < 0.001f);
    }

private:
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;

    // A screen with one button, shown; clicks counts its presses.
    void showScreenWithAButton(int &clicks)
    {
        auto *screen = new Screen;
        auto *button = new QPushButton(u"Tap"_qs, screen);
        button->setGeometry(10, 10, 100, 40);
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        m_app->window()->setRootViewController(screen);
        m_app->show();
    }

    // A click where the button is, on whatever lies on top of it there.
    void clickOnTheButton() { QTest::mouseClick(m_app->window()->childAt(QPoint(50, 30)), Qt::LeftButton); }
};

QTEST_MAIN(TestAlertsAndIndicator)
#include "tst_AlertsAndIndicator.moc"
