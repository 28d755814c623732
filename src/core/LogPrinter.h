#pragma once

#include <QDebug>
#include <QString>

enum class LogType { All, Socket, Network, Internal, Nil, Idle };

// Console diagnostics: "LogPrinter printLog ===> <message>" on standard
// output, whatever the type. Never pass a token, password, one-time code or
// push token.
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
