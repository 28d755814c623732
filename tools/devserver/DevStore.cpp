#include "DevStore.h"

#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace {

QString key(const QString &email)
{
    return email.trimmed().toLower();
}

const QStringList &orderTextKeys()
{
    static const QStringList keys = {
        u"tracking_number"_s, u"so_number"_s, u"live_status"_s, u"delivery_driver_name"_s,
        u"status_name"_s, u"client_id"_s, u"client_name"_s, u"business_type"_s, u"order_type"_s,
        u"delivery_scheduledate"_s, u"delivery_lat"_s, u"delivery_lng"_s, u"delivery_address_line"_s,
        u"status_code"_s, u"delivery_timeslot"_s, u"live_status_code"_s,
    };
    return keys;
}

} // namespace

bool Order::isCompleted() const
{
    static const QStringList endedLive = {u"CXL"_s, u"RTC"_s, u"RTS"_s, u"LST"_s, u"RETD"_s};
    static const QStringList endedTransit = {u"DLV"_s, u"ABT"_s, u"RETD"_s, u"RTC"_s, u"RTS"_s, u"LST"_s, u"CXL"_s};
    return endedLive.contains(fields.value(u"live_status_code").toString())
        || endedTransit.contains(fields.value(u"status_code").toString());
}

QJsonObject Order::tracking() const
{
    // A scheduling entry is news in the transit history but not a transit
    // stage, so the transit "latest" stays the last physical status.
    auto block = [](const QJsonArray &history, bool skipScheduling) {
        QJsonObject status{{u"history"_s, history}};
        for (qsizetype i = history.size() - 1; i >= 0; --i) {
            const QJsonObject entry = history.at(i).toObject();
            if (!skipScheduling || entry.value(u"status_code").toString() != u"CNF" || i == 0) {
                status.insert(u"latest"_s, entry);
                break;
            }
        }
        return status;
    };
    return QJsonObject{{u"trans_status"_s, block(transHistory, true)}, {u"live_status"_s, block(liveHistory, false)}};
}

DevStore::DevStore(Options options)
    : m_options(std::move(options))
    , m_zone(QTimeZone("Asia/Muscat"))
{
    if (!m_zone.isValid())
        m_zone = QTimeZone(4 * 3600);
}

QDateTime DevStore::now()
{
    return QDateTime::currentDateTimeUtc();
}

QString DevStore::timestamp(const QDateTime &moment) const
{
    const QDateTime local = moment.toTimeZone(m_zone);
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(u"yyyy-MM-dd'T'HH:mm:ss"_s)
        + (offset < 0 ? u'-' : u'+')
        + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool DevStore::load(const QByteArray &seed, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(seed, &parseError);
    if (!document.isObject()) {
        *error = QStringLiteral("the seed is not a JSON object: %1").arg(parseError.errorString());
        return false;
    }
    const QJsonObject root = document.object();
    m_templateOwner = key(root.value(u"template_owner").toString());

    for (const QJsonValue &value : root.value(u"accounts").toArray()) {
        const QJsonObject seedAccount = value.toObject();
        Account account;
        account.email = seedAccount.value(u"email").toString();
        account.firstName = seedAccount.value(u"first_name").toString();
        account.lastName = seedAccount.value(u"last_name").toString();
        account.dialCode = seedAccount.value(u"dial_code").toString();
        account.nationalNumber = seedAccount.value(u"national_number").toString();
        account.countryCode = seedAccount.value(u"country_code").toString();
        account.verified = seedAccount.value(u"verified").toBool();
        account.emailVerified = seedAccount.value(u"email_verified").toBool(true);
        account.sound = seedAccount.value(u"sound").toBool(true);
        account.notfication = seedAccount.value(u"notfication").toBool(true);
        account.password.salt = QByteArray::fromHex(seedAccount.value(u"password_salt").toString().toLatin1());
        account.password.key = QByteArray::fromHex(seedAccount.value(u"password_pbkdf2_sha256").toString().toLatin1());
        if (account.email.isEmpty() || account.password.key.size() != 32) {
            *error = QStringLiteral("an account of the seed lacks its e-mail or password hash");
            return false;
        }
        m_seedAccounts.append(account.email);
        addAccount(account);
    }
    m_seedPassword = root.value(u"demo_password").toString();

    m_countries = root.value(u"countries").toArray();

    if (!m_map.load(root, error))
        return false;

    return loadOrders(root.value(u"orders").toArray(), error);
}

bool DevStore::loadDialCodes(const QByteArray &countryList, QString *error)
{
    return m_dialCodes.load(countryList, error);
}

QJsonArray DevStore::historyFromSeed(const QJsonArray &entries) const
{
    const QDateTime start = now();
    QJsonArray history;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const qint64 minutesAgo = qint64(entry.value(u"hours_ago").toDouble() * 60);
        history.append(QJsonObject{
            {u"created_at"_s, timestamp(start.addSecs(-minutesAgo * 60))},
            {u"status_code"_s, entry.value(u"status_code").toString()},
            {u"status_name"_s, entry.value(u"status_name").toString()},
            {u"comments"_s, entry.value(u"comments").toArray()},
        });
    }
    return history;
}

