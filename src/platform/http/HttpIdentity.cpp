#include "platform/http/HttpIdentity.h"

#include <QHostAddress>
#include <QLocale>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace {

// One entry of no_proxy.
struct Bypass
{
    enum class Kind { Everything, Name, Address, Subnet };
    Kind kind = Kind::Name;
    QString name;                       // a host and the hosts under it
    QHostAddress address;               // or that address
    QPair<QHostAddress, int> subnet;    // or any address in it
    int port = -1;                      // that port alone, -1: any
};

struct Settings
{
    HttpIdentity::ProxySettings given;
    std::optional<QNetworkProxy> http;
    std::optional<QNetworkProxy> https;
    QList<Bypass> bypasses;
};

QMutex g_lock;
Settings g_settings;

// A proxy address as curl and browsers take it: "host:port" is an HTTP
// proxy; a scheme says otherwise. The port is the scheme's own when none is
// given (80 for http, as browsers do; 1080 for SOCKS).
// name: the setting's, for the warning; nullptr says nothing.
std::optional<QNetworkProxy> readProxy(const QString &text, const char *name)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    const QUrl url(value.contains(u"://") ? value : u"http://" + value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    QNetworkProxy proxy;
    if (scheme == u"http") {
        proxy.setType(QNetworkProxy::HttpProxy);
        proxy.setPort(quint16(url.port(80)));
    } else if (scheme == u"socks5" || scheme == u"socks5h") {
        proxy.setType(QNetworkProxy::Socks5Proxy);
        proxy.setPort(quint16(url.port(1080)));
    }
    if (!url.isValid() || url.host().isEmpty() || proxy.type() == QNetworkProxy::DefaultProxy
        || (!url.path().isEmpty() && url.path() != u"/")) {
        // Not its value: it may carry a password.
        if (name)
            qCWarning(lcHttp) << "the proxy setting" << name << "cannot be used; going without it";
        return std::nullopt;
    }
    proxy.setHostName(url.host());
    proxy.setUser(url.userName(QUrl::FullyDecoded));
    proxy.setPassword(url.password(QUrl::FullyDecoded));
    // Qt's stack names itself in a tunnel's CONNECT by this field.
    if (proxy.type() == QNetworkProxy::HttpProxy)
        proxy.setRawHeader("User-Agent", HttpIdentity::userAgent());
    return proxy;
}

QString withoutTrailingDot(QString host)
{
    if (host.endsWith(u'.'))
        host.chop(1);
    return host.toLower();
}

// no_proxy as curl reads it: names (a leading "." or "*." dropped) that
// take their subdomains too, addresses, subnets ("10.0.0.0/8"), "*" for
// every host; and, as browsers add, a ":port" for that port alone.
QList<Bypass> readBypasses(const QString &text)
{
    QList<Bypass> bypasses;
    const QStringList entries = text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    for (QString entry : entries) {
        Bypass bypass;
        if (entry == u"*") {
            bypass.kind = Bypass::Kind::Everything;
            bypasses.append(bypass);
            continue;
        }
        if (entry.contains(u'/')) {
            bypass.subnet = QHostAddress::parseSubnet(entry);
            if (bypass.subnet.first.isNull())
                continue;
            bypass.kind = Bypass::Kind::Subnet;
            bypasses.append(bypass);
            continue;
        }
        // "[::1]:8080", "host:8080", "10.0.0.1:8080"; a bare IPv6 address has colons of its own.
        if (QHostAddress(entry).isNull()) {
            const qsizetype colon = entry.lastIndexOf(u':');
            if (colon > 0) {
                bool number = false;
                const int port = entry.mid(colon + 1).toInt(&number);
                if (!number || port <= 0 || port > 65535)
                    continue;
                bypass.port = port;
                entry.truncate(colon);
            }
            if (entry.startsWith(u'[') && entry.endsWith(u']'))
                entry = entry.mid(1, entry.size() - 2);
        }
        if (const QHostAddress address(entry); !address.isNull()) {
            bypass.kind = Bypass::Kind::Address;
            bypass.address = address;
        } else {
            if (entry.startsWith(u"*."))
                entry.remove(0, 2);
            else if (entry.startsWith(u'.'))
                entry.remove(0, 1);
            bypass.name = withoutTrailingDot(entry);
            if (bypass.name.isEmpty())
                continue;
        }
        bypasses.append(bypass);
    }
    return bypasses;
}

// An IPv4 address is in a subnet in either of its forms, as browsers take
// it: 10.1.2.3 and ::ffff:10.1.2.3 in 10.0.0.0/8 and in ::ffff:10.0.0.0/104.
bool inSubnet(const QHostAddress &address, const QPair<QHostAddress, int> &subnet)
{
    if (address.isInSubnet(subnet))
        return true;
    bool ipv4 = false;
    const quint32 value = address.toIPv4Address(&ipv4);
    if (!ipv4)
        return false;
    return address.protocol() == QAbstractSocket::IPv4Protocol
               ? QHostAddress(QHostAddress(value).toIPv6Address()).isInSubnet(subnet)
               : QHostAddress(value).isInSubnet(subnet);
}

