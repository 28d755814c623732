// Every request of the app goes out with one identity, whichever stack
// carries it: the same header fields, the system's proxy (a tunnel for https
// alone, loopback always direct, no_proxy honoured), the same trusted
// authorities. The settings as read, then each kind of request on the wire
// through a real proxy (Debian's tinyproxy, which asks for a login), whose
// log says what passed through it, in a network of the process's own whose
// hosts are reached by address and by name.
#include <QtTest>

#include <QApplication>
#include <QGeoCoordinate>
#include <QNetworkInterface>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

#include <csignal>
#include <sys/prctl.h>

#include "platform/geo/NominatimPlaceLookup.h"
#include "platform/geo/NominatimReverseGeocoder.h"
#include "platform/geo/PhotonPlaceAutocomplete.h"
#include "platform/http/CurlSession.h"
#include "platform/http/HttpIdentity.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpSession.h"
#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileLoader.h"
#include "platform/kits/map/MapTileSource.h"
#include "platform/webview/UIWebView.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTls.h"
#include "support/MapTileAnswers.h"
#include "support/PrivateNetwork.h"

using namespace Qt::StringLiterals;

namespace {

using Settings = HttpIdentity::ProxySettings;

// What a row expects of the proxy a request goes through: none, or an HTTP
// one at host:port, or a SOCKS5 one.
struct Through
{
    QNetworkProxy::ProxyType type = QNetworkProxy::NoProxy;
    QString host;
    int port = 0;
};

Through direct()
{
    return {};
}
Through http(const QString &host, int port)
{
    return {QNetworkProxy::HttpProxy, host, port};
}

// The kinds of request of the app, each on the stack that carries it.
enum class Kind { List, Change, Tile, PlaceSearch, PlaceLookup, ReverseGeocoder, Page };

const char *nameOf(Kind kind)
{
    switch (kind) {
    case Kind::List: return "list";
    case Kind::Change: return "change";
    case Kind::Tile: return "tile";
    case Kind::PlaceSearch: return "place-search";
    case Kind::PlaceLookup: return "place-lookup";
    case Kind::ReverseGeocoder: return "reverse-geocoder";
    case Kind::Page: return "page";
    }
    return "";
}

// The test's own network (PrivateNetwork): the origins listen on every
// address of it; no_proxy names some of its hosts, each in one of its ways.
const char *const kProxiedAddress = "203.0.113.1";
const char *const kNamedAddress = "203.0.113.2";
const char *const kSuffixAddress = "203.0.113.3";
const char *const kPortAddress = "203.0.113.4";
const char *const kBypassedAddress = "198.51.100.7";
const char *const kSubnetAddress = "198.51.100.200";

QList<PrivateNetwork::Name> testNames()
{
    return {{u"intranet.zuvel.test"_s, QLatin1String(kNamedAddress)},
            {u"api.intranet.zuvel.test"_s, QLatin1String(kNamedAddress)},
            {u"xintranet.zuvel.test"_s, QLatin1String(kNamedAddress)},
            {u"corp.zuvel.test"_s, QLatin1String(kSuffixAddress)},
            {u"pages.corp.zuvel.test"_s, QLatin1String(kSuffixAddress)},
            {u"ported.zuvel.test"_s, QLatin1String(kPortAddress)}};
}

// no_proxy: a name, a domain suffix, a name with a port (the bypassed
// origin's), an address, a subnet.
QString officeNoProxy(quint16 bypassedPort)
{
    return QStringLiteral("intranet.zuvel.test, .corp.zuvel.test, ported.zuvel.test:%1 %2,198.51.100.128/25")
        .arg(bypassedPort)
        .arg(QLatin1String(kBypassedAddress));
}

// Where a request goes, and how it must get there.
enum class Route {
    Plain,          // http to an address no_proxy does not name: handed to the proxy whole
    Secure,         // https to it: through the proxy, in a tunnel
    Loopback,       // http to 127.0.0.1: directly, the proxy set all the same
    LoopbackSecure, // https to 127.0.0.1: directly
    Name,           // http to the name no_proxy names: directly
    NameSecure,     // https to it: directly, no tunnel
    Subdomain,      // http to a host under that name: directly
    NotASuffix,     // http to a name that only ends as it does: through the proxy
    Suffix,         // http to a host under the ".domain" no_proxy names: directly
    SuffixDomain,   // http to that domain itself: directly
    Port,           // http to the name and port no_proxy names: directly
    OtherPort,      // http to that name on another port: through the proxy
    Address,        // http to the address no_proxy names: directly
    Subnet,         // http to an address in the subnet no_proxy names: directly
    EverythingPlain,  // no_proxy "*": http directly
    EverythingSecure, // no_proxy "*": https directly
    Untrusted,      // https to 127.0.0.1 under a certificate no authority of the app's signed: refused
};

struct RouteSpec
{
    const char *tag;
    const char *host;   // nullptr: loopback
    bool secure;
    bool throughProxy;
    bool everything;    // under no_proxy "*" rather than the office's list
    bool toBypassedPort;
};

RouteSpec specOf(Route route)
{
    switch (route) {
    case Route::Plain: return {"through-proxy", kProxiedAddress, false, true, false, false};
    case Route::Secure: return {"tunnelled", kProxiedAddress, true, true, false, false};
    case Route::Loopback: return {"loopback-direct", nullptr, false, false, false, false};
    case Route::LoopbackSecure: return {"loopback-tls-direct", nullptr, true, false, false, false};
    case Route::Name: return {"no-proxy-name-direct", "intranet.zuvel.test", false, false, false, false};
    case Route::NameSecure: return {"no-proxy-name-tls-direct", "intranet.zuvel.test", true, false, false, false};
    case Route::Subdomain: return {"no-proxy-subdomain-direct", "api.intranet.zuvel.test", false, false, false, false};
    case Route::NotASuffix: return {"no-proxy-not-a-suffix-proxied", "xintranet.zuvel.test", false, true, false, false};
    case Route::Suffix: return {"no-proxy-suffix-direct", "pages.corp.zuvel.test", false, false, false, false};
    case Route::SuffixDomain: return {"no-proxy-suffix-domain-direct", "corp.zuvel.test", false, false, false, false};
    case Route::Port: return {"no-proxy-port-direct", "ported.zuvel.test", false, false, false, true};
    case Route::OtherPort: return {"no-proxy-other-port-proxied", "ported.zuvel.test", false, true, false, false};
    case Route::Address: return {"no-proxy-address-direct", kBypassedAddress, false, false, false, false};
    case Route::Subnet: return {"no-proxy-subnet-direct", kSubnetAddress, false, false, false, false};
    case Route::EverythingPlain: return {"everything-plain", kProxiedAddress, false, false, true, false};
    case Route::EverythingSecure: return {"everything-tls", kProxiedAddress, true, false, true, false};
    case Route::Untrusted: return {"untrusted-refused", nullptr, true, false, false, false};
    }
    return {};
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}

} // namespace

