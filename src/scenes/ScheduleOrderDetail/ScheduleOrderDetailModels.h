#pragma once

#include "platform/table/UINib.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// The row count of the summary table's only section and the height of each
// row in points, by row number. Holds at least numberOfRows heights.
struct ScheduleOrderDetailTableConfiguration
{
    ScheduleOrderDetailTableConfiguration(int numberOfRows, const QList<qreal> &heightForRowAtIndexPath)
        : numberOfRows(numberOfRows)
        , heightForRowAtIndexPath(heightForRowAtIndexPath)
    {
    }

    int numberOfRows = 0;
    QList<qreal> heightForRowAtIndexPath;

    friend bool operator==(const ScheduleOrderDetailTableConfiguration &,
                           const ScheduleOrderDetailTableConfiguration &) = default;
};

// Names the scene; carries nothing.
struct ScheduleOrderDetailScene
{
};

// One row kind of the summary table: the reuse identifier and the nib
// registered under it.
struct ScheduleOrderDetailCellRegistration
{
    QString identifier;
    UINib nib;
};
using ScheduleOrderDetailCellRegistrations = QList<ScheduleOrderDetailCellRegistration>;
