/*
 * Drives the tracking-timeline interactor and records everything it hands to its output. The pure
 * tests feed parsed answers straight into configureHistoryActivity or constructOrderActivityWidget
 * and compare the resulting rows or stage strip. The network tests script an answer for one path
 * on a loopback HTTP server, call viewDidLoad or getTrackingHistoryDetails, and wait with QTRY_
 * for the output. initTestCase points the API base URL at the server and opens a window for the
 * blocking indicator. After each test, cleanup resets the server and the shared indicator and
 * fails the test if any unscripted request arrived.
 */
#include <QtTest>

#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "network/NetworkRequestConstants.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIWindow.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineInteractor.h"
#include "support/LoopbackHttpServer.h"
#include "support/SceneTestEnvironment.h"

using namespace Qt::StringLiterals;

// Lets ScriptedAnswer and an optional QString travel through QTest data columns.
Q_DECLARE_METATYPE(ScriptedAnswer)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Records what the interactor hands to its presenter.
class RecordingOutput final : public TrackingOrderTimelineInteractorOutput
{
public:
    // Appends the whole batch, so registrations counts cells rather than calls.
    void presentContentTableViewWithCells(const QList<TimelineCellRegistration> &cells) override
    {
        registrations.append(cells);
    }
    void presentTableDataCell(const OrderTimelineTableSource &cellModels) override { tables.append(cellModels); }
    // Only the error form is expected; a call with isError false fails the current test through
    // the QVERIFY inside this override.
    void presentTrackingResponse(bool isError, const QString &message) override
    {
        QVERIFY(isError);
        errors.append(message);
    }
    void constructOrderActivityWidget(const QList<OrderActivityModel> &models) override { strips.append(models); }

    // Each list keeps the presented arguments in call order, so tests can count calls and inspect
    // each one.
    QList<TimelineCellRegistration> registrations;
    QList<OrderTimelineTableSource> tables;
    QStringList errors;
    QList<QList<OrderActivityModel>> strips;
};

// Wraps an answer body in an envelope with status "success" and the body under "data", the shape
// scripted for the server.
QByteArray envelope(const QByteArray &data)
{
    return R"({"status": "success", "data": )" + data + "}";
}

// "P1 W1 D0 V0" / "P1 X1": one letter per stage, 1 when selected.
QString describe(const QList<OrderActivityModel> &models)
{
    QStringList parts;
    for (const OrderActivityModel &model : models) {
        QChar letter;
        switch (model.state) {
        case OrderActivityModelImage::picked: letter = u'P'; break;
        case OrderActivityModelImage::warehouse: letter = u'W'; break;
        case OrderActivityModelImage::dispatched: letter = u'D'; break;
        case OrderActivityModelImage::delivered: letter = u'V'; break;
        case OrderActivityModelImage::cancelled: letter = u'X'; break;
        }
        // Two characters per model: the stage letter, then 1 or 0 for isSelected.
        parts.append(QString(letter) + (model.isSelected ? u'1' : u'0'));
    }
    return parts.join(u' ');
}

