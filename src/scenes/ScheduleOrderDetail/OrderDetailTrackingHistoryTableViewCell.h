#pragma once

#include "platform/table/UITableViewCell.h"
#include "scenes/ScheduleOrderDetail/TrackingCellDelegate.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <type_traits>

class MVButton;

inline const QString TrackingHistoryCellIdentifier = QStringLiteral("OrderDetailTrackingHistoryTableViewCell");

// Row 2 of the summary: the button that opens the order's tracking history.
// A tap goes to the delegate, held weakly: a delegate that has gone is not
// called.
class OrderDetailTrackingHistoryTableViewCell : public UITableViewCell
{
    Q_OBJECT
public:
    explicit OrderDetailTrackingHistoryTableViewCell(QWidget *parent = nullptr);
    ~OrderDetailTrackingHistoryTableViewCell() override;
    Q_DISABLE_COPY_MOVE(OrderDetailTrackingHistoryTableViewCell)

    [[nodiscard]] static QString nibName();

    [[nodiscard]] MVButton *trackButton() const { return m_trackButton; }

    template<typename T>
    void setDelegate(T *delegate)
    {
        static_assert(std::is_base_of_v<QObject, T> && std::is_base_of_v<TrackingCellDelegate, T>,
                      "the delegate is a QObject adopting TrackingCellDelegate");
        m_delegateObject = delegate;
        m_delegate = delegate;
    }
    [[nodiscard]] TrackingCellDelegate *delegate() const { return m_delegateObject ? m_delegate : nullptr; }

    void awakeFromNib() override;
    void trackButtonPressed(MVButton *sender);

private:
    MVButton *m_trackButton = nullptr;
    QPointer<QObject> m_delegateObject;
    TrackingCellDelegate *m_delegate = nullptr;
};
