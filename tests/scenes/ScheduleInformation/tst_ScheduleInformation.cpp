// The date and time-slot screen through its widgets, opened as the location
// scene opens it, against a scripted server: the days and slots shown, the
// choice of a day and a slot, the schedule request and the summary that
// follows.

#include "support/SceneTestEnvironment.h"
#include "support/NoSuccessAnswers.h"

#include "core/Order.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/MVButton.h"
#include "network/NetworkRequestConstants.h"
#include "platform/controls/UIHorizontalScrollView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/JsonMapper.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/ViewTags.h"
#include "scenes/ScheduleInformation/DateSelectionView.h"
#include "scenes/ScheduleInformation/ScheduleInformationHandOver.h"
#include "scenes/ScheduleInformation/ScheduleInformationInteractor.h"
#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"
#include "scenes/ScheduleInformation/TimeSlotCircleView.h"
#include "scenes/ScheduleOrderDetail/DeliveryTimeTableViewCell.h"
#include "scenes/ScheduleOrderDetail/OrderScheduleInformation.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailViewController.h"
#include "support/DeviceZone.h"
#include "support/LoopbackHttpServer.h"

#include <QAccessible>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <memory>
#include <numbers>

using namespace Qt::StringLiterals;

// Lets ScriptedAnswer serve as a QTest data column.
Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

// Path fragments for the time-slot and schedule endpoints, used both to script answers and to read
// back recorded requests.
const QByteArray kTimeSlots = "/timeslot/";
const QByteArray kSchedule = "/schedule/";

// The order as the server would send it, decoded through JsonMapper; the checks below expect its
// tracking_number, so_number, client_id, client_name and business_type in the outgoing requests,
// and its order_type as the transit_type.
QJsonObject orderJson()
{
    return QJsonObject{
        {"tracking_number", "ZV-7001"},
        {"so_number", "SO-7001"},
        {"live_status", ""},
        {"delivery_driver_name", ""},
        {"status_name", "Dispatched"},
        {"client_id", "7"},
        {"client_name", "Acme Stores"},
        {"business_type", "B2C"},
        {"order_type", "delivery"},
        {"delivery_scheduledate", ""},
        {"delivery_lat", ""},
        {"delivery_lng", ""},
        {"delivery_address_line", ""},
        {"status_code", "DSP"},
        {"delivery_isscheduled", false},
        {"delivery_timeslot", ""},
        {"live_status_code", ""},
        {"is_schedulable", true},
    };
}

Order order()
{
    // Decoded afresh on each call; the summary check compares against a new copy.
    return JsonMapper::fromJsonObject<Order>(orderJson());
}

// The delivery point: lat, lng and geofence_code go into both requests, addressLine is shown in
// addressLabel, and comments appear in nameLabel.
SchedulingLocationDetails point()
{
    SchedulingLocationDetails details;
    details.lat = u"23.6012"_s;
    details.lng = u"58.5461"_s;
    details.geofence_code = u"MCT-01"_s;
    details.addressLine = u"12 Harbour Road, Muttrah"_s;
    details.comments = u"Blue gate, second floor"_s;
    return details;
}

// An undefined id or resources leaves the key out altogether, while QJsonValue::Null is kept as an
// explicit null, so the rows can build every kind of incomplete slot.
QJsonObject slot(const QString &text, const QJsonValue &id, const QJsonValue &resources)
{
    QJsonObject object{{"timeslot", text}};
    if (!id.isUndefined())
        object.insert("timeslot_id", id);
    if (!resources.isUndefined())
        object.insert("resource_ids", resources);
    return object;
}

QJsonObject day(const QString &date, const QString &label, const QJsonValue &daySlots)
{
    // Leaving slots undefined omits the "slots" key, unlike an empty array.
    QJsonObject object{{"date", date}, {"day", label}};
    if (!daySlots.isUndefined())
        object.insert("slots", daySlots);
    return object;
}

// The two slots of the first fixture day.
QJsonArray fixtureSlots()
{
    // "9:00:00_12:00:00" is shown as "9:00-12:00": seconds are dropped and "_" becomes "-". The
    // resource ids, 7.5 among them, are sent back exactly as given.
    return QJsonArray{slot("9:00:00_12:00:00", "S1", QJsonArray{3, 7.5}), slot("13:00_16:30", "S2", QJsonArray{4})};
}

// 2017-06-15 with two slots; 2017-06-16 without any.
QJsonObject fixtureDays()
{
    return QJsonObject{{"timeslots", QJsonArray{day("2017-06-15", "Thu", fixtureSlots()),
                                                day("2017-06-16", "Fri", QJsonArray{})}}};
}

// n well-formed slots, an hour apart from eight o'clock.
QJsonArray hourlySlots(int n)
{
    QJsonArray list;
    for (int i = 0; i < n; ++i) {
        // For i = 0 this gives "8:00:00_9:00:00", id "S0" and resources [0], shown as "8:00-9:00".
        list.append(slot(u"%1:00:00_%2:00:00"_s.arg(8 + i).arg(9 + i), u"S%1"_s.arg(i), QJsonArray{i}));
    }
    return list;
}

ScriptedAnswer successWithoutData()
{
    // A success body holding only its status, with no payload.
    return ScriptedAnswer::json(200, QJsonObject{{"status", "success"}});
}

bool sameColor(QRgb pixel, const QColor &color)
{
    // Allows two units per channel, so colours drawn on the dial can still match exactly; alpha is
    // ignored.
    const QColor c(pixel);
    return std::abs(c.red() - color.red()) <= 2 && std::abs(c.green() - color.green()) <= 2
        && std::abs(c.blue() - color.blue()) <= 2;
}

// A point of a face at 0.6 of its radius in the direction of a dial position.
QPoint dialPoint(const QWidget *face, double hours)
{
    // 30 degrees per hour counted from twelve o'clock. The −90 turns angle 0 from pointing right
    // to pointing up, and y grows downward, so angles run clockwise. For example, 10.5 gives 225°,
    // which points up and to the left.
    const double angle = (hours * 30.0 - 90.0) * std::numbers::pi / 180.0;
    // 0.6 of the radius keeps the sample well inside the face, away from its rim.
    const double radius = face->width() / 2.0 * 0.6;
    return QPoint(int(std::lround(face->width() / 2.0 + radius * std::cos(angle))),
                  int(std::lround(face->height() / 2.0 + radius * std::sin(angle))));
}

} // namespace

