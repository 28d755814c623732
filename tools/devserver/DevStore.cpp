/*
 * Keeps the dev server's state in memory: accounts under their folded e-mail, one-time codes,
 * access and refresh grants, each account's sessions, orders and devices. load reads the seed
 * once, accounts first, then countries and the map, then orders, each of which must belong to a
 * loaded account; seed ages and day offsets become times relative to the current clock in the
 * store's zone. issueTokens, rotate and revokeTokens keep m_access, m_refresh and m_sessions in
 * step, so a pair dropped from a session also loses both of its grants. state writes everything as
 * JSON, and restore reads it back and checks it all before replacing anything.
 */
#include "DevStore.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

QString key(const QString &email)
{
    return email.trimmed().toLower();
}

// Fields copied from a seed order as text; a key the seed lacks, or gives as something other than
// a string, becomes an empty string.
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

// Completed when either code has ended: a live code in the first list or a transit code in the
// second. For example, an empty live code with status_code "DLV" is completed through the transit
// list alone.
bool Order::isCompleted() const
{
    static const QStringList endedLive = {u"CXL"_s, u"RTC"_s, u"RTS"_s, u"LST"_s, u"RETD"_s};
    static const QStringList endedTransit = {u"DLV"_s, u"ABT"_s, u"RETD"_s, u"RTC"_s, u"RTS"_s, u"LST"_s, u"CXL"_s};
    return endedLive.contains(fields.value(u"live_status_code").toString())
        || endedTransit.contains(fields.value(u"status_code").toString());
}

// Each block holds the full history and, unless the history is empty, its "latest" entry, found by
// walking back from the end.
QJsonObject Order::tracking() const
{
    // A scheduling entry is news in the transit history but not a transit
    // stage, so the transit "latest" stays the last physical status.
    auto block = [](const QJsonArray &history, bool skipScheduling) {
        QJsonObject status{{u"history"_s, history}};
        // With skipping on, transit codes [A, CNF] give latest A, because the CNF at index 1 is
        // passed over; a history of just [CNF] still gives CNF, since index 0 is always taken.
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
    // Without a time-zone entry for Asia/Muscat, a fixed UTC+4 offset keeps dates and timestamps
    // in the same local time.
    if (!m_zone.isValid())
        m_zone = QTimeZone(4 * 3600);
}

QDateTime DevStore::now()
{
    return QDateTime::currentDateTimeUtc();
}

// Local time in the store's zone with the offset written without a colon: an offset of 14400 s is
// 240 minutes, giving "+0400"; -5400 s would give "-0130".
QString DevStore::timestamp(const QDateTime &moment) const
{
    const QDateTime local = moment.toTimeZone(m_zone);
    const int offset = local.offsetFromUtc();
    // The sign is written separately, so hours and minutes are formatted from the absolute offset
    // and never come out negative.
    const int minutes = std::abs(offset) / 60;
    return local.toString(u"yyyy-MM-dd'T'HH:mm:ss"_s)
        + (offset < 0 ? u'-' : u'+')
        + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Order matters: loadOrders rejects owners that are not in m_accounts, so accounts must be read
// first. A failure returns at once, and whatever was read before it stays in the store.
bool DevStore::load(const QByteArray &seed, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(seed, &parseError);
    if (!document.isObject()) {
        *error = QStringLiteral("the seed is not a JSON object: %1").arg(parseError.errorString());
        return false;
    }
    const QJsonObject root = document.object();
    // The account whose orders giveDemoOrders copies to other accounts.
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
        // These three default to true when the seed leaves them out, while verified defaults to
        // false.
        account.emailVerified = seedAccount.value(u"email_verified").toBool(true);
        account.sound = seedAccount.value(u"sound").toBool(true);
        account.notfication = seedAccount.value(u"notfication").toBool(true);
        // Both are hex in the seed; only the key's length is checked here, and it must decode to
        // exactly 32 bytes.
        account.password.salt = QByteArray::fromHex(seedAccount.value(u"password_salt").toString().toLatin1());
        account.password.key = QByteArray::fromHex(seedAccount.value(u"password_pbkdf2_sha256").toString().toLatin1());
        if (account.email.isEmpty() || account.password.key.size() != 32) {
            *error = QStringLiteral("an account of the seed lacks its e-mail or password hash");
            return false;
        }
        // Seed e-mails are kept as written, not folded.
        m_seedAccounts.append(account.email);
        // Two seed accounts that fold to the same key leave only the later one, since the insert
        // replaces.
        addAccount(account);
    }
    m_seedPassword = root.value(u"demo_password").toString();

    m_countries = root.value(u"countries").toArray();

    // The map reads its own keys from the same root and writes its own error text.
    if (!m_map.load(root, error))
        return false;

    return loadOrders(root.value(u"orders").toArray(), error);
}

bool DevStore::loadDialCodes(const QByteArray &countryList, QString *error)
{
    return m_dialCodes.load(countryList, error);
}

// Every entry is dated from one start moment. hours_ago 1.5 gives 90 minutes, so created_at is
// 5400 s before start; fractions under a minute are cut, so 0.01 hours gives start itself, as does
// a missing hours_ago.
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
    // Today's date in the store's zone, so day offset 0 means the local date rather than the UTC
    // one.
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
            // A day_offset of 2 gives the date two days after today, written as yyyy-MM-dd.
            order.fields.insert(u"delivery_scheduledate"_s,
                                today.addDays(schedule.value(u"day_offset").toInt()).toString(Qt::ISODate));
            order.fields.insert(u"delivery_timeslot"_s, schedule.value(u"timeslot").toString());
        }
        order.transHistory = historyFromSeed(seedOrder.value(u"trans").toArray());
        order.liveHistory = historyFromSeed(seedOrder.value(u"live").toArray());
        // The last transit entry overrides the seed's own status fields; those are kept only when
        // there is no transit history. The live fields follow the same rule.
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
        // Checked after every field is filled; one order without a tracking number stops the whole
        // load.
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
    // The pointer points into m_accounts, so callers should not keep it across an insert, a
    // removal or a restore.
    return it == m_accounts.end() ? nullptr : &it.value();
}

