// What the platform tells a screen reader as it happens, heard as Qt's
// accessibility bridge would hear it: the row the keyboard moves to in a
// list (a list that takes the keyboard heard as its row alone), an alert
// that has no button to take the keyboard, and an announcement, after the
// move of the keyboard it was made in; the keyboard heard once where it
// lands as layers come and go, never on a control that lets it go or is
// not showing; the map's line of a tile server away, once as it appears.
// Qt passes these on only while its bridge is
// up: run through tests/support/with-screen-reader-session.

#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileLoader.h"
#include "platform/kits/map/MapView.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "support/HeardEvents.h"
#include "support/LoopbackHttpServer.h"
#include "support/TileImages.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

class Orders : public UITableViewDataSource
{
public:
    int numberOfSections(UITableView *) override { return 1; }
    int numberOfRowsInSection(UITableView *, int) override { return rows; }
    UITableViewCell *cellForRowAt(UITableView *table, const IndexPath &path) override
    {
        UITableViewCell *cell = table->dequeueReusableCell(QStringLiteral("order"), path);
        cell->textLabel()->setText(QStringLiteral("Order %1").arg(path.row + 1));
        return cell;
    }
    int rows = 12;
};

// A screen as the app's are: a button at the top, one further down, and
// under them a list of orders.
class Screen : public UIViewController
{
public:
    explicit Screen(const QString &first = QStringLiteral("Menu"))
    {
        setObjectName(first);
        top = new QPushButton(first, this);
        top->setGeometry(10, 10, 100, 40);
        send = new QPushButton(QStringLiteral("Send"), this);
        send->setGeometry(10, 60, 100, 40);
        list = new UITableView(this);
        list->registerCellFactory(QStringLiteral("order"), [] {
            return new UITableViewCell(UITableViewCell::Style::Default, QStringLiteral("order"));
        });
        list->setDataSource(&orders);
        list->setGeometry(0, 120, 375, 300);
    }
    Orders orders;
    QPushButton *top;
    QPointer<QPushButton> send;
    UITableView *list;
};

// Orders on cards with a button each, named "cancelButton" and titled
// after its order (the inbox's cards).
class Cards : public UITableViewDataSource
{
public:
    int numberOfSections(UITableView *) override { return 1; }
    int numberOfRowsInSection(UITableView *, int) override { return int(orders.size()); }
    UITableViewCell *cellForRowAt(UITableView *table, const IndexPath &path) override
    {
        UITableViewCell *cell = table->dequeueReusableCell(QStringLiteral("card"), path);
        auto *cancel = cell->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        if (!cancel) {
            cancel = new QPushButton(cell->contentView());
            cancel->setObjectName(QStringLiteral("cancelButton"));
            cancel->setGeometry(200, 5, 150, 30);
        }
        cancel->setText(QStringLiteral("Cancel ") + orders.at(path.row));
        cell->textLabel()->setText(orders.at(path.row));
        return cell;
    }
    QStringList orders;
};

// A screen that says what it shows as it shows (a list's words in its
// place), its first control named "Orders".
class AnnouncingScreen : public Screen
{
public:
    explicit AnnouncingScreen(const QString &said)
        : Screen(QStringLiteral("Orders")), m_said(said)
    {
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        Screen::showEvent(event);
        Accessibility::announce(list, m_said);
    }

private:
    QString m_said;
};

// A full-window view that takes no keyboard (a wait over the window).
QWidget *coverWindow(UIWindow *window)
{
    auto *layer = new QWidget;
    layer->setGeometry(window->rect());
    window->addSubview(layer);
    return layer;
}

void uncover(QWidget *layer)
{
    layer->hide();
    layer->setParent(nullptr);
    layer->deleteLater();
}

} // namespace