// The other form of an IPv4 subnet (see inSubnet()), or nothing.
std::optional<QPair<QHostAddress, int>> otherForm(const QPair<QHostAddress, int> &subnet)
{
    bool ipv4 = false;
    const quint32 value = subnet.first.toIPv4Address(&ipv4);
    if (subnet.first.protocol() == QAbstractSocket::IPv4Protocol)
        return qMakePair(QHostAddress(QHostAddress(value).toIPv6Address()), subnet.second + 96);
    if (ipv4 && subnet.second >= 96)
        return qMakePair(QHostAddress(value), subnet.second - 96);
    return std::nullopt;
}

bool bypassed(const QList<Bypass> &bypasses, const QString &host, int port)
{
    const QHostAddress address(host);
    for (const Bypass &bypass : bypasses) {
        if (bypass.port >= 0 && bypass.port != port)
            continue;
        switch (bypass.kind) {
        case Bypass::Kind::Everything:
            return true;
        case Bypass::Kind::Name:
            if (host == bypass.name || host.endsWith(u'.' + bypass.name))
                return true;
            break;
        case Bypass::Kind::Address:
            if (!address.isNull() && address.isEqual(bypass.address, QHostAddress::TolerantConversion))
                return true;
            break;
        case Bypass::Kind::Subnet:
            if (!address.isNull() && inSubnet(address, bypass.subnet))
                return true;
            break;
        }
    }
    return false;
}

// Qt's network access managers ask here for the proxy of each request that
// names none of its own; so does Qt's application-wide configuration until
// the web engine starts (letWebEngineTakeItsSwitches()).
class IdentityProxyFactory final : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (query.queryType() == QNetworkProxyQuery::UrlRequest)
            return {HttpIdentity::proxyFor(query.url())};
        // The settings name proxies of HTTP requests; a plain socket of the
        // app (or a test's) goes directly.
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }
};

// Once Qt's application-wide configuration has been handed to the system's,
// it never comes back to the factory.
bool g_systemTakesOver = false;

// A proxy as Chromium's "--proxy-server" names it: "host:port" for an HTTP
// one, "socks5://host:port" for SOCKS.
QString chromiumProxy(const QNetworkProxy &proxy)
{
    QString host = QUrl::toAce(proxy.hostName()).isEmpty() ? proxy.hostName()
                                                           : QString::fromLatin1(QUrl::toAce(proxy.hostName()));
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        host = u'[' + host + u']';
    const QString address = host + u':' + QString::number(proxy.port());
    return proxy.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5://") + address : address;
}

// An address as Chromium's bypass rules write an IP literal.
QString chromiumAddress(const QHostAddress &address)
{
    const QString text = address.toString();
    return address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + text + u']' : text;
}

} // namespace

HttpIdentity::ProxySettings HttpIdentity::ProxySettings::fromEnvironment(const QProcessEnvironment &environment)
{
    const auto read = [&environment](const QString &lower) {
        const QString value = environment.value(lower);
        return value.isEmpty() ? environment.value(lower.toUpper()) : value;
    };
    ProxySettings settings;
    settings.http = read(QStringLiteral("http_proxy"));
    settings.https = read(QStringLiteral("https_proxy"));
    settings.noProxy = read(QStringLiteral("no_proxy"));
    return settings;
}

void HttpIdentity::setProxySettings(const ProxySettings &settings)
{
    Settings read;
    read.given = settings;
    read.http = readProxy(settings.http, "http_proxy");
    read.https = readProxy(settings.https, "https_proxy");
    read.bypasses = readBypasses(settings.noProxy);
    {
        const QMutexLocker locker(&g_lock);
        g_settings = std::move(read);
    }
    static bool installed = false;
    if (!std::exchange(installed, true) && !g_systemTakesOver)
        QNetworkProxyFactory::setApplicationProxyFactory(new IdentityProxyFactory);
}

QNetworkProxyFactory *HttpIdentity::proxyFactory()
{
    return new IdentityProxyFactory;
}

HttpIdentity::ProxySettings HttpIdentity::proxySettings()
{
    const QMutexLocker locker(&g_lock);
    return g_settings.given;
}

QNetworkProxy HttpIdentity::schemeProxy(bool secure)
{
    const QMutexLocker locker(&g_lock);
    const std::optional<QNetworkProxy> &proxy = secure ? g_settings.https : g_settings.http;
    return proxy.value_or(QNetworkProxy(QNetworkProxy::NoProxy));
}

QNetworkProxy HttpIdentity::proxyFor(const QUrl &url)
{
    const QNetworkProxy direct(QNetworkProxy::NoProxy);
    const QString scheme = url.scheme().toLower();
    const QString host = withoutTrailingDot(url.host());
    if (host.isEmpty() || isLoopback(host))
        return direct;
    const bool secure = scheme == u"https";
    if (!secure && scheme != u"http")
        return direct;
    const QMutexLocker locker(&g_lock);
    const std::optional<QNetworkProxy> &proxy = secure ? g_settings.https : g_settings.http;
    if (!proxy || bypassed(g_settings.bypasses, host, url.port(secure ? 443 : 80)))
        return direct;
    return *proxy;
}