Account &DevStore::addAccount(Account account)
{
    const QString accountKey = key(account.email);
    return *m_accounts.insert(accountKey, std::move(account));
}

// Drops everything keyed by the account: its codes, its tokens through revokeTokens, and its
// orders.
void DevStore::removeAccount(const QString &email)
{
    const QString accountKey = key(email);
    m_accounts.remove(accountKey);
    m_signUpCodes.remove(accountKey);
    m_resetCodes.remove(accountKey);
    revokeTokens(accountKey);
    std::erase_if(m_orders, [&](const Order &order) { return order.owner == accountKey; });
}

// Each call adds a new pair with its own expiry times. The session list is kept oldest first, and
// once it grows past MaxSessionsPerAccount the oldest pair and both of its grants are removed.
// Trimming happens on every push, so one removal per call is enough.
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
    // A grant counts as expired from the stored moment itself. Expired grants are refused but are
    // not removed here.
    if (it == m_access.constEnd() || it->expires <= now())
        return std::nullopt;
    return it->email;
}

// A refresh token rotates once. If the same token comes back while its successor still exists and
// no more than refreshReuseSeconds have passed, the same successor pair is returned again; later,
// or once that pair is gone, nothing is returned. The old grant is not deleted; it stays until it
// expires or its session is trimmed.
std::optional<TokenPair> DevStore::rotate(const QString &refreshToken)
{
    auto it = m_refresh.find(refreshToken);
    if (it == m_refresh.end() || it->expires <= now())
        return std::nullopt;
    if (it->rotatedAt.isValid()) {
        // secsTo counts whole seconds, and the comparison is strict: with 30 reuse seconds, a
        // retry 30 s later still gets the pair, and one 31 s later gets nothing.
        if (it->rotatedAt.secsTo(now()) > m_options.refreshReuseSeconds || !m_refresh.contains(it->rotatedInto.refresh))
            return std::nullopt;
        return it->rotatedInto;
    }
    // The e-mail is copied before issueTokens changes m_refresh, since the iterator cannot be
    // trusted after that.
    const QString email = it->email;
    const TokenPair pair = issueTokens(email);
    // issueTokens may have rehashed, or ended this session as the oldest.
    it = m_refresh.find(refreshToken);
    // If the new pair trimmed this very session, there is nothing left to mark, but the new pair
    // is still returned.
    if (it != m_refresh.end()) {
        it->rotatedAt = now();
        it->rotatedInto = pair;
    }
    return pair;
}