bool DevStore::loadOrders(const QJsonArray &orders, QString *error)
{
    const QDate today = now().toTimeZone(m_zone).date();
    for (const QJsonValue &value : orders) {
        const QJsonObject seedOrder = value.toObject();
        Order order;
        order.owner = key(seedOrder.value(u"owner").toString());
        if (!m_accounts.contains(order.owner)) {
            *error = QStringLiteral("order %1 belongs to no account").arg(seedOrder.value(u"tracking_number").toString());
            return false;
        }
        for (const QString &textKey : orderTextKeys())
            order.fields.insert(textKey, seedOrder.value(textKey).toString());
        order.fields.insert(u"is_schedulable"_s, seedOrder.value(u"is_schedulable").toBool());
        order.fields.insert(u"delivery_isscheduled"_s, false);
        if (seedOrder.contains(u"schedule")) {
            const QJsonObject schedule = seedOrder.value(u"schedule").toObject();
            order.fields.insert(u"delivery_isscheduled"_s, true);
            order.fields.insert(u"delivery_scheduledate"_s,
                                today.addDays(schedule.value(u"day_offset").toInt()).toString(Qt::ISODate));
            order.fields.insert(u"delivery_timeslot"_s, schedule.value(u"timeslot").toString());
        }
        order.transHistory = historyFromSeed(seedOrder.value(u"trans").toArray());
        order.liveHistory = historyFromSeed(seedOrder.value(u"live").toArray());
        if (!order.transHistory.isEmpty()) {
            const QJsonObject latest = order.transHistory.last().toObject();
            order.fields.insert(u"status_code"_s, latest.value(u"status_code"));
            order.fields.insert(u"status_name"_s, latest.value(u"status_name"));
        }
        if (!order.liveHistory.isEmpty()) {
            const QJsonObject latest = order.liveHistory.last().toObject();
            order.fields.insert(u"live_status_code"_s, latest.value(u"status_code"));
            order.fields.insert(u"live_status"_s, latest.value(u"status_name"));
        }
        if (order.trackingNumber().isEmpty()) {
            *error = QStringLiteral("an order of the seed has no tracking number");
            return false;
        }
        m_orders.push_back(order);
    }
    return true;
}

Account *DevStore::account(const QString &email)
{
    auto it = m_accounts.find(key(email));
    return it == m_accounts.end() ? nullptr : &it.value();
}

Account &DevStore::addAccount(Account account)
{
    const QString accountKey = key(account.email);
    return *m_accounts.insert(accountKey, std::move(account));
}

void DevStore::removeAccount(const QString &email)
{
    const QString accountKey = key(email);
    m_accounts.remove(accountKey);
    m_signUpCodes.remove(accountKey);
    m_resetCodes.remove(accountKey);
    revokeTokens(accountKey);
    std::erase_if(m_orders, [&](const Order &order) { return order.owner == accountKey; });
}

TokenPair DevStore::issueTokens(const QString &email)
{
    const QDateTime moment = now();
    const QString accountKey = key(email);
    TokenPair pair{Passwords::randomToken(), Passwords::randomToken(), Passwords::randomToken(16)};
    m_access.insert(pair.access, AccessGrant{accountKey, moment.addSecs(m_options.accessTtlSeconds)});
    m_refresh.insert(pair.refresh, RefreshGrant{accountKey, moment.addSecs(m_options.refreshTtlSeconds), {}, {}});
    std::deque<TokenPair> &sessions = m_sessions[accountKey];
    sessions.push_back(pair);
    if (sessions.size() > MaxSessionsPerAccount) {
        m_access.remove(sessions.front().access);
        m_refresh.remove(sessions.front().refresh);
        sessions.pop_front();
    }
    return pair;
}

std::optional<QString> DevStore::accessOwner(const QString &accessToken) const
{
    const auto it = m_access.constFind(accessToken);
    if (it == m_access.constEnd() || it->expires <= now())
        return std::nullopt;
    return it->email;
}

std::optional<TokenPair> DevStore::rotate(const QString &refreshToken)
{
    auto it = m_refresh.find(refreshToken);
    if (it == m_refresh.end() || it->expires <= now())
        return std::nullopt;
    if (it->rotatedAt.isValid()) {
        if (it->rotatedAt.secsTo(now()) > m_options.refreshReuseSeconds || !m_refresh.contains(it->rotatedInto.refresh))
            return std::nullopt;
        return it->rotatedInto;
    }
    const QString email = it->email;
    const TokenPair pair = issueTokens(email);
    // issueTokens may have rehashed, or ended this session as the oldest.
    it = m_refresh.find(refreshToken);
    if (it != m_refresh.end()) {
        it->rotatedAt = now();
        it->rotatedInto = pair;
    }
    return pair;
}

void DevStore::revokeTokens(const QString &email)
{
    for (const TokenPair &pair : m_sessions.take(key(email))) {
        m_access.remove(pair.access);
        m_refresh.remove(pair.refresh);
    }
}

QList<Order *> DevStore::ordersOf(const QString &email)
{
    QList<Order *> result;
    const QString accountKey = key(email);
    for (Order &order : m_orders) {
        if (order.owner == accountKey)
            result.append(&order);
    }
    return result;
}

Order *DevStore::order(const QString &email, const QString &trackingOrSoNumber)
{
    if (trackingOrSoNumber.isEmpty())
        return nullptr;
    for (Order *order : ordersOf(email)) {
        if (order->trackingNumber() == trackingOrSoNumber || order->fields.value(u"so_number").toString() == trackingOrSoNumber)
            return order;
    }
    return nullptr;
}

void DevStore::giveDemoOrders(const QString &email)
{
    const QString accountKey = key(email);
    std::vector<Order> copies;
    for (const Order &order : m_orders) {
        if (order.owner != m_templateOwner)
            continue;
        Order copy = order;
        copy.owner = accountKey;
        const int number = m_nextOrderNumber++;
        copy.fields.insert(u"tracking_number"_s, QStringLiteral("ZV%1").arg(number));
        copy.fields.insert(u"so_number"_s, QStringLiteral("SO-%1").arg(number));
        copies.push_back(copy);
    }
    for (Order &copy : copies)
        m_orders.push_back(std::move(copy));
}