bool HttpIdentity::tunnels(const QUrl &url, const QNetworkProxy &proxy)
{
    return proxy.type() == QNetworkProxy::HttpProxy && url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

bool HttpIdentity::isLoopback(const QString &host)
{
    const QString name = withoutTrailingDot(host);
    if (name == u"localhost" || name.endsWith(u".localhost"))
        return true;
    const QHostAddress address(name.startsWith(u'[') && name.endsWith(u']') ? name.mid(1, name.size() - 2) : name);
    return !address.isNull() && address.isLoopback();
}

QByteArray HttpIdentity::userAgent()
{
    return QStringLiteral("Zuvel/%1 (%2; Qt %3)")
        .arg(QStringLiteral(ZUVEL_VERSION), QSysInfo::kernelType(), QString::fromLatin1(qVersion()))
        .toUtf8();
}

QByteArray HttpIdentity::acceptLanguage()
{
    const QString tag = QLocale().bcp47Name();
    // The "C" locale names no language.
    if (tag.isEmpty() || tag == u"C")
        return QByteArrayLiteral("en");
    return tag.toLatin1();
}

QList<QPair<QByteArray, QByteArray>> HttpIdentity::headerFields()
{
    return {
        {QByteArrayLiteral("User-Agent"), userAgent()},
        {QByteArrayLiteral("Accept-Language"), acceptLanguage()},
        // Without an Accept-Encoding of its own, Qt asks for gzip and
        // inflates whatever comes back on the thread of the reply, the
        // interface thread, where a small answer may inflate to gigabytes.
        {QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity")},
    };
}

void HttpIdentity::identify(QNetworkRequest &request)
{
    for (const auto &[name, value] : headerFields())
        request.setRawHeader(name, value);
}

QStringList HttpIdentity::webEngineSwitches(const ProxySettings &settings)
{
    // Read as proxyFor() reads them; what cannot be used was said when
    // they were set.
    const QList<Bypass> bypasses = readBypasses(settings.noProxy);
    const bool everythingDirect = std::any_of(bypasses.cbegin(), bypasses.cend(), [](const Bypass &bypass) {
        return bypass.kind == Bypass::Kind::Everything;
    });
    QStringList schemes;
    const std::pair<const char *, const QString *> given[] = {{"http", &settings.http}, {"https", &settings.https}};
    for (const auto &[scheme, text] : given) {
        if (const std::optional<QNetworkProxy> proxy = readProxy(*text, nullptr))
            schemes.append(QLatin1String(scheme) + u'=' + chromiumProxy(*proxy));
    }
    if (schemes.isEmpty() || everythingDirect)
        return {QStringLiteral("--no-proxy-server")};
    return {QStringLiteral("--proxy-server=") + schemes.join(u';'), QStringLiteral("--proxy-bypass-list=") + pagesBypassList(settings.noProxy)};
}

QString HttpIdentity::pagesBypassList(const QString &noProxy)
{
    QStringList rules{QStringLiteral("<-loopback>")};
    // isLoopback()'s hosts.
    for (const char *name : {"localhost", "*.localhost"})
        rules << QLatin1String(name) << QLatin1String(name) + u'.';
    rules << QStringLiteral("127.0.0.0/8") << QStringLiteral("::1/128");

    for (const Bypass &bypass : readBypasses(noProxy)) {
        const QString port = bypass.port >= 0 ? u':' + QString::number(bypass.port) : QString();
        switch (bypass.kind) {
        case Bypass::Kind::Everything:
            rules << QStringLiteral("*");
            break;
        case Bypass::Kind::Name: {
            if (bypass.name.contains(u'*') || bypass.name.contains(u'?'))
                break;
            const QByteArray ace = QUrl::toAce(bypass.name);
            if (ace.isEmpty())
                break;
            const QString name = QString::fromLatin1(ace);
            const QString under = QStringLiteral("*.") + name;
            rules << name + port << under + port << name + u'.' + port << under + u'.' + port;
            break;
        }
        case Bypass::Kind::Address: {
            rules << chromiumAddress(bypass.address) + port;
            // The other form of an IPv4 address.
            bool mapped = false;
            const quint32 ipv4 = bypass.address.toIPv4Address(&mapped);
            if (mapped && bypass.address.protocol() == QAbstractSocket::IPv4Protocol)
                rules << chromiumAddress(QHostAddress(QHostAddress(ipv4).toIPv6Address())) + port;
            else if (mapped)
                rules << chromiumAddress(QHostAddress(ipv4)) + port;
            break;
        }
        case Bypass::Kind::Subnet:
            rules << bypass.subnet.first.toString() + u'/' + QString::number(bypass.subnet.second);
            if (const auto other = otherForm(bypass.subnet))
                rules << other->first.toString() + u'/' + QString::number(other->second);
            break;
        }
    }
    return rules.join(u',');
}

void HttpIdentity::letWebEngineTakeItsSwitches()
{
    g_systemTakesOver = true;
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}