Q_DECLARE_METATYPE(Through)
Q_DECLARE_METATYPE(Settings)
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Route)

class tst_HttpIdentity : public QObject
{
    Q_OBJECT

private slots:
    // The settings as curl and browsers read them.
    void proxyFor_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("url");
        QTest::addColumn<Through>("through");

        const Settings both{u"http://proxy.example:3128"_s, u"http://secure.example:3129"_s, QString()};
        const auto bypassing = [&both](const QString &noProxy) {
            Settings settings = both;
            settings.noProxy = noProxy;
            return settings;
        };
        const Through plain = http(u"proxy.example"_s, 3128);
        const Through secure = http(u"secure.example"_s, 3129);

        QTest::newRow("none-set") << Settings{} << "http://api.example/x" << direct();
        QTest::newRow("http-by-http_proxy") << both << "http://api.example/x" << plain;
        QTest::newRow("https-by-https_proxy") << both << "https://api.example/x" << secure;
        QTest::newRow("https-without-https_proxy") << Settings{u"http://proxy.example:3128"_s, {}, {}}
                                                   << "https://api.example/x" << direct();
        QTest::newRow("http-without-http_proxy") << Settings{{}, u"http://secure.example:3129"_s, {}}
                                                 << "http://api.example/x" << direct();
        QTest::newRow("no-scheme-is-http") << Settings{u"proxy.example:8080"_s, {}, {}} << "http://api.example/"
                                           << http(u"proxy.example"_s, 8080);
        QTest::newRow("no-port-is-80") << Settings{u"http://proxy.example"_s, {}, {}} << "http://api.example/"
                                       << http(u"proxy.example"_s, 80);
        QTest::newRow("trailing-slash") << Settings{u"http://proxy.example:3128/"_s, {}, {}} << "http://api.example/"
                                        << plain;
        QTest::newRow("socks5") << Settings{u"socks5://proxy.example"_s, {}, {}} << "http://api.example/"
                                << Through{QNetworkProxy::Socks5Proxy, u"proxy.example"_s, 1080};
        // A proxy spoken to over TLS, or a scheme Qt cannot speak: unused.
        QTest::newRow("https-proxy-unused") << Settings{u"https://proxy.example:443"_s, {}, {}}
                                            << "http://api.example/" << direct();
        QTest::newRow("socks4-unused") << Settings{u"socks4://proxy.example"_s, {}, {}} << "http://api.example/"
                                       << direct();
        QTest::newRow("a-path-unused") << Settings{u"http://proxy.example/x"_s, {}, {}} << "http://api.example/"
                                       << direct();

