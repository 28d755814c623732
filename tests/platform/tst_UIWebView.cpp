#include <QtTest>

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QTimer>

#include "platform/webview/PageTextLimits.h"
#include "platform/webview/UIWebView.h"
#include "support/LoopbackHttpServer.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

// The longest stretch of text without a place where a line may break.
qsizetype longestUnbrokenRun(const QString &text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        if (c.isSpace() || c == kZeroWidthSpace) {
            run = 0;
        } else {
            longest = std::max(longest, ++run);
        }
    }
    return longest;
}

// unit repeated as often as it fits in chars characters, between before and after.
QString pageOf(const QString &before, const QString &unit, const QString &after, qsizetype chars)
{
    QString page = before;
    page.reserve(chars);
    while (page.size() + unit.size() + after.size() <= chars)
        page += unit;
    return page + after;
}

// Pages of the largest size the view shows whose elements, nesting or table
// cells once made building or laying them out take from seconds to minutes.
void addCostlyPages()
{
    QTest::addColumn<QString>("html");
    const qsizetype size = PageTextLimits::maxPageBytes;
    QTest::newRow("bold-runs") << pageOf({}, u"<b>a</b>"_s, {}, size);
    QTest::newRow("table-rows") << pageOf(u"<table>"_s, u"<tr><td>a</td></tr>"_s, u"</table>"_s, size);
    QTest::newRow("one-row-of-cells") << pageOf(u"<table><tr>"_s, u"<td>a</td>"_s, u"</tr></table>"_s, size);
    QTest::newRow("unclosed-list-items") << pageOf({}, u"<ul><li>a"_s, {}, size);
    QTest::newRow("nested-divs") << pageOf({}, u"<div>a"_s, {}, size);
    QTest::newRow("line-breaks") << pageOf({}, u"a few words<br>"_s, {}, size);
    QTest::newRow("one-paragraph") << pageOf(u"<p>"_s, u"lorem ipsum dolor sit amet "_s, u"</p>"_s, size);
    QTest::newRow("small-tables") << pageOf({}, u"<table><tr><td>a</td><td>b</td></tr></table>"_s, {}, size);
}

