#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QPair>
#include <QString>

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
//   reached directly, as browsers do, whatever the settings say. The web
//   engine's pages take one proxy for all (pagesProxy()).
// - The same trusted authorities: the system's, and those the
//   application's default TLS configuration adds (QSslConfiguration); the
//   libcurl side is handed them (CurlSession::trust).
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

        // As curl and browsers read them: each name in lower case first,
        // then in upper case (http_proxy, HTTP_PROXY; https_proxy,
        // HTTPS_PROXY; no_proxy, NO_PROXY).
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

    // The one proxy of the web engine's pages. Qt WebEngine 6.4 takes the
    // application's proxy (QNetworkProxy::applicationProxy(), which asks the
    // factory with an empty query) for every page and reaches loopback and
    // hosts without a dot directly; it takes no proxy per scheme and no
    // no_proxy of the command line unless Qt's system configuration is on
    // (which would read the environment below the shell, with libproxy's own
    // rules). So pages go through https_proxy (http_proxy when it is all
    // that is set), a tunnel for https alone, whatever no_proxy says unless
    // it says "*".
    [[nodiscard]] static QNetworkProxy pagesProxy();
};
