#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

// Collects what goes through Qt's message handler while it lives (logging
// categories, qDebug and friends) as "category: message" lines, instead of
// printing it. With filter rules, it turns those categories on for that time
// and back to the defaults afterwards. One at a time.
class LogCapture
{
public:
    explicit LogCapture(const QString &filterRules = QString())
        : m_rules(filterRules)
    {
        if (!m_rules.isEmpty())
            QLoggingCategory::setFilterRules(m_rules);
        QMutexLocker lock(&mutex());
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        if (!m_rules.isEmpty())
            QLoggingCategory::setFilterRules(QString());
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    [[nodiscard]] QString text() const
    {
        QMutexLocker lock(&mutex());
        return lines().join(u'\n');
    }

    // The lines of a category, each once with how often it came, after
    // their count: "3 lines logged (a x2; b)".
    [[nodiscard]] QString counted(const QString &category) const
    {
        const QStringList lines = text().split(u'\n').filter(category + u':');
        QStringList distinct;
        QHash<QString, int> counts;
        for (const QString &line : lines) {
            const QString said = line.section(u':', 1).trimmed();
            if (!counts.contains(said))
                distinct.append(said);
            ++counts[said];
        }
        QStringList said;
        for (const QString &line : std::as_const(distinct))
            said.append(counts.value(line) > 1 ? QStringLiteral("%1 x%2").arg(line).arg(counts.value(line)) : line);
        return QStringLiteral("%1 lines logged").arg(lines.size())
               + (said.isEmpty() ? QString() : QStringLiteral(" (") + said.join(QStringLiteral("; ")) + u')');
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        QMutexLocker lock(&mutex());
        lines() << QString::fromLatin1(context.category ? context.category : "default") + QStringLiteral(": ") + message;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }

    QString m_rules;
    QtMessageHandler m_previous = nullptr;
};
