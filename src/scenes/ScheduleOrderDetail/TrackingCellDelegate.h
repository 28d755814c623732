#pragma once

// Told of a tap on the tracking-history button of the summary table.
class TrackingCellDelegate
{
public:
    virtual ~TrackingCellDelegate() = default;
    virtual void didSelectTrackingDetails() = 0;
};