        // Loopback always directly, whatever the settings say.
        for (const char *url : {"http://127.0.0.1:8000/", "http://127.1.2.3/", "http://localhost:8000/",
                                "http://LOCALHOST./", "http://api.localhost/", "http://[::1]:8000/",
                                "https://127.0.0.1/"})
            QTest::newRow(qPrintable(u"loopback "_s + QString::fromLatin1(url))) << both << url << direct();
        QTest::newRow("loopback-even-if-no_proxy-is-empty") << bypassing(u","_s) << "http://127.0.0.1/" << direct();

        // no_proxy: names with their subdomains, addresses, subnets, ports.
        QTest::newRow("bypass-name") << bypassing(u"example.org"_s) << "http://example.org/" << direct();
        QTest::newRow("bypass-name-subdomain") << bypassing(u"example.org"_s) << "http://a.b.example.org/" << direct();
        QTest::newRow("bypass-name-not-a-suffix") << bypassing(u"example.org"_s) << "http://badexample.org/" << plain;
        QTest::newRow("bypass-leading-dot") << bypassing(u".example.org"_s) << "http://example.org/" << direct();
        QTest::newRow("bypass-leading-star") << bypassing(u"*.example.org"_s) << "https://www.example.org/" << direct();
        QTest::newRow("bypass-case") << bypassing(u"Example.ORG"_s) << "http://WWW.example.org/" << direct();
        QTest::newRow("bypass-host-with-dot") << bypassing(u"example.org"_s) << "http://example.org./" << direct();
        QTest::newRow("bypass-in-a-list") << bypassing(u" one.example , example.org two.example"_s)
                                          << "http://example.org/" << direct();
        QTest::newRow("bypass-everything") << bypassing(u"*"_s) << "https://anything.example/" << direct();
        QTest::newRow("bypass-address") << bypassing(u"192.0.2.7"_s) << "http://192.0.2.7:8080/" << direct();
        QTest::newRow("bypass-other-address") << bypassing(u"192.0.2.7"_s) << "http://192.0.2.8/" << plain;
        QTest::newRow("bypass-subnet") << bypassing(u"10.0.0.0/8"_s) << "http://10.20.30.40/" << direct();
        QTest::newRow("bypass-outside-subnet") << bypassing(u"10.0.0.0/8"_s) << "http://11.0.0.1/" << plain;
        QTest::newRow("bypass-subnet-mapped") << bypassing(u"10.0.0.0/8"_s) << "http://[::ffff:10.1.2.3]/" << direct();
        QTest::newRow("bypass-mapped-subnet") << bypassing(u"::ffff:10.0.0.0/104"_s) << "http://10.1.2.3/" << direct();
        QTest::newRow("bypass-ipv6") << bypassing(u"2001:db8::1"_s) << "http://[2001:db8::1]/" << direct();
        QTest::newRow("bypass-ipv6-subnet") << bypassing(u"2001:db8::/32"_s) << "https://[2001:db8::5]/" << direct();
        QTest::newRow("bypass-port") << bypassing(u"example.org:8080"_s) << "http://example.org:8080/" << direct();
        QTest::newRow("bypass-other-port") << bypassing(u"example.org:8080"_s) << "http://example.org/" << plain;
        QTest::newRow("bypass-default-port") << bypassing(u"example.org:443"_s) << "https://example.org/" << direct();
        QTest::newRow("bypass-address-port") << bypassing(u"192.0.2.7:81"_s) << "http://192.0.2.7:81/" << direct();
        QTest::newRow("bypass-bracketed-port") << bypassing(u"[2001:db8::1]:81"_s) << "http://[2001:db8::1]:81/"
                                               << direct();
        // Not HTTP: nothing of the settings.
        QTest::newRow("other-scheme") << both << "ftp://files.example/" << direct();
    }
    void proxyFor()
    {
        QFETCH(Settings, settings);
        QFETCH(QString, url);
        QFETCH(Through, through);
        HttpIdentity::setProxySettings(settings);
        const QNetworkProxy proxy = HttpIdentity::proxyFor(QUrl(url));
        QCOMPARE(proxy.type(), through.type);
        if (through.type != QNetworkProxy::NoProxy) {
            QCOMPARE(proxy.hostName(), through.host);
            QCOMPARE(int(proxy.port()), through.port);
        }
        // Qt's managers ask the same of theirs.
        const std::unique_ptr<QNetworkProxyFactory> factory(HttpIdentity::proxyFactory());
        const QList<QNetworkProxy> asked = factory->queryProxy(QNetworkProxyQuery(QUrl(url)));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first(), proxy);
        HttpIdentity::setProxySettings({});
    }

    void credentialsAreTakenDecoded()
    {
        HttpIdentity::setProxySettings({u"http://us%40er:p%3Ass@proxy.example:3128"_s, {}, {}});
        const QNetworkProxy proxy = HttpIdentity::proxyFor(QUrl(u"http://api.example/"_s));
        QCOMPARE(proxy.user(), u"us@er"_s);
        QCOMPARE(proxy.password(), u"p:ss"_s);
        // Qt's own CONNECT names the app as its requests do.
        QCOMPARE(proxy.rawHeader("User-Agent"), HttpIdentity::userAgent());
        HttpIdentity::setProxySettings({});
    }

    // Said once, never with its value: it may carry a password.
    void anUnusableSettingIsLoggedWithoutItsValue()
    {
        LogCapture log;
        HttpIdentity::setProxySettings({u"https://user:secret@proxy.example"_s, {}, {}});
        HttpIdentity::setProxySettings({});
        QVERIFY2(log.text().contains(u"http_proxy cannot be used"), qPrintable(log.text()));
        QVERIFY(!log.text().contains(u"secret"));
        QVERIFY(!log.text().contains(u"proxy.example"));
    }

    void settingsFromTheEnvironment_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<Settings>("settings");
        QTest::newRow("lower") << QStringList{u"http_proxy=h:1"_s, u"https_proxy=s:2"_s, u"no_proxy=n"_s}
                               << Settings{u"h:1"_s, u"s:2"_s, u"n"_s};
        QTest::newRow("upper") << QStringList{u"HTTP_PROXY=h:1"_s, u"HTTPS_PROXY=s:2"_s, u"NO_PROXY=n"_s}
                               << Settings{u"h:1"_s, u"s:2"_s, u"n"_s};
        QTest::newRow("lower-first") << QStringList{u"http_proxy=h:1"_s, u"HTTP_PROXY=H:9"_s, u"NO_PROXY=N"_s,
                                                    u"no_proxy=n"_s}
                                     << Settings{u"h:1"_s, {}, u"n"_s};
        QTest::newRow("empty-lower-leaves-upper") << QStringList{u"https_proxy="_s, u"HTTPS_PROXY=S:2"_s}
                                                  << Settings{{}, u"S:2"_s, {}};
        QTest::newRow("none") << QStringList{u"all_proxy=a:1"_s, u"ftp_proxy=f:1"_s} << Settings{};
    }
    void settingsFromTheEnvironment()
    {
        QFETCH(QStringList, variables);
        QFETCH(Settings, settings);
        QProcessEnvironment environment;
        for (const QString &variable : variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        const Settings read = Settings::fromEnvironment(environment);
        QCOMPARE(read.http, settings.http);
        QCOMPARE(read.https, settings.https);
        QCOMPARE(read.noProxy, settings.noProxy);
    }

    // no_proxy as the web engine reads it: the loopback hosts first, then
    // each entry as proxyFor() takes it.
    void pagesBypassList_data()
    {
        QTest::addColumn<QString>("noProxy");
        QTest::addColumn<QString>("rules");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("name") << u"example.org"_s << u"example.org,*.example.org,example.org.,*.example.org."_s;
        QTest::newRow("leading-dot") << u".example.org"_s << u"example.org,*.example.org,example.org.,*.example.org."_s;
        QTest::newRow("leading-star") << u"*.example.org"_s << u"example.org,*.example.org,example.org.,*.example.org."_s;
        QTest::newRow("case-and-dot") << u"Example.ORG."_s << u"example.org,*.example.org,example.org.,*.example.org."_s;
        QTest::newRow("name-port") << u"example.org:8080"_s
                                   << u"example.org:8080,*.example.org:8080,example.org.:8080,*.example.org.:8080"_s;
        QTest::newRow("idn") << u"bücher.example"_s
                             << u"xn--bcher-kva.example,*.xn--bcher-kva.example,xn--bcher-kva.example.,"
                                "*.xn--bcher-kva.example."_s;
        QTest::newRow("ipv4") << u"192.0.2.7"_s << u"192.0.2.7,[::ffff:192.0.2.7]"_s;
        QTest::newRow("ipv4-port") << u"192.0.2.7:81"_s << u"192.0.2.7:81,[::ffff:192.0.2.7]:81"_s;
        QTest::newRow("ipv4-mapped") << u"::ffff:192.0.2.7"_s << u"[::ffff:192.0.2.7],192.0.2.7"_s;
        QTest::newRow("ipv6") << u"2001:db8::1"_s << u"[2001:db8::1]"_s;
        QTest::newRow("ipv6-port") << u"[2001:db8::1]:81"_s << u"[2001:db8::1]:81"_s;
        QTest::newRow("subnet") << u"10.0.0.0/8"_s << u"10.0.0.0/8,::ffff:10.0.0.0/104"_s;
        QTest::newRow("subnet-mapped") << u"::ffff:10.0.0.0/104"_s << u"::ffff:10.0.0.0/104,10.0.0.0/8"_s;
        QTest::newRow("subnet-ipv6") << u"2001:db8::/32"_s << u"2001:db8::/32"_s;
        QTest::newRow("everything") << u"*"_s << u"*"_s;
        QTest::newRow("list") << u" a.example , 10.1.2.3 b.example"_s
                              << u"a.example,*.a.example,a.example.,*.a.example.,10.1.2.3,[::ffff:10.1.2.3],"
                                 "b.example,*.b.example,b.example.,*.b.example."_s;
        // A name holding a wildcard matches no host here; the engine would
        // take it as a pattern.
        QTest::newRow("wildcard-left-out") << u"ex*ample.org,a?.example"_s << QString();
        QTest::newRow("bad-port-left-out") << u"example.org:http,example.org:70000"_s << QString();
        QTest::newRow("bad-subnet-left-out") << u"10.0.0.0/40"_s << QString();
    }
    void pagesBypassList()
    {
        QFETCH(QString, noProxy);
        QFETCH(QString, rules);
        const QString loopback =
            u"<-loopback>,localhost,localhost.,*.localhost,*.localhost.,127.0.0.0/8,::1/128"_s;
        QCOMPARE(HttpIdentity::pagesBypassList(noProxy), rules.isEmpty() ? loopback : loopback + u',' + rules);
    }

    // The web engine's proxy switches: per scheme, as the other requests
    // take them, without their login.
    void webEngineSwitches_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("server");  // "": --no-proxy-server
        QTest::newRow("none") << Settings{} << QString();
        QTest::newRow("both") << Settings{u"http://p:3128"_s, u"http://s:3129"_s, {}} << u"http=p:3128;https=s:3129"_s;
        QTest::newRow("http-alone") << Settings{u"p:3128"_s, {}, {}} << u"http=p:3128"_s;
        QTest::newRow("https-alone") << Settings{{}, u"http://s:3129"_s, {}} << u"https=s:3129"_s;
        QTest::newRow("default-port") << Settings{u"http://p"_s, {}, {}} << u"http=p:80"_s;
        QTest::newRow("socks5") << Settings{u"socks5://p"_s, u"socks5h://s:9050"_s, {}}
                                << u"http=socks5://p:1080;https=socks5://s:9050"_s;
        QTest::newRow("login-left-out") << Settings{u"http://us%40er:p%3Ass@p:3128"_s, {}, {}} << u"http=p:3128"_s;
        QTest::newRow("ipv6-proxy") << Settings{u"http://[2001:db8::5]:3128"_s, {}, {}} << u"http=[2001:db8::5]:3128"_s;
        QTest::newRow("unusable") << Settings{u"https://p:443"_s, u"socks4://s"_s, {}} << QString();
        QTest::newRow("everything-bypassed") << Settings{u"p:3128"_s, u"p:3128"_s, u"example.org, *"_s} << QString();
    }
    void webEngineSwitches()
    {
        QFETCH(Settings, settings);
        QFETCH(QString, server);
        const QStringList switches = HttpIdentity::webEngineSwitches(settings);
        if (server.isEmpty()) {
            QCOMPARE(switches, QStringList{u"--no-proxy-server"_s});
            return;
        }
        QCOMPARE(switches, (QStringList{u"--proxy-server="_s + server,
                                        u"--proxy-bypass-list="_s + HttpIdentity::pagesBypassList(settings.noProxy)}));
    }

    // Each kind of request of the app through a real proxy that asks for a
    // login and lets a tunnel reach the TLS origin's port alone, as an
    // office proxy lets it reach 443: the identity's header fields at the
    // origin; through the proxy (its Via on the request, or its CONNECT in
    // its log) or not; in a tunnel or not. The web engine takes its proxy
    // once, as it starts: its rows of other settings than the first of them
    // run in processes of their own (see CMakeLists.txt).
    void onTheWire_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Route>("route");
        for (const Kind kind : {Kind::List, Kind::Change, Kind::Tile, Kind::PlaceSearch,
                                Kind::PlaceLookup, Kind::ReverseGeocoder, Kind::Page}) {
            for (int route = 0; route <= int(Route::Untrusted); ++route) {
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(nameOf(kind)),
                                                                      QLatin1String(specOf(Route(route)).tag))))
                    << kind << Route(route);
            }
        }
    }
    void onTheWire()
    {
        QFETCH(Kind, kind);
        QFETCH(Route, route);
        if (!wireReady())
            return;
        const RouteSpec spec = specOf(route);
        if (kind == Kind::Page && !pagesTake(spec.everything ? "everything" : "office"))
            QSKIP("the web engine took other proxy settings as it started: this row runs in a process of its own");
        Settings settings = m_settings;
        if (spec.everything)
            settings.noProxy = u"*"_s;
        HttpIdentity::setProxySettings(settings);
        if (route == Route::Untrusted) {
            // No stack takes it: the app's authorities are the same for all.
            const QUrl base(QStringLiteral("https://127.0.0.1:%1/").arg(m_untrusted.port()));
            QVERIFY(!ask(kind, base, m_untrusted));
            QCOMPARE(m_untrusted.requestCount(), 0);
            return;
        }
        LoopbackHttpServer &origin = spec.secure ? m_secure : spec.toBypassedPort ? m_bypassed : m_plain;
        const QString host = spec.host ? QLatin1String(spec.host) : u"127.0.0.1"_s;
        const QUrl base(QStringLiteral("%1://%2:%3/").arg(spec.secure ? u"https" : u"http", host).arg(origin.port()));
        const qsizetype logMark = proxyLog().size();

        QVERIFY2(ask(kind, base, origin), "the request never reached the origin");

        const RecordedRequest seen = origin.requests().first();
        QCOMPARE(seen.header("User-Agent"), std::optional(HttpIdentity::userAgent()));
        QCOMPARE(seen.header("Accept-Language"), std::optional(HttpIdentity::acceptLanguage()));
        // A page's bytes are inflated by its engine, in a process of its own.
        if (kind != Kind::Page)
            QCOMPARE(seen.header("Accept-Encoding"), std::optional<QByteArray>("identity"));

        const QString authority = QStringLiteral("%1:%2").arg(host).arg(origin.port());
        // What the proxy logged of this request, once it has.
        QStringList passed;
        const auto read = [&] {
            passed = proxyLog().mid(logMark).filter(authority);
            return !passed.isEmpty();
        };
        if (spec.throughProxy)
            QVERIFY2(QTest::qWaitFor(read, 5000), qPrintable(proxyLog().mid(logMark).join(u'\n')));
        else
            read();
        const bool tunnelled = !passed.filter(u"CONNECT " + authority).isEmpty();
        const bool handedWhole = !passed.filter(u"http://" + authority).isEmpty();
        const bool via = seen.header("Via").value_or(QByteArray()).contains("identity-proxy");
        QVERIFY2(passed.isEmpty() != spec.throughProxy, qPrintable(passed.join(u'\n')));
        QCOMPARE(tunnelled, spec.throughProxy && spec.secure);
        QCOMPARE(handedWhole, spec.throughProxy && !spec.secure);
        QCOMPARE(via, spec.throughProxy && !spec.secure);
    }

    // A tunnel's CONNECT names the app too, whichever stack asks for it:
    // seen by a loopback server standing as the proxy, which refuses it.
    // (The page's row runs in a process of its own.)
    void aTunnelsConnectNamesTheApp_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("list") << Kind::List;
        QTest::newRow("change") << Kind::Change;
        QTest::newRow("tile") << Kind::Tile;
        QTest::newRow("page") << Kind::Page;
    }
    void aTunnelsConnectNamesTheApp()
    {
        QFETCH(Kind, kind);
        if (!wireReady())
            return;
        if (kind == Kind::Page && !pagesTake("refusing-proxy"))
            QSKIP("the web engine took other proxy settings as it started: this row runs in a process of its own");
        const QByteArray authority = QByteArray(kProxiedAddress) + ':' + QByteArray::number(m_secure.port());
        m_refusingProxy.on("CONNECT", authority, ScriptedAnswer::empty(403));
        HttpIdentity::setProxySettings({{}, m_refusingProxy.baseUrl(), {}});
        const QUrl base(QStringLiteral("https://%1:%2/").arg(QLatin1String(kProxiedAddress)).arg(m_secure.port()));
        QVERIFY(!ask(kind, base, m_secure));
        // Qt's stack asks twice.
        QTRY_VERIFY(m_refusingProxy.requestCount() >= 1);
        for (const RecordedRequest &connect : m_refusingProxy.requests()) {
            QCOMPARE(connect.method, QByteArray("CONNECT"));
            QCOMPARE(connect.header("User-Agent"), std::optional(HttpIdentity::userAgent()));
        }
        QCOMPARE(m_secure.requestCount(), 0);
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_refusingProxy);
    }

    void cleanup()
    {
        HttpIdentity::setProxySettings({});
        QStringList unexpected;
        for (LoopbackHttpServer *server : {&m_plain, &m_secure, &m_bypassed, &m_untrusted, &m_refusingProxy}) {
            unexpected += server->unexpectedRequests();
            server->reset();
        }
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    }

    void cleanupTestCase()
    {
        if (m_proxy) {
            m_proxy->terminate();
            m_proxy->waitForFinished(5000);
        }
        if (m_trusted)
            QSslConfiguration::setDefaultConfiguration(*m_trusted);
    }

