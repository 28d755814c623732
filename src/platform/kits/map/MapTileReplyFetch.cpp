#include "platform/kits/map/MapTileReplyFetch.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

MapTileReplyFetch::MapTileReplyFetch(QNetworkReply *reply, qint64 bufferBytes, QObject *parent)
    : MapTileFetch(parent)
    , m_reply(reply)
{
    // What the reply may hold unread before its network thread waits for it
    // to be read (roughly: Qt does not promise the exact figure); set as it
    // is sent, it reaches that thread before the request goes.
    reply->setReadBufferSize(bufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &MapTileReplyFetch::checkHead);
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        checkHead();
        emit bytesCame();
    });
    connect(reply, &QNetworkReply::finished, this, &MapTileReplyFetch::replyFinished);
}

MapTileReplyFetch::~MapTileReplyFetch()
{
    if (!m_reply)
        return;
    // Deleted, a reply stops its request and frees its connection, with no
    // signal more. Not abort(): Qt's network thread may have sent the reply
    // an error already (a failure's status, a connection refused), which
    // after abort() Qt 6.4 takes for a second error, an internal fault of
    // its own, and says so.
    m_reply->disconnect(this);
    m_reply->deleteLater();
}

qint64 MapTileReplyFetch::announcedLength() const
{
    bool known = false;
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known ? announced : -1;
}

QByteArray MapTileReplyFetch::header(const QByteArray &name) const
{
    return m_reply->rawHeader(name);
}

qint64 MapTileReplyFetch::bytesAvailable() const
{
    return m_reply ? m_reply->bytesAvailable() : 0;
}

QByteArray MapTileReplyFetch::read(qint64 most)
{
    return m_reply ? m_reply->read(most) : QByteArray();
}

void MapTileReplyFetch::checkHead()
{
    if (m_status)
        return;
    const int status = statusOf(m_reply);
    // A redirect that is followed, or an interim status, is no answer yet.
    if (!status || (status >= 100 && status < 200) || (status >= 300 && status < 400))
        return;
    m_status = status;
    emit headCame();
}

void MapTileReplyFetch::replyFinished()
{
    // Redirects that will never be followed are the server's fault, not a
    // passing failure.
    switch (m_reply->error()) {
    case QNetworkReply::TooManyRedirectsError:
        finish(End::Refused, redirectedTooOften(m_reply->request().maximumRedirectsAllowed()));
        return;
    case QNetworkReply::InsecureRedirectError: // from https to http
    case QNetworkReply::ProtocolUnknownError:  // the source itself is http or https
        finish(End::Refused, redirectedWhereItMayNotGo());
        return;
    default: break;
    }
    // A status not told yet: one that came with no signal of its own, a
    // redirect that was not followed, or an interim one taken for the answer.
    if (!m_status) {
        const int status = statusOf(m_reply);
        if (status >= 100 && status < 200 && status != 101) {
            finish(End::InterimHead);
            return;
        }
        if (status >= 300 && status < 400) {
            m_status = status;
            emit headCame();
        } else {
            checkHead();
        }
    }
    // The reply hands over every byte with a readyRead() before finished().
    finish(m_reply->error() == QNetworkReply::NoError ? End::Whole : End::Failed);
}
