#pragma once

#include <optional>

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/foundation/JsonMapper.h"
#include "scenes/TrackingOrderTimeline/TimelinePoint.h"

// The tracking answer: two status blocks, each with its history and its
// latest entry, read through the JSON object mapper. An absent key keeps the
// field's initial value; an empty history stays distinct from an absent one.

struct History
{
    QString created_at;
    QString status_code;
    QString status_name;
    QStringList comments;

    void mapping(JsonMap &map)
    {
        map.bind("created_at", created_at);
        map.bind("status_code", status_code);
        map.bind("status_name", status_name);
        map.bind("comments", comments);
    }
};

struct LatestOrder
{
    QString created_at;
    QString status_code;
    QString status_name;
    QStringList comments;

    void mapping(JsonMap &map)
    {
        map.bind("created_at", created_at);
        map.bind("status_code", status_code);
        map.bind("status_name", status_name);
        map.bind("comments", comments);
    }
};

struct TransStatus
{
    std::optional<QList<History>> history;
    std::optional<LatestOrder> latest;

    void mapping(JsonMap &map)
    {
        map.bind("history", history);
        map.bind("latest", latest);
    }
};

namespace OrderTracking {

struct Response
{
    std::optional<TransStatus> trans_status;
    std::optional<TransStatus> live_status;

    void mapping(JsonMap &map)
    {
        map.bind("trans_status", trans_status);
        map.bind("live_status", live_status);
    }
};

} // namespace OrderTracking

// One row of the timeline table.
struct TimelineRow
{
    TimelinePoint point;
    QColor backColor;
    QString title;
    QString description;
    std::optional<QString> lineText;
    std::optional<QString> time;
};

// The timeline table's model: rows per section; the screen uses section 0.
struct OrderTimelineTableSource
{
    QHash<int, QList<TimelineRow>> data;
};

// Names the scene.
struct TrackingOrderTimelineScene
{
};
