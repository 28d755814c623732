#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QPair>
#include <QString>
#include <QStringList>

class QNetworkProxyFactory;
class QNetworkRequest;
class QProcessEnvironment;
class QUrl;

// How every request of the app goes out, whichever stack carries it: Qt's
// network access managers (NetworkAccess), libcurl's (CurlSession), the web
// engine's pages (WebEngineLoader). The one place that says it:
//
// - The same header fields (headerFields()): the app named as its services'
//   usage policies ask ("User-Agent: Zuvel/<version> (<kernel>; Qt
//   <version>)"), the person's language ("Accept-Language": the locale's
//   BCP 47 name, "en" for the C locale), and the answer asked for as it is
//   ("Accept-Encoding: identity"; a page of the web engine is inflated by
//   its engine, in a process of its own, so it asks as the engine does).
//   Set on a request they replace what it had: a caller cannot speak
//   otherwise. The web engine's pages carry the first two.
// - The system's proxy, as a platform HTTP client takes it (proxyFor()):
//   http_proxy for http addresses, https_proxy for https ones, none for a
//   host that no_proxy names. An https request goes through its proxy in a
//   tunnel (CONNECT); an http one is handed to it whole, never tunnelled, as
//   an office proxy that lets CONNECT reach port 443 alone expects. A
//   loopback host (localhost, *.localhost, 127.0.0.0/8, ::1) is always
//   reached directly, as browsers do, whatever the settings say. Each stack
//   asks here for every request (Qt's managers through proxyFactory()), never
//   Qt's application-wide configuration. The web engine's pages follow the
//   same rules, handed to the engine as it starts (webEngineSwitches()).
// - The same trusted authorities: the system's, and those the
//   application's default TLS configuration adds (QSslConfiguration); the
//   libcurl side is handed them (CurlSession::trust), the web engine's pages
//   take them as they meet them (EnginePage).
//
// Nothing here reads the environment: the shell hands it the environment's
// settings once at start (ProxySettings::fromEnvironment), tests set their
// own. Until then no proxy is used.
class HttpIdentity
{
public:
    // The proxy settings as the environment states them, unread.
    struct ProxySettings
    {
        QString http;     // the proxy for http addresses; empty: none
        QString https;    // for https addresses
        QString noProxy;  // hosts reached directly: comma-separated

        // Each name in lower case first, then, when that is unset or empty,
        // in upper case (http_proxy, HTTP_PROXY; https_proxy, HTTPS_PROXY;
        // no_proxy, NO_PROXY). Unlike curl, the app takes HTTP_PROXY: it is
        // no server program, where a request's Proxy header reaches the
        // environment under that name.
        [[nodiscard]] static ProxySettings fromEnvironment(const QProcessEnvironment &environment);
    };

    // Takes settings for every request from now on, and has Qt's sockets
    // ask for their proxy here (the application's proxy factory). A proxy
    // that cannot be read (not http:// or socks5://, no host) is logged
    // once, without its value, and not used.
    static void setProxySettings(const ProxySettings &settings);

    // The proxy a request to url goes through: an HTTP proxy (or a SOCKS5
    // one), or NoProxy to go directly. Callable on any thread.
    [[nodiscard]] static QNetworkProxy proxyFor(const QUrl &url);
    // Whether a request to url goes through its proxy in a tunnel: only an
    // https one, and only through an HTTP proxy.
    [[nodiscard]] static bool tunnels(const QUrl &url, const QNetworkProxy &proxy);
    [[nodiscard]] static bool isLoopback(const QString &host);

    [[nodiscard]] static QByteArray userAgent();
    [[nodiscard]] static QByteArray acceptLanguage();
    // User-Agent, Accept-Language and Accept-Encoding, in that order.
    [[nodiscard]] static QList<QPair<QByteArray, QByteArray>> headerFields();
    // Sets headerFields() on request, replacing what it had of them.
    static void identify(QNetworkRequest &request);

    // A factory that answers as proxyFor(), for a network access manager
    // (QNetworkAccessManager::setProxyFactory, which takes it).
    [[nodiscard]] static QNetworkProxyFactory *proxyFactory();
    // The settings in force, as they were given.
    [[nodiscard]] static ProxySettings proxySettings();
    // The proxy of every http (secure false) or https address that no_proxy
    // does not name; NoProxy when there is none.
    [[nodiscard]] static QNetworkProxy schemeProxy(bool secure);

    // The web engine's proxy, as the Chromium switches it is started with:
    // "--proxy-server" with settings' proxies per scheme ("http=host:port;
    // https=socks5://host:port") and "--proxy-bypass-list" with no_proxy in
    // the engine's grammar (pagesBypassList()); "--no-proxy-server" when
    // neither scheme has a proxy or no_proxy is "*". A proxy's name and
    // password cannot be said there: the engine asks for them when the
    // proxy does (EnginePage answers).
    [[nodiscard]] static QStringList webEngineSwitches(const ProxySettings &settings);
    // no_proxy in Chromium's "--proxy-bypass-list" grammar, so that a page's
    // request goes directly exactly when proxyFor() says so:
    // - First "<-loopback>", which drops Chromium's own implicit rules (it
    //   would also reach link-local addresses directly), then the loopback
    //   hosts above, each as a rule.
    // - A name stands for itself and the hosts under it (Chromium's "name"
    //   matches that host alone): "name" and "*.name", and both again with a
    //   trailing dot, which Chromium keeps in a host and proxyFor() drops;
    //   all with the entry's ":port". Outside ASCII, in its ACE form.
    // - An address is Chromium's IP literal (IPv6 in brackets), with its
    //   ":port"; a subnet is a CIDR block. An IPv4 one is given in both its
    //   forms (10.1.2.3 and ::ffff:10.1.2.3), as proxyFor() takes them as one.
    // - "*" is "*".
    // The grammars cannot agree on a name holding "*" or "?": proxyFor()
    // takes the characters as they are (such a name matches no host), the
    // engine as wildcards; it is left out. What proxyFor() cannot read (a
    // port that is no number, a subnet without a prefix) is left out too.
    [[nodiscard]] static QString pagesBypassList(const QString &noProxy);
    // Turns Qt's application-wide proxy configuration over to the system's,
    // for the rest of the process. Qt WebEngine 6.4 takes the proxy switches
    // of its command line (webEngineSwitches()) only then, ahead of anything
    // the system says; otherwise it takes the application's one proxy
    // (QNetworkProxy::applicationProxy()) for every page, with no bypass
    // list. The app's stacks never ask that configuration, so they go on as
    // before. Once, before the engine starts.
    static void letWebEngineTakeItsSwitches();
};
