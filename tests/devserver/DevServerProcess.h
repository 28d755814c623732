#pragma once

// The development API server as a child process on a free port, for the
// end-to-end tests: its console output is collected so tests can read the
// one-time codes it prints and its request log, and its standard error so
// they can read what it complains of.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <sys/resource.h>
#include <unistd.h>

// The server as a child process on a free port.
class DevServerProcess
{
public:
    // Tests hash passwords with few rounds, so that hundreds of sign-ins take
    // no time; the seed's hashes keep the real rounds until their first use.
    enum class Hashing { Fast, Real };

    // openFileLimit, when given, is the server's RLIMIT_NOFILE; environment,
    // when given, the server's whole environment.
    explicit DevServerProcess(const QStringList &extraArgs = {}, Hashing hashing = Hashing::Fast, int openFileLimit = 0,
                              const QProcessEnvironment &environment = {})
    {
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
        if (hashing == Hashing::Fast)
            arguments << QStringLiteral("--password-rounds") << QStringLiteral("1000");
        m_process.setProgram(QStringLiteral(DEVSERVER_BINARY));
        m_process.setArguments(arguments + extraArgs);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        if (!environment.isEmpty())
            m_process.setProcessEnvironment(environment);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { m_output += QString::fromUtf8(m_process.readAllStandardOutput()); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { m_errors += QString::fromUtf8(m_process.readAllStandardError()); });
        if (openFileLimit > 0) {
            m_process.setChildProcessModifier([openFileLimit] {
                const rlimit limit{rlim_t(openFileLimit), rlim_t(openFileLimit)};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        m_process.start();
    }
    ~DevServerProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    // Waits for the "listening" line and the whole line after it, which says
    // where the server keeps its state: written a moment later, it is not
    // there yet for a test that reads it as soon as the port is told. False
    // when the server did not come up.
    bool waitUntilListening()
    {
        static const QRegularExpression listening(
            QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/\n[^\n]*accounts, sessions and orders[^\n]*\n"));
        (void)QTest::qWaitFor([&] { return listening.match(m_output).hasMatch() || m_process.state() == QProcess::NotRunning; }, 10000);
        const QRegularExpressionMatch match = listening.match(m_output);
        if (!match.hasMatch())
            return false;
        m_port = match.captured(1).toInt();
        return true;
    }

    [[nodiscard]] QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port) + path); }
    [[nodiscard]] quint16 port() const { return quint16(m_port); }
    [[nodiscard]] QString output() const { return m_output; }
    [[nodiscard]] QString errors() const { return m_errors; }
    QProcess &process() { return m_process; }

    // The server's resident memory in KiB (Linux), or -1.
    [[nodiscard]] qint64 residentKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
        return -1;
    }

    // How many of the descriptors numbered below limit the server has open (Linux).
    [[nodiscard]] int openDescriptorsBelow(int limit) const
    {
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(m_process.processId()));
        int count = 0;
        for (const QString &name : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            count += name.toInt() < limit ? 1 : 0;
        return count;
    }

    // The processor time the server has used so far, in seconds (Linux), or -1.
    [[nodiscard]] double cpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        // The fields after the command name, which may hold blanks, in brackets.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }

    // The newest code the server printed for this e-mail ("sign-up" or "password reset").
    QString waitForCode(const QString &kind, const QString &email, int count = 1)
    {
        const QRegularExpression line(QStringLiteral("\\[code\\] %1 code for %2: (\\d{6})").arg(QRegularExpression::escape(kind), QRegularExpression::escape(email)));
        auto matches = [&] {
            QStringList codes;
            auto it = line.globalMatch(m_output);
            while (it.hasNext())
                codes.append(it.next().captured(1));
            return codes;
        };
        (void)QTest::qWaitFor([&] { return matches().size() >= count; }, 5000);
        const QStringList codes = matches();
        return codes.isEmpty() ? QString() : codes.last();
    }

private:
    QProcess m_process;
    QString m_output;
    QString m_errors;
    int m_port = 0;
};