// The text of a page without its markup and without white space or breaks,
// which the view may add or remove.
QString textWithoutSpaces(QString text)
{
    text.remove(kZeroWidthSpace);
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

QByteArray paragraphsOf(qint64 bytes)
{
    QByteArray page;
    page.reserve(bytes);
    while (page.size() + 40 <= bytes)
        page += "<p>lorem ipsum dolor sit amet elit</p>\n";
    page += QByteArray(bytes - page.size(), ' ');
    return page;
}

} // namespace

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

    void arrivingImagesShareOneNewLayout()
    {
        constexpr int images = 6;
        QByteArray page = "<p>Pictures</p>";
        for (int i = 0; i < images; ++i)
            page += "<img src=\"img" + QByteArray::number(i) + ".png\">";
        m_server.on("GET", "/pictures.html", ScriptedAnswer::raw(200, page, "text/html"));
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        image.save(&buffer, "PNG");
        for (int i = 0; i < images; ++i)
            m_server.on("GET", "/img" + QByteArray::number(i) + ".png", ScriptedAnswer::raw(200, png, "image/png").after(100));

        UIWebView view;
        view.show();
        QSignalSpy finished(&view, &UIWebView::didFinishLoad);
        view.loadRequest(request("/pictures.html"));
        QVERIFY(finished.wait());
        QSignalSpy laidOut(&view, &QTextEdit::textChanged);
        QTRY_COMPARE(m_server.requests("GET", "/img5.png").size(), 1);
        QTRY_VERIFY(laidOut.size() >= 1);
        // Whatever else was coming has come by now.
        QTest::qWait(800);
        // Laying a page out again costs as much as the first time: not once per image.
        QVERIFY2(laidOut.size() < images / 2, qPrintable(QString::number(laidOut.size())));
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

    void pagesLargerThanTheLimitFail_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("shown");
        QTest::newRow("at-the-limit") << PageTextLimits::maxPageBytes << true;
        QTest::newRow("one-byte-over") << PageTextLimits::maxPageBytes + 1 << false;
        QTest::newRow("huge") << qint64(16 * 1024 * 1024) << false;
    }
    void pagesLargerThanTheLimitFail()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, shown);
        m_server.on("GET", "/big.html", ScriptedAnswer::raw(200, paragraphsOf(bytes), "text/html"));
        UIWebView view;
        view.resize(375, 600);
        view.show();
        QSignalSpy finished(&view, &UIWebView::didFinishLoad);
        QSignalSpy failed(&view, &UIWebView::didFailLoad);
        view.loadRequest(request("/big.html"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size() + failed.size(), 1, 30000);
        QCOMPARE(finished.size(), shown ? 1 : 0);
        QCOMPARE(view.toPlainText().contains(u"lorem ipsum"_s), shown);
        if (!shown)
            QCOMPARE(failed.first().first().toString(), u"The page is too large to show."_s);
    }

    void longUnbrokenRunsAreBrokenForLayout_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("html") << QByteArray("text/html") << QByteArray("<p>Start ") << QByteArray(" end</p>");
        QTest::newRow("plain") << QByteArray("text/plain") << QByteArray("Start ") << QByteArray(" end");
        QTest::newRow("html-string") << QByteArray() << QByteArray("<p>Start <b>") << QByteArray("</b> end</p>");
    }
    void longUnbrokenRunsAreBrokenForLayout()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        // One enormous run: laid out as it is, it would hold the window for minutes.
        const QByteArray run(100000, 'x');
        UIWebView view;
        view.resize(375, 600);
        view.show();
        QSignalSpy finished(&view, &UIWebView::didFinishLoad);
        if (contentType.isEmpty()) {
            view.loadHTMLString(QString::fromLatin1(before + run + after));
        } else {
            m_server.on("GET", "/run", ScriptedAnswer::raw(200, before + run + after, contentType));
            view.loadRequest(request("/run"));
        }
        QVERIFY(finished.wait(60000));
        const QString shown = view.toPlainText();
        QVERIFY(longestUnbrokenRun(shown) <= PageTextLimits::maxUnbrokenRun);
        // Nothing is lost; what is added are the breaks of the run and, as
        // it is so long, paragraph ends at some of them.
        QCOMPARE(QString(shown).remove(kZeroWidthSpace).remove(u'\n'),
                 u"Start "_s + QString::fromLatin1(run) + u" end"_s);
        for (const QString &paragraph : shown.split(u'\n'))
            QVERIFY(paragraph.size() <= PageTextLimits::maxParagraphCost + 3 * PageTextLimits::maxUnbrokenRun + 1);
    }

    void runBreaking_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("breaks");
        const QString run300(300, u'x');
        const QString run200(200, u'y');
        QTest::newRow("words") << (QString(200, u'a') + u' ' + QString(200, u'b')) << 0;
        QTest::newRow("long-run") << run300 << 1;
        QTest::newRow("across-inline-markup") << (u"<b>"_s + run200 + u"</b><i>"_s + run200 + u"</i>"_s) << 1;
        QTest::newRow("no-break-space-keeps-the-run") << (run200 + u"&nbsp;"_s + run200) << 1;
        QTest::newRow("attribute-untouched") << (u"<a href=\""_s + run300 + u">\">link</a>"_s) << 0;
        QTest::newRow("comment-untouched") << (u"<!-- "_s + run300 + u" --><p>ok</p>"_s) << 0;
        QTest::newRow("style-untouched") << (u"<style>p{"_s + run300 + u"}</style><p>ok</p>"_s) << 0;
        QTest::newRow("script-untouched") << (u"<SCRIPT>"_s + run300 + u"</script>"_s) << 0;
        QTest::newRow("references-stay-whole") << QString(u"&amp;"_s.repeated(300)) << 1;
        QTest::newRow("surrogate-pairs-stay-whole") << QString(u"\U0001F600"_s.repeated(200)) << 1;
        QTest::newRow("marks-stay-with-their-letter") << QString(u"e\u0301"_s.repeated(200)) << 1;
    }
    void runBreaking()
    {
        QFETCH(QString, html);
        QFETCH(int, breaks);
        const QString broken = PageTextLimits::breakLongRunsInHtml(html);
        QCOMPARE(broken.count(kZeroWidthSpace), breaks);
        QCOMPARE(QString(broken).remove(kZeroWidthSpace), html);
        for (qsizetype at = broken.indexOf(kZeroWidthSpace); at >= 0; at = broken.indexOf(kZeroWidthSpace, at + 1)) {
            QVERIFY(at + 1 < broken.size());
            const QChar next = broken.at(at + 1);
            QVERIFY(!next.isLowSurrogate() && next.category() != QChar::Mark_NonSpacing);
        }
        QCOMPARE(broken.count(u"&amp;"), html.count(u"&amp;"));
    }

    // A page is built off the interface thread: the view keeps the page it
    // showed, and the event loop keeps turning, until the new page is in;
    // only then does the load finish.
    void costlyPagesAreBuiltWhileTheWindowAnswers_data() { addCostlyPages(); }
    void costlyPagesAreBuiltWhileTheWindowAnswers()
    {
        QFETCH(QString, html);
        UIWebView view;
        view.resize(375, 667);
        view.show();
        QSignalSpy finished(&view, &UIWebView::didFinishLoad);
        view.loadHTMLString(u"<p>Before</p>"_s);
        QVERIFY(finished.wait());

        int turns = 0;
        QTimer turn;
        connect(&turn, &QTimer::timeout, this, [&turns] { ++turns; });
        turn.start(0);
        int turnsWhenShown = -1;
        connect(&view, &QTextEdit::textChanged, this, [&] {
            if (turnsWhenShown < 0)
                turnsWhenShown = turns;
        });
        view.loadHTMLString(html);
        QVERIFY(view.isLoading());
        QCOMPARE(view.toPlainText(), u"Before"_s);
        QVERIFY(finished.wait(120000));
        QCOMPARE(finished.size(), 2);
        QVERIFY2(turnsWhenShown >= 3, qPrintable(QString::number(turnsWhenShown)));
        QVERIFY(!view.isLoading());
        QCOMPARE(textWithoutSpaces(view.toPlainText()),
                 textWithoutSpaces(QString(html).remove(QRegularExpression(u"<[^>]*>"_s))));
    }

    // What a page is built from stays within the bounds whatever the page:
    // every character of its text is kept, and the markup that would cost
    // is not.
    void boundedPagesStayWithinTheLimits_data() { addCostlyPages(); }
    void boundedPagesStayWithinTheLimits()
    {
        QFETCH(QString, html);
        QTextDocument document;
        document.setHtml(PageTextLimits::boundedHtml(html));
        QCOMPARE(textWithoutSpaces(document.toPlainText()),
                 textWithoutSpaces(QString(html).remove(QRegularExpression(u"<[^>]*>"_s))));

        int tableCells = 0;
        int formatRuns = 0;
        int deepestList = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            QVERIFY2(block.length() <= PageTextLimits::maxParagraphCost + 3 * PageTextLimits::maxUnbrokenRun + 2,
                     qPrintable(QString::number(block.length())));
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
                ++formatRuns;
            if (QTextList *list = block.textList())
                deepestList = std::max(deepestList, list->format().indent());
        }
        QList<QTextFrame *> frames{document.rootFrame()};
        while (!frames.isEmpty()) {
            QTextFrame *frame = frames.takeLast();
            if (auto *table = qobject_cast<QTextTable *>(frame))
                tableCells += table->rows() * table->columns();
            frames += frame->childFrames();
        }
        QVERIFY2(tableCells <= PageTextLimits::maxTableCells, qPrintable(QString::number(tableCells)));
        // An element starts and ends a run of its own format at most.
        QVERIFY2(formatRuns <= document.blockCount() + 2 * PageTextLimits::maxElements,
                 qPrintable(QString::number(formatRuns)));
        QVERIFY2(deepestList <= PageTextLimits::maxNesting, qPrintable(QString::number(deepestList)));
    }

    // Within the bounds a page is shown as written.
    void pagesWithinTheBoundsAreLeftAsTheyAre_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("formatted") << u"<h1>Title</h1><p>Some <b>bold</b> and <a href=\"x\">a link</a>.</p>"_s;
        QTest::newRow("lists") << u"<ol><li>one<li>two<ul><li>inner</ul><li>three</ol>"_s;
        QTest::newRow("table") << u"<table><tr><th>a<th>b<tr><td>1<td>2</table><p>after</p>"_s;
        QTest::newRow("paragraphs-unclosed") << pageOf({}, u"<p>lorem ipsum dolor"_s, {}, 20000);
        QTest::newRow("comment-and-style") << u"<style>p { color: red }</style><!-- <b> --><p>x</p>"_s;
    }
    void pagesWithinTheBoundsAreLeftAsTheyAre()
    {
        QFETCH(QString, html);
        QCOMPARE(PageTextLimits::boundedHtml(html), html);
    }

    // A table past the bound still shows its text: each row a paragraph,
    // its cells apart.
    void tablesPastTheBoundShowTheirText()
    {
        const QString row = u"<tr><td>left</td><td>right</td></tr>"_s;
        QTextDocument document;
        document.setHtml(PageTextLimits::boundedHtml(u"<table>"_s + row.repeated(PageTextLimits::maxTableCells)
                                                     + u"</table><p>after</p>"_s));
        QCOMPARE(document.rootFrame()->childFrames().size(), 0);
        const QStringList lines = document.toPlainText().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), PageTextLimits::maxTableCells + 1);
        QCOMPARE(lines.first(), u"left right"_s);
        QCOMPARE(lines.last(), u"after"_s);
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
