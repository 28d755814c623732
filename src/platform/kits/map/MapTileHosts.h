#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// What every map knows of each tile server ("scheme://host:port"): whether
// it answers.
//
// A host is away once tiles of it fail one after the other with nothing
// said of the tile itself (no answer; a 5xx, 408 or 429, whatever page
// comes with it), two different tiles with no answer of the host between
// them: one tile that fails alone may be the server's trouble with that
// tile. While a host is away its tiles wait, and one of them at a time is
// asked, the probe: a pace after the host went away, then every two paces
// (15 and 30 s in the app), however long it stays away. The host is back
// as soon as it answers anything else (a tile's head, a 404); its maps then
// ask for all they want at once. The next probe is due at once when the
// system says its network is back, and when a map of the host is shown.
//
// So the map comes back within about a probe and a deadline of the server
// or the network, after seconds or hours away, at a cost of two requests a
// minute while it is away.
class MapTileHosts : public QObject
{
    Q_OBJECT
public:
    explicit MapTileHosts(QObject *parent = nullptr);
    ~MapTileHosts() override;
    Q_DISABLE_COPY_MOVE(MapTileHosts)

    [[nodiscard]] bool isAway(const QString &host) const;
    // The tile at address, not the probe, failed in passing (see above),
    // the pace being that map's. When the host has just gone away, the
    // address of the tile that failed before it, whose own pause the host
    // now explains; else empty.
    QString failed(const QString &host, const QString &address, qint64 paceMs);
    // The host said something of a tile: it is not away (any more).
    void answered(const QString &host);

    // When the next probe of an away host may go (ms since the epoch); 0 for
    // a host that is not away, or whose probe is out.
    [[nodiscard]] qint64 probeDueAt(const QString &host) const;
    // Takes the probe of an away host when it is due and not out: the caller
    // asks for one tile and reports how it went (answered(), probeFailed(),
    // probeAbandoned()).
    [[nodiscard]] bool takeProbe(const QString &host);
    // The probe failed in passing: the next one goes two paces later.
    void probeFailed(const QString &host);
    // The probe went without a word of the host (no longer wanted, its map
    // gone): another may go a pace after it went.
    void probeAbandoned(const QString &host);
    // A map of the host is shown: its next probe is due now.
    void probeNow(const QString &host);

signals:
    // The host went away or came back, or its next probe is due sooner: its
    // maps look at their tiles again.
    void changed(const QString &host);

private:
    struct Host
    {
        bool away = false;
        QString lastFailed;      // while it is not away: the last tile that failed in passing
        qint64 paceMs = 0;
        qint64 probeDueAtMs = 0;
        qint64 probeOutSinceMs = -1;  // -1 while no probe is out
    };

    // The system's network came or went.
    void networkChanged();
    void watchNetwork();

    QHash<QString, Host> m_hosts;
    bool m_watching = false;
};