void DevStore::revokeTokens(const QString &email)
{
    // take removes the account's session list and returns it; for an account without sessions the
    // list is empty and nothing happens.
    for (const TokenPair &pair : m_sessions.take(key(email))) {
        m_access.remove(pair.access);
        m_refresh.remove(pair.refresh);
    }
}

// m_orders takes a std::deque<Order> in restore, so appending at its end leaves these pointers
// valid, while removeAccount's erase or a restore does not.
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
    // Without this check, an empty query would match any order whose so_number is empty.
    if (trackingOrSoNumber.isEmpty())
        return nullptr;
    for (Order *order : ordersOf(email)) {
        if (order->trackingNumber() == trackingOrSoNumber || order->fields.value(u"so_number").toString() == trackingOrSoNumber)
            return order;
    }
    return nullptr;
}

// Copies every template order to the account with fresh numbers. With m_nextOrderNumber at 7 and
// two template orders, the copies become ZV7/SO-7 and ZV8/SO-8, and the counter ends at 9.
// Histories keep the times set at load.
void DevStore::giveDemoOrders(const QString &email)
{
    const QString accountKey = key(email);
    // The copies are gathered first because appending to m_orders while the loop walks it would
    // invalidate the loop's iterators.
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

// The state's JSON. Maps are JSON objects, whose keys are sorted, so the same
// state always gives the same bytes; times are UTC with milliseconds.
namespace {

QString timeText(const QDateTime &moment)
{
    // A time that was never set is written as an empty string, which time() in StateReader reads
    // back as null where that is allowed.
    return moment.isValid() ? moment.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QJsonObject pairJson(const TokenPair &pair)
{
    return QJsonObject{{u"access"_s, pair.access}, {u"refresh"_s, pair.refresh}, {u"id"_s, pair.id}};
}

// Keyed by the folded account e-mail, as the code tables are.
QJsonObject codesJson(const QHash<QString, OneTimeCode> &codes)
{
    QJsonObject json;
    for (auto it = codes.cbegin(); it != codes.cend(); ++it) {
        json.insert(it.key(), QJsonObject{{u"code"_s, it->code}, {u"expires"_s, timeText(it->expires)},
                                          {u"attempts_left"_s, it->attemptsLeft}});
    }
    return json;
}

// Reads the state back, remembering the first thing that is not as
// state() writes it.
class StateReader
{
public:
    [[nodiscard]] bool ok() const { return m_error.isEmpty(); }
    [[nodiscard]] QString error() const { return m_error; }

    // Only the first error is kept. Reading goes on so every getter still returns a value, a
    // default one where the input was wrong.
    void fail(const QString &what)
    {
        if (m_error.isEmpty())
            m_error = what;
    }
    // A missing object gives an empty one, so reads inside it fail too, but the first error stays
    // the one reported.
    QJsonObject object(const QJsonObject &in, const QString &key, const QString &where)
    {
        const QJsonValue value = in.value(key);
        if (!value.isObject())
            fail(u"%1 has no object \"%2\""_s.arg(where, key));
        return value.toObject();
    }
    QJsonArray array(const QJsonObject &in, const QString &key, const QString &where)
    {
        const QJsonValue value = in.value(key);
        if (!value.isArray())
            fail(u"%1 has no list \"%2\""_s.arg(where, key));
        return value.toArray();
    }
    QString text(const QJsonObject &in, const QString &key, const QString &where, bool mayBeEmpty = true)
    {
        const QJsonValue value = in.value(key);
        if (!value.isString() || (!mayBeEmpty && value.toString().isEmpty()))
            fail(u"%1 has no text \"%2\""_s.arg(where, key));
        return value.toString();
    }
    bool flag(const QJsonObject &in, const QString &key, const QString &where)
    {
        const QJsonValue value = in.value(key);
        if (!value.isBool())
            fail(u"%1 has no true or false \"%2\""_s.arg(where, key));
        return value.toBool();
    }
    // A non-number reads as -1 and fails. The value must be whole, at least least, and no more
    // than the int maximum: 3.0 gives 3, while 2.5, or -1 with least 0, fails.
    int number(const QJsonObject &in, const QString &key, const QString &where, int least)
    {
        const QJsonValue value = in.value(key);
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number < least || number > std::numeric_limits<int>::max() || number != std::floor(number))
            fail(u"%1 has no whole number \"%2\""_s.arg(where, key));
        return int(number);
    }
    // A time; null where the state may leave it out.
    QDateTime time(const QJsonObject &in, const QString &key, const QString &where, bool mayBeNull = false)
    {
        // A missing or non-string value fails through text() before the empty check, so mayBeNull
        // accepts only an empty string.
        const QString written = text(in, key, where);
        if (written.isEmpty() && mayBeNull)
            return {};
        const QDateTime moment = QDateTime::fromString(written, Qt::ISODateWithMs);
        if (!moment.isValid())
            fail(u"%1 has no time \"%2\""_s.arg(where, key));
        return moment.toUTC();
    }
    QByteArray hex(const QJsonObject &in, const QString &key, const QString &where, qsizetype size)
    {
        // fromHex skips characters that are not hex, so size is the only check: 16 bytes need 32
        // hex digits.
        const QByteArray bytes = QByteArray::fromHex(text(in, key, where).toLatin1());
        if (bytes.size() != size)
            fail(u"%1 has no %2-byte \"%3\""_s.arg(where).arg(size).arg(key));
        return bytes;
    }
    TokenPair pair(const QJsonObject &in, const QString &where)
    {
        // A pair needs all three parts non-empty.
        return TokenPair{text(in, u"access"_s, where, false), text(in, u"refresh"_s, where, false), text(in, u"id"_s, where, false)};
    }
    QHash<QString, OneTimeCode> codes(const QJsonObject &in, const QString &key)
    {
        QHash<QString, OneTimeCode> codes;
        const QJsonObject all = object(in, key, u"the state"_s);
        // Stops at the first error, leaving the remaining codes unread.
        for (auto it = all.begin(); it != all.end() && ok(); ++it) {
            const QString where = u"a code of %1"_s.arg(key);
            const QJsonObject code = it.value().toObject();
            codes.insert(it.key(), OneTimeCode{text(code, u"code"_s, where, false), time(code, u"expires"_s, where),
                                               number(code, u"attempts_left"_s, where, 0)});
        }
        return codes;
    }

private:
    QString m_error;
};

} // namespace

// Sessions are written oldest first, which is the order issueTokens trims from. Seed-only data
// such as the map, countries, the template owner and the seed accounts is not written, so restore
// leaves it as load set it.
QJsonObject DevStore::state() const
{
    QJsonObject accounts;
    for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it) {
        const Account &account = it.value();
        accounts.insert(it.key(), QJsonObject{
            {u"email"_s, account.email},
            {u"first_name"_s, account.firstName},
            {u"last_name"_s, account.lastName},
            {u"dial_code"_s, account.dialCode},
            {u"national_number"_s, account.nationalNumber},
            {u"country_code"_s, account.countryCode},
            {u"password_salt"_s, QString::fromLatin1(account.password.salt.toHex())},
            {u"password_pbkdf2_sha256"_s, QString::fromLatin1(account.password.key.toHex())},
            {u"password_rounds"_s, account.password.rounds},
            {u"password_changed"_s, account.passwordChanged},
            {u"verified"_s, account.verified},
            {u"email_verified"_s, account.emailVerified},
            {u"sound"_s, account.sound},
            {u"notfication"_s, account.notfication},
            {u"device_token"_s, account.deviceToken},
        });
    }
    QJsonObject access;
    for (auto it = m_access.cbegin(); it != m_access.cend(); ++it)
        access.insert(it.key(), QJsonObject{{u"email"_s, it->email}, {u"expires"_s, timeText(it->expires)}});
    QJsonObject refresh;
    for (auto it = m_refresh.cbegin(); it != m_refresh.cend(); ++it) {
        refresh.insert(it.key(), QJsonObject{{u"email"_s, it->email}, {u"expires"_s, timeText(it->expires)},
                                             {u"rotated_at"_s, timeText(it->rotatedAt)},
                                             {u"rotated_into"_s, it->rotatedAt.isValid() ? pairJson(it->rotatedInto) : QJsonObject()}});
    }
    QJsonObject sessions;
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        QJsonArray pairs;
        for (const TokenPair &pair : it.value())
            pairs.append(pairJson(pair));
        sessions.insert(it.key(), pairs);
    }
    QJsonArray orders;
    for (const Order &order : m_orders) {
        orders.append(QJsonObject{{u"owner"_s, order.owner}, {u"fields"_s, order.fields},
                                  {u"trans_history"_s, order.transHistory}, {u"live_history"_s, order.liveHistory}});
    }
    QJsonObject devices;
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it)
        devices.insert(it.key(), it.value());
    return QJsonObject{
        {u"accounts"_s, accounts},
        {u"sign_up_codes"_s, codesJson(m_signUpCodes)},
        {u"reset_codes"_s, codesJson(m_resetCodes)},
        {u"access_tokens"_s, access},
        {u"refresh_tokens"_s, refresh},
        {u"sessions"_s, sessions},
        {u"orders"_s, orders},
        {u"devices"_s, devices},
        {u"next_order_number"_s, m_nextOrderNumber},
    };
}

