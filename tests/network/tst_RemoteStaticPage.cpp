/*
 * Checks that each RemoteStaticPage value gives the expected address and title, and that its raw
 * value turns back into the same page through fromRawValue. Most pages take their address from the
 * API base set in initTestCase. The privacy policy uses its own build-time address. Raw strings
 * that differ in letter case, carry a folder or are empty are not recognised.
 */
#include "core/Zuvel_Keys.h"
#include "network/RemoteStaticPage.h"
#include "platform/foundation/Bundle.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The static pages' addresses and titles.
class tst_RemoteStaticPage : public QObject
{
    Q_OBJECT
private slots:
    // Every expected address below is built on this base, so the call must succeed before any row
    // runs.
    void initTestCase() { QVERIFY(Zuvel_Keys::setApiBaseUrlForTesting(u"http://127.0.0.1:9/api/"_s)); }

    void pages_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        QTest::newRow("about") << int(RemoteStaticPage::about) << u"http://127.0.0.1:9/api/static/about.html"_s << localized(u"About_Title"_s);
        // Only the support page gets a language prefix in its file name, and only about and
        // support expect a title.
        QTest::newRow("support") << int(RemoteStaticPage::support) << u"http://127.0.0.1:9/api/static/en_support.html"_s
                                 << localized(u"Support_Title"_s);
        QTest::newRow("privacy") << int(RemoteStaticPage::privacy) << u"http://127.0.0.1:9/api/static/privacy.html"_s << QString();
        QTest::newRow("terms") << int(RemoteStaticPage::terms) << u"http://127.0.0.1:9/api/static/terms.html"_s << QString();
    }
    void pages()
    {
        QFETCH(int, page);
        QFETCH(QString, url);
        QFETCH(QString, title);
        const RemoteStaticPage p(static_cast<RemoteStaticPage::Value>(page));
        QCOMPARE(p.urlString(), url);
        QCOMPARE(p.title(), title);
        // The fallback privacyPolicy differs from every row's page, so a raw value that fails to
        // parse shows up as a mismatch and not as a pass.
        QCOMPARE(RemoteStaticPage::fromRawValue(p.rawValue()).value_or(RemoteStaticPage::privacyPolicy), p);
    }

    void privacyPolicyIsTheBuildSetting()
    {
        // An address of its own, set at build time, not formed from the
        // API base address.
        const RemoteStaticPage p(RemoteStaticPage::privacyPolicy);
        QCOMPARE(p.urlString(), QStringLiteral(ZUVEL_PRIVACY_POLICY_URL));
        QCOMPARE(p.rawValue(), p.urlString());
        QVERIFY(!p.urlString().startsWith(mvApiBaseUrl()));
        QCOMPARE(RemoteStaticPage::fromRawValue(p.urlString()).value_or(RemoteStaticPage::about), p);
        QCOMPARE(p.title(), localized(u"Privacy_Title"_s));
        // Proves the lookup found a translation and did not hand back its key.
        QVERIFY(p.title() != u"Privacy_Title"_s);
    }

    void unknownRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        // Matching is exact: a different letter case, a folder prefix or an empty string all yield
        // no page.
        QTest::newRow("letter-case") << u"About.html"_s;
        QTest::newRow("with-folder") << u"static/about.html"_s;
        QTest::newRow("empty") << QString();
    }
    void unknownRawValues()
    {
        QFETCH(QString, raw);
        QVERIFY(!RemoteStaticPage::fromRawValue(raw));
    }
};

QTEST_GUILESS_MAIN(tst_RemoteStaticPage)
#include "tst_RemoteStaticPage.moc"
