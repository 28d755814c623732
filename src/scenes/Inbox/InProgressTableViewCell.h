#pragma once

#include "core/OrderCellType.h"
#include "core/Orders.h"
#include "platform/table/UITableViewCell.h"

#include <QPointer>

class MVButton;
class QLabel;
class UIButton;

class InProgressTableViewCellDelegate
{
public:
    virtual ~InProgressTableViewCellDelegate() = default;
    virtual void didSelectLeftButton(MVButton *orderInfo) = 0;
    virtual void didSelectMiddleButton(MVButton *orderInfo) = 0;
    virtual void didSelectRightButton(MVButton *orderInfo) = 0;
};

// The order card of the inbox, one design for three kinds of row: not
// scheduled, scheduled and completed orders. Each kind has its own reuse
// identifier, so a card keeps serving the kind it was first set up for; a
// set-up only touches what its kind needs. The buttons carry the order and
// their action; the delegate (held weakly) decides what a tap does.
class InProgressTableViewCell : public UITableViewCell
{
    Q_OBJECT
public:
    explicit InProgressTableViewCell(QWidget *parent = nullptr);
    ~InProgressTableViewCell() override;
    Q_DISABLE_COPY_MOVE(InProgressTableViewCell)

    // The nib of the card, as the inbox registers it.
    static const QString nibName;

    void awakeFromNib() override;
    void setSelected(bool selected, bool animated) override;

    void setDataForNotScheduledOder(const Orders &order);
    void setDataForInProgressOrder(const Orders &order);
    void setDataForCompletedOrder(const Orders &order);
    // The whole slot "start-end" as "hh:mm a - hh:mm a"; "" unless exactly one "-".
    [[nodiscard]] QString getScheduledTime(const QString &scheduleDateTime) const;
    [[nodiscard]] QString getScheduledTimeOfDay(const QString &scheduledTime) const;

    // Weak: a delegate that has gone is not called.
    template<typename T>
    void setDelegate(T *delegate)
    {
        m_delegateObject = delegate;
        m_delegate = delegate;
    }
    [[nodiscard]] InProgressTableViewCellDelegate *delegate() const
    {
        return m_delegateObject ? m_delegate : nullptr;
    }
    [[nodiscard]] OrderCellType cellType() const { return m_cellType; }

    [[nodiscard]] QWidget *topBarView() const { return m_topBarView; }
    [[nodiscard]] QLabel *statusLabel() const { return m_statusLabel; }
    [[nodiscard]] QLabel *dateLabel() const { return m_dateLabel; }
    [[nodiscard]] QLabel *timeLabel() const { return m_timeLabel; }
    [[nodiscard]] UIButton *nextButton() const { return m_nextButton; }
    [[nodiscard]] QLabel *trackingIdLabel() const { return m_trackingIdLabel; }
    [[nodiscard]] QLabel *fromLabel() const { return m_fromLabel; }
    [[nodiscard]] QLabel *whatsinsideLabel() const { return m_whatsinsideLabel; }
    [[nodiscard]] QLabel *addressLabel() const { return m_addressLabel; }
    [[nodiscard]] QLabel *whatsinsideImage() const { return m_whatsinsideImage; }
    [[nodiscard]] QLabel *addressImage() const { return m_addressImage; }
    [[nodiscard]] QWidget *buttonView() const { return m_buttonView; }
    [[nodiscard]] MVButton *leftButton() const { return m_leftButton; }
    [[nodiscard]] MVButton *middleButton() const { return m_middleButton; }
    [[nodiscard]] MVButton *rightButton() const { return m_rightButton; }

    void leftButtonPressed(MVButton *sender);
    void middleButtonPressed(MVButton *sender);
    void rightButtonPressed(MVButton *sender);

private:
    void buildContent();
    void bindDataForOrder(const Orders &order);
    void addRemoveBorder(const QString &deliveryScheduledate);
    void applyStatusText(const Orders &order, const QStringList &liveCodes);

    QWidget *m_card = nullptr;
    QWidget *m_topBarView = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_dateLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
    UIButton *m_nextButton = nullptr;
    QLabel *m_trackingIdLabel = nullptr;
    QLabel *m_fromLabel = nullptr;
    QLabel *m_whatsinsideLabel = nullptr;
    QLabel *m_addressLabel = nullptr;
    QLabel *m_whatsinsideImage = nullptr;
    QLabel *m_addressImage = nullptr;
    QWidget *m_buttonView = nullptr;
    MVButton *m_leftButton = nullptr;
    MVButton *m_middleButton = nullptr;
    MVButton *m_rightButton = nullptr;
    QPointer<QObject> m_delegateObject;
    InProgressTableViewCellDelegate *m_delegate = nullptr;
    OrderCellType m_cellType = OrderCellType::InProgress;
};
