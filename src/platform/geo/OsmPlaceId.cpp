/*
 * Builds and checks identifiers of the form letter plus number: fromParts normalises a type word
 * and a number into that form, then leaves the final say to isValid.
 */
#include "platform/geo/OsmPlaceId.h"

#include <QRegularExpression>

#include <cmath>

std::optional<QString> OsmPlaceId::fromParts(const QJsonValue &type, const QJsonValue &number)
{
    const QString kind = type.toString().trimmed().toUpper();
    QChar letter;
    if (kind == u"N" || kind == u"NODE")
        letter = u'N';
    else if (kind == u"W" || kind == u"WAY")
        letter = u'W';
    else if (kind == u"R" || kind == u"RELATION")
        letter = u'R';
    else
        return std::nullopt;

    QString digits;
    if (number.isDouble()) {
        const double value = number.toDouble();
        // Object numbers stay far below 2^53, where doubles are exact.
        if (!(value >= 1 && value < 9.0e15) || std::floor(value) != value)
            return std::nullopt;
        // For type "node" and 123.0 the result is "N123"; 0, negatives and 1.5 were refused above,
        // and text such as "0123" passes here but fails isValid for its leading zero.
        digits = QString::number(static_cast<qint64>(value));
    } else {
        digits = number.toString().trimmed();
    }
    const QString placeID = letter + digits;
    if (!isValid(placeID))
        return std::nullopt;
    return placeID;
}

bool OsmPlaceId::isValid(const QString &placeID)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[NWR][1-9][0-9]{0,18}\\z"));
    return pattern.match(placeID).hasMatch();
}
