#pragma once

#include <QByteArray>
#include <QString>

// Salted password hashes (PBKDF2-HMAC-SHA256) and the app's password rule.
// Every function here may run on any thread.
namespace Passwords {

// Rounds of the hashes the server makes unless told otherwise; the seed's
// hashes have this many.
constexpr int DefaultRounds = 100000;

struct Hash
{
    QByteArray salt; // raw bytes
    QByteArray key;  // raw bytes
    int rounds = DefaultRounds;

    friend bool operator==(const Hash &, const Hash &) = default;
};

[[nodiscard]] Hash make(const QString &password, int rounds);
[[nodiscard]] bool verify(const QString &password, const Hash &hash);
// At least 8 characters; a lower-case and an upper-case letter, a digit and one
// of $@!%*?&#; nothing else.
[[nodiscard]] bool meetsRule(const QString &password);
// Random text for tokens and ids: `bytes` random bytes, base64url.
[[nodiscard]] QString randomToken(int bytes = 32);
// A random code of `digits` decimal digits.
[[nodiscard]] QString randomDigits(int digits);

} // namespace Passwords
