/*
 * A plain section and row pair with equality, ordering and hashing, so it can key both QMap and
 * QHash.
 */
#pragma once

#include <QDebug>
#include <QHashFunctions>

// A row of a table: its section and its row inside that section.
struct IndexPath
{
    int section = 0;
    int row = 0;

    // A default IndexPath {0, 0} is valid; only a negative part makes it invalid.
    [[nodiscard]] bool isValid() const { return section >= 0 && row >= 0; }

    friend bool operator==(const IndexPath &a, const IndexPath &b) { return a.section == b.section && a.row == b.row; }
    friend bool operator!=(const IndexPath &a, const IndexPath &b) { return !(a == b); }
    friend bool operator<(const IndexPath &a, const IndexPath &b)
    {
        // Orders by section first, then by row: {0, 5} < {1, 0}, so a QMap keyed by IndexPath
        // iterates rows from top to bottom.
        return a.section != b.section ? a.section < b.section : a.row < b.row;
    }
    friend size_t qHash(const IndexPath &p, size_t seed = 0) noexcept { return qHashMulti(seed, p.section, p.row); }
    friend QDebug operator<<(QDebug d, const IndexPath &p)
    {
        QDebugStateSaver saver(d);
        d.nospace() << "IndexPath(" << p.section << ", " << p.row << ')';
        return d;
    }
};