// Everything is read into local tables and checked first; the store's members are replaced only
// when no error was found, so a bad state leaves the store as it was.
bool DevStore::restore(const QJsonObject &state, QString *error)
{
    StateReader in;

    QHash<QString, Account> accounts;
    const QJsonObject savedAccounts = in.object(state, u"accounts"_s, u"the state"_s);
    // Stops reading accounts at the first error.
    for (auto it = savedAccounts.begin(); it != savedAccounts.end() && in.ok(); ++it) {
        const QJsonObject saved = it.value().toObject();
        const QString where = u"an account"_s;
        Account account;
        account.email = in.text(saved, u"email"_s, where, false);
        account.firstName = in.text(saved, u"first_name"_s, where);
        account.lastName = in.text(saved, u"last_name"_s, where);
        account.dialCode = in.text(saved, u"dial_code"_s, where);
        account.nationalNumber = in.text(saved, u"national_number"_s, where);
        account.countryCode = in.text(saved, u"country_code"_s, where);
        account.password.salt = in.hex(saved, u"password_salt"_s, where, 16);
        account.password.key = in.hex(saved, u"password_pbkdf2_sha256"_s, where, 32);
        account.password.rounds = in.number(saved, u"password_rounds"_s, where, 1);
        account.passwordChanged = in.flag(saved, u"password_changed"_s, where);
        account.verified = in.flag(saved, u"verified"_s, where);
        account.emailVerified = in.flag(saved, u"email_verified"_s, where);
        account.sound = in.flag(saved, u"sound"_s, where);
        account.notfication = in.flag(saved, u"notfication"_s, where);
        account.deviceToken = in.text(saved, u"device_token"_s, where);
        if (in.ok() && it.key() != key(account.email))
            in.fail(u"an account is kept under another e-mail"_s);
        accounts.insert(it.key(), account);
    }
    // Checks owners against the accounts being restored, not against the current m_accounts, and
    // records only a first error.
    const auto owned = [&](const QString &email, const QString &what) {
        if (in.ok() && !accounts.contains(email))
            in.fail(u"%1 belongs to no account"_s.arg(what));
    };

    const QHash<QString, OneTimeCode> signUpCodes = in.codes(state, u"sign_up_codes"_s);
    const QHash<QString, OneTimeCode> resetCodes = in.codes(state, u"reset_codes"_s);
    // Both code tables are keyed by account, so each key must name a restored account.
    for (const QHash<QString, OneTimeCode> &codes : {signUpCodes, resetCodes}) {
        for (auto it = codes.cbegin(); it != codes.cend(); ++it)
            owned(it.key(), u"a one-time code"_s);
    }

    QHash<QString, AccessGrant> access;
    const QJsonObject savedAccess = in.object(state, u"access_tokens"_s, u"the state"_s);
    for (auto it = savedAccess.begin(); it != savedAccess.end() && in.ok(); ++it) {
        const QJsonObject grant = it.value().toObject();
        const AccessGrant restored{in.text(grant, u"email"_s, u"an access token"_s), in.time(grant, u"expires"_s, u"an access token"_s)};
        owned(restored.email, u"an access token"_s);
        access.insert(it.key(), restored);
    }
    QHash<QString, RefreshGrant> refresh;
    const QJsonObject savedRefresh = in.object(state, u"refresh_tokens"_s, u"the state"_s);
    for (auto it = savedRefresh.begin(); it != savedRefresh.end() && in.ok(); ++it) {
        const QString where = u"a refresh token"_s;
        const QJsonObject grant = it.value().toObject();
        RefreshGrant restored{in.text(grant, u"email"_s, where), in.time(grant, u"expires"_s, where),
                              in.time(grant, u"rotated_at"_s, where, true), {}};
        // rotated_at may be empty; rotated_into is required only when it is not.
        if (restored.rotatedAt.isValid())
            restored.rotatedInto = in.pair(in.object(grant, u"rotated_into"_s, where), where);
        owned(restored.email, where);
        refresh.insert(it.key(), restored);
    }
    QHash<QString, std::deque<TokenPair>> sessions;
    const QJsonObject savedSessions = in.object(state, u"sessions"_s, u"the state"_s);
    for (auto it = savedSessions.begin(); it != savedSessions.end() && in.ok(); ++it) {
        owned(it.key(), u"a session"_s);
        std::deque<TokenPair> &pairs = sessions[it.key()];
        // The session list is read again by the same key, so a value that is not a list fails
        // here.
        for (const QJsonValue &pair : in.array(savedSessions, it.key(), u"the sessions"_s))
            pairs.push_back(in.pair(pair.toObject(), u"a session"_s));
    }

    std::deque<Order> orders;
    for (const QJsonValue &value : in.array(state, u"orders"_s, u"the state"_s)) {
        // Stops at the first error, whether it came from an earlier table or from this one.
        if (!in.ok())
            break;
        const QJsonObject saved = value.toObject();
        Order order;
        order.owner = in.text(saved, u"owner"_s, u"an order"_s);
        order.fields = in.object(saved, u"fields"_s, u"an order"_s);
        order.transHistory = in.array(saved, u"trans_history"_s, u"an order"_s);
        order.liveHistory = in.array(saved, u"live_history"_s, u"an order"_s);
        owned(order.owner, u"an order"_s);
        if (in.ok() && order.trackingNumber().isEmpty())
            in.fail(u"an order has no tracking number"_s);
        orders.push_back(order);
    }

    QHash<QString, QJsonObject> devices;
    const QJsonObject savedDevices = in.object(state, u"devices"_s, u"the state"_s);
    // Device entries are not checked: a value that is not an object becomes an empty object.
    for (auto it = savedDevices.begin(); it != savedDevices.end(); ++it)
        devices.insert(it.key(), it.value().toObject());
    const int nextOrderNumber = in.number(state, u"next_order_number"_s, u"the state"_s, 0);

    if (!in.ok()) {
        *error = in.error();
        return false;
    }
    // Every table is replaced together, after all the checks have passed.
    m_accounts = std::move(accounts);
    m_signUpCodes = signUpCodes;
    m_resetCodes = resetCodes;
    m_access = std::move(access);
    m_refresh = std::move(refresh);
    m_sessions = std::move(sessions);
    m_orders = std::move(orders);
    m_devices = std::move(devices);
    m_nextOrderNumber = nextOrderNumber;
    return true;
}
