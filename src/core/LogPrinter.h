#pragma once

#include <QDebug>
#include <QLoggingCategory>
#include <QString>

enum class LogType { All, Socket, Network, Internal, Nil, Idle };

// What tells who a user is or where they are (answers, request bodies,
// addresses with the values in them, names, phone numbers, tracking
// numbers, coordinates, device identifiers) is logged only as debug output
// of this category, which is off unless asked for:
// QT_LOGGING_RULES="zuvel.personal.debug=true". Its lines are built only
// then, so an answer is never serialised just to be dropped.
Q_DECLARE_LOGGING_CATEGORY(lcPersonalData)

// Console diagnostics: "LogPrinter printLog ===> <message>" on standard
// output, whatever the type. Never pass a token, password, one-time code or
// push token, nor anything that belongs in lcPersonalData.
struct LogPrinter
{
    static inline LogType allowLogType = LogType::All; // nothing reads it

    static void printLog(const QString &logMessage, LogType type = LogType::All);

    // Any value QDebug can describe.
    template<typename T>
    static void printLog(const T &logMessage, LogType type = LogType::All)
    {
        QString text;
        QDebug(&text).noquote().nospace() << logMessage;
        printLog(text, type);
    }
};
