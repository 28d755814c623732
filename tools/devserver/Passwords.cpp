#include "Passwords.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace Passwords {

namespace {

QByteArray derive(const QString &password, const QByteArray &salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, Iterations, 32);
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

Hash make(const QString &password)
{
    Hash hash;
    hash.salt = randomBytes(16);
    hash.key = derive(password, hash.salt);
    return hash;
}

bool verify(const QString &password, const Hash &hash)
{
    if (hash.salt.isEmpty() || hash.key.isEmpty())
        return false;
    const QByteArray candidate = derive(password, hash.salt);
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
