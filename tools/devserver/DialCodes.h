#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// A phone number in its two parts, as the profile gives it back.
struct PhoneNumber
{
    QString dialCode;       // digits only, e.g. "968"
    QString nationalNumber; // digits only
};

// The dial codes the app offers in its country picker, read from the app's own
// country list (compiled into the server), and the parts of a phone number
// written with one of them.
class DialCodes
{
public:
    // The app's national number has at least this many digits.
    static constexpr qsizetype ShortestNationalNumber = 7;

    // Reads the country list ({"countryList": [{"dial_code": "+968", …}]});
    // false with a reason when it holds no usable dial code.
    [[nodiscard]] bool load(const QByteArray &countryList, QString *error);

    [[nodiscard]] bool contains(const QString &dialCode) const;
    // The parts of digits written after "+": the longest dial code after which
    // a national number of the app's length remains, else the longest after
    // which any digit remains; nothing when no dial code starts them.
    [[nodiscard]] std::optional<PhoneNumber> split(const QString &digits) const;

private:
    QStringList m_codes; // distinct, longest first
};
