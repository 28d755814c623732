#pragma once

#include "platform/kits/map/MapTileFetch.h"

#include <QPointer>

class QNetworkReply;

// A tile asked for through Qt's network access (the usual way): a
// QNetworkReply read as a MapTileFetch. Qt follows the redirects; one it
// will not follow ends the fetch refused. Qt 6.4 takes any interim head but
// a 100 for the final one and reads nothing past it: such a reply ends as
// End::InterimHead, whatever it says.
class MapTileReplyFetch final : public MapTileFetch
{
    Q_OBJECT
public:
    // Takes the reply, just sent; bufferBytes is what it may hold unread.
    MapTileReplyFetch(QNetworkReply *reply, qint64 bufferBytes, QObject *parent = nullptr);
    ~MapTileReplyFetch() override;
    Q_DISABLE_COPY_MOVE(MapTileReplyFetch)

    [[nodiscard]] int status() const override { return m_status; }
    [[nodiscard]] qint64 announcedLength() const override;
    [[nodiscard]] QByteArray header(const QByteArray &name) const override;
    [[nodiscard]] qint64 bytesAvailable() const override;
    [[nodiscard]] QByteArray read(qint64 most) override;

private:
    void checkHead();
    void replyFinished();

    QPointer<QNetworkReply> m_reply;
    int m_status = 0;
};