// Builds one entry as compact JSON with all four keys. Every entry shares the same default
// created_at, which rows() relies on when it checks each row's time.
QByteArray entry(const QString &code, const QString &name, const QStringList &comments = {},
                 const QString &createdAt = u"2017-05-03T14:30:00+0000"_s)
{
    QJsonObject object{{u"status_code"_s, code}, {u"status_name"_s, name}, {u"created_at"_s, createdAt},
                       {u"comments"_s, QJsonArray::fromStringList(comments)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class tst_TrackingOrderTimelineInteractor : public QObject
{
    Q_OBJECT

private:
    // One server serves all tests; its routes and recorded requests are reset in cleanup().
    LoopbackHttpServer m_server;
    // Owns the application delegate and its window until cleanupTestCase releases them.
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;
    UIWindow *m_window = nullptr;

    // The test keeps its own reference to the output, so the recordings stay readable after the
    // interactor is gone, as lateAnswerStillHandledAfterScreenLeft needs.
    std::shared_ptr<TrackingOrderTimelineInteractor> makeInteractor(const std::shared_ptr<RecordingOutput> &output)
    {
        auto interactor = std::make_shared<TrackingOrderTimelineInteractor>();
        interactor->setOutput(output);
        return interactor;
    }

    // Dereferences without a check, so every data row must hold a JSON object.
    static OrderTracking::Response response(const QByteArray &json)
    {
        return *JsonMapper::fromJsonText<OrderTracking::Response>(json);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        // The base URL is set only after listening succeeds, because it comes from the bound
        // server.
        QVERIFY(Zuvel_Keys::setApiBaseUrlForTesting(m_server.baseUrl()));
        // The blocking indicator and alerts need the application's window.
        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        m_app->show();
        m_window = m_app->window();
    }

    void cleanupTestCase() { m_app.reset(); }

    // Unexpected requests are read before reset() clears them. The indicator is reset before the
    // check, so a failing QVERIFY2 still leaves a clean state for the next test.
    void cleanup()
    {
        const QStringList unexpected = m_server.unexpectedRequests();
        m_server.reset();
        ActivityIndicator::shared().reset();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    }

    // Each row gives the data part of an answer and the titles and descriptions expected in the
    // single table section, or, when error is set, the only message presented. An entry's comments
    // join with a newline into its description, e.g. {"first", "second"} becomes "first\nsecond".
    void rows_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("descriptions");
        QTest::addColumn<QString>("error");   // empty: the rows are presented

        const QByteArray pkd = entry(u"PKD"_s, u"Picked"_s, {u"At the sender"_s});
        const QByteArray rec = entry(u"REC"_s, u"Received"_s, {u"first"_s, u"second"_s});
        const QString someError = localized(u"Some error occured"_s);

        // Rows follow the history order of the answer.
        QTest::newRow("history-in-answer-order")
            << R"({"trans_status": {"history": [)" + pkd + "," + rec + R"(]}})"
            << QStringList{u"Picked"_s, u"Received"_s} << QStringList{u"At the sender"_s, u"first\nsecond"_s}
            << QString();
        // A live latest with a stopping code is put before the history rows, with an empty
        // description because its entry has no comments.
        QTest::newRow("terminal-live-row-first")
            << R"({"live_status": {"latest": )" + entry(u"CXL"_s, u"Cancelled"_s) + R"(},
                  "trans_status": {"history": [)" + pkd + "," + rec + R"(]}})"
            << QStringList{u"Cancelled"_s, u"Picked"_s, u"Received"_s}
            << QStringList{QString(), u"At the sender"_s, u"first\nsecond"_s} << QString();
        // The same front row is expected for each of these other live codes.
        for (const QString &code : {u"MSG"_s, u"SUS"_s, u"RTC"_s, u"RTS"_s, u"LST"_s, u"RETD"_s}) {
            QTest::addRow("terminal-live-%s", qPrintable(code))
                << R"({"live_status": {"latest": )" + entry(code, u"Stopped"_s) + R"(},
                      "trans_status": {"history": [)" + pkd + R"(]}})"
                << QStringList{u"Stopped"_s, u"Picked"_s} << QStringList{QString(), u"At the sender"_s}
                << QString();
        }
        // DLV as the live latest adds nothing, and the next row shows that the code match is
        // case-sensitive.
        QTest::newRow("live-dlv-adds-no-row")
            << R"({"live_status": {"latest": )" + entry(u"DLV"_s, u"Delivered"_s) + R"(},
                  "trans_status": {"history": [)" + pkd + R"(]}})"
            << QStringList{u"Picked"_s} << QStringList{u"At the sender"_s} << QString();
        QTest::newRow("lower-case-cxl-adds-no-row")
            << R"({"live_status": {"latest": )" + entry(u"cxl"_s, u"Cancelled"_s) + R"(},
                  "trans_status": {"history": [)" + pkd + R"(]}})"
            << QStringList{u"Picked"_s} << QStringList{u"At the sender"_s} << QString();
        // Only the live latest counts; a live history entry with the same code adds no row.
        QTest::newRow("live-without-latest")
            << R"({"live_status": {"history": [)" + entry(u"CXL"_s, u"Cancelled"_s) + R"(]},
                  "trans_status": {"history": [)" + pkd + R"(]}})"
            << QStringList{u"Picked"_s} << QStringList{u"At the sender"_s} << QString();
        // Without history entries, the trans latest gives the single row, and the next row shows
        // that absent and empty history behave alike.
        QTest::newRow("empty-history-uses-latest")
            << R"({"trans_status": {"history": [], "latest": )" + rec + "}}"
            << QStringList{u"Received"_s} << QStringList{u"first\nsecond"_s} << QString();
        QTest::newRow("absent-history-uses-latest")
            << R"({"trans_status": {"latest": )" + rec + "}}"
            << QStringList{u"Received"_s} << QStringList{u"first\nsecond"_s} << QString();
        QTest::newRow("terminal-live-then-latest")
            << R"({"live_status": {"latest": )" + entry(u"LST"_s, u"Lost"_s) + R"(},
                  "trans_status": {"history": [], "latest": )" + rec + "}}"
            << QStringList{u"Lost"_s, u"Received"_s} << QStringList{QString(), u"first\nsecond"_s} << QString();
        // When history has entries, latest is left out.
        QTest::newRow("history-ignores-latest")
            << R"({"trans_status": {"history": [)" + pkd + R"(], "latest": )" + rec + "}}"
            << QStringList{u"Picked"_s} << QStringList{u"At the sender"_s} << QString();
        QTest::newRow("duplicates-kept")
            << R"({"trans_status": {"history": [)" + pkd + "," + pkd + R"(]}})"
            << QStringList{u"Picked"_s, u"Picked"_s} << QStringList{u"At the sender"_s, u"At the sender"_s}
            << QString();
        // With neither trans history entries nor a trans latest, the answer is an error even
        // though the live block would add a row.
        QTest::newRow("empty-history-without-latest")
            << R"({"live_status": {"latest": )" + entry(u"CXL"_s, u"Cancelled"_s) + R"(},
                  "trans_status": {"history": []}})"
            << QStringList() << QStringList() << someError;
        // A missing trans_status gives the same error.
        QTest::newRow("no-trans-status")
            << R"({"live_status": {"latest": )" + entry(u"CXL"_s, u"Cancelled"_s) + "}}"
            << QStringList() << QStringList() << someError;
    }

    // Every presented row must also have the fixed look: a filled point of diameter 6, a
    // transparent back colour, no line text, and its time taken from created_at.
    void rows()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, descriptions);
        QFETCH(QString, error);

        auto output = std::make_shared<RecordingOutput>();
        auto interactor = makeInteractor(output);
        interactor->configureHistoryActivity(response(data));

        // An error case expects exactly one message and no table.
        if (!error.isEmpty()) {
            QCOMPARE(output->errors, QStringList{error});
            QVERIFY(output->tables.isEmpty());
            return;
        }
        QVERIFY(output->errors.isEmpty());
        QCOMPARE(output->tables.size(), 1);
        const OrderTimelineTableSource &table = output->tables.first();
        // All rows sit in section 0.
        QCOMPARE(table.data.keys(), QList<int>{0});
        const QList<TimelineRow> rows = table.data.value(0);
        QStringList gotTitles, gotDescriptions;
        for (const TimelineRow &row : rows) {
            gotTitles.append(row.title);
            gotDescriptions.append(row.description);
            QVERIFY(row.point.isFilled());
            QCOMPARE(row.point.diameter(), 6.0);
            QCOMPARE(row.backColor, QColor(Qt::transparent));
            QVERIFY(!row.lineText);
            QCOMPARE(row.time, std::optional<QString>(u"2017-05-03T14:30:00+0000"_s));
        }
        QCOMPARE(gotTitles, titles);
        QCOMPARE(gotDescriptions, descriptions);
    }

    // Each row sets at most the latest status_code of each block, plus the strip written as
    // describe() writes it. Trans codes select stages up to a point, e.g. DSP gives P1 W1 D1 V0. A
    // cancelling code replaces the last stage with a selected X and drops the stages not reached,
    // e.g. REC with live LST gives P1 W1 X1.
    void stages_data()
    {
        QTest::addColumn<QString>("transCode");   // empty: no "trans_status"
        QTest::addColumn<QString>("liveCode");    // empty: no "live_status"
        QTest::addColumn<QString>("strip");

        QTest::newRow("nothing") << QString() << QString() << u"P0 W0 D0 V0"_s;
        QTest::newRow("dlv") << u"DLV"_s << u"LIV"_s << u"P1 W1 D1 V1"_s;
        QTest::newRow("rec") << u"REC"_s << QString() << u"P1 W1 D0 V0"_s;
        QTest::newRow("slv") << u"SLV"_s << QString() << u"P1 W1 D0 V0"_s;
        QTest::newRow("rtd") << u"RTD"_s << QString() << u"P1 W1 D0 V0"_s;
        QTest::newRow("bag") << u"BAG"_s << QString() << u"P1 W1 D0 V0"_s;
        QTest::newRow("dsp") << u"DSP"_s << QString() << u"P1 W1 D1 V0"_s;
        QTest::newRow("pkd") << u"PKD"_s << QString() << u"P1 W0 D0 V0"_s;
        // Unknown codes and lower-case codes select nothing.
        QTest::newRow("cre-selects-nothing") << u"CRE"_s << QString() << u"P0 W0 D0 V0"_s;
        QTest::newRow("lower-case-dlv") << u"dlv"_s << QString() << u"P0 W0 D0 V0"_s;
        QTest::newRow("dsp-live-cxl") << u"DSP"_s << u"CXL"_s << u"P1 W1 D1 X1"_s;
        QTest::newRow("rec-live-lst") << u"REC"_s << u"LST"_s << u"P1 W1 X1"_s;
        QTest::newRow("pkd-live-msg") << u"PKD"_s << u"MSG"_s << u"P1 X1"_s;
        QTest::newRow("dlv-live-rts") << u"DLV"_s << u"RTS"_s << u"P1 W1 D1 X1"_s;
        // ABT and RETD as trans codes cancel on their own, leaving one unselected first stage
        // before X1.
        QTest::newRow("abt") << u"ABT"_s << u"LIV"_s << u"P0 X1"_s;
        QTest::newRow("retd") << u"RETD"_s << QString() << u"P0 X1"_s;
        QTest::newRow("live-cxl-only") << QString() << u"CXL"_s << u"P0 X1"_s;
        // Apart from ABT and RETD, the cancelling codes cancel only in live_status; in
        // trans_status they select nothing.
        for (const QString &code : {u"CXL"_s, u"MSG"_s, u"SUS"_s, u"RTC"_s, u"RTS"_s, u"LST"_s})
            QTest::addRow("transit-%s-does-not-cancel", qPrintable(code)) << code << u"LIV"_s << u"P0 W0 D0 V0"_s;
    }

    void stages()
    {
        QFETCH(QString, transCode);
        QFETCH(QString, liveCode);
        QFETCH(QString, strip);

        // Builds the answer as a JSON object, so an empty code leaves its block out entirely.
        QJsonObject data;
        if (!transCode.isEmpty())
            data.insert(u"trans_status"_s, QJsonObject{{u"latest"_s, QJsonObject{{u"status_code"_s, transCode}}}});
        if (!liveCode.isEmpty())
            data.insert(u"live_status"_s, QJsonObject{{u"latest"_s, QJsonObject{{u"status_code"_s, liveCode}}}});

        auto output = std::make_shared<RecordingOutput>();
        auto interactor = makeInteractor(output);
        // Calls the strip builder directly, without building rows or sending a request.
        interactor->constructOrderActivityWidget(JsonMapper::fromJsonObject<OrderTracking::Response>(data));
        QCOMPARE(output->strips.size(), 1);
        QCOMPARE(describe(output->strips.first()), strip);
    }

    // viewDidLoad must register the timeline cell once, show the indicator while waiting, and
    // after the answer present one table and one strip; the strip is all unselected since the
    // answer has no latest.
    void registersTheCellThenRequestsOnce()
    {
        m_server.on("GET", "/track/ZV123/status/",
                    ScriptedAnswer::json(200, envelope(R"({"trans_status": {"history": [)"
                                                       + entry(u"PKD"_s, u"Picked"_s) + R"(]}})")));
        auto output = std::make_shared<RecordingOutput>();
        auto interactor = makeInteractor(output);
        interactor->setOrderTrackingNumber(u"ZV123"_s);
        interactor->viewDidLoad(nullptr);

        QCOMPARE(output->registrations.size(), 1);
        QCOMPARE(output->registrations.first().identifier, u"TimelineTableViewCell"_s);
        QVERIFY(output->registrations.first().nib.isValid());
        // Checked right after viewDidLoad returns, while the scripted answer is still pending.
        QVERIFY(ActivityIndicator::shared().isShown());
        QTRY_COMPARE(output->tables.size(), 1);
        QVERIFY(!ActivityIndicator::shared().isShown());
        QCOMPARE(output->strips.size(), 1);
        QCOMPARE(describe(output->strips.first()), u"P0 W0 D0 V0"_s);   // no "latest"
        QCOMPARE(m_server.requestCount(), 1);
        QCOMPARE(m_server.requests().first().method, QByteArray("GET"));
    }

    // The tracking number must be sent as one percent-encoded path segment: space as %20, slash as
    // %2F and question mark as %3F, so it can neither split the path nor start a query.
    void trackingNumberIsOnePathSegment()
    {
        // Data "{}" has no trans_status, which gives the error checked below.
        m_server.on("GET", "/track/AB%2012%2F3%3F/status/", ScriptedAnswer::json(200, envelope("{}")));
        auto output = std::make_shared<RecordingOutput>();
        auto interactor = makeInteractor(output);
        interactor->setOrderTrackingNumber(u"AB 12/3?"_s);
        interactor->getTrackingHistoryDetails();
        QTRY_COMPARE(output->errors.size(), 1);
        QCOMPARE(m_server.requestCount(), 1);
        QCOMPARE(m_server.requests().first().path, QByteArray("/track/AB%2012%2F3%3F/status/"));
        // No "trans_status": no rows, but the strip is still computed.
        QCOMPARE(output->errors.first(), localized(u"Some error occured"_s));
        QVERIFY(output->tables.isEmpty());
        QCOMPARE(output->strips.size(), 1);
    }

    void noRequestWithoutTrackingNumber_data()
    {
        QTest::addColumn<std::optional<QString>>("number");
        QTest::newRow("absent") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
    }

    // An unset and an empty number alike must stop before any request, report WrongMSG and present
    // neither table nor strip.
    void noRequestWithoutTrackingNumber()
    {
        QFETCH(std::optional<QString>, number);
        auto output = std::make_shared<RecordingOutput>();
        auto interactor = makeInteractor(output);
        interactor->setOrderTrackingNumber(number);
        interactor->viewDidLoad(nullptr);
        QCOMPARE(output->errors, QStringList{NetworkRequestConstants().WrongMSG()});
        QVERIFY(!ActivityIndicator::shared().isShown());
        QVERIFY(output->tables.isEmpty());
        QVERIFY(output->strips.isEmpty());
        QTest::qWait(50);   // give a stray request the chance to arrive
        QCOMPARE(m_server.requestCount(), 0);
    }

    // A 400 answer's data.error text becomes the message, and a success envelope without data
    // reports "No Data". In both cases the indicator must be hidden and nothing else presented.
    void failures_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("server-error-text")
            << ScriptedAnswer::json(400, QByteArray(R"({"status": "fail", "data": {"error": "Unknown tracking number", "code": 2001}})"))
            << u"Unknown tracking number"_s;
        QTest::newRow("success-without-data")
            << ScriptedAnswer::json(200, QByteArray(R"({"status": "success"})")) << u"No Data"_s;
    }

    void failures()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        m_server.on("GET", "/track/ZV9/status/", answer);
        auto output = std::make_shared<RecordingOutput>();
        auto interactor = makeInteractor(output);
        interactor->setOrderTrackingNumber(u"ZV9"_s);
        interactor->getTrackingHistoryDetails();
        QTRY_COMPARE(output->errors, QStringList{message});
        QVERIFY(!ActivityIndicator::shared().isShown());
        QVERIFY(output->tables.isEmpty());
        QVERIFY(output->strips.isEmpty());
    }

    // The answer is delayed by 100 ms while the test's only reference to the interactor goes out
    // of scope. The answer must still reach the output, so handling it must not depend on the
    // caller keeping the interactor.
    void lateAnswerStillHandledAfterScreenLeft()
    {
        m_server.on("GET", "/track/ZV5/status/",
                    ScriptedAnswer::json(200, envelope(R"({"trans_status": {"latest": )" + entry(u"DSP"_s, u"Out"_s) + "}}"))
                        .after(100));
        auto output = std::make_shared<RecordingOutput>();
        {
            auto interactor = makeInteractor(output);
            interactor->setOrderTrackingNumber(u"ZV5"_s);
            interactor->getTrackingHistoryDetails();
        }   // the screen (and its hold on the interactor) is gone
        QTRY_COMPARE(output->tables.size(), 1);
        QVERIFY(!ActivityIndicator::shared().isShown());
    }
};


// Unlike the models test, this one creates an application object, since these tests show a window
// and wait on network events.
QTEST_MAIN(tst_TrackingOrderTimelineInteractor)
#include "tst_TrackingOrderTimelineInteractor.moc"