class tst_AccessibleEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session");
        Accessibility::install();
    }

    void init()
    {
        m_window = std::make_unique<UIWindow>();
        m_screen = new Screen;
        m_window->setRootViewController(m_screen);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->setKeyboardInUse(true);
        m_screen->send->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), m_screen->send.data());
    }

    void cleanup()
    {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A list that takes the keyboard is heard once, on its current row (the
    // first in view), not first as a list with no row named; the rows the
    // arrow keys reach are heard as they are reached.
    void aListIsHeardOnItsRow_data()
    {
        QTest::addColumn<bool>("byTab");
        QTest::newRow("tab") << true;
        QTest::newRow("from-code") << false;
    }
    void aListIsHeardOnItsRow()
    {
        QFETCH(bool, byTab);
        UITableView *list = m_screen->list;
        HeardEvents heard;
        if (byTab)
            QTest::keyClick(m_screen->send, Qt::Key_Tab);
        else
            list->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        // What the list or Qt had still to say, said.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        UITableViewCell *first = list->cellForRowAt({0, 0});
        verifyHeardOnce(heard, first, u"Order 1"_qs);
        QCOMPARE(heard.of(QAccessible::Focus).constFirst().role, QAccessible::ListItem);

        heard.clear();
        QTest::keyClick(list, Qt::Key_Down);
        UITableViewCell *second = list->cellForRowAt({0, 1});
        verifyHeardOnce(heard, second, u"Order 2"_qs);
        QCOMPARE(heard.lastAbout(QAccessible::SelectionAdd), second);
        QCOMPARE(heard.lastAbout(QAccessible::SelectionRemove), first);

        // Past the rows in view: the row scrolled to is the one heard.
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(heard.lastAbout(QAccessible::Focus), list->cellForRowAt({0, 9}));
        QCOMPARE(heard.lastName(QAccessible::Focus), u"Order 10"_qs);
    }

    // A control that lets the keyboard go, outside any move of it (a field
    // that gives it up, a control hidden or deleted as its screen changes),
    // is not heard: Qt's word of it goes out as it lets go. Where the
    // keyboard goes instead, if anywhere, is heard.
    void aControlThatLetsTheKeyboardGoIsNotHeard_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("gives-it-up") << u"clear"_qs;
        QTest::newRow("hidden") << u"hide"_qs;
        QTest::newRow("deleted") << u"delete"_qs;
    }
    void aControlThatLetsTheKeyboardGoIsNotHeard()
    {
        QFETCH(QString, how);
        QPushButton *send = m_screen->send;
        HeardEvents heard;
        if (how == u"clear"_qs)
            send->clearFocus();
        else if (how == u"hide"_qs)
            send->hide();
        else
            delete send;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QVERIFY(QApplication::focusWidget() != send);
        const QList<HeardEvents::Event> focus = heard.of(QAccessible::Focus);
        for (const HeardEvents::Event &event : focus) {
            QVERIFY2(event.address != send, qPrintable(u"heard the keyboard on: "_qs
                                                       + heard.namesOf(QAccessible::Focus).join(u", "_qs)));
            QVERIFY(event.state.focused);
            QVERIFY(!event.state.invisible);
        }
    }

    // Nothing in it takes the keyboard, so the alert itself is heard.
    void alertWithoutButtonsIsHeard()
    {
        HeardEvents heard;
        auto *alert = new UIAlertController(u""_qs, u"Down for maintenance."_qs);
        m_screen->present(alert, false);
        QTRY_COMPARE(heard.lastAbout(QAccessible::Focus), alert);
        QCOMPARE(heard.lastName(QAccessible::Focus), u"Down for maintenance."_qs);
    }

    // However it is answered, an alert that goes gives the keyboard back to
    // the control that had it, and a screen reader hears that alone: not the
    // screen's first control on the way.
    void closingAnAlertIsHeardOnceWhereTheKeyboardGoesBack_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("its-button") << u"button"_qs;
        QTest::newRow("escape") << u"escape"_qs;
        QTest::newRow("return") << u"return"_qs;
    }
    void closingAnAlertIsHeardOnceWhereTheKeyboardGoesBack()
    {
        QFETCH(QString, answer);
        auto *alert = new UIAlertController(u""_qs, u"Slot full"_qs);
        alert->addAction({u"Okay"_qs, UIAlertAction::Style::Cancel, {}});
        m_screen->present(alert, true);
        auto *okay = qobject_cast<QPushButton *>(alert->preferredFocusWidget());
        QVERIFY(okay);
        QTRY_COMPARE(QApplication::focusWidget(), okay);

        HeardEvents heard;
        if (answer == u"button"_qs)
            okay->click();
        else
            QTest::keyClick(okay, answer == u"escape"_qs ? Qt::Key_Escape : Qt::Key_Return);
        QTRY_VERIFY(UIAlertController::presentedAlerts(m_window.get()).isEmpty());
        QCOMPARE(QApplication::focusWidget(), m_screen->send.data());
        verifyHeardOnce(heard, m_screen->send, u"Send"_qs);
    }

    // The screen beneath a layer that takes no keyboard (a wait) changes:
    // the control that had the keyboard goes with its screen unheard, and
    // the keyboard is heard once, on the new screen, as the layer goes.
    void aScreenChangedUnderALayerIsHeardOnItsOwnControl()
    {
        HeardEvents heard;
        QWidget *layer = coverWindow(m_window.get());
        auto *next = new Screen(u"Orders"_qs);
        m_window->setRootViewController(next);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(heard.of(QAccessible::Focus).isEmpty());

        uncover(layer);
        QTRY_COMPARE(QApplication::focusWidget(), next->top);
        verifyHeardOnce(heard, next->top, u"Orders"_qs);
    }

    // A list given the keyboard under a layer (a screen coming back under
    // the wait of its reload, the control that had the keyboard gone with
    // the screen that goes) is out of reach: it is heard once the layer
    // goes, on its current row, not as a list with no row named.
    void aListGivenTheKeyboardUnderALayerIsHeardOnItsRow()
    {
        QWidget *layer = coverWindow(m_window.get());
        HeardEvents heard;
        delete m_screen->send;
        m_screen->list->setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QVERIFY(heard.of(QAccessible::Focus).isEmpty());
        m_screen->list->setCurrentRow(IndexPath{0, 2});

        uncover(layer);
        UITableViewCell *row = m_screen->list->cellForRowAt({0, 2});
        QVERIFY(row);
        verifyHeardOnce(heard, row, u"Order 3"_qs);
        QCOMPARE(heard.of(QAccessible::Focus).constFirst().role, QAccessible::ListItem);
        // The list's own word for the row, later, says nothing new.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(heard.of(QAccessible::Focus).size(), 1);
    }

    // A list that has the keyboard and loses its last row, the one it was
    // on, to a reload (the order on it cancelled) keeps the keyboard on a
    // row: the last one now, heard.
    void aListReloadedWithoutItsRowKeepsTheKeyboardOnARow()
    {
        m_screen->orders.rows = 3;
        UITableView *list = m_screen->list;
        list->reloadData();
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentRow(IndexPath{0, 2});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);

        HeardEvents heard;
        m_screen->orders.rows = 2;
        list->reloadData();
        QCOMPARE(list->currentRow(), std::optional<IndexPath>(IndexPath{0, 1}));
        QVERIFY(list->currentCell());
        verifyHeardOnce(heard, list->currentCell(), u"Order 2"_qs);
    }

    // What is announced during a move of the keyboard (one the code makes,
    // a new screen that says what it shows as it shows, a screen presented
    // over it) is read out after the keyboard is heard where it landed: a
    // screen reader stops speech as the focus moves.
    void anAnnouncementDuringAMoveIsHeardAfterIt_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("a-move-of-the-keyboard") << u"move"_qs;
        QTest::newRow("a-new-screen") << u"root"_qs;
        QTest::newRow("a-presented-screen") << u"present"_qs;
    }
    void anAnnouncementDuringAMoveIsHeardAfterIt()
    {
        QFETCH(QString, move);
        const QString said = u"No orders found"_qs;
        HeardEvents heard;
        QString landed = u"Orders"_qs;
        if (move == u"move"_qs) {
            const Accessibility::FocusMove keyboardMove;
            m_screen->top->setFocus(Qt::OtherFocusReason);
            Accessibility::announce(m_screen->list, said);
            landed = u"Menu"_qs;
        } else if (move == u"root"_qs) {
            m_window->setRootViewController(new AnnouncingScreen(said));
        } else {
            m_screen->present(new AnnouncingScreen(said), false);
        }
        QTRY_COMPARE(heard.announcements(), QStringList{said});
        const QList<HeardEvents::Event> &all = heard.all();
        const auto focus = std::find_if(all.cbegin(), all.cend(), [](const HeardEvents::Event &event) {
            return event.type == QAccessible::Focus;
        });
        const auto announcement = std::find_if(all.cbegin(), all.cend(), [](const HeardEvents::Event &event) {
            return event.type == QAccessible::ObjectShow && event.role == QAccessible::Notification;
        });
        QVERIFY2(focus != all.cend(), "the keyboard was not heard");
        QCOMPARE(focus->name, landed);
        QVERIFY2(focus < announcement, "announced before the keyboard was heard where it landed");
        verifyHeardOnce(heard, QApplication::focusWidget(), landed);
    }

    // What is announced of a screen under another layer (an alert, a wait)
    // is out of reach: read out once the layer has gone, after where the
    // keyboard then lands, and only once; words of what no longer shows by
    // then are not read out at all.
    void anAnnouncementUnderALayerIsHeardOnceItGoes_data()
    {
        QTest::addColumn<bool>("alert");
        QTest::addColumn<bool>("stillShows");
        QTest::newRow("under-an-alert") << true << true;
        QTest::newRow("under-a-wait") << false << true;
        QTest::newRow("under-an-alert-gone-before-it") << true << false;
    }
    void anAnnouncementUnderALayerIsHeardOnceItGoes()
    {
        QFETCH(bool, alert);
        QFETCH(bool, stillShows);
        const QString said = u"The list of orders could not be updated."_qs;
        QPointer<UIAlertController> shown;
        QWidget *layer = nullptr;
        if (alert) {
            shown = new UIAlertController(u""_qs, u"Your order has been cancelled."_qs);
            shown->addAction({u"Ok"_qs, UIAlertAction::Style::Default, {}});
            m_screen->present(shown, false);
            QTRY_VERIFY(shown->isAncestorOf(QApplication::focusWidget()));
        } else {
            layer = coverWindow(m_window.get());
        }
        HeardEvents heard;
        Accessibility::announce(m_screen->list, said);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QVERIFY(heard.announcements().isEmpty());
        if (!stillShows)
            m_screen->list->hide();

        if (alert)
            QVERIFY(shown->triggerAction(u"Ok"_qs));
        else
            uncover(layer);
        QTRY_COMPARE(QApplication::focusWidget(), m_screen->send.data());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(heard.announcements(), stillShows ? QStringList{said} : QStringList{});
        if (!stillShows)
            return;
        const QList<HeardEvents::Event> &all = heard.all();
        const auto announcement = std::find_if(all.cbegin(), all.cend(), [](const HeardEvents::Event &event) {
            return event.type == QAccessible::ObjectShow && event.role == QAccessible::Notification;
        });
        const auto focus = std::find_if(all.cbegin(), all.cend(), [](const HeardEvents::Event &event) {
            return event.type == QAccessible::Focus;
        });
        if (alert) {
            // The keyboard came back from the alert: heard there first.
            QVERIFY2(focus != all.cend(), "the keyboard was not heard coming back");
            QVERIFY2(focus < announcement, "announced before the keyboard was heard where it landed");
        }
        // Nothing more comes of it later.
        Accessibility::reachChanged();
        QCOMPARE(heard.announcements(), QStringList{said});
    }

    // A list reloaded under an alert (its orders asked for again as the
    // alert tells a change) hands its cards out anew: the keyboard comes
    // back, as the alert goes, to the control it was on in the same row,
    // not to the card that row's old one now shows; the row that took the
    // place of one gone, else the last.
    void keyboardComesBackToItsRowAfterAReloadUnderAnAlert_data()
    {
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("landed");
        QTest::newRow("same-orders") << QStringList{u"TN-1"_qs, u"TN-2"_qs, u"TN-3"_qs} << 0 << u"Cancel TN-1"_qs;
        QTest::newRow("its-order-gone") << QStringList{u"TN-2"_qs, u"TN-3"_qs} << 0 << u"Cancel TN-2"_qs;
        QTest::newRow("the-last-gone") << QStringList{u"TN-1"_qs} << 0 << u"Cancel TN-1"_qs;
    }
    void keyboardComesBackToItsRowAfterAReloadUnderAnAlert()
    {
        QFETCH(QStringList, after);
        QFETCH(int, row);
        QFETCH(QString, landed);
        Cards cards;
        cards.orders = {u"TN-1"_qs, u"TN-2"_qs, u"TN-3"_qs};
        UITableView *list = m_screen->list;
        list->registerCellFactory(u"card"_qs, [] { return new UITableViewCell(UITableViewCell::Style::Default, u"card"_qs); });
        list->setDataSource(&cards);
        list->reloadData();
        list->layoutIfNeeded();
        // On the first card's button, or, for the last row gone, the last's.
        const int from = after.size() == 1 ? 2 : 0;
        auto *cancel = list->cellForRowAt({0, from})->findChild<QPushButton *>(u"cancelButton"_qs);
        cancel->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), cancel);
        auto *alert = new UIAlertController(u""_qs, u"Your order has been cancelled."_qs);
        alert->addAction({u"Ok"_qs, UIAlertAction::Style::Default, {}});
        m_screen->present(alert, false);
        QTRY_VERIFY(alert->isAncestorOf(QApplication::focusWidget()));

        cards.orders = after;
        list->reloadData();
        list->layoutIfNeeded();
        HeardEvents heard;
        QVERIFY(alert->triggerAction(u"Ok"_qs));
        auto *expected = list->cellForRowAt({0, row})->findChild<QPushButton *>(u"cancelButton"_qs);
        QTRY_COMPARE(QApplication::focusWidget(), expected);
        QCOMPARE(expected->text(), landed);
        QTRY_VERIFY(!heard.of(QAccessible::Focus).isEmpty());
        verifyHeardOnce(heard, expected, landed);
        m_screen->list->setDataSource(&m_screen->orders);
    }

    // What changed away from the keyboard is read out at once, as a
    // notification of the window that shows nothing and takes nothing; the
    // keyboard stays where it is. The same words again are heard again.
    void announcementIsHeardAsANotification()
    {
        QPushButton *button = m_screen->send;
        HeardEvents heard;
        const QString said = u"Al Matar Street. Sorry, we do not deliver to this place yet."_qs;
        Accessibility::announce(button, said);
        Accessibility::announce(button, said);
        const QList<HeardEvents::Event> shown = heard.of(QAccessible::ObjectShow);
        QCOMPARE(shown.size(), 2);
        for (const HeardEvents::Event &event : shown) {
            QCOMPARE(event.role, QAccessible::Notification);
            QCOMPARE(event.name, said);
            QCOMPARE(event.object.data(), shown.first().object.data());
        }
        auto *announcer = qobject_cast<QWidget *>(shown.first().object.data());
        QVERIFY(announcer);
        QCOMPARE(announcer->window(), m_window.get());
        QVERIFY(!announcer->isVisible());
        QCOMPARE(announcer->focusPolicy(), Qt::NoFocus);
        QVERIFY(heard.of(QAccessible::Focus).isEmpty());
        QCOMPARE(QApplication::focusWidget(), button);
    }

    // A map whose tile server answers nothing shows a line saying so, heard
    // once as it appears, with the keyboard left where it was; not again as
    // the map is moved, redrawn, hidden and shown, or as its probes are
    // refused; nor as it goes when the server answers. A map that shows
    // while the server is away is heard saying so as it shows, once; a
    // line that comes back after the server answered is heard again.
    void aMapsServerAwayIsHeardOnce()
    {
        LoopbackHttpServer tiles;
        QVERIFY(tiles.listen());
        tiles.refuseConnections();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        MapTileCache cache(dir.path() + u"/tiles"_qs);
        const MapTileSource source(tiles.baseUrl() + u"tiles/{z}/{x}/{y}.png"_qs, u"© Test tiles"_qs, 0, 18);
        const QString line = u"The map cannot be loaded right now."_qs;
        m_screen->list->hide();
        // The maps go before their cache.
        QList<QPointer<MapView>> maps;
        const auto deleteMaps = qScopeGuard([&maps] { qDeleteAll(maps); });
        const auto makeMap = [&] {
            auto *map = new MapView(source, &cache, m_screen);
            maps.append(map);
            map->setGeometry(0, 120, 375, 400);
            map->setCamera(CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0});
            map->tileLoader()->setRetryPause(200);
            return map;
        };

        HeardEvents heard;
        MapView *map = makeMap();
        map->show();
        QTRY_VERIFY_WITH_TIMEOUT(map->serverAwayLabel()->isVisible(), 10000);
        QCOMPARE(heard.announcements(), QStringList{line});
        QCOMPARE(QApplication::focusWidget(), m_screen->send.data());

        const quint64 failures = map->tileLoader()->statistics().networkFailures;
        map->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), map);
        QTest::keyClick(map, Qt::Key_Right);
        QTest::keyClick(map, Qt::Key_Minus);
        map->repaint();
        map->hide();
        map->show();
        QTRY_VERIFY_WITH_TIMEOUT(map->tileLoader()->statistics().networkFailures > failures + 1, 10000);
        QVERIFY(map->serverAwayLabel()->isVisible());
        QCOMPARE(heard.announcements(), QStringList{line});

        // Another map, made while the server is away and shown later.
        MapView *second = makeMap();
        second->hide();
        QCOMPARE(heard.announcements(), QStringList{line});
        map->hide();
        second->show();
        QVERIFY(second->serverAwayLabel()->isVisible());
        QCOMPARE(heard.announcements(), (QStringList{line, line}));
        second->hide();
        second->show();

        tiles.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &request) {
            const std::optional<TilePath> tile = tilePathOf(request.path);
            return tile ? ScriptedAnswer::raw(200, tilePng(tile->z, tile->x, tile->y), "image/png")
                        : ScriptedAnswer::raw(404, "no tile");
        });
        QVERIFY(tiles.listenAgain());
        QTRY_VERIFY_WITH_TIMEOUT(second->serverAwayLabel()->isHidden(), 10000);
        QCOMPARE(heard.announcements(), (QStringList{line, line}));

        // Away again, elsewhere on the map: a line that comes back is heard
        // again.
        QTRY_COMPARE_WITH_TIMEOUT(second->tileLoader()->pendingCount(), 0, 10000);
        tiles.refuseConnections();
        second->setCamera(CameraPosition{QGeoCoordinate(-33.9, 18.4), 12.0});
        QTRY_VERIFY_WITH_TIMEOUT(second->serverAwayLabel()->isVisible(), 10000);
        QCOMPARE(heard.announcements(), (QStringList{line, line, line}));
    }

private:
    // One focus update was heard since heard began, about element, named
    // name, focused and showing.
    static void verifyHeardOnce(const HeardEvents &heard, QObject *element, const QString &name)
    {
        const QList<HeardEvents::Event> focus = heard.of(QAccessible::Focus);
        QVERIFY2(focus.size() == 1,
                 qPrintable(u"heard the keyboard on: "_qs + heard.namesOf(QAccessible::Focus).join(u", "_qs)));
        QCOMPARE(focus.constFirst().object.data(), element);
        QCOMPARE(focus.constFirst().name, name);
        QVERIFY(focus.constFirst().state.focused);
        QVERIFY(!focus.constFirst().state.invisible);
        QVERIFY(!focus.constFirst().state.offscreen);
    }

    std::unique_ptr<UIWindow> m_window;
    Screen *m_screen = nullptr;
};

QTEST_MAIN(tst_AccessibleEvents)
#include "tst_AccessibleEvents.moc"
