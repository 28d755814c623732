// The main road walked with the keyboard alone, through the real screens,
// against the development server: sign in, schedule an order with a place
// picked from the search, the summary, back, the menu, the profile (a
// switch flipped, saved) and sign out. Only key events drive it, sent to the
// window as the window system sends them; no pointer, no accessibility
// action. After every key the control with the keyboard must be shown,
// whole, in the window, with its focus ring.

#include "devserver/DevServerProcess.h"
#include "scenes/ScheduleLocationSelection/LocationTestSupport.h"
#include "support/SceneTestEnvironment.h"

#include "core/TokenKey.h"
#include "core/TokenManager.h"
#include "kit/AppNavigationController.h"
#include "kit/MVButton.h"
#include "kit/StringHelpers.h"
#include "kit/UserInputView.h"
#include "kit/ViewController.h"
#include "network/NetworkService.h"
#include "network/SupportApiRequestBuilder.h"
#include "platform/controls/UISwitch.h"
#include "platform/foundation/JsonMapper.h"
#include "platform/geo/PhotonPlaceAutocomplete.h"
#include "platform/kits/map/MapView.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/FocusRing.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchViewController.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/Profile/ProfileViewController.h"
#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"
#include "scenes/ScheduleLocationSelection/LocationMapView.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailViewController.h"
#include "scenes/SignIn/SignInViewController.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QWindow>

#include <functional>

using namespace SceneTest;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWait = 15000;

QString text(const char *key)
{
    return StringHelpers::localized(QString::fromLatin1(key));
}

QRect frameInWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

QString describe(const QWidget *widget)
{
    if (!widget)
        return u"nothing"_s;
    const QRect frame = frameInWindow(widget);
    return u"%1 \"%2\" at %3,%4 %5x%6"_s.arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
        .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

bool isTextEntry(const QWidget *widget)
{
    const auto *field = qobject_cast<const QLineEdit *>(widget);
    return field && !field->isReadOnly();
}

template<typename Screen>
Screen *topOf(UIViewController *root)
{
    auto *container = qobject_cast<SideMenuController *>(root);
    auto *navigation = qobject_cast<UINavigationController *>(container ? container->mainViewController() : root);
    return navigation ? qobject_cast<Screen *>(navigation->topViewController()) : nullptr;
}

// The app's place suggestions, noting each text they answered once the
// screen has had them: the list is final only with the answer to the whole
// text typed, not one to the letters before it.
class NotedAutocomplete : public PlaceAutocomplete
{
public:
    NotedAutocomplete(const QUrl &geo, QStringList *answered)
        : m_client(geo, u"en"_s), m_answered(answered)
    {
    }

    void findAutocompletePredictions(const QString &query, Completion completion) override
    {
        m_client.findAutocompletePredictions(
            query, [query, completion, answered = m_answered](const QList<AutocompletePrediction> &predictions,
                                                              const std::optional<PlatformError> &error) {
                completion(predictions, error);
                answered->append(query);
            });
    }
    void cancel() override { m_client.cancel(); }

private:
    PhotonPlaceAutocomplete m_client;
    QStringList *m_answered;
};

} // namespace

class tst_KeyboardRoad : public QObject
{
    Q_OBJECT

private:
    DevServerProcess m_server;
    QTemporaryDir m_documents;
    int m_keys = 0;
    QStringList m_answeredSearches;