class tst_ScheduleInformation : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QPointer<AppNavigationController> m_navigation;
    // A QPointer, so it reads null once the screen is deleted, which answerAfterTheScreenHasGone
    // waits for.
    QPointer<ScheduleInformationViewController> m_screen;

    // Makes the screen through its hand-over header, as the location scene
    // does, and pushes it above a stand-in for that scene.
    void open(int width = 375, const std::optional<SchedulingLocationDetails> &details = point())
    {
        // The window is resized before anything is built, so the screen is laid out at this width
        // from the start.
        SceneTest::window()->resize(width, 667);
        auto *root = new UIViewController;
        m_navigation = new AppNavigationController(root);
        SceneTest::window()->setRootViewController(m_navigation);
        const auto next = ScheduleInformation::newScreen();
        // Order and point are handed over before the push, which loads the view, as the check two
        // lines later confirms.
        next.dataDestination->setScheduledOrder(order());
        next.dataDestination->setLocationDetails(details);
        m_screen = qobject_cast<ScheduleInformationViewController *>(next.viewController);
        QVERIFY(m_screen);
        m_navigation->pushViewController(m_screen, false);
        QVERIFY(m_screen->isViewLoaded());
        // The width reaches the screen only after layout, hence the retrying compare.
        QTRY_COMPARE(m_screen->width(), width);
    }

    void openWithDays(const QJsonObject &days, int width = 375)
    {
        // The answer is routed before open, because opening sends the time-slot request.
        m_server.on("GET", kTimeSlots, SceneTest::success(days));
        open(width);
        settle();
    }

    // Waits until the activity indicator holds no locks.
    static void settle() { QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0); }

    [[nodiscard]] DateSelectionView *cell(int day) const
    {
        // Day cells are tagged startSelectedDateViewTag plus their index; past the last day this
        // yields null.
        return qobject_cast<DateSelectionView *>(
            ViewTags::viewWithTag(m_screen, ScheduleInformationViewController::startSelectedDateViewTag + day));
    }

    // The faces, labels and buttons of the row, by their tags.
    [[nodiscard]] TimeSlotCircleView *face(int slot) const
    {
        return qobject_cast<TimeSlotCircleView *>(
            ViewTags::viewWithTag(m_screen->timeScrollView(), ScheduleInformationViewController::faceTagBase + slot));
    }
    [[nodiscard]] UILabel *label(int slot) const
    {
        return qobject_cast<UILabel *>(
            ViewTags::viewWithTag(m_screen->timeScrollView(), ScheduleInformationViewController::labelTagBase + slot));
    }
    [[nodiscard]] UIButton *slotButton(int slot) const
    {
        TimeSlotCircleView *f = face(slot);
        // Only direct children are searched, so the first UIButton found belongs to this face.
        return f ? f->findChild<UIButton *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    [[nodiscard]] QStringList rowLabels() const
    {
        QStringList texts;
        // Stops at the first missing label, giving the texts of slots 0 to n−1 in order.
        for (int i = 0; UILabel *l = label(i); ++i)
            texts << l->text();
        return texts;
    }

    void tapDay(int day)
    {
        DateSelectionView *c = cell(day);
        QVERIFY(c);
        // Scrolled without animation before the click, so the button is inside the strip's visible
        // part.
        m_screen->dateScrollView()->scrollRectToVisible(c->geometry(), false);
        QTest::mouseClick(c->dateButton(), Qt::LeftButton);
    }

    void pressSlot(int slot)
    {
        UIButton *button = slotButton(slot);
        QVERIFY(button);
        m_screen->timeScrollView()->scrollRectToVisible(ScheduleInformationViewController::slotScrollRect(slot), false);
        // Clicks the button's centre.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    void pressSchedule() { QTest::mouseClick(m_screen->scheduleButton(), Qt::LeftButton); }

    static void dismissAlert()
    {
        // Presses "Okay" on the newest alert and waits until the alert count has dropped by one.
        const QList<UIAlertController *> shown = SceneTest::alerts();
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown.last()->triggerAction(u"Okay"_s));
        QTRY_COMPARE(SceneTest::alerts().size(), shown.size() - 1);
    }

    [[nodiscard]] QList<RecordedRequest> scheduleRequests() const { return m_server.requests("POST", kSchedule); }

    [[nodiscard]] ScheduleOrderDetailViewController *summaryScreen() const
    {
        return m_navigation ? qobject_cast<ScheduleOrderDetailViewController *>(m_navigation->topViewController())
                            : nullptr;
    }

    [[nodiscard]] std::optional<OrderSummaryInfo> summaryHandedOver() const
    {
        ScheduleOrderDetailViewController *summary = summaryScreen();
        // Follows the summary's router to its data destination; a missing link yields nullopt
        // rather than a crash.
        if (!summary || !summary->router() || !summary->router()->dataDestination())
            return std::nullopt;
        return summary->router()->dataDestination()->orderSummaryInfo();
    }

    [[nodiscard]] std::shared_ptr<ScheduleInformationInteractor> interactor() const
    {
        // The screen's output as the interactor; null if the output is of another type.
        return std::dynamic_pointer_cast<ScheduleInformationInteractor>(m_screen->output());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(SceneTest::startApi(m_server, m_documents));
        // Fixed locale and zone keep month names and dates the same on every machine.
        DateFormatter::setDefaultLocale(u"en_US"_s);
        DateFormatter::setDefaultTimeZone(QTimeZone::utc());
    }

    void init()
    {
        m_server.reset();
        SceneTest::resetState();
    }

    void cleanup()
    {
        // Waits for requests in flight to finish before tearing down. Clearing the root and
        // flushing deferred deletes removes the screens before the next test, and any request the
        // test did not route is then reported.
        settle();
        SceneTest::window()->setRootViewController(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // The order and the point go out as the seven query keys; the days come
    // back as a strip with the first day chosen and the first day's slots as
    // a row with the first slot chosen.
    void showsTheOfferedDaysAndSlots_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("320") << 320;
        QTest::newRow("375") << 375;
        QTest::newRow("414") << 414;
    }

    void showsTheOfferedDaysAndSlots()
    {
        QFETCH(int, width);
        // Held back until release, so the waiting state can be checked first.
        m_server.on("GET", kTimeSlots, SceneTest::success(fixtureDays()).heldBack());
        open(width);
        // While the answer is held, the indicator is up and Schedule is off.
        QVERIFY(ActivityIndicator::shared().isShown());
        QVERIFY(!m_screen->scheduleButton()->isEnabled());
        QVERIFY(m_server.waitForRequests(1));
        // Releasing lets the one held answer go.
        QCOMPARE(m_server.release(), 1);
        settle();

        const QList<RecordedRequest> asked = m_server.requests("GET", kTimeSlots);
        QCOMPARE(asked.size(), 1);
        const QMap<QString, QString> query = asked.first().queryItems();
        const QMap<QString, QString> expected{{"business_type", "B2C"}, {"client_id", "7"},
                                              {"client_name", "Acme Stores"}, {"so_number", "SO-7001"},
                                              {"lat", "23.6012"}, {"lng", "58.5461"}, {"geofence_code", "MCT-01"}};
        QCOMPARE(query, expected);

        QCOMPARE(m_screen->addressLabel()->text(), u"12 Harbour Road, Muttrah"_s);
        QCOMPARE(m_screen->nameLabel()->text(), u"Blue gate, second floor"_s);
        QVERIFY(SceneTest::alerts().isEmpty());

        // The strip: day labels in capitals over the day numbers, the first
        // day raised with its shadow.
        QVERIFY(cell(0) && cell(1) && !cell(2));
        QCOMPARE(cell(0)->dayLabel()->text(), u"THU"_s);
        QCOMPARE(cell(0)->dateLabel()->text(), u"15"_s);
        QCOMPARE(cell(1)->dayLabel()->text(), u"FRI"_s);
        QCOMPARE(cell(1)->dateLabel()->text(), u"16"_s);
        QCOMPARE(ViewTags::tag(cell(1)->dateButton()), 1);
        QCOMPARE(cell(0)->geometry(), QRect(0, 5, 100, 55));
        QCOMPARE(cell(1)->geometry(), QRect(102, 10, 100, 49));
        QCOMPARE(ViewLayer::of(cell(0))->shadowOpacity(), 0.5);
        // Two cells: 100·2 + 15 = 215.
        QCOMPARE(m_screen->dateScrollView()->contentSize(), QSizeF(215, 60));
        QCOMPARE(m_screen->deliveryDateTimeLabel()->text(), u"June 2017"_s);
        QCOMPARE(m_screen->dateIndex(), 0);
        // The tag of the chosen day's cell.
        QCOMPARE(m_screen->lastSelectedButtonTag(), 10000);

        // The row: two columns, the pair centred on the screen.
        QCOMPARE(rowLabels(), (QStringList{u"9:00-12:00"_s, u"13:00-16:30"_s}));
        // Each slot is an 85x120 column holding a 65x65 face at 10,25; columns sit 85 apart, so
        // two slots give a content width of 170.
        QCOMPARE(face(0)->geometry(), QRect(10, 25, 65, 65));
        QCOMPARE(face(0)->parentWidget()->geometry(), QRect(0, 0, 85, 120));
        QCOMPARE(face(1)->parentWidget()->geometry(), QRect(85, 0, 85, 120));
        QCOMPARE(label(1)->geometry(), QRect(0, 95, 85, 21));
        QCOMPARE(m_screen->timeScrollView()->contentSize(), QSizeF(170, 120));
        // At 375 the row starts at 107 and runs to the screen's right edge.
        QCOMPARE(m_screen->timeScrollView()->x(), width / 2 - 80);
        QCOMPARE(m_screen->timeScrollView()->x() + m_screen->timeScrollView()->width(), width);
        QCOMPARE(label(0)->font().pixelSize(), 13);
        QVERIFY(label(0)->font().bold());
        QCOMPARE(label(0)->textColor(), AppColors::appThemeSelectedColor());
        QVERIFY(!label(1)->font().bold());
        QCOMPARE(label(1)->textColor(), AppColors::appStrokeColor());
        QCOMPARE(m_screen->selectedDeliveryTime(), u"9:00-12:00"_s);
        QCOMPARE(m_screen->timeIndex(), 0);
        QVERIFY(m_screen->scheduleButton()->isEnabled());

        // The dial hours drawn: 9 to 12 fills the upper left quarter, 13:00
        // to 16:30 the quarter from one o'clock to four.
        const QImage first = face(0)->grab().toImage();
        // 10.5 lies between 9 and 12, so it is filled in the theme colour; 4.5 lies outside the
        // span and stays white.
        QVERIFY(sameColor(first.pixel(dialPoint(face(0), 10.5)), AppColors::appThemeSelectedColor()));
        QVERIFY(sameColor(first.pixel(dialPoint(face(0), 4.5)), Qt::white));
        const QImage second = face(1)->grab().toImage();
        // On the face that is not chosen, 2.5 lies inside 13:00 to 16:30 and 7.5 outside; the two
        // are drawn in different colours.
        QVERIFY(sameColor(second.pixel(dialPoint(face(1), 2.5)), AppColors::DateViewBGColor()));
        QVERIFY(sameColor(second.pixel(dialPoint(face(1), 7.5)), AppColors::appLightGreyColor()));
    }

    // Schedule without touching a slot sends the first slot of the first
    // day, in exactly the twelve keys; the summary follows with what the
    // screen showed.
    // What a screen reader hears of the strip and the row: the days as they
    // stand, left to right, and which day and which slot are chosen, one of
    // each at a time; the choice is not told by colour alone. A screen
    // reader's press chooses as a tap does.
    void chosenDayAndSlotAreCheckedInScreenOrder()
    {
        openWithDays(QJsonObject{{"timeslots", QJsonArray{day("2017-06-15", "Thu", hourlySlots(3)),
                                                          day("2017-06-16", "Fri", hourlySlots(2)),
                                                          day("2017-06-17", "Sat", hourlySlots(4))}}});
        // Collects the radio buttons under the scroll view's content, marking the checked ones.
        const auto listed = [](QWidget *row) {
            QStringList names;
            QAccessibleInterface *content = QAccessible::queryAccessibleInterface(
                qobject_cast<UIHorizontalScrollView *>(row)->contentView());
            QList<QAccessibleInterface *> pending;
            for (int i = 0; i < content->childCount(); ++i)
                pending << content->child(i);
            // Depth first, in the order given.
            while (!pending.isEmpty()) {
                QAccessibleInterface *node = pending.takeFirst();
                if (node->role() == QAccessible::RadioButton)
                    names << node->text(QAccessible::Name) + (node->state().checked ? u" (checked)"_s : QString());
                QList<QAccessibleInterface *> children;
                for (int i = 0; i < node->childCount(); ++i)
                    children << node->child(i);
                // Children are put ahead of the remaining siblings, which makes the walk
                // pre-order, following the accessibility order.
                pending = children + pending;
            }
            return names;
        };
        QCOMPARE(listed(m_screen->dateScrollView()), (QStringList{u"THU 15 (checked)"_s, u"FRI 16"_s, u"SAT 17"_s}));
        QCOMPARE(listed(m_screen->timeScrollView()),
                 (QStringList{u"8:00-9:00 (checked)"_s, u"9:00-10:00"_s, u"10:00-11:00"_s}));

        // The second day, chosen by a screen reader's press.
        QAccessibleInterface *friday = QAccessible::queryAccessibleInterface(cell(1)->dateButton());
        QCOMPARE(friday->role(), QAccessible::RadioButton);
        // An accessibility press, not a mouse click.
        friday->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(listed(m_screen->dateScrollView()), (QStringList{u"THU 15"_s, u"FRI 16 (checked)"_s, u"SAT 17"_s}));
        // Friday has two slots, and its first one becomes checked.
        QCOMPARE(listed(m_screen->timeScrollView()), (QStringList{u"8:00-9:00 (checked)"_s, u"9:00-10:00"_s}));

        // Its second slot, by a tap.
        pressSlot(1);
        QCOMPARE(listed(m_screen->timeScrollView()), (QStringList{u"8:00-9:00"_s, u"9:00-10:00 (checked)"_s}));
    }

    void untouchedScheduleSendsTheFirstSlot()
    {
        openWithDays(fixtureDays());
        // The 100 ms delay keeps the answer back long enough for the indicator to be seen.
        m_server.on("POST", kSchedule, SceneTest::success(QJsonObject{{"message", "Scheduled"}}).after(100));
        pressSchedule();
        QVERIFY(ActivityIndicator::shared().isShown());
        settle();

        QCOMPARE(scheduleRequests().size(), 1);
        const QJsonObject body = scheduleRequests().first().jsonBody();
        // All twelve keys; the day and slot are those of the first day and first slot.
        const QJsonObject expected{
            {"tracking_number", "ZV-7001"},
            {"transit_type", "delivery"},
            {"client_id", "7"},
            {"address_line", "12 Harbour Road, Muttrah"},
            {"address_lat", "23.6012"},
            {"address_lng", "58.5461"},
            {"address_geofence_code", "MCT-01"},
            {"time_slot_id", "S1"},
            {"resource_ids", QJsonArray{3, 7.5}},
            {"scheduled_date", "2017-06-15"},
            {"comments", "Blue gate, second floor"},
            {"so_number", "SO-7001"},
        };
        QCOMPARE(body, expected);

        QTRY_VERIFY(summaryScreen());
        const std::optional<OrderSummaryInfo> summary = summaryHandedOver();
        QVERIFY(summary);
        QCOMPARE(summary->order(), order());
        QCOMPARE(summary->status(), localized(u"Delivery_Scheduled"_s));
        // The status is the localized text, never the bare key.
        QVERIFY(summary->status() != u"Delivery_Scheduled"_s);
        QCOMPARE(summary->addressLine(), u"12 Harbour Road, Muttrah"_s);
        QCOMPARE(summary->deliveryDate(), u"15 June 2017"_s);
        QCOMPARE(summary->deliveryTime(), u"9:00-12:00"_s);
        QCOMPARE(summary->deliveryMessage(), u"Scheduled"_s);
        // The interactor keeps the same summary it handed over.
        QCOMPARE(interactor()->orderSummaryInfo(), summary);
        // The time-slot screen stays below the summary.
        QCOMPARE(m_navigation->viewControllers().size(), 3);
        QVERIFY(SceneTest::alerts().isEmpty());
    }

    // The day the schedule request carries is sent as the server gave it
    // (an unpadded one padded: dateOnlyDaysInEveryZone); the summary writes
    // it out, or, when it is no year-month-day day, shows it as it is
    // rather than some other day.
    void summaryDate_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("shown");
        // A year-month-day date is written out with its day kept at two digits; anything else is
        // shown as received, and empty stays empty.
        QTest::newRow("day") << u"2017-06-05"_s << u"05 June 2017"_s;
        QTest::newRow("slashes") << u"2017/06/05"_s << u"2017/06/05"_s;
        QTest::newRow("words") << u"next Monday"_s << u"next Monday"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void summaryDate()
    {
        QFETCH(QString, date);
        QFETCH(QString, shown);
        openWithDays(QJsonObject{{"timeslots", QJsonArray{day(date, "Mon", fixtureSlots())}}});
        m_server.on("POST", kSchedule, SceneTest::success(QJsonObject{{"message", "Scheduled"}}));
        pressSchedule();
        settle();
        // Sent exactly as the server gave it, in every row.
        QCOMPARE(scheduleRequests().first().jsonBody().value("scheduled_date").toString(), date);
        QTRY_VERIFY(summaryHandedOver());
        QCOMPARE(summaryHandedOver()->deliveryDate(), shown);
    }

    // A day of the answer is a day of the calendar wherever the device is,
    // also where its clocks jump past midnight that day and when month or
    // day come unpadded: the heading names its month, the strip its day,
    // the schedule request carries it as year-month-day and the summary
    // writes it out.
    void dateOnlyDaysInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("sent");
        struct Day
        {
            const char *date;
            const char *heading;
            const char *number;
            const char *summary;
            const char *sent;
        };
        const Day santiago{"2026-09-06", "September 2026", "06", "06 September 2026", "2026-09-06"};
        const Day beirut{"2027-03-28", "March 2027", "28", "28 March 2027", "2027-03-28"};
        const Day havana{"2027-03-14", "March 2027", "14", "14 March 2027", "2027-03-14"};
        // An unpadded day "2027-1-5" shows "05" and is sent as "2027-01-05".
        const Day unpadded{"2027-1-5", "January 2027", "05", "05 January 2027", "2027-01-05"};
        const std::pair<const char *, Day> rows[] = {
            {"UTC", santiago},          {"UTC", beirut},         {"UTC", havana},
            {"America/Santiago", santiago}, {"Asia/Beirut", beirut}, {"America/Havana", havana},
            {"UTC", unpadded},          {"America/Santiago", unpadded},
        };
        // Each row's tag is its zone followed by its date.
        for (const auto &[zone, d] : rows) {
            QTest::addRow("%s %s", zone, d.date)
                << QByteArray(zone) << QString::fromLatin1(d.date) << QString::fromLatin1(d.heading)
                << QString::fromLatin1(d.number) << QString::fromLatin1(d.summary) << QString::fromLatin1(d.sent);
        }
    }

    void dateOnlyDaysInEveryZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, date);
        QFETCH(QString, heading);
        QFETCH(QString, number);
        QFETCH(QString, summary);
        QFETCH(QString, sent);
        const DeviceZone device(zone);
        openWithDays(QJsonObject{{"timeslots", QJsonArray{day(date, "Sun", fixtureSlots()),
                                                          day("2017-06-16", "Fri", fixtureSlots())}}});
        QCOMPARE(cell(0)->dateLabel()->text(), number);
        QCOMPARE(m_screen->deliveryDateTimeLabel()->text(), heading);
        // Back to it from another day.
        tapDay(1);
        QCOMPARE(m_screen->deliveryDateTimeLabel()->text(), u"June 2017"_s);
        tapDay(0);
        QCOMPARE(m_screen->deliveryDateTimeLabel()->text(), heading);

        m_server.on("POST", kSchedule, SceneTest::success(QJsonObject{{"message", "Scheduled"}}));
        pressSchedule();
        settle();
        QCOMPARE(scheduleRequests().size(), 1);
        QCOMPARE(scheduleRequests().first().jsonBody().value("scheduled_date").toString(), sent);
        QTRY_VERIFY(summaryScreen());
        QCOMPARE(summaryHandedOver()->deliveryDate(), summary);
        // And the summary shows it.
        const auto *dateView = summaryScreen()->findChild<OrderScheduleInformation *>(u"deliveryDateView"_s);
        QVERIFY(dateView);
        QCOMPARE(dateView->subTitleLabel()->text(), summary);
    }

    // A success that says nothing more is a success: the summary follows
    // with an empty message.
    void successWithoutMessage_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        // Three shapes of success: no payload, a payload without a message, and a message that is
        // not text.
        QTest::newRow("no-data") << successWithoutData();
        QTest::newRow("no-message") << SceneTest::success(QJsonObject{});
        QTest::newRow("message-not-text") << SceneTest::success(QJsonObject{{"message", 42}});
    }

    void successWithoutMessage()
    {
        QFETCH(ScriptedAnswer, answer);
        openWithDays(fixtureDays());
        m_server.on("POST", kSchedule, answer);
        pressSchedule();
        settle();
        QTRY_VERIFY(summaryHandedOver());
        QCOMPARE(summaryHandedOver()->deliveryMessage(), QString());
        QVERIFY(SceneTest::alerts().isEmpty());
    }

    // Choosing another slot sends that slot, and its label goes to the summary.
    void pressedSlotIsScheduled()
    {
        openWithDays(fixtureDays());
        pressSlot(1);
        QCOMPARE(m_screen->timeIndex(), 1);
        QCOMPARE(m_screen->selectedDeliveryTime(), u"13:00-16:30"_s);
        QVERIFY(label(1)->font().bold());
        // Once a slot has been pressed, both labels are 12 pixels, and only the chosen one is bold
        // and in the theme colour.
        QCOMPARE(label(1)->font().pixelSize(), 12);
        QCOMPARE(label(1)->textColor(), AppColors::appThemeSelectedColor());
        QVERIFY(!label(0)->font().bold());
        QCOMPARE(label(0)->font().pixelSize(), 12);
        QCOMPARE(label(0)->textColor(), AppColors::appStrokeColor());
        // Shadow and theme border move to the chosen face.
        QCOMPARE(ViewLayer::of(face(1))->shadowOpacity(), 0.5);
        QCOMPARE(ViewLayer::of(face(0))->shadowOpacity(), 0.0);
        QCOMPARE(ViewLayer::of(face(1))->borderColor(), AppColors::appThemeSelectedColor());

        m_server.on("POST", kSchedule, SceneTest::success(QJsonObject{{"message", "Scheduled"}}));
        pressSchedule();
        settle();
        const QJsonObject body = scheduleRequests().first().jsonBody();
        // The second slot's id and resources.
        QCOMPARE(body.value("time_slot_id").toString(), u"S2"_s);
        QCOMPARE(body.value("resource_ids").toArray(), QJsonArray{4});
        QTRY_VERIFY(summaryHandedOver());
        QCOMPARE(summaryHandedOver()->deliveryTime(), u"13:00-16:30"_s);
    }

    // A tap on a day without slots: the exact alert, an empty row, the
    // month of that day, and Schedule off, so nothing can be sent for a
    // slot that is not there. Back on a day with slots, all returns.
    void dayWithoutSlots_data()
    {
        QTest::addColumn<QJsonValue>("daySlots");
        QTest::newRow("empty-list") << QJsonValue(QJsonArray{});
        QTest::newRow("no-list") << QJsonValue(QJsonValue::Undefined);
        // "9:00" has no "_" and is left out, so this day has no slot.
        QTest::newRow("only-unreadable") << QJsonValue(QJsonArray{slot("9:00", "S9", QJsonArray{1})});
    }

    void dayWithoutSlots()
    {
        QFETCH(QJsonValue, daySlots);
        openWithDays(QJsonObject{{"timeslots", QJsonArray{day("2017-06-30", "Fri", fixtureSlots()),
                                                          day("2017-07-01", "Sat", daySlots)}}});
        tapDay(1);
        QCOMPARE(SceneTest::lastAlertMessage(), u"No time slot available for this day"_s);
        dismissAlert();
        QVERIFY(m_screen->timeScrollView()->subviews().isEmpty());
        QVERIFY(!m_screen->scheduleButton()->isEnabled());
        QCOMPARE(m_screen->deliveryDateTimeLabel()->text(), u"July 2017"_s);
        QCOMPARE(m_screen->selectedDeliveryTime(), QString());
        QCOMPARE(m_screen->dateIndex(), 1);
        QCOMPARE(m_screen->lastSelectedButtonTag(), 10001);
        // The tapped day is raised to 102,5 at 55 high, and the first day drops back to 49 high.
        QCOMPARE(cell(1)->geometry(), QRect(102, 5, 100, 55));
        QCOMPARE(ViewLayer::of(cell(1))->shadowOpacity(), 0.5);
        QCOMPARE(cell(0)->geometry(), QRect(0, 10, 100, 49));
        QCOMPARE(ViewLayer::of(cell(0))->shadowOpacity(), 0.0);

        // Calls the handler directly, past the disabled button. The short wait gives a request
        // time to go out, and none may.
        m_screen->scheduleButtonPressed();
        QTest::qWait(50);
        QVERIFY(scheduleRequests().isEmpty());

        tapDay(0);
        QVERIFY(SceneTest::alerts().isEmpty());
        QCOMPARE(rowLabels(), (QStringList{u"9:00-12:00"_s, u"13:00-16:30"_s}));
        QCOMPARE(m_screen->deliveryDateTimeLabel()->text(), u"June 2017"_s);
        QCOMPARE(m_screen->selectedDeliveryTime(), u"9:00-12:00"_s);
        QCOMPARE(m_screen->timeIndex(), 0);
        QCOMPARE(m_screen->lastSelectedButtonTag(), 10000);
        QVERIFY(m_screen->scheduleButton()->isEnabled());
    }

    // The first day offered has no slot: Schedule stays off and the screen
    // says why; the next day's slots turn it on.
    void firstDayWithoutSlots()
    {
        openWithDays(QJsonObject{{"timeslots", QJsonArray{day("2017-06-16", "Fri", QJsonArray{}),
                                                          day("2017-06-17", "Sat", fixtureSlots())}}});
        QCOMPARE(SceneTest::lastAlertMessage(), u"No time slot available for this day"_s);
        dismissAlert();
        QVERIFY(!m_screen->scheduleButton()->isEnabled());
        QVERIFY(m_screen->timeScrollView()->subviews().isEmpty());
        QCOMPARE(m_screen->deliveryDateTimeLabel()->text(), u"June 2017"_s);
        // No schedule route is set, so a request here would be reported in cleanup.
        m_screen->scheduleButtonPressed();

        tapDay(1);
        QVERIFY(SceneTest::alerts().isEmpty());
        QVERIFY(m_screen->scheduleButton()->isEnabled());
        m_server.on("POST", kSchedule, SceneTest::success(QJsonObject{{"message", "Scheduled"}}));
        pressSchedule();
        settle();
        QCOMPARE(scheduleRequests().size(), 1);
        QCOMPARE(scheduleRequests().first().jsonBody().value("scheduled_date").toString(), u"2017-06-17"_s);
    }

    // Tapping the chosen day again only scrolls the strip.
    void tappingTheChosenDayKeepsTheRow()
    {
        openWithDays(fixtureDays());
        pressSlot(1);
        const QWidget *before = face(0);
        tapDay(0);
        // A rebuilt row would have deleted its old faces here; the same face pointer afterwards
        // shows the row was kept.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(face(0), before);
        QCOMPARE(m_screen->timeIndex(), 1);
        QCOMPARE(m_screen->selectedDeliveryTime(), u"13:00-16:30"_s);
        QVERIFY(SceneTest::alerts().isEmpty());
    }

    // A slot text without "_" has no span: it is left out, and the indices
    // count the slots shown, so the slot pressed is the slot sent.
    void slotWithoutSeparatorIsLeftOut()
    {
        openWithDays(QJsonObject{
            {"timeslots", QJsonArray{day("2017-06-15", "Thu",
                                         QJsonArray{slot("9:00", "S0", QJsonArray{1}), fixtureSlots().at(0),
                                                    slot("12:00:00-13:00:00", "SX", QJsonArray{1}),
                                                    fixtureSlots().at(1)})}}});
        QCOMPARE(rowLabels(), (QStringList{u"9:00-12:00"_s, u"13:00-16:30"_s}));
        QCOMPARE(m_screen->shownSlots().size(), 2);
        QCOMPARE(m_screen->timeScrollView()->contentSize(), QSizeF(170, 120));
        QCOMPARE(m_screen->selectedDeliveryTime(), u"9:00-12:00"_s);
        // The shown slot 1 is the server's fourth entry, so "S2" is sent, not the server's second
        // entry "S1".
        pressSlot(1);
        m_server.on("POST", kSchedule, SceneTest::success(QJsonObject{{"message", "Scheduled"}}));
        pressSchedule();
        settle();
        QCOMPARE(scheduleRequests().first().jsonBody().value("time_slot_id").toString(), u"S2"_s);
    }

    // A slot without an id or without its resources cannot be sent:
    // Schedule is off while it is the chosen one.
    void slotThatCannotBeScheduled_data()
    {
        QTest::addColumn<QJsonObject>("broken");
        QTest::newRow("no-id") << slot("13:00_16:30", QJsonValue::Undefined, QJsonArray{4});
        QTest::newRow("empty-id") << slot("13:00_16:30", "", QJsonArray{4});
        QTest::newRow("id-not-text") << slot("13:00_16:30", 12, QJsonArray{4});
        QTest::newRow("no-resources") << slot("13:00_16:30", "S2", QJsonValue::Undefined);
        QTest::newRow("resources-null") << slot("13:00_16:30", "S2", QJsonValue::Null);
        QTest::newRow("resources-not-numbers") << slot("13:00_16:30", "S2", QJsonArray{4, "five"});
    }

    void slotThatCannotBeScheduled()
    {
        QFETCH(QJsonObject, broken);
        openWithDays(QJsonObject{
            {"timeslots", QJsonArray{day("2017-06-15", "Thu", QJsonArray{fixtureSlots().at(0), broken})}}});
        // The broken slot is still shown; only scheduling it is blocked.
        QCOMPARE(rowLabels().size(), 2);
        QVERIFY(m_screen->scheduleButton()->isEnabled());
        pressSlot(1);
        QVERIFY(!m_screen->scheduleButton()->isEnabled());
        m_screen->scheduleButtonPressed();
        QTest::qWait(50);
        QVERIFY(scheduleRequests().isEmpty());
        pressSlot(0);
        QVERIFY(m_screen->scheduleButton()->isEnabled());
    }

    // The server refuses the slot: its text is shown, the choice and
    // Schedule stay, and a second press sends the very same request.
    void refusedScheduleKeepsTheChoice_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("slot-full") << SceneTest::failure(400, u"Slot full"_s, u"4010"_s) << u"Slot full"_s;
        // Adds the shared answers that are not a success, each with the message it should show.
        for (const SceneTest::NoSuccessAnswer &row : SceneTest::noSuccessAnswers())
            QTest::newRow(row.tag.constData()) << row.answer << row.message;
    }

    void refusedScheduleKeepsTheChoice()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        openWithDays(fixtureDays());
        pressSlot(1);
        m_server.on("POST", kSchedule, answer, 1);
        pressSchedule();
        settle();
        QTRY_COMPARE(SceneTest::lastAlertMessage(), message);
        dismissAlert();
        QCOMPARE(m_navigation->topViewController(), m_screen.data());
        QCOMPARE(m_screen->timeIndex(), 1);
        QCOMPARE(m_screen->selectedDeliveryTime(), u"13:00-16:30"_s);
        QVERIFY(m_screen->scheduleButton()->isEnabled());
        // A refusal leaves the interactor without a summary.
        QVERIFY(!interactor()->orderSummaryInfo());

        m_server.on("POST", kSchedule, SceneTest::success(QJsonObject{{"message", "Scheduled"}}));
        pressSchedule();
        settle();
        QCOMPARE(scheduleRequests().size(), 2);
        // Byte-for-byte the same body.
        QCOMPARE(scheduleRequests().at(1).body, scheduleRequests().at(0).body);
        QTRY_VERIFY(summaryScreen());
    }

    // Answers without a day to offer: the screen says so and Schedule stays off.
    void answersWithoutDays_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        const QString none = localized(u"Time slot not available"_s);
        QTest::newRow("empty-list") << SceneTest::success(QJsonObject{{"timeslots", QJsonArray{}}}) << none;
        QTest::newRow("no-list") << SceneTest::success(QJsonObject{}) << none;
        QTest::newRow("list-not-a-list") << SceneTest::success(QJsonObject{{"timeslots", "none"}}) << none;
        // A success without a payload shows "No Data".
        QTest::newRow("no-data") << successWithoutData() << u"No Data"_s;
        QTest::newRow("refused") << SceneTest::failure(400, u"Outside our service area"_s, u"4002"_s)
                                 << u"Outside our service area"_s;
    }

    void answersWithoutDays()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        m_server.on("GET", kTimeSlots, answer);
        open();
        settle();
        QTRY_COMPARE(SceneTest::lastAlertMessage(), message);
        // Exactly one alert, however the answer failed.
        QCOMPARE(SceneTest::alerts().size(), 1);
        QVERIFY(!m_screen->scheduleButton()->isEnabled());
        QVERIFY(m_screen->dateScrollView()->subviews().isEmpty());
        QVERIFY(m_screen->timeScrollView()->subviews().isEmpty());
        // No schedule route is set; the direct call must not send a request.
        m_screen->scheduleButtonPressed();
    }

    // Where the row sits for each number of slots at each width: pairs and
    // triples centred, longer rows from the margin, always ending at the
    // screen's edge; a pressed slot, the last one too, comes fully onto the
    // screen with its label.
    void rowPlacement_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rowX");
        for (const int width : {320, 375, 414}) {
            const QByteArray w = QByteArray::number(width);
            // At 375, one slot starts at 145, two at 107 and three at 62; four or more start at
            // the 10-pixel margin.
            QTest::newRow(QByteArray(w + "-1").constData()) << width << 1 << width / 2 - 42;
            QTest::newRow(QByteArray(w + "-2").constData()) << width << 2 << width / 2 - 80;
            QTest::newRow(QByteArray(w + "-3").constData()) << width << 3 << width / 2 - 125;
            QTest::newRow(QByteArray(w + "-4").constData()) << width << 4 << 10;
            QTest::newRow(QByteArray(w + "-5").constData()) << width << 5 << 10;
            QTest::newRow(QByteArray(w + "-9").constData()) << width << 9 << 10;
        }
    }

    void rowPlacement()
    {
        QFETCH(int, width);
        QFETCH(int, count);
        QFETCH(int, rowX);
        openWithDays(QJsonObject{{"timeslots", QJsonArray{day("2017-06-15", "Thu", hourlySlots(count))}}}, width);
        UIHorizontalScrollView *row = m_screen->timeScrollView();
        QCOMPARE(row->x(), rowX);
        QCOMPARE(row->x() + row->width(), width);
        // 85 pixels of content per slot.
        QCOMPARE(row->contentSize(), QSizeF(85 * count, 120));
        QCOMPARE(face(count - 1)->parentWidget()->geometry(), QRect(85 * (count - 1), 0, 85, 120));

        // The last slot first, then the first. For each, the offset must reach the one
        // contentOffsetToShow gives for slotScrollRect, and the face and its label must lie within
        // the screen.
        for (const int t : {count - 1, 0}) {
            UIButton *button = slotButton(t);
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            QCOMPARE(m_screen->timeIndex(), t);
            QTRY_COMPARE(row->contentOffset(), row->contentOffsetToShow(ScheduleInformationViewController::slotScrollRect(t)));
            for (const QWidget *shown : {static_cast<QWidget *>(face(t)), static_cast<QWidget *>(label(t))}) {
                const QRect onScreen(shown->mapTo(m_screen, QPoint(0, 0)), shown->size());
                QVERIFY2(onScreen.left() >= 0 && onScreen.right() < width,
                         qPrintable(u"slot %1 at %2..%3"_s.arg(t).arg(onScreen.left()).arg(onScreen.right())));
            }
        }
        // After pressing the first slot, its text is the chosen time.
        QCOMPARE(m_screen->selectedDeliveryTime(), u"8:00-9:00"_s);
    }

    // A row of two after a window resize stays centred; one slot after two
    // keeps the pair's place.
    void rowFollowsTheWidth()
    {
        openWithDays(QJsonObject{{"timeslots", QJsonArray{day("2017-06-15", "Thu", hourlySlots(2)),
                                                          day("2017-06-16", "Fri", hourlySlots(1))}}},
                     375);
        // 107 at 375.
        QCOMPARE(m_screen->timeScrollView()->x(), 375 / 2 - 80);
        SceneTest::window()->resize(414, 667);
        QTRY_COMPARE(m_screen->width(), 414);
        // At 414 the row moves to 127 and is 287 wide.
        QCOMPARE(m_screen->timeScrollView()->x(), 414 / 2 - 80);
        QCOMPARE(m_screen->timeScrollView()->width(), 414 - (414 / 2 - 80));
        tapDay(1);
        QCOMPARE(rowLabels(), QStringList{u"8:00-9:00"_s});
        // A single slot stays at 127 rather than taking the one-slot place of 414/2 − 42 = 165.
        QCOMPARE(m_screen->timeScrollView()->x(), 414 / 2 - 80);
    }

    // Any number of days: each cell, the last of ten too, can be tapped
    // into view, and the strip reaches past the last cell.
    void dateStripOfManyDays_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("contentWidth");
        // The widths expected are the larger of 100·n + 15 and the last cell's right edge, 102·n −
        // 2: 815 for 8 days, 916 for 9 and 1018 for 10.
        QTest::newRow("1") << 1 << 115;
        QTest::newRow("5") << 5 << 515;
        QTest::newRow("8") << 8 << 815;
        QTest::newRow("9") << 9 << 916;
        QTest::newRow("10") << 10 << 1018;
    }

    void dateStripOfManyDays()
    {
        QFETCH(int, count);
        QFETCH(int, contentWidth);
        QJsonArray days;
        for (int i = 0; i < count; ++i)
            days.append(day(u"2017-06-%1"_s.arg(10 + i), u"D%1"_s.arg(i), fixtureSlots()));
        openWithDays(QJsonObject{{"timeslots", days}}, 320);
        UIHorizontalScrollView *strip = m_screen->dateScrollView();
        QCOMPARE(strip->contentSize(), QSizeF(contentWidth, 60));
        // Cells are placed 102 apart.
        QCOMPARE(cell(count - 1)->x(), 102 * (count - 1));
        for (const int b : {count - 1, 0}) {
            // Clicked without scrolling first; the tap itself must bring the cell into view.
            QTest::mouseClick(cell(b)->dateButton(), Qt::LeftButton);
            QTRY_COMPARE(strip->contentOffset(),
                         strip->contentOffsetToShow(ScheduleInformationViewController::dateScrollRect(b)));
            const QRect onScreen(cell(b)->mapTo(strip, QPoint(0, 0)), cell(b)->size());
            QVERIFY2(strip->rect().contains(onScreen), qPrintable(u"day %1 at %2"_s.arg(b).arg(onScreen.left())));
            QCOMPARE(m_screen->dateIndex(), b);
        }
        // Up to day five the strip shows the cell with the gap after it.
        QCOMPARE(ScheduleInformationViewController::dateScrollRect(3), QRect(300, 0, 110, 60));
    }

    // A day whose date is not year-month-day shows no number and no month.
    void dayWithAnUnreadableDate()
    {
        openWithDays(QJsonObject{{"timeslots", QJsonArray{day("2017-06-15", "Thu", fixtureSlots()),
                                                          day("tomorrow", "Fri", fixtureSlots())}}});
        // An unreadable date gives an empty number, while its slots are still offered.
        QCOMPARE(cell(1)->dateLabel()->text(), QString());
        tapDay(1);
        QCOMPARE(m_screen->deliveryDateTimeLabel()->text(), QString());
        QCOMPARE(rowLabels().size(), 2);
    }

    // The screen goes while the schedule request runs: the answer is still
    // kept for the summary, nothing is shown and nothing is pushed.
    void answerAfterTheScreenHasGone()
    {
        openWithDays(fixtureDays());
        // A shared reference keeps the interactor alive after the screen is deleted.
        const std::shared_ptr<ScheduleInformationInteractor> kept = interactor();
        m_server.on("POST", kSchedule, SceneTest::success(QJsonObject{{"message", "Scheduled"}}).heldBack());
        pressSchedule();
        // Both the time-slot request and the schedule request have arrived.
        QVERIFY(m_server.waitForRequests(2));
        // Tears the screens down while the schedule answer is still held.
        SceneTest::window()->setRootViewController(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!m_screen);
        QCOMPARE(m_server.release(), 1);
        settle();
        // The interactor still stores the summary from the late answer.
        QTRY_VERIFY(kept->orderSummaryInfo());
        QCOMPARE(kept->orderSummaryInfo()->deliveryMessage(), u"Scheduled"_s);
        QVERIFY(SceneTest::alerts().isEmpty());
    }

    // Without both coordinates there is nothing to ask the server: the
    // screen says something went wrong instead of waiting for nothing.
    void pointWithoutCoordinates_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("lat") << u"lat"_s;
        QTest::newRow("lng") << u"lng"_s;
        QTest::newRow("blank-lat") << u"blank-lat"_s;
    }

    void pointWithoutCoordinates()
    {
        QFETCH(QString, missing);
        SchedulingLocationDetails details = point();
        // A missing latitude, a missing longitude, or a latitude made only of spaces.
        if (missing == u"lat")
            details.lat.reset();
        else if (missing == u"lng")
            details.lng.reset();
        else
            details.lat = u"  "_s;
        // Said without the point's data.
        QTest::ignoreMessage(QtWarningMsg, "no time-slot request: the delivery point has no coordinates");
        open(375, details);
        QTRY_COMPARE(SceneTest::lastAlertMessage(), NetworkRequestConstants().WrongMSG());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        // No request at all, and no indicator lock is left behind.
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(!m_screen->scheduleButton()->isEnabled());
        // The address is still shown.
        QCOMPARE(m_screen->addressLabel()->text(), u"12 Harbour Road, Muttrah"_s);
    }

    // Without a zone code both requests still go, with the code empty.
    void pointWithoutZoneCode()
    {
        SchedulingLocationDetails details = point();
        // Without a zone code and without notes.
        details.geofence_code.reset();
        details.comments.reset();
        m_server.on("GET", kTimeSlots, SceneTest::success(fixtureDays()));
        open(375, details);
        settle();
        QCOMPARE(m_screen->nameLabel()->text(), QString());
        // The query still carries geofence_code, with an empty value.
        QCOMPARE(m_server.requests("GET", kTimeSlots).first().queryItems().value("geofence_code"), QString());
        m_server.on("POST", kSchedule, SceneTest::success(QJsonObject{{"message", "Scheduled"}}));
        pressSchedule();
        settle();
        const QJsonObject body = scheduleRequests().first().jsonBody();
        // Still twelve keys, the two missing ones sent as null.
        QCOMPARE(body.size(), 12);
        QVERIFY(body.value("address_geofence_code").isNull());
        QVERIFY(body.value("comments").isNull());
    }

    // The point's section grows with its address (three lines at most) and
    // notes (two at most), every line shown whole, and the days follow below.
    void longAddressAndNotes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<int>("addressLines");
        QTest::addColumn<int>("notesLines");
        const QString address = u"Building 1234, Way 5678, Al Khuwair Street, next to the big mosque, Muttrah"_s;
        const QString notes = u"Ring twice, then call; the entrance is at the back, behind the pharmacy"_s;
        // Twelve repetitions, long enough to need more lines than either label allows.
        const QString endless = QStringList(12, u"Muttrah Corniche"_s).join(u", "_s);
        for (const int width : {320, 375, 414}) {
            QTest::addRow("short-%d", width) << width << u"12 Harbour Road"_s << u"Blue gate"_s << 1 << 1;
            QTest::addRow("long-%d", width) << width << address << notes << 2 << 2;
            QTest::addRow("endless-%d", width) << width << endless << endless << 3 << 2;
        }
        // With no notes, the notes label still keeps one line's height.
        QTest::addRow("no-notes") << 375 << address << QString() << 2 << 1;
    }

    void longAddressAndNotes()
    {
        QFETCH(int, width);
        QFETCH(QString, address);
        QFETCH(QString, notes);
        QFETCH(int, addressLines);
        QFETCH(int, notesLines);
        SchedulingLocationDetails details = point();
        details.addressLine = address;
        details.comments = notes;
        m_server.on("GET", kTimeSlots, SceneTest::success(fixtureDays()));
        open(width, details);
        settle();

        // The height the label's own text layout gives to n lines.
        const auto linesHeight = [](const QLabel *label, int lines) {
            // The height of n lines of "X" wrapped at the label's width, in the label's own font.
            return label->fontMetrics()
                .boundingRect(QRect(0, 0, label->width(), 0), Qt::TextWordWrap, QStringList(lines, u"X"_s).join(u'\n'))
                .height();
        };
        const QLabel *addressLabel = m_screen->addressLabel();
        const QLabel *notesLabel = m_screen->nameLabel();
        // The whole address needs at least one line's height; the label shows it up to three
        // lines.
        const int wholeAddress = std::max(addressLabel->heightForWidth(addressLabel->width()), linesHeight(addressLabel, 1));
        QCOMPARE(addressLabel->height(), std::min(wholeAddress, linesHeight(addressLabel, 3)));
        QCOMPARE(addressLabel->height(), linesHeight(addressLabel, addressLines));
        QCOMPARE(notesLabel->height(), linesHeight(notesLabel, notesLines));
        QVERIFY(notesLabel->geometry().top() > addressLabel->geometry().bottom());
        QVERIFY(m_screen->topView()->height() > notesLabel->geometry().bottom());
        // The day section starts right at the bottom of the point section, and the slot row ends
        // above the footer.
        QCOMPARE(m_screen->segmentView()->y(), m_screen->topView()->height());
        QVERIFY(m_screen->deliveryDateTimeLabel()->mapTo(m_screen, QPoint(0, 0)).y() > m_screen->segmentView()->y());
        QVERIFY(m_screen->timeScrollView()->geometry().bottom() < m_screen->footerView()->y());
    }
};

QTEST_MAIN(tst_ScheduleInformation)
#include "tst_ScheduleInformation.moc"
