#include <QtTest>

#include <QTextDocument>

#include "platform/webview/UIWebView.h"
#include "support/LoopbackHttpServer.h"

using namespace Qt::StringLiterals;

// The web view stand-in: what it fetches, what it shows, what it reports.
class tst_UIWebView : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;

    URLRequest request(const QByteArray &path, double timeout = 10.0) const
    {
        return {QUrl(m_server.baseUrl() + QString::fromLatin1(path.mid(1))),
                URLRequest::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData, timeout};
    }

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }

    void cleanup()
    {
        const QStringList unexpected = m_server.unexpectedRequests();
        m_server.reset();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    }

    void imagesComeOverTheNetworkOnly()
    {
        QTemporaryFile local;
        QVERIFY(local.open());
        m_server.on("GET", "/page.html",
                    ScriptedAnswer::raw(200,
                                        "<p>Logo <img src=\"logo.png\"> <img src=\"file:" + local.fileName().toUtf8()
                                            + "\"></p>",
                                        "text/html"));
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        image.save(&buffer, "PNG");
        m_server.on("GET", "/logo.png", ScriptedAnswer::raw(200, png, "image/png"));

        UIWebView view;
        view.show();
        QSignalSpy finished(&view, &UIWebView::didFinishLoad);
        view.loadRequest(request("/page.html"));
        QVERIFY(finished.wait());
        QTRY_COMPARE(m_server.requests("GET", "/logo.png").size(), 1);
        const QUrl logo = QUrl(m_server.baseUrl()).resolved(QUrl(u"logo.png"_s));
        QTRY_VERIFY(!view.document()->resource(QTextDocument::ImageResource, logo).isNull());
        // A page never reads local files.
        QVERIFY(view.document()
                    ->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(local.fileName()))
                    .isNull());
    }

    void newerLoadReplacesTheOlderSilently()
    {
        m_server.on("GET", "/slow.html", ScriptedAnswer::raw(200, "<p>slow</p>", "text/html").after(300));
        m_server.on("GET", "/fast.html", ScriptedAnswer::raw(200, "<p>fast</p>", "text/html"));
        UIWebView view;
        QSignalSpy started(&view, &UIWebView::didStartLoad);
        QSignalSpy finished(&view, &UIWebView::didFinishLoad);
        QSignalSpy failed(&view, &UIWebView::didFailLoad);
        view.loadRequest(request("/slow.html"));
        view.loadRequest(request("/fast.html"));
        QVERIFY(finished.wait());
        QTest::qWait(400);
        QCOMPARE(started.size(), 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(failed.size(), 0);
        QVERIFY(view.toPlainText().contains(u"fast"_s));
        QVERIFY(!view.isLoading());
    }

    void contentThatCannotBeShownFails_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("shown");
        QTest::newRow("html") << QByteArray("text/html; charset=utf-8") << true;
        QTest::newRow("plain") << QByteArray("text/plain") << true;
        QTest::newRow("pdf") << QByteArray("application/pdf") << false;
        QTest::newRow("image") << QByteArray("image/png") << false;
    }

    void contentThatCannotBeShownFails()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(bool, shown);
        m_server.on("GET", "/thing", ScriptedAnswer::raw(200, "Some text", contentType));
        UIWebView view;
        QSignalSpy finished(&view, &UIWebView::didFinishLoad);
        QSignalSpy failed(&view, &UIWebView::didFailLoad);
        view.loadRequest(request("/thing"));
        QTRY_COMPARE(finished.size() + failed.size(), 1);
        QCOMPARE(finished.size(), shown ? 1 : 0);
        QCOMPARE(view.toPlainText().contains(u"Some text"_s), shown);
    }

    void charsetIsHonoured()
    {
        m_server.on("GET", "/latin.html",
                    ScriptedAnswer::raw(200, "<p>Caf\xe9</p>", "text/html; charset=ISO-8859-1"));
        UIWebView view;
        QSignalSpy finished(&view, &UIWebView::didFinishLoad);
        view.loadRequest(request("/latin.html"));
        QVERIFY(finished.wait());
        QCOMPARE(view.toPlainText(), u"Caf\u00e9"_s);
    }

    void htmlStringsReportStartAndFinish()
    {
        UIWebView view;
        QSignalSpy started(&view, &UIWebView::didStartLoad);
        QSignalSpy finished(&view, &UIWebView::didFinishLoad);
        view.loadHTMLString(u"<p>Local &amp; fine</p>"_s);
        QCOMPARE(started.size(), 0);   // callbacks come after the call returns
        QVERIFY(finished.wait());
        QCOMPARE(started.size(), 1);
        QCOMPARE(view.toPlainText(), u"Local & fine"_s);
    }

    void unsupportedAddressFails()
    {
        UIWebView view;
        QSignalSpy failed(&view, &UIWebView::didFailLoad);
        view.loadRequest({QUrl(u"file:///etc/hostname"_s), URLRequest::CachePolicy::UseProtocolCachePolicy, 5});
        QVERIFY(failed.wait());
        QVERIFY(view.toPlainText().isEmpty());
    }
};

QTEST_MAIN(tst_UIWebView)
#include "tst_UIWebView.moc"