    static void settle() { QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, kWait); }

    // The control with the keyboard shows whole in the window, and so does
    // its ring.
    static void checkFocusShown(const QString &step)
    {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus && focus->window() == window(), qPrintable(step + u": the keyboard is on "_s + describe(focus)));
        QVERIFY2(focus->isVisible() && !Accessibility::elementsHidden(focus), qPrintable(step + u": hidden "_s + describe(focus)));
        // Whole, but for a hair a holder may trim (an icon a little taller
        // than its field).
        QRect shown = frameInWindow(focus);
        for (const QWidget *holder = focus->parentWidget(); holder; holder = holder->parentWidget())
            shown &= frameInWindow(holder);
        const int hair = std::min({4, focus->width() / 4, focus->height() / 4});
        QVERIFY2(shown.contains(frameInWindow(focus).adjusted(hair, hair, -hair, -hair)),
                 qPrintable(step + u": not in view: "_s + describe(focus)));
        FocusRing *ring = window()->focusRing();
        QWidget *ringed = focus;
        if (auto *table = qobject_cast<UITableView *>(focus); table && table->currentCell())
            ringed = table->currentCell();
        // A frameless field is ringed with the row that draws its frame.
        if (isTextEntry(focus) && ring->target() && ring->target()->isAncestorOf(focus))
            ringed = ring->target();
        QVERIFY2(ring->target() == ringed, qPrintable(step + u": no ring round "_s + describe(ringed)));
        QVERIFY2(window()->rect().contains(ring->ringRect()), qPrintable(step + u": ring out of the window"_s));
    }

    // A key as the window system delivers it, to whatever has the keyboard.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ++m_keys;
        QTest::keyClick(window()->windowHandle(), key, modifiers);
    }

    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window()->windowHandle(), c.toLatin1());
        m_keys += int(text.size());
    }

    // Tab (or Shift-Tab) until found holds for the control with the
    // keyboard, checking each control on the way.
    bool tabTo(const std::function<bool(QWidget *)> &found, const QString &step, bool back = false)
    {
        for (int i = 0; i < 60; ++i) {
            press(back ? Qt::Key_Backtab : Qt::Key_Tab);
            checkFocusShown(step);
            if (QTest::currentTestFailed())
                return false;
            if (found(QApplication::focusWidget()))
                return true;
        }
        qWarning("%s: not reached; the keyboard is on %s", qPrintable(step), qPrintable(describe(QApplication::focusWidget())));
        return false;
    }

    static std::function<bool(QWidget *)> named(const QString &name)
    {
        return [name](QWidget *widget) { return widget && widget->objectName() == name; };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.waitUntilListening());
        QVERIFY(useApi(m_server.url(QString()).toString(), m_documents));
        LocationTest::installServices(m_server.url(u"geo/"_s));
        PlaceAutocomplete::setFactory([this, geo = m_server.url(u"geo/"_s)] {
            return std::make_unique<NotedAutocomplete>(geo, &m_answeredSearches);
        });
        resetState();
        setUserCurrentCountryCode(u"OM"_s);
        MVDataHandler::shared().setDeviceToken(u"a1b2c3d4e5f60718293a4b5c6d7e8f90"_s);
        // The served countries, as the splash screen keeps them.
        bool done = false;
        NetworkService().execute(SupportApiRequestBuilder::getServiceCountryList(
            [&done](const std::optional<QJsonObject> &data, const AppErrorPtr &) {
                if (data)
                    MVDataHandler::shared().setAppServiceCountry(JsonMapper::fromJsonObject<ServiceCountryList::Response>(*data));
                done = true;
            }));
        QTRY_VERIFY_WITH_TIMEOUT(done, kWait);
        QVERIFY(MVDataHandler::shared().appServiceCountry());
    }

    void cleanupTestCase() { dropWindow(); }

    void mainRoadByKeyboard()
    {
        window()->setRootViewController(new AppNavigationController(ViewController::signInViewController()));
        QVERIFY(QTest::qWaitForWindowActive(window()));

        // Sign in: the two fields, then Return.
        QVERIFY(tabTo(named(u"emailIdTextField"_s), u"sign-in"_s));
        type(u"demo@zuvel.test"_s);
        QVERIFY(tabTo(named(u"passwordTextField"_s), u"sign-in"_s));
        type(u"Demo@1234"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(topOf<MVInboxListViewController>(window()->rootViewController()), kWait);
        auto *inbox = topOf<MVInboxListViewController>(window()->rootViewController());
        QTRY_VERIFY_WITH_TIMEOUT(inbox->ordersInProgressTableView()->numberOfRowsInSection(0) > 0, kWait);
        settle();
        checkFocusShown(u"inbox"_s);

        // The inbox: the cards in reading order, down to the first order's Schedule.
        int lastRow = -1;
        bool inOrder = true;
        QVERIFY(tabTo([&](QWidget *widget) {
            auto *button = qobject_cast<MVButton *>(widget);
            if (!button || !button->order())
                return false;
            const UITableView *table = inbox->ordersInProgressTableView();
            for (UITableViewCell *cell : table->visibleCells()) {
                if (cell->isAncestorOf(button)) {
                    const IndexPath path = *table->indexPathForCell(cell);
                    const int row = path.section * 1000 + path.row;
                    inOrder = inOrder && row >= lastRow;
                    lastRow = std::max(lastRow, row);
                }
            }
            return button->order()->tracking_number == u"ZV10000001" && button->orderButtonType() == OrderButtonType::Schedule;
        }, u"inbox"_s));
        QVERIFY(lastRow >= 0);
        QVERIFY2(inOrder, "the cards are not reached in reading order");
        press(Qt::Key_Space);

        // The delivery point: the place search, a place picked with the arrows.
        QTRY_VERIFY_WITH_TIMEOUT(topOf<ScheduleLocationSelectionViewController>(window()->rootViewController()), kWait);
        auto *location = topOf<ScheduleLocationSelectionViewController>(window()->rootViewController());
        QTRY_COMPARE_WITH_TIMEOUT(location->confirmButton()->title(), text("SERVICE_NOT_AVAILABLE_MSG"), kWait);
        checkFocusShown(u"location"_s);
        QVERIFY(tabTo(named(u"placeSearchButton"_s), u"location"_s));
        press(Qt::Key_Space);
        QPointer<GooglePlaceSearchViewController> search = window()->findChild<GooglePlaceSearchViewController *>();
        QVERIFY(search);
        QTRY_COMPARE(QApplication::focusWidget(), search->searchTextField());
        checkFocusShown(u"place search"_s);
        type(u"kargeen"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_answeredSearches.contains(u"kargeen"_s), kWait);
        QVERIFY(!search->searchResults().isEmpty());
        // Down from the field goes into the places found, on the first.
        press(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), search->resultTableView());
        QCOMPARE(search->resultTableView()->currentRow()->row, 0);
        checkFocusShown(u"place search"_s);
        int wanted = -1;
        for (int i = 0; i < search->searchResults().size(); ++i) {
            if (wanted < 0 && search->searchResults().at(i).fullText.contains(u"Kargeen"_s))
                wanted = i;
        }
        QVERIFY(wanted >= 0);
        for (int i = 0; i < wanted; ++i) {
            press(Qt::Key_Down);
            checkFocusShown(u"place search"_s);
        }
        QCOMPARE(search->resultTableView()->currentRow()->row, wanted);
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!search, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(location->confirmButton()->isEnabled(), kWait);
        checkFocusShown(u"location"_s);

        // The map moves from the keyboard too: there and back again.
        MapView *map = location->locationMapView()->userMapView();
        QVERIFY(tabTo([map](QWidget *widget) { return widget == map; }, u"location"_s));
        const QGeoCoordinate picked = map->camera().target;
        press(Qt::Key_Left);
        QVERIFY(map->camera().target.longitude() < picked.longitude());
        press(Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(location->confirmButton()->isEnabled(), kWait);

        // Confirm, and a note for the driver.
        QVERIFY(tabTo(named(u"confirmButton"_s), u"location"_s));
        press(Qt::Key_Space);
        QPointer<UserInputView> note = window()->findChild<UserInputView *>();
        QVERIFY(note);
        QTRY_COMPARE(QApplication::focusWidget(), note->userInputField());
        type(u"Blue gate"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(topOf<ScheduleInformationViewController>(window()->rootViewController()), kWait);
        auto *timeSlots = topOf<ScheduleInformationViewController>(window()->rootViewController());
        settle();
        checkFocusShown(u"time slot"_s);

        // The second day, its first slot, and schedule.
        int days = 0;
        QVERIFY(tabTo([&days](QWidget *widget) { return widget->objectName() == u"dateButton" && ++days == 2; },
                      u"time slot"_s));
        press(Qt::Key_Space);
        settle();
        checkFocusShown(u"time slot"_s);
        QVERIFY(tabTo([](QWidget *widget) {
            return qobject_cast<UIButton *>(widget) && widget->parentWidget()
                   && widget->parentWidget()->metaObject()->className() == QByteArray("TimeSlotCircleView");
        }, u"time slot"_s));
        press(Qt::Key_Space);
        // Tab walked the days after the chosen one, out of view: the strip
        // shows the chosen day again, beside its chosen slot.
        auto *strip = timeSlots->findChild<QWidget *>(u"dateScrollView"_s);
        const QList<UIButton *> dayButtons = strip->findChildren<UIButton *>(u"dateButton"_s);
        const auto chosenDay = std::find_if(dayButtons.cbegin(), dayButtons.cend(),
                                            [](const UIButton *day) { return day->isSelectedState(); });
        QVERIFY(chosenDay != dayButtons.cend());
        QVERIFY2(frameInWindow(strip).contains(frameInWindow(*chosenDay)), qPrintable(describe(*chosenDay)));
        QVERIFY(tabTo(named(u"scheduleButton"_s), u"time slot"_s));
        QVERIFY(timeSlots->findChild<QWidget *>(u"scheduleButton"_s)->isEnabled());
        press(Qt::Key_Space);

        // The summary, and back out of it to the inbox.
        QTRY_VERIFY_WITH_TIMEOUT(topOf<ScheduleOrderDetailViewController>(window()->rootViewController()), kWait);
        settle();
        checkFocusShown(u"summary"_s);
        press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(topOf<MVInboxListViewController>(window()->rootViewController()), kWait);
        settle();
        checkFocusShown(u"inbox again"_s);

        // The menu, and the profile.
        auto *container = qobject_cast<SideMenuController *>(window()->rootViewController());
        QVERIFY(container);
        QVERIFY(tabTo(named(u"ic_menu_white"_s), u"inbox again"_s, true));
        press(Qt::Key_Space);
        QVERIFY(container->isLeftOpen());
        auto *menu = container->leftViewController()->findChild<UITableView *>(u"menuTableView"_s);
        QTRY_COMPARE(QApplication::focusWidget(), menu);
        checkFocusShown(u"menu"_s);
        while (menu->currentRow() && menu->currentRow()->row < 2) {
            press(Qt::Key_Down);
            checkFocusShown(u"menu"_s);
        }
        QVERIFY(Accessibility::shownText(menu->currentCell()).contains(text("Profile")));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(topOf<ProfileViewController>(window()->rootViewController()), kWait);
        QTRY_VERIFY(!container->isLeftOpen());
        auto *profile = topOf<ProfileViewController>(window()->rootViewController());
        settle();
        checkFocusShown(u"profile"_s);

        // A switch flipped with Space, and saved.
        QVERIFY(tabTo([](QWidget *widget) { return qobject_cast<UISwitch *>(widget); }, u"profile"_s));
        auto *flipped = qobject_cast<UISwitch *>(QApplication::focusWidget());
        const bool wasOn = flipped->isOn();
        press(Qt::Key_Space);
        QCOMPARE(flipped->isOn(), !wasOn);
        QTRY_VERIFY(profile->findChild<QWidget *>(u"saveButton"_s)->isEnabled());
        QVERIFY(tabTo(named(u"saveButton"_s), u"profile"_s));
        press(Qt::Key_Space);
        settle();
        for (int i = 0; i < 3 && !alerts().isEmpty(); ++i) {
            checkFocusShown(u"profile saved"_s);
            press(Qt::Key_Return);
        }
        QVERIFY(alerts().isEmpty());

        // Sign out from the menu's last row, confirmed with Return.
        QVERIFY(tabTo(named(u"ic_menu_white"_s), u"profile"_s, true));
        press(Qt::Key_Space);
        QTRY_COMPARE(QApplication::focusWidget(), menu);
        press(Qt::Key_End);
        checkFocusShown(u"menu"_s);
        press(Qt::Key_Return);
        QTRY_COMPARE(alerts().size(), 1);
        checkFocusShown(u"sign-out question"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(topOf<SignInViewController>(window()->rootViewController()), kWait);
        QVERIFY(!TokenManager::token(TokenKey::authToken).has_value());
        qInfo("the road took %d keys", m_keys);
    }
};

QTEST_MAIN(tst_KeyboardRoad)
#include "tst_KeyboardRoad.moc"
