/*
 * Checks how the in-progress order card fills its labels and buttons for each of three kinds of
 * order, and how it hands presses to its delegate. Each test builds a fresh card from its nib with
 * makeCard, fills it through setUp or a fill method directly, then reads the card's labels,
 * buttons and accessibility tree. Data-driven tests pair an order variant with the exact text or
 * visibility expected. The card owns no shared state between tests; only the locale and time zone
 * set once in initTestCase are shared.
 */
#include "kit/MVButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/table/UINib.h"
#include "platform/ui/UIButton.h"
#include "scenes/Inbox/InProgressTableViewCell.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <memory>

namespace {

// Picks which of the card's three fill methods setUp calls; registered as a metatype below so data
// rows can carry it.
enum class Kind { NotScheduled, Scheduled, Completed };

// Logs each press in order together with the button passed, so a test can check both which handler
// ran and which button it received.
struct Recorder : QObject, InProgressTableViewCellDelegate
{
    QStringList taps;
    QList<MVButton *> buttons;
    void didSelectLeftButton(MVButton *b) override { taps << QStringLiteral("left"); buttons << b; }
    void didSelectMiddleButton(MVButton *b) override { taps << QStringLiteral("middle"); buttons << b; }
    void didSelectRightButton(MVButton *b) override { taps << QStringLiteral("right"); buttons << b; }
};

// Baseline order every test starts from; sharedLines and buttonsPerKind compare TN123, Acme Stores
// and 12 Harbour Road verbatim, so changing these values breaks those expectations.
Orders makeOrder()
{
    Orders order;
    order.tracking_number = QStringLiteral("TN123");
    order.so_number = QStringLiteral("SO9");
    order.client_name = QStringLiteral("Acme Stores");
    order.status_code = QStringLiteral("DSP");
    order.status_name = QStringLiteral("Out with the driver");
    order.delivery_address_line = QStringLiteral("12 Harbour Road");
    order.delivery_scheduledate = QStringLiteral("2017-06-01");
    order.delivery_timeslot = QStringLiteral("09:00:00-13:00:00");
    order.is_schedulable = true;
    return order;
}

// The returned pointer owns the card and, through Qt parenting, its child widgets.
std::unique_ptr<InProgressTableViewCell> makeCard()
{
    // The nib's root must be the cell itself; the assert stops a test early if it is not.
    QWidget *view = UINib(InProgressTableViewCell::nibName).instantiate();
    auto *card = qobject_cast<InProgressTableViewCell *>(view);
    Q_ASSERT(card);
    card->awakeFromNib();
    // Showing the card matters: QWidget::isVisible is true only when every ancestor is shown, so
    // visibility checks on labels and buttons would all read false on a hidden card.
    card->resize(375, 240);
    card->show();
    return std::unique_ptr<InProgressTableViewCell>(card);
}

// Maps each Kind to one fill method; adding a Kind needs a case here or the card stays unfilled.
void setUp(InProgressTableViewCell *card, Kind kind, const Orders &order)
{
    switch (kind) {
    case Kind::NotScheduled: card->setDataForNotScheduledOder(order); break;
    case Kind::Scheduled: card->setDataForInProgressOrder(order); break;
    case Kind::Completed: card->setDataForCompletedOrder(order); break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class tst_InProgressTableViewCell : public QObject
{
    Q_OBJECT

private slots:
    // Fixed locale and UTC make the date and time text in sharedLines the same on every machine.
    void initTestCase()
    {
        DateFormatter::setDefaultLocale(QStringLiteral("en_US"));
        DateFormatter::setDefaultTimeZone(QTimeZone::utc());
    }

    // Each row sets status code, live status code and server name, and expects the upper-cased
    // label text; a not-scheduled card ignores both codes.
    void statusText_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("statusCode");
        QTest::addColumn<QString>("liveCode");
        QTest::addColumn<QString>("statusName");
        QTest::addColumn<QString>("expected");
        const QString name = QStringLiteral("Back to the sender");
        QTest::newRow("not-scheduled-ignores-codes") << Kind::NotScheduled << "DLV" << "HLD" << name
                                                     << localized(QStringLiteral("Not Scheduled")).toUpper();
        QTest::newRow("scheduled-plain") << Kind::Scheduled << "DSP" << "" << name
                                         << localized(QStringLiteral("Dispatched")).toUpper();
        // For a scheduled order, a live code of HLD or MSG overrides the status code and reads as
        // On Hold.
        QTest::newRow("scheduled-live-hold-wins") << Kind::Scheduled << "DSP" << "HLD" << name
                                                  << localized(QStringLiteral("On Hold")).toUpper();
        QTest::newRow("scheduled-live-missing") << Kind::Scheduled << "DSP" << "MSG" << name
                                                << localized(QStringLiteral("On Hold")).toUpper();
        // A live code that belongs to completed orders, such as LST, has no effect on a scheduled
        // card.
        QTest::newRow("scheduled-completed-live-ignored") << Kind::Scheduled << "DSP" << "LST" << name
                                                          << localized(QStringLiteral("Dispatched")).toUpper();
        QTest::newRow("completed-live-cancelled") << Kind::Completed << "DLV" << "CXL" << name
                                                  << localized(QStringLiteral("Cancelled")).toUpper();
        QTest::newRow("completed-live-lost") << Kind::Completed << "DLV" << "LST" << name
                                             << localized(QStringLiteral("Lost")).toUpper();
        // RTS has no localized name, so the card falls back to the server's status name,
        // upper-cased.
        QTest::newRow("completed-rts-has-no-name") << Kind::Completed << "DLV" << "RTS" << name
                                                   << QStringLiteral("BACK TO THE SENDER");
        QTest::newRow("completed-scheduled-live-ignored") << Kind::Completed << "DLV" << "HLD" << name
                                                          << localized(QStringLiteral("Delivered")).toUpper();
        QTest::newRow("unknown-code-shows-server-name") << Kind::Scheduled << "ZZZ" << "" << name
                                                        << QStringLiteral("BACK TO THE SENDER");
        // Matching is case-sensitive: "dlv" is treated as unknown and shows the server name rather
        // than Delivered.
        QTest::newRow("unknown-code-lowercase-variant") << Kind::Completed << "dlv" << "" << QStringLiteral("Delivered ok")
                                                        << QStringLiteral("DELIVERED OK");
    }
    // The server name is replaced per row so fallback rows can be told apart from localized names.
    void statusText()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, statusCode);
        QFETCH(QString, liveCode);
        QFETCH(QString, statusName);
        QFETCH(QString, expected);
        Orders order = makeOrder();
        order.status_code = statusCode;
        order.live_status_code = liveCode;
        order.status_name = statusName;
        auto card = makeCard();
        setUp(card.get(), kind, order);
        QCOMPARE(card->statusLabel()->text(), expected);
    }

