#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "Field.h"

// Reads fields of a request body or query and remembers the first problem,
// so a handler can read everything it needs and refuse once, before it
// changes any state. The problem is a sentence about the field as the person
// using the app knows it.
class JsonFields
{
public:
    explicit JsonFields(QJsonObject object);

    // A text that must be present; empty text is refused unless allowed.
    QString text(const Field &field, bool allowEmpty = false);
    // The same, at most maxLength characters long.
    QString textUpTo(const Field &field, qsizetype maxLength, bool allowEmpty = false);
    // A text that may be missing or null.
    std::optional<QString> optionalText(const Field &field);
    bool boolean(const Field &field);
    QJsonObject object(const Field &field);
    // A list of numbers that may be missing or null.
    std::optional<QList<double>> optionalNumbers(const Field &field);
    // A list of one or more numbers.
    QList<double> numbers(const Field &field);
    // A text holding a decimal number within [min, max].
    double coordinate(const Field &field, double min, double max);

    void fail(const QString &message);

    [[nodiscard]] bool ok() const { return m_error.isEmpty(); }
    [[nodiscard]] QString error() const { return m_error; }

private:
    QJsonObject m_object;
    QString m_error;
};
