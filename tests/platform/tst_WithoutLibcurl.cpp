// Where libcurl cannot be loaded (the app opens it when first needed), what
// goes through it fails at once, before anything left, as a request that
// could not connect; the log says so once. What goes through Qt's stack is
// untouched.
#include <QtTest>

#include <QNetworkRequest>

#include "platform/http/CurlLibrary.h"
#include "platform/http/CurlSession.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpSession.h"
#include "platform/kits/map/MapTileCurlFetch.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"

using namespace Qt::StringLiterals;

class tst_WithoutLibcurl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Before anything of this process opened it.
        CurlLibrary::setFileNameForTesting(u"libcurl-that-is-not-there.so.4"_s);
        QVERIFY(m_server.listen());
        m_server.onPathsUnder("GET", "/", [](const RecordedRequest &) { return ScriptedAnswer::json(200, QByteArray("{}")); });
        m_server.onPathsUnder("POST", "/", [](const RecordedRequest &) { return ScriptedAnswer::json(200, QByteArray("{}")); });
    }

    void aChangeFailsBeforeAnythingLeft()
    {
        LogCapture log;
        HttpSession session;
        for (int i = 0; i < 2; ++i) {
            HttpRequest change("POST", m_server.baseUrl() + u"cancel/"_s);
            change.setBody(QByteArray("{}"));
            std::optional<HttpResponse> answer;
            session.responseJSON(change, true, [&answer](const HttpResponse &response) { answer = response; });
            QTRY_VERIFY(answer);
            QVERIFY(answer->error);
            QCOMPARE(answer->error->kind, HttpError::Kind::Transport);
            // Told as a server that could not be reached: the change never left.
            QCOMPARE(answer->error->fault(), HttpError::Fault::Network);
            QVERIFY(!answer->error->requestSent);
            QVERIFY(!answer->statusCode);
        }
        QCOMPARE(m_server.requests("POST", "/cancel/").size(), 0);
        QCOMPARE(log.text().count(u"libcurl could not be loaded"), 1);
    }

    void aTileFails()
    {
        CurlSession curl;
        QVERIFY(!curl.library());
        MapTileCurlFetch fetch(QNetworkRequest(QUrl(m_server.baseUrl() + u"tiles/1/0/0.png"_s)), 64 * 1024, &curl);
        QSignalSpy ended(&fetch, &MapTileFetch::ended);
        QVERIFY(ended.wait());
        QCOMPARE(static_cast<const MapTileFetch &>(fetch).end(), MapTileFetch::End::Failed);
        QCOMPARE(m_server.requestCount(), 0);
    }

    void listsStillGo()
    {
        HttpSession session;
        std::optional<HttpResponse> answer;
        session.responseJSON(HttpRequest("GET", m_server.baseUrl() + u"orders/"_s), true,
                             [&answer](const HttpResponse &response) { answer = response; });
        QTRY_VERIFY(answer);
        QVERIFY(!answer->error);
        QCOMPARE(m_server.requests("GET", "/orders/").size(), 1);
    }

private:
    LoopbackHttpServer m_server;
};

QTEST_GUILESS_MAIN(tst_WithoutLibcurl)
#include "tst_WithoutLibcurl.moc"
