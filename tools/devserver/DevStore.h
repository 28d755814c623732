#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <deque>
#include <QString>
#include <QTimeZone>
#include <optional>

#include "DemoMap.h"
#include "DialCodes.h"
#include "Passwords.h"

// A receiver's account.
struct Account
{
    QString email;           // as registered; looked up case-insensitively
    QString firstName;
    QString lastName;
    QString dialCode;        // e.g. "968"
    QString nationalNumber;
    QString countryCode;     // ISO code of the device's country at sign-up
    Passwords::Hash password;
    bool verified = false;      // the phone, by its one-time code
    bool emailVerified = true;  // nothing verifies an e-mail here; only the seed says otherwise
    bool sound = true;
    bool notfication = true;
    QString deviceToken;
    bool passwordChanged = false; // by a reset or a change, so the demo password is not its own any more
};

struct OneTimeCode
{
    QString code;
    QDateTime expires;
    int attemptsLeft = 5;
};

struct TokenPair
{
    QString access;
    QString refresh;
    QString id;
};

// An order with its tracking history.
struct Order
{
    QString owner;          // account e-mail, lower case
    QJsonObject fields;     // the eighteen keys the order lists carry
    QJsonArray transHistory;
    QJsonArray liveHistory;

    [[nodiscard]] QString trackingNumber() const { return fields.value(u"tracking_number").toString(); }
    [[nodiscard]] bool isCompleted() const;
    [[nodiscard]] QJsonObject tracking() const;
};

// All state of the server, in memory, seeded from a JSON file at start.
// What its clients change (accounts, one-time codes, sessions, orders,
// devices) can be taken out as JSON and put back, so that a restart goes on
// where the last run stopped (StateFile); the demo area always comes from
// the seed.
class DevStore
{
    Q_DISABLE_COPY_MOVE(DevStore)

public:
    struct Options
    {
        int accessTtlSeconds = 3600;
        int refreshTtlSeconds = 30 * 24 * 3600;
        int refreshReuseSeconds = 10;
        int updateFlag = 1;
        QString updateMessage;
        int passwordRounds = Passwords::DefaultRounds; // of the hashes made from here on
    };

    explicit DevStore(Options options);

    // Reads the seed; false with a reason when it is unusable.
    [[nodiscard]] bool load(const QByteArray &seed, QString *error);
    // What clients change, as JSON: the same state gives the same bytes.
    [[nodiscard]] QJsonObject state() const;
    // Puts back what state() gave, over what the seed gave, whole or not at
    // all; false with a reason when it is unusable.
    [[nodiscard]] bool restore(const QJsonObject &state, QString *error);
    // Reads the dial codes from the app's country list.
    [[nodiscard]] bool loadDialCodes(const QByteArray &countryList, QString *error);

    [[nodiscard]] const Options &options() const { return m_options; }
    [[nodiscard]] static QDateTime now();
    // Dates and times of the service area.
    [[nodiscard]] QTimeZone serviceTimeZone() const { return m_zone; }
    [[nodiscard]] QString timestamp(const QDateTime &moment) const;

    // Accounts
    [[nodiscard]] Account *account(const QString &email);
    Account &addAccount(Account account);
    void removeAccount(const QString &email);
    // The dial codes the app's country picker offers.
    [[nodiscard]] const DialCodes &dialCodes() const { return m_dialCodes; }
    // The seed's accounts in its order, and the password it gives for them
    // (empty when it gives none), to tell a first user how to sign in.
    [[nodiscard]] QStringList seedAccounts() const { return m_seedAccounts; }
    [[nodiscard]] QString seedPassword() const { return m_seedPassword; }
    QHash<QString, OneTimeCode> &signUpCodes() { return m_signUpCodes; }
    QHash<QString, OneTimeCode> &resetCodes() { return m_resetCodes; }

    // Tokens. An account keeps its newest sessions only: a client signing in
    // over and over cannot grow the server without bound.
    static constexpr size_t MaxSessionsPerAccount = 1000;
    [[nodiscard]] TokenPair issueTokens(const QString &email);
    // The account an unexpired access token belongs to.
    [[nodiscard]] std::optional<QString> accessOwner(const QString &accessToken) const;
    // Rotates a refresh token into a new pair. A token used again within a few
    // seconds of its rotation gets the same new pair, so two refreshes sent
    // close together do not sign the receiver out.
    [[nodiscard]] std::optional<TokenPair> rotate(const QString &refreshToken);
    // Ends every session of the account: its access and refresh tokens.
    void revokeTokens(const QString &email);

    // Orders
    [[nodiscard]] QList<Order *> ordersOf(const QString &email);
    [[nodiscard]] Order *order(const QString &email, const QString &trackingOrSoNumber);
    // Gives a new account its own copies of the demo orders.
    void giveDemoOrders(const QString &email);

    // The demo area, its zones and places; countries, devices
    [[nodiscard]] const DemoMap &map() const { return m_map; }
    [[nodiscard]] QJsonArray countries() const { return m_countries; }
    QHash<QString, QJsonObject> &devices() { return m_devices; }

private:
    struct AccessGrant
    {
        QString email;
        QDateTime expires;
    };
    struct RefreshGrant
    {
        QString email;
        QDateTime expires;
        QDateTime rotatedAt;     // null until used
        TokenPair rotatedInto;
    };

    bool loadOrders(const QJsonArray &orders, QString *error);
    [[nodiscard]] QJsonArray historyFromSeed(const QJsonArray &entries) const;

    Options m_options;
    QTimeZone m_zone;
    QString m_templateOwner;
    QHash<QString, Account> m_accounts; // key: lower-case e-mail
    QHash<QString, OneTimeCode> m_signUpCodes;
    QHash<QString, OneTimeCode> m_resetCodes;
    QHash<QString, AccessGrant> m_access;
    QHash<QString, RefreshGrant> m_refresh;
    QHash<QString, std::deque<TokenPair>> m_sessions; // per account, oldest first
    std::deque<Order> m_orders; // stable addresses for handlers
    DemoMap m_map;
    QJsonArray m_countries;
    DialCodes m_dialCodes;
    QStringList m_seedAccounts;
    QString m_seedPassword;
    QHash<QString, QJsonObject> m_devices;
    int m_nextOrderNumber = 20000001;
};
