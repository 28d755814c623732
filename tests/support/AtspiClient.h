#pragma once

// An AT-SPI client reading this program's accessible tree as a screen
// reader does, from outside (tests/support/atspi_walker.py): what it is
// told over the accessibility bus, not what Qt's interfaces say in the
// process. Use it in tests run through
// tests/support/with-screen-reader-session, with Qt's bridge up. A
// listener reads no tree: it asks about what each event is about, as it
// comes, as a screen reader does.

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

class AtspiClient
{
public:
    // One object as the client read it.
    struct Node
    {
        int depth = 0;
        QString role;     // AT-SPI's name of it: "push button", "document web"
        QString name;
        QStringList states;   // "showing", "focused", ...
        QRect extents;    // on the screen

        [[nodiscard]] bool is(const QString &state) const { return states.contains(state); }
    };

    enum class Kind { Walker, Listener };

    AtspiClient(const QString &python, const QString &walker, Kind kind = Kind::Walker)
        : m_python(python), m_walker(walker), m_kind(kind)
    {
    }
    ~AtspiClient()
    {
        // It may be waiting for an answer: keep answering until it is gone,
        // in an event loop that answers each question as it comes (a wait
        // that sleeps between turns made each of its reads of the tree take
        // seconds).
        m_process.closeWriteChannel();
        if (m_process.state() != QProcess::NotRunning) {
            QEventLoop loop;
            QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Q_DISABLE_COPY_MOVE(AtspiClient)

    // Starts the client on this program; true once it has read the tree
    // (a listener: found the program).
    [[nodiscard]] bool start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { m_output += QString::fromUtf8(m_process.readAllStandardOutput()); });
        QStringList arguments{m_walker, QString::number(QCoreApplication::applicationPid())};
        if (m_kind == Kind::Listener)
            arguments.insert(1, QStringLiteral("--listen"));
        m_process.start(m_python, arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        return QTest::qWaitFor([this] { return m_output.contains(QLatin1String("ready\n")); }, 30000);
    }

    // The whole tree, read from the top after every step so far; empty when
    // the client could not read it. The event loop runs meanwhile, so each
    // of the client's questions is answered at once.
    [[nodiscard]] QList<Node> tree()
    {
        const QString token = QString::number(++m_reads);
        const qsizetype from = m_output.size();
        m_process.write(QStringLiteral("dump %1\n").arg(token).toUtf8());
        const QString done = QStringLiteral("dumped %1\n").arg(token);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (m_output.indexOf(done, from) >= 0 || m_process.state() != QProcess::Running)
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        const qsizetype end = m_output.indexOf(done, from);
        if (end < 0)
            return {};
        // The lines of this read: after its request went out, up to its end.
        QList<Node> nodes;
        const QStringList lines = m_output.mid(from, end - from).split(u'\n');
        for (const QString &line : lines) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() != 6 || fields.at(0) != QLatin1String("node"))
                continue;
            Node node;
            node.depth = fields.at(1).toInt();
            node.role = fields.at(2);
            node.name = fields.at(3);
            node.states = fields.at(4).split(u',', Qt::SkipEmptyParts);
            const QStringList box = fields.at(5).split(u',');
            if (box.size() == 4)
                node.extents = QRect(box.at(0).toInt(), box.at(1).toInt(), box.at(2).toInt(), box.at(3).toInt());
            nodes.append(node);
        }
        return nodes;
    }

    [[nodiscard]] QString output() const { return m_output; }

private:
    QString m_python;
    QString m_walker;
    Kind m_kind;
    QProcess m_process;
    QString m_output;
    int m_reads = 0;
};
