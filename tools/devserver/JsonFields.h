#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// Reads fields of a request body or query and remembers the first problem,
// so a handler can read everything it needs and refuse once, before it
// changes any state.
class JsonFields
{
public:
    explicit JsonFields(QJsonObject object);

    // A text that must be present; empty text is refused unless allowed.
    QString text(const QString &key, bool allowEmpty = false);
    // The same, at most maxLength characters long.
    QString textUpTo(const QString &key, qsizetype maxLength, bool allowEmpty = false);
    // A text that may be missing or null.
    std::optional<QString> optionalText(const QString &key);
    bool boolean(const QString &key);
    QJsonObject object(const QString &key);
    // A list of numbers that may be missing or null.
    std::optional<QList<double>> optionalNumbers(const QString &key);
    // A list of one or more numbers.
    QList<double> numbers(const QString &key);
    // A text holding a decimal number within [min, max].
    double coordinate(const QString &key, double min, double max);

    void fail(const QString &message);

    [[nodiscard]] bool ok() const { return m_error.isEmpty(); }
    [[nodiscard]] QString error() const { return m_error; }

private:
    QJsonObject m_object;
    QString m_error;
};
