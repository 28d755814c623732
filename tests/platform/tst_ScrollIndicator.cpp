#include "platform/controls/UIScrollView.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/ui/ScrollIndicator.h"
#include "support/TimerBounds.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>
#include <memory>

namespace {

class Rows final : public UITableViewDataSource
{
public:
    int rows = 40;
    int numberOfRowsInSection(UITableView *, int) override { return rows; }
    UITableViewCell *cellForRowAt(UITableView *table, const IndexPath &) override
    {
        UITableViewCell *cell = table->dequeueReusableCell(QStringLiteral("row"));
        cell->setMinimumHeight(44);
        return cell;
    }
};

// A scrolling view of each kind, with content taller than itself unless
// short is set.
using MakeView = std::function<QAbstractScrollArea *(bool shortContent)>;

} // namespace

Q_DECLARE_METATYPE(MakeView)

class tst_ScrollIndicator : public QObject
{
    Q_OBJECT

private:
    Rows m_rows;

private slots:
    void views_data()
    {
        QTest::addColumn<MakeView>("make");
        QTest::newRow("table") << MakeView([this](bool shortContent) -> QAbstractScrollArea * {
            auto *table = new UITableView;
            table->registerClass<UITableViewCell>(QStringLiteral("row"));
            m_rows.rows = shortContent ? 2 : 40;
            table->setDataSource(&m_rows);
            return table;
        });
        QTest::newRow("scroll-view") << MakeView([](bool shortContent) -> QAbstractScrollArea * {
            auto *scroll = new UIScrollView;
            auto *content = new QWidget;
            auto *layout = new QVBoxLayout(content);
            for (int i = 0; i < (shortContent ? 2 : 40); ++i)
                layout->addWidget(new QLabel(QStringLiteral("Line %1").arg(i)));
            scroll->setWidget(content);
            return scroll;
        });
    }

    // The content keeps the whole width; nothing shows at rest; a scroll
    // shows a thin bar at the right edge, which lingers (lingerMs) and then
    // fades out.
    void views()
    {
        QFETCH(MakeView, make);
        std::unique_ptr<QAbstractScrollArea> view(make(false));
        view->resize(320, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCoreApplication::processEvents();

        ScrollIndicator *indicator = ScrollIndicator::of(view.get());
        QVERIFY(indicator);
        QVERIFY(!view->verticalScrollBar()->isVisible());
        QCOMPARE(view->viewport()->width(), view->contentsRect().width());
        QVERIFY(!indicator->isVisible());
        QVERIFY(view->verticalScrollBar()->maximum() > 0);

        // Whether the fade has begun, seen from its animation as well: the
        // opacity only falls at the animation's next frame.
        auto *fade = indicator->findChild<QVariantAnimation *>();
        QVERIFY(fade);
        bool shownWhole = false;
        QRect shownAt;
        // The indicator's 0.7 s (lingerMs), written out so that a change to
        // it shows here.
        const auto fading = TimerBounds::look(
            700,
            [&] {
                return fade->state() != QAbstractAnimation::Stopped || !indicator->isVisible()
                    || indicator->opacity() < 1.0;
            },
            [&] {
                view->verticalScrollBar()->setValue(100);
                shownWhole = indicator->isVisible() && indicator->opacity() == 1.0;
                shownAt = indicator->geometry();
            });
        QVERIFY(shownWhole);
        QVERIFY(shownAt.width() <= 4);
        QCOMPARE(shownAt.right(), view->viewport()->geometry().right() - ScrollIndicator::edgeGap);
        QVERIFY(fading);
        QVERIFY2(!fading->atEarliest, "the indicator began to go before it had lingered");
        QVERIFY2(fading->atLatest, "the indicator lingered too long");
        QTRY_VERIFY_WITH_TIMEOUT(!indicator->isVisible(), 10000);

        // The wheel still scrolls, and shows it again.
        QWheelEvent wheel(QPointF(100, 100), view->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &wheel);
        QVERIFY(view->verticalScrollBar()->value() > 100);
        QVERIFY(indicator->isVisible());
    }

    void views_short_data() { views_data(); }

    // Content that fits has nothing to indicate.
    void views_short()
    {
        QFETCH(MakeView, make);
        std::unique_ptr<QAbstractScrollArea> view(make(true));
        view->resize(320, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        ScrollIndicator *indicator = ScrollIndicator::of(view.get());
        QVERIFY(indicator);
        indicator->flash();
        QVERIFY(!indicator->isVisible());
    }
};

QTEST_MAIN(tst_ScrollIndicator)
#include "tst_ScrollIndicator.moc"
