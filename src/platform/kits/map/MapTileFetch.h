#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// One request for a map tile and its answer, as MapTileLoader reads it: its
// connection made (or one kept alive taken), with TCP's retransmission
// time-out on it then; the final head only (a redirect followed, or an
// interim head, is none; an interim head read past is told as it comes);
// then the bytes as they come, then the end, every byte handed over with a
// bytesCame() before it. What its connection carried for it (head, framing
// and body, as TCP delivered them) is told with the body's bytes: how the
// answer comes is judged by that, whatever the body is. Deleted, it stops at
// once and signals nothing more.
class MapTileFetch : public QObject
{
    Q_OBJECT
public:
    enum class End {
        Whole,    // every byte of the answer came
        Failed,   // no answer, or one cut off: the network's fault as likely as the server's
        Refused,  // the server's fault; refusal() says how
    };

    using QObject::QObject;
    ~MapTileFetch() override = default;
    Q_DISABLE_COPY_MOVE(MapTileFetch)

    // Of the final head, once it came (0 before).
    [[nodiscard]] virtual int status() const = 0;
    // The length it announced; -1 when it did not.
    [[nodiscard]] virtual qint64 announcedLength() const = 0;
    // The field's value, several fields of the name joined by ", "; empty
    // when it has none.
    [[nodiscard]] virtual QByteArray header(const QByteArray &name) const = 0;
    // What its connection carried for it so far: head, framing and body.
    [[nodiscard]] virtual qint64 carriedBytes() const = 0;
    // TCP's retransmission time-out on its connection (a redirect's, once
    // followed) as it was made or taken; -1 before, or where TCP does not
    // say.
    [[nodiscard]] virtual qint64 retransmissionTimeoutMs() const = 0;
    // The answer's bytes that came and are not read yet.
    [[nodiscard]] virtual qint64 bytesAvailable() const = 0;
    [[nodiscard]] virtual QByteArray read(qint64 most) = 0;
    [[nodiscard]] QByteArray readAll() { return read(bytesAvailable()); }

    // Once ended().
    [[nodiscard]] End end() const { return m_end; }
    [[nodiscard]] const QString &refusal() const { return m_refusal; }

    // What a refusal says of redirects not followed.
    [[nodiscard]] static QString redirectedTooOften(int most)
    {
        return QStringLiteral("redirected more than %1 times").arg(most);
    }
    [[nodiscard]] static QString redirectedWhereItMayNotGo()
    {
        return QStringLiteral("redirected where it may not be followed");
    }

signals:
    // Its connection is made, or one kept alive is taken: the request goes
    // out. Told again for each redirect followed.
    void connected();
    // An interim head (1xx) came, and the final head is still to come.
    void interimHeadCame();
    void headCame();
    // Body bytes came, or its connection carried more for it.
    void bytesCame();
    void ended();

protected:
    void finish(End end, const QString &refusal = {})
    {
        m_end = end;
        m_refusal = refusal;
        emit ended();
    }

private:
    End m_end = End::Failed;
    QString m_refusal;
};
