#include "Passwords.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <openssl/evp.h>

namespace Passwords {

namespace {

// OpenSSL's PBKDF2 gives the same keys as QPasswordDigestor at about a fifth
// of the cost, which is what lets many sign-ins share a few cores.
QByteArray derive(const QString &password, const QByteArray &salt, int rounds)
{
    const QByteArray secret = password.toUtf8();
    QByteArray key(32, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                                     int(salt.size()), rounds, EVP_sha256(), int(key.size()), reinterpret_cast<unsigned char *>(key.data()));
    return ok == 1 ? key : QByteArray();
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator *generator = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        bytes[i] = char(generator->bounded(256));
    return bytes;
}

} // namespace

Hash make(const QString &password, int rounds)
{
    Hash hash;
    hash.salt = randomBytes(16);
    hash.rounds = rounds;
    hash.key = derive(password, hash.salt, rounds);
    return hash;
}

bool verify(const QString &password, const Hash &hash)
{
    if (hash.salt.isEmpty() || hash.key.isEmpty() || hash.rounds < 1)
        return false;
    const QByteArray candidate = derive(password, hash.salt, hash.rounds);
    // Compare in constant time.
    if (candidate.size() != hash.key.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < candidate.size(); ++i)
        diff |= static_cast<unsigned char>(candidate.at(i) ^ hash.key.at(i));
    return diff == 0;
}

bool meetsRule(const QString &password)
{
    static const QRegularExpression rule(
        QStringLiteral("\\A(?=.*[a-z])(?=.*[A-Z])(?=.*\\d)(?=.*[$@!%*?&#])[A-Za-z\\d$@!%*?&#]{8,}\\z"),
        QRegularExpression::UseUnicodePropertiesOption);
    return rule.match(password).hasMatch();
}

QString randomToken(int bytes)
{
    return QString::fromLatin1(randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomDigits(int digits)
{
    QString code;
    for (int i = 0; i < digits; ++i)
        code += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return code;
}

} // namespace Passwords
