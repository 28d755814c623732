#pragma once

#include "platform/kits/map/MapTileFetch.h"

#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QPointer>
#include <QUrl>

class QTcpSocket;

// A tile asked for over HTTP/1.0 on a connection of its own (QTcpSocket,
// or QSslSocket with the default configuration for https, the peer's name
// verified; proxies as those sockets use them by default): for a server
// whose interim heads Qt cannot read past. A server may not send them to
// HTTP/1.0; one that does is read past all the same.
//
// Everything it reads is bounded: the heads of an answer, interim ones
// included, at most maximumHeadBytes and maximumHeadLines together, at
// most maximumInterimHeads of them, then the final status line
// ("HTTP/1.x NNN ...") and its fields. The body ends by its announced
// length or with the connection; one in a transfer encoding (chunked) was
// not asked for and is refused. Of the body it holds what came with the
// last head and at most bufferBytes more unread. A
// 301, 302, 303, 307 or 308 with a Location is followed on a new
// connection, at most the request's maximumRedirectsAllowed() times, never
// from https to http nor to another scheme. What breaks these rules is the
// server's fault: the fetch ends refused, saying how.
//
// Only an orderly close (FIN) ends a body of no announced length; a reset
// (RST) cuts it off, a failure like any other. Qt reports both as
// RemoteHostClosedError and closes its descriptor as it does, so the fetch
// keeps a duplicate of the connection's descriptor and asks the kernel how
// the connection ended: half-closed by the peer, or gone.
class MapTileHttp10Fetch final : public MapTileFetch
{
    Q_OBJECT
public:
    static constexpr qint64 maximumHeadBytes = 16 * 1024;
    static constexpr int maximumHeadLines = 100;
    static constexpr int maximumInterimHeads = 4;

    // Sends request's URL with its fields, from the next turn of the event
    // loop.
    MapTileHttp10Fetch(const QNetworkRequest &request, qint64 bufferBytes, QObject *parent = nullptr);
    ~MapTileHttp10Fetch() override;
    Q_DISABLE_COPY_MOVE(MapTileHttp10Fetch)

    [[nodiscard]] int status() const override { return m_told ? m_status : 0; }
    [[nodiscard]] qint64 announcedLength() const override { return m_length; }
    [[nodiscard]] QByteArray header(const QByteArray &name) const override;
    [[nodiscard]] qint64 bytesAvailable() const override;
    [[nodiscard]] QByteArray read(qint64 most) override;

private:
    enum class State { Head, Body, Done };

    void connectTo(const QUrl &url);
    void sendRequest();
    void readArrived();
    // Takes every whole line of the heads that came, as far as the final
    // head.
    void readHeads();
    bool takeStatusLine(const QByteArray &line);
    bool takeField(const QByteArray &line);
    void finalHead();
    void redirect(const QByteArray &location);
    // Hands over what came of the body, and ends when it is whole.
    void deliver();
    void closed();
    // Whether the peer reset the connection, by the kernel's state of it.
    [[nodiscard]] bool peerReset() const;
    void keepDescriptor();
    void closeDescriptor();
    void end(End end, const QString &refusal = {});
    void refuse(const QString &what) { end(End::Refused, what); }

    QNetworkRequest m_request;
    qint64 m_bufferBytes;
    QUrl m_url;
    QPointer<QTcpSocket> m_socket;
    // A duplicate of the connection's descriptor, from its connect to the
    // fetch's end (-1 when none).
    int m_descriptor = -1;
    State m_state = State::Head;
    int m_redirects = 0;

    // The heads read so far.
    QByteArray m_buffer;
    qint64 m_headBytes = 0;
    int m_headLines = 0;
    int m_interimHeads = 0;
    int m_status = 0;
    bool m_told = false;  // the final head
    QList<QPair<QByteArray, QByteArray>> m_fields;

    // The body.
    qint64 m_length = -1;
    QByteArray m_pending;  // of the body, read with the last head
    qint64 m_read = 0;
};
