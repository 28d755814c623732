/*
 * Writes each line to standard output under one process-wide mutex, so lines from different
 * threads do not interleave; the type argument is ignored.
 */
#include "core/LogPrinter.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

Q_LOGGING_CATEGORY(lcPersonalData, "zuvel.personal", QtWarningMsg)

void LogPrinter::printLog(const QString &logMessage, LogType)
{
    static QMutex mutex;
    const QByteArray line = QStringLiteral("LogPrinter printLog ===> %1\n").arg(logMessage).toUtf8();
    QMutexLocker lock(&mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}
