/*
 * Checks that tracking answers mapped from JSON keep absent blocks, empty lists and server order
 * apart. It also checks that timeline points and lines start from fixed defaults and are clamped
 * only through their setters. The model tests map a literal through map() and assert on the
 * optional blocks and fields of OrderTracking::Response. The point and line tests build
 * TimelinePoint and Timeline directly and need no JSON.
 */
#include <QtTest>

#include "scenes/TrackingOrderTimeline/Timeline.h"
#include "scenes/TrackingOrderTimeline/TimelinePoint.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineModels.h"

// The tracking answer models and the point and line values of a row.
class tst_TrackingModels : public QObject
{
    Q_OBJECT

private:
    // Stops the whole run with qFatal instead of failing one test, because every caller
    // dereferences the mapped answer right away.
    static OrderTracking::Response map(const QByteArray &json)
    {
        const auto response = JsonMapper::fromJsonText<OrderTracking::Response>(json);
        if (!response)
            qFatal("test answer is not a JSON object: %s", json.constData());
        return *response;
    }

private slots:
    void emptyDataHasNoBlocks()
    {
        // An object with neither key leaves both optional blocks unset, not default-constructed.
        const auto response = map("{}");
        QVERIFY(!response.trans_status);
        QVERIFY(!response.live_status);
    }

    void emptyBlockHasNoHistoryNorLatest()
    {
        // A present but empty block is set, while its own history and latest stay unset.
        const auto response = map(R"({"trans_status": {}})");
        QVERIFY(response.trans_status);
        QVERIFY(!response.trans_status->history);
        QVERIFY(!response.trans_status->latest);
    }

    void emptyHistoryStaysDistinctFromAbsent()
    {
        // An empty array gives a set but empty list, so code can tell it from a missing key
        // through has_value().
        const auto response = map(R"({"trans_status": {"history": []}})");
        QVERIFY(response.trans_status->history.has_value());
        QVERIFY(response.trans_status->history->isEmpty());
    }

    void emptyEntryKeepsInitialValues()
    {
        // Empty objects still map to entries whose strings all stay empty, and mapping one block
        // does not create the other.
        const auto response = map(R"({"live_status": {"history": [{}], "latest": {}}})");
        QVERIFY(!response.trans_status);
        QCOMPARE(response.live_status->history->size(), 1);
        const History &entry = response.live_status->history->first();
        QVERIFY(entry.created_at.isEmpty());
        QVERIFY(entry.status_code.isEmpty());
        QVERIFY(entry.status_name.isEmpty());
        QVERIFY(entry.comments.isEmpty());
        QVERIFY(response.live_status->latest->status_code.isEmpty());
    }

