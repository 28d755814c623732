#include "DialCodes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>

using namespace Qt::StringLiterals;

bool DialCodes::load(const QByteArray &countryList, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(countryList, &parseError);
    m_codes.clear();
    for (const QJsonValue &country : document.object().value(u"countryList").toArray()) {
        // The picker shows "+968"; a code written "+1 684" is the same code.
        QString code;
        for (const QChar c : country.toObject().value(u"dial_code").toString()) {
            if (c >= u'0' && c <= u'9')
                code += c;
        }
        if (!code.isEmpty() && !m_codes.contains(code))
            m_codes.append(code);
    }
    if (m_codes.isEmpty()) {
        *error = parseError.error != QJsonParseError::NoError ? u"the country list is not JSON: %1"_s.arg(parseError.errorString())
                                                              : u"the country list holds no dial code"_s;
        return false;
    }
    // Longest first, so "1264" (Anguilla) is tried before "1".
    std::stable_sort(m_codes.begin(), m_codes.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return true;
}

bool DialCodes::contains(const QString &dialCode) const
{
    return m_codes.contains(dialCode);
}

std::optional<PhoneNumber> DialCodes::split(const QString &digits) const
{
    // "+1" then "2641234" must not become "+1264" then "1234": a code that
    // leaves fewer digits than the app lets anyone type is not the one picked.
    for (const qsizetype rest : {ShortestNationalNumber, qsizetype(1)}) {
        for (const QString &code : m_codes) {
            if (digits.startsWith(code) && digits.size() - code.size() >= rest)
                return PhoneNumber{code, digits.mid(code.size())};
        }
    }
    return std::nullopt;
}