private:
    // Asks for something of kind under base, as the app does, and waits
    // until the origin has the request and the asking is done. False when
    // the origin never had it.
    bool ask(Kind kind, const QUrl &base, LoopbackHttpServer &origin)
    {
        origin.onPathsUnder("GET", "/", [](const RecordedRequest &request) {
            // A whole tile: the loader asks for nothing more.
            if (request.path.startsWith("/tiles/"))
                return tileAnswer(request);
            if (request.path.endsWith(".html"))
                return ScriptedAnswer::raw(200, "<!doctype html><title>Page</title><p>Page</p>", "text/html");
            return ScriptedAnswer::json(200, QByteArray("{}"));
        });
        origin.onPathsUnder("POST", "/", [](const RecordedRequest &) { return ScriptedAnswer::json(200, QByteArray("{}")); });
        bool done = false;
        const auto finished = [&done](auto &&...) { done = true; };
        // The cache outlives its loader.
        std::unique_ptr<MapTileCache> cache;
        std::unique_ptr<QObject> owner;
        HttpSession session;
        PhotonPlaceAutocomplete search(base, u"en"_s);
        NominatimPlaceLookup lookup(base);
        NominatimReverseGeocoder geocoder(base);
        const QUrl url = base.resolved(QUrl(u"tiles/3/4/5.png"_s));
        switch (kind) {
        case Kind::List:
            session.responseJSON(HttpRequest("GET", base.resolved(QUrl(u"orders/"_s)).toString()), true, finished);
            break;
        case Kind::Change: {
            HttpRequest change("POST", base.resolved(QUrl(u"cancel/"_s)).toString());
            change.setBody(QByteArray("{}"));
            session.responseJSON(change, true, finished);
            break;
        }
        case Kind::Tile: {
            // A cache of its own: nothing of an earlier row's tiles.
            cache = std::make_unique<MapTileCache>(m_folder.path() + u"/tiles-"_s + QString::number(++m_caches));
            auto *loader = new MapTileLoader(MapTileSource(base.toString() + u"tiles/{z}/{x}/{y}.png"_s, u"Tiles"_s),
                                             cache.get());
            owner.reset(loader);
            // The origin's request is the end here, or the loader's failure.
            QObject::connect(&origin, &LoopbackHttpServer::requestReceived, loader, [&done] { done = true; });
            loader->setWantedTiles({MapTileId{3, 4, 5}}, 1);
            // Whole, with nothing more asked that could come after the row.
            QTest::qWaitFor([&] { return (done && loader->pendingCount() == 0) || loader->statistics().networkFailures > 0; },
                            30000);
            done = true;
            break;
        }
        case Kind::PlaceSearch:
            search.findAutocompletePredictions(u"Opera"_s, finished);
            break;
        case Kind::PlaceLookup:
            lookup.lookUpPlaceID(u"N2201"_s, finished);
            break;
        case Kind::ReverseGeocoder:
            NominatimReverseGeocoder::forgetAnswersForTesting();
            geocoder.reverseGeocode(QGeoCoordinate(23.6, 58.5), finished);
            break;
        case Kind::Page: {
            auto *view = new UIWebView;
            owner.reset(view);
            view->resize(375, 667);
            view->show();
            QObject::connect(view, &UIWebView::didFinishLoad, view, [&done] { done = true; });
            QObject::connect(view, &UIWebView::didFailLoad, view, [&done] { done = true; });
            view->loadRequest(URLRequest{base.resolved(QUrl(u"about.html"_s)),
                                         URLRequest::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData, 20.0});
            break;
        }
        }
        const bool reached = QTest::qWaitFor([&] { return origin.requestCount() > 0 || done; }, 30000)
                             && QTest::qWaitFor([&] { return done; }, 30000) && origin.requestCount() > 0;
        session.cancelAll();
        return reached;
    }

    // The proxy, the origins and the authority they are trusted by, made
    // once; false (the test skipped, or failed in CI) where the machine
    // cannot have them.
    bool wireReady()
    {
        if (m_ready)
            return true;
        const auto cannot = [](const char *why) {
            if (qEnvironmentVariableIsSet("CI"))
                QTest::qFail(why, __FILE__, __LINE__);
            else
                QTest::qSkip(why, __FILE__, __LINE__);
            return false;
        };
        if (!PrivateNetwork::entered())
            return cannot(qPrintable(u"no network of the test's own: "_s + PrivateNetwork::failure()));
        const QString tinyproxy = QStandardPaths::findExecutable(u"tinyproxy"_s, {u"/usr/bin"_s, u"/usr/sbin"_s});
        const QString openssl = QStandardPaths::findExecutable(u"openssl"_s);
        if (tinyproxy.isEmpty() || openssl.isEmpty())
            return cannot("tinyproxy and openssl are needed (scripts/bootstrap installs them)");
        if (!m_folder.isValid())
            return cannot("no temporary folder");

        // An authority of the test's own for the TLS origin's address and
        // name and loopback, trusted as the system's are while the test runs.
        QProcess make;
        make.setWorkingDirectory(m_folder.path());
        make.start(openssl, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                             u"-nodes"_s, u"-keyout"_s, u"key.pem"_s, u"-out"_s, u"cert.pem"_s, u"-days"_s, u"2"_s,
                             u"-subj"_s, u"/CN=identity test"_s, u"-addext"_s,
                             u"subjectAltName=IP:%1,IP:127.0.0.1,DNS:intranet.zuvel.test"_s.arg(QLatin1String(kProxiedAddress)), u"-addext"_s,
                             u"basicConstraints=critical,CA:TRUE"_s});
        if (!make.waitForFinished(30000) || make.exitCode() != 0)
            return cannot("openssl could not make the origin's certificate");
        QFile certificateFile(m_folder.filePath(u"cert.pem"_s));
        QFile keyFile(m_folder.filePath(u"key.pem"_s));
        if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return cannot("the origin's certificate cannot be read");
        const QSslCertificate certificate(certificateFile.readAll(), QSsl::Pem);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_trusted = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = *m_trusted;
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);

        m_secure.encryptWith(tls);
        m_untrusted.encryptWith(loopbackServerTls());
        if (!m_plain.listen(QHostAddress::AnyIPv4) || !m_secure.listen(QHostAddress::AnyIPv4)
            || !m_bypassed.listen(QHostAddress::AnyIPv4) || !m_untrusted.listen() || !m_refusingProxy.listen())
            return cannot("the origins cannot listen");

        // The proxy: a login asked of every request, CONNECT to the TLS
        // origin's port alone.
        const quint16 port = freePort();
        QFile configuration(m_folder.filePath(u"tinyproxy.conf"_s));
        if (!port || !configuration.open(QIODevice::WriteOnly))
            return cannot("no port or configuration for the proxy");
        configuration.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nLogFile \"%2\"\nLogLevel Connect\n"
                                           "MaxClients 50\nViaProxyName \"identity-proxy\"\nConnectPort %3\n"
                                           "BasicAuth zuvel pr0xy-pass\n")
                                .arg(port)
                                .arg(m_folder.filePath(u"tinyproxy.log"_s))
                                .arg(m_secure.port())
                                .toUtf8());
        configuration.close();
        m_proxy = std::make_unique<QProcess>();
        m_proxy->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Gone with the test, however it ends.
        m_proxy->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_proxy->start(tinyproxy, {u"-d"_s, u"-c"_s, configuration.fileName()});
        const bool listening = QTest::qWaitFor(
            [port] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port);
                return probe.waitForConnected(200);
            },
            10000);
        if (!listening)
            return cannot("tinyproxy did not start");

        const QString proxy = QStringLiteral("http://zuvel:pr0xy-pass@127.0.0.1:%1").arg(port);
        // Past loopback, everything through the proxy but the hosts no_proxy names.
        m_settings = {proxy, proxy, officeNoProxy(m_bypassed.port())};
        m_ready = true;
        return true;
    }

    // Whether a page's row may run: the web engine takes the proxy
    // settings in force as it starts, for good, and a process has one. The
    // first page row's settings are the process's.
    bool pagesTake(const char *settings)
    {
        if (m_pagesSettings.isEmpty())
            m_pagesSettings = QLatin1String(settings);
        return m_pagesSettings == QLatin1String(settings);
    }

    QStringList proxyLog() const
    {
        QFile log(m_folder.filePath(u"tinyproxy.log"_s));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_folder;
    LoopbackHttpServer m_plain;
    LoopbackHttpServer m_secure;
    LoopbackHttpServer m_bypassed;
    LoopbackHttpServer m_untrusted;
    // A proxy that refuses every tunnel, telling what asked for it.
    LoopbackHttpServer m_refusingProxy;
    std::unique_ptr<QProcess> m_proxy;
    std::optional<QSslConfiguration> m_trusted;
    Settings m_settings;
    QString m_pagesSettings;
    bool m_ready = false;
    int m_caches = 0;
};

int main(int argc, char *argv[])
{
    // First, while the process has one thread: the namespaces are then the
    // whole process's, its children's included.
    PrivateNetwork::enter({QLatin1String(kProxiedAddress), QLatin1String(kNamedAddress), QLatin1String(kSuffixAddress),
                           QLatin1String(kPortAddress), QLatin1String(kBypassedAddress), QLatin1String(kSubnetAddress)},
                          testNames());
    QApplication app(argc, argv);
    tst_HttpIdentity test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_HttpIdentity.moc"