    void entriesKeepServerOrderAndDuplicates()
    {
        // The first two entries share a code, so the checks show that neither sorting nor
        // de-duplication happens.
        const auto response = map(R"({"trans_status": {"history": [
            {"created_at": "2017-05-03T14:30:00+0000", "status_code": "PKD", "status_name": "Picked", "comments": ["a", "b"]},
            {"status_code": "PKD", "status_name": "Picked"},
            {"status_code": "REC", "status_name": "Received"}],
            "latest": {"status_code": "REC", "status_name": "Received", "comments": ["x"]}}})");
        const QList<History> &history = *response.trans_status->history;
        QCOMPARE(history.size(), 3);
        QCOMPARE(history.at(0).created_at, u"2017-05-03T14:30:00+0000"_qs);
        QCOMPARE(history.at(0).comments, (QStringList{u"a"_qs, u"b"_qs}));
        QCOMPARE(history.at(1).status_code, u"PKD"_qs);
        QCOMPARE(history.at(2).status_name, u"Received"_qs);
        QCOMPARE(response.trans_status->latest->comments, QStringList{u"x"_qs});
    }

    void valuesOfAnotherKindCountAsAbsent()
    {
        // A number in the history list is dropped, a number where a string belongs leaves the
        // string empty, a number inside comments is dropped, and null or a string where an object
        // belongs counts as absent.
        const auto response = map(R"({"trans_status": {"history": [3, {"status_code": 5, "comments": ["a", 1]}],
                                                        "latest": null},
                                      "live_status": "CXL"})");
        QVERIFY(!response.live_status);
        QVERIFY(!response.trans_status->latest);
        QCOMPARE(response.trans_status->history->size(), 1);
        QVERIFY(response.trans_status->history->first().status_code.isEmpty());
        QCOMPARE(response.trans_status->history->first().comments, QStringList{u"a"_qs});
    }

    void pointDefaultsAndInitialisers()
    {
        // A default point has diameter 6, line width 2, is black and is unfilled.
        const TimelinePoint plain;
        QCOMPARE(plain.diameter(), 6.0);
        QCOMPARE(plain.lineWidth(), 2.0);
        QCOMPARE(plain.color(), QColor(Qt::black));
        QVERIFY(!plain.isFilled());

        // The colour-and-fill constructor keeps the default sizes and places the point at the
        // origin.
        const TimelinePoint row(QColor(Qt::red), true);
        QCOMPARE(row.diameter(), 6.0);
        QCOMPARE(row.lineWidth(), 2.0);
        QCOMPARE(row.position(), QPointF(0, 0));
        QVERIFY(row.isFilled());

        // Initialisers keep their arguments unclamped.
        const TimelinePoint big(150, 30, QColor(Qt::blue), false);
        QCOMPARE(big.diameter(), 150.0);
        QCOMPARE(big.lineWidth(), 30.0);
        // With a single numeric argument the line width keeps its default of 2.
        QCOMPARE(TimelinePoint(150, QColor(Qt::blue), true).lineWidth(), 2.0);
    }

    // Each row names the field to set, the value assigned and the value the getter must then
    // return. Diameter is held to 0..100 and both widths to 0..20, e.g. 150 is stored as 100 and
    // -3 as 0.
    void clampsOnAssignment_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<qreal>("assigned");
        QTest::addColumn<qreal>("stored");
        QTest::newRow("diameter-above") << u"diameter"_qs << 150.0 << 100.0;
        QTest::newRow("diameter-below") << u"diameter"_qs << -1.0 << 0.0;
        QTest::newRow("diameter-inside") << u"diameter"_qs << 42.5 << 42.5;
        QTest::newRow("lineWidth-above") << u"lineWidth"_qs << 25.0 << 20.0;
        QTest::newRow("lineWidth-below") << u"lineWidth"_qs << -2.0 << 0.0;
        QTest::newRow("width-above") << u"width"_qs << 25.0 << 20.0;
        QTest::newRow("width-below") << u"width"_qs << -3.0 << 0.0;
        // Assigning exactly 20 keeps 20, so the upper bound is inclusive.
        QTest::newRow("width-edge") << u"width"_qs << 20.0 << 20.0;
    }

    void clampsOnAssignment()
    {
        QFETCH(QString, field);
        QFETCH(qreal, assigned);
        QFETCH(qreal, stored);
        TimelinePoint point;
        Timeline line;
        // Any field other than the two point fields goes to the Timeline, so a misspelt field name
        // would end up testing the line width.
        if (field == u"diameter") {
            point.setDiameter(assigned);
            QCOMPARE(point.diameter(), stored);
        } else if (field == u"lineWidth") {
            point.setLineWidth(assigned);
            QCOMPARE(point.lineWidth(), stored);
        } else {
            line.setWidth(assigned);
            QCOMPARE(line.width(), stored);
        }
    }

    void lineDefaults()
    {
        // A default line has width 2, left margin 15, a black front colour and a null start point.
        const Timeline line;
        QCOMPARE(line.width(), 2.0);
        QCOMPARE(line.leftMargin(), 15.0);
        QCOMPARE(line.frontColor(), QColor(Qt::black));
        QCOMPARE(line.start(), QPointF());
        // The two-colour constructor keeps width 2, and its second colour becomes the back colour.
        const Timeline coloured(QColor(Qt::red), QColor(Qt::green));
        QCOMPARE(coloured.width(), 2.0);
        QCOMPARE(coloured.backColor(), QColor(Qt::green));
        // A leading number sets the width without clamping: 30 is above the setter's limit of 20.
        QCOMPARE(Timeline(30, Qt::red, Qt::green).width(), 30.0);
    }
};

// No application object is created, since these checks use neither a window nor events.
QTEST_APPLESS_MAIN(tst_TrackingModels)
#include "tst_TrackingModels.moc"
