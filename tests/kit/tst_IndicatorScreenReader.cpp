// The activity indicator as a screen reader hears it, through Qt's
// accessibility bridge: the loader over a page is named before it shows,
// and shown and named when it takes the keyboard, however soon its load
// ends. Qt passes these on only while its bridge is up: run through
// tests/support/with-screen-reader-session.

#include "support/HeardEvents.h"
#include "support/SceneTestEnvironment.h"

#include "kit/ActivityIndicator.h"
#include "kit/ActivityRingView.h"
#include "platform/ui/UIWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

class Screen : public UIViewController
{
public:
    Screen()
    {
        menu = new QPushButton(QStringLiteral("Menu"), this);
        menu->setObjectName(QStringLiteral("menu"));
        menu->setGeometry(10, 10, 100, 40);
        send = new QPushButton(QStringLiteral("Send"), this);
        send->setObjectName(QStringLiteral("send"));
        send->setGeometry(10, 300, 100, 40);
    }
    QPushButton *menu;
    QPointer<QPushButton> send;
};

} // namespace

class tst_IndicatorScreenReader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;
    Screen *m_screen = nullptr;

    UIWindow *window() const { return m_app->window(); }

private slots:
    void initTestCase() { QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session"); }

    void init()
    {
        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        m_screen = new Screen;
        window()->setRootViewController(m_screen);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        m_screen->send->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), m_screen->send.data());
        window()->setKeyboardInUse(true);
    }

    void cleanup()
    {
        ActivityIndicator::shared().reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The loader over a page, with the keyboard in the page: a screen
    // reader learns what it is as it shows (named, a progress bar), then
    // hears it take the keyboard, shown; never an unnamed element, also
    // when its load ends at once; the keyboard then goes back.
    void loaderIsNamedAsItShowsAndTakesTheKeyboard_data()
    {
        QTest::addColumn<bool>("endsAtOnce");
        QTest::newRow("a-quick-link") << true;
        QTest::newRow("a-load-that-lasts") << false;
    }
    void loaderIsNamedAsItShowsAndTakesTheKeyboard()
    {
        QFETCH(bool, endsAtOnce);
        auto *page = new QWidget(m_screen);
        page->setGeometry(0, 60, 375, 600);
        auto *link = new QPushButton(u"Questions"_qs, page);
        link->setGeometry(10, 10, 200, 30);
        page->show();
        link->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), link);

        HeardEvents heard;
        ActivityIndicator::shared().lockView(page);
        QWidget *layer = ActivityIndicator::shared().layerOver(page);
        QVERIFY(layer);
        if (!endsAtOnce) {
            // Drawn a while, its ring growing.
            auto *ring = layer->findChild<ActivityRingView *>();
            QVERIFY(ring);
            const qreal start = ring->scale();
            QTRY_VERIFY(ring->scale() > start);
        }
        ActivityIndicator::shared().unlock(page);

        // Before it shows it is in no one's reach: from its showing on, it
        // is all it is.
        const QList<HeardEvents::Event> all = heard.about(layer);
        const auto shown = std::find_if(all.cbegin(), all.cend(), [](const HeardEvents::Event &event) {
            return event.type == QAccessible::ObjectShow;
        });
        QVERIFY(shown != all.cend());
        const QList<HeardEvents::Event> events(shown, all.cend());
        QVERIFY(std::none_of(all.cbegin(), shown,
                             [](const HeardEvents::Event &event) { return event.type == QAccessible::Focus; }));
        qsizetype focusAt = -1;
        for (qsizetype i = 0; i < events.size(); ++i) {
            const HeardEvents::Event &event = events.at(i);
            if (event.type == QAccessible::ObjectShow || event.type == QAccessible::Focus
                || event.type == QAccessible::NameChanged) {
                QCOMPARE(event.name, u"Loading"_qs);
                QCOMPARE(event.role, QAccessible::ProgressBar);
                QVERIFY(!event.state.invisible);
                QVERIFY(!event.state.offscreen);
            }
            if (event.type == QAccessible::Focus && focusAt < 0)
                focusAt = i;
        }
        QVERIFY(focusAt > 0);
        QVERIFY(events.at(focusAt).state.focused);
        QVERIFY(events.at(focusAt).state.focusable);
        QCOMPARE(heard.lastAbout(QAccessible::Focus), link);
    }
};

QTEST_MAIN(tst_IndicatorScreenReader)
#include "tst_IndicatorScreenReader.moc"