    void sharedLines_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<bool>("dateShown");
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<QString>("timeText");
        // Worked case: date 2017-06-01 shows as day-month-year 01-06-2017, and slot
        // 09:00:00-13:00:00 splits on the dash into two 12-hour times.
        QTest::newRow("scheduled") << Kind::Scheduled << "2017-06-01" << "09:00:00-13:00:00" << true << "01-06-2017"
                                   << "09:00 AM - 01:00 PM";
        QTest::newRow("short-times") << Kind::Scheduled << "2017-06-01" << "10:00-12:30" << true << "01-06-2017"
                                     << "10:00 AM - 12:30 PM";
        // An end that cannot be read becomes empty while the separator stays, giving " - 12:30
        // PM".
        QTest::newRow("one-end-unreadable") << Kind::Scheduled << "2017-06-01" << "ab-12:30:00" << true
                                            << "01-06-2017" << " - 12:30 PM";
        // The slot must split into exactly two parts; with none or three the whole time text is
        // empty.
        QTest::newRow("no-dash") << Kind::Completed << "2017-06-01" << "10:00" << true << "01-06-2017" << "";
        QTest::newRow("two-dashes") << Kind::Completed << "2017-06-01" << "10:00-11:00-12:00" << true << "01-06-2017"
                                    << "";
        QTest::newRow("empty-date-hidden") << Kind::Scheduled << "" << "10:00-11:00" << false << "" << "10:00 AM - 11:00 AM";
        QTest::newRow("unreadable-date-hidden") << Kind::Scheduled << "2017/06/01" << "10:00-11:00" << false << ""
                                                << "10:00 AM - 11:00 AM";
        // A date that parses in form but not in the calendar (30 February) hides the date line, as
        // an empty or differently formatted one does.
        QTest::newRow("impossible-date-hidden") << Kind::Completed << "2017-02-30" << "" << false << "" << "";
        QTest::newRow("not-scheduled-with-date") << Kind::NotScheduled << "2017-06-01" << "" << true << "01-06-2017"
                                                 << "";
        QTest::newRow("not-scheduled-without-date") << Kind::NotScheduled << "" << "" << false << "" << "";
    }
    // Beyond date and time, each kind shares the tracking, sender and address lines, and leaves
    // the contents line empty.
    void sharedLines()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, date);
        QFETCH(QString, slot);
        QFETCH(bool, dateShown);
        QFETCH(QString, dateText);
        QFETCH(QString, timeText);
        Orders order = makeOrder();
        order.delivery_scheduledate = date;
        order.delivery_timeslot = slot;
        auto card = makeCard();
        setUp(card.get(), kind, order);
        QCOMPARE(card->dateLabel()->isVisible(), dateShown);
        if (dateShown)
            QCOMPARE(card->dateLabel()->text(), dateText);
        QCOMPARE(card->timeLabel()->text(), timeText);
        // The time line is hidden for not-scheduled cards whatever its text.
        QCOMPARE(card->timeLabel()->isVisible(), kind != Kind::NotScheduled);
        QCOMPARE(card->trackingIdLabel()->text(), localized(QStringLiteral("Tracking ID:")) + QStringLiteral(" TN123"));
        QCOMPARE(card->fromLabel()->text(), localized(QStringLiteral("From:")) + QStringLiteral(" Acme Stores"));
        QCOMPARE(card->addressLabel()->text(), QStringLiteral("12 Harbour Road"));
        QVERIFY(card->whatsinsideLabel()->text().isEmpty());
    }

    void buttonsPerKind_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("schedulable");
        QTest::addColumn<QStringList>("shown");
        // Types are compared only where set, and each set button must carry the order with
        // tracking number TN123.
        QTest::addColumn<QList<int>>("types"); // left, middle, right (-1: not set by this kind)
        QTest::addColumn<QString>("rightTitleKey");
        const int cancel = int(OrderButtonType::Cancel);
        const int schedule = int(OrderButtonType::Schedule);
        const int re = int(OrderButtonType::ReSchedule);
        const int track = int(OrderButtonType::Track);
        QTest::newRow("not-scheduled") << Kind::NotScheduled << true << QStringList{"leftButton", "rightButton"}
                                       << QList<int>{cancel, -1, schedule} << "Schedule_Button";
        QTest::newRow("scheduled-schedulable") << Kind::Scheduled << true
                                               << QStringList{"leftButton", "middleButton", "rightButton"}
                                               << QList<int>{cancel, re, track} << "Track_Order_Title";
        // Without is_schedulable the middle button is hidden but still keeps its ReSchedule type
        // and order.
        QTest::newRow("scheduled-not-schedulable") << Kind::Scheduled << false
                                                   << QStringList{"leftButton", "rightButton"}
                                                   << QList<int>{cancel, re, track} << "Track_Order_Title";
        QTest::newRow("completed") << Kind::Completed << true << QStringList{"rightButton"} << QList<int>{-1, -1, track}
                                   << "Track_Order_Title";
    }
    void buttonsPerKind()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, schedulable);
        QFETCH(QStringList, shown);
        QFETCH(QList<int>, types);
        QFETCH(QString, rightTitleKey);
        Orders order = makeOrder();
        order.is_schedulable = schedulable;
        auto card = makeCard();
        setUp(card.get(), kind, order);
        const QList<MVButton *> buttons{card->leftButton(), card->middleButton(), card->rightButton()};
        QStringList visible;
        for (int i = 0; i < 3; ++i) {
            if (buttons[i]->isVisible())
                visible << buttons[i]->objectName();
            if (types[i] >= 0) {
                QCOMPARE(int(buttons[i]->orderButtonType()), types[i]);
                QVERIFY(buttons[i]->order());
                QCOMPARE(buttons[i]->order()->tracking_number, QStringLiteral("TN123"));
            }
        }
        QCOMPARE(visible, shown);
        // The next button stays hidden for every kind.
        QVERIFY(!card->nextButton()->isVisible());
        QCOMPARE(card->rightButton()->title(), localized(rightTitleKey));
        if (kind != Kind::Completed)
            QCOMPARE(card->leftButton()->title(), localized(QStringLiteral("Cancel_Button")));
    }

    // Fills one card twice, so anything the first fill hides must be brought back by the second.
    void reuseRestoresWhatTheKindShows()
    {
        auto card = makeCard();
        Orders order = makeOrder();
        order.is_schedulable = false;
        order.delivery_address_line.clear();
        card->setDataForInProgressOrder(order);
        QVERIFY(!card->middleButton()->isVisible());
        // An empty address leaves the pin with no image.
        QVERIFY(card->addressImage()->pixmap().isNull());

        order.is_schedulable = true;
        order.delivery_address_line = QStringLiteral("3 Quay Street");
        card->setDataForInProgressOrder(order);
        QVERIFY(card->middleButton()->isVisible());
        // The address icon comes back for an order that has an address.
        QVERIFY(!card->addressImage()->pixmap().isNull());
        QVERIFY(card->dateLabel()->isVisible());
    }

    // A card of an order without an address leaves its empty address line
    // (and the pin without its image) out of what a screen reader reads.
    void emptyAddressLineIsNotRead()
    {
        auto card = makeCard();
        // Walks the card's accessibility tree breadth-first and collects the object behind every
        // descendant, at any depth.
        const auto reached = [&card] {
            QList<QObject *> found;
            QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(card.get())};
            while (!pending.isEmpty()) {
                QAccessibleInterface *node = pending.takeFirst();
                for (int i = 0; i < node->childCount(); ++i) {
                    found << node->child(i)->object();
                    pending << node->child(i);
                }
            }
            return found;
        };
        Orders order = makeOrder();
        order.delivery_address_line.clear();
        order.delivery_scheduledate.clear();
        order.delivery_timeslot.clear();
        card->setDataForNotScheduledOder(order);
        QList<QObject *> found = reached();
        QVERIFY(found.contains(card->trackingIdLabel()));
        QVERIFY(!found.contains(card->addressLabel()));
        QVERIFY(!found.contains(card->addressImage()));
        // The card's own accessible name must not end in a dangling separator left by the empty
        // address.
        QVERIFY(!QAccessible::queryAccessibleInterface(card.get())->text(QAccessible::Name).endsWith(u", "_qs));

        order.delivery_address_line = QStringLiteral("3 Quay Street");
        card->setDataForNotScheduledOder(order);
        found = reached();
        QVERIFY(found.contains(card->addressLabel()));
        QVERIFY(found.contains(card->addressImage()));
    }

    // An in-progress order with is_schedulable set, so all three buttons are shown and clickable.
    void pressesGoToTheDelegateWithTheButton()
    {
        auto card = makeCard();
        card->setDataForInProgressOrder(makeOrder());
        Recorder recorder;
        card->setDelegate(&recorder);
        QTest::mouseClick(card->leftButton(), Qt::LeftButton);
        QTest::mouseClick(card->middleButton(), Qt::LeftButton);
        QTest::mouseClick(card->rightButton(), Qt::LeftButton);
        QCOMPARE(recorder.taps, (QStringList{"left", "middle", "right"}));
        QCOMPARE(recorder.buttons.at(1), card->middleButton());
        // The middle button passed on is the card's own, still typed ReSchedule from the fill.
        QCOMPARE(recorder.buttons.at(1)->orderButtonType(), OrderButtonType::ReSchedule);
    }

    // The recorder is destroyed while still set as delegate; the card must then report no delegate
    // and ignore the press.
    void aGoneDelegateIsNotCalled()
    {
        auto card = makeCard();
        card->setDataForCompletedOrder(makeOrder());
        auto recorder = std::make_unique<Recorder>();
        card->setDelegate(recorder.get());
        recorder.reset();
        QVERIFY(!card->delegate());
        QTest::mouseClick(card->rightButton(), Qt::LeftButton); // must not crash
    }
};

QTEST_MAIN(tst_InProgressTableViewCell)
#include "tst_InProgressTableViewCell.moc"
