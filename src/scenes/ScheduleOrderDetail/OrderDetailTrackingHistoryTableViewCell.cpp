/*
 * Builds the summary's tracking-history row, a single rounded button that expands to fill the
 * cell's content view, and passes a tap on to the cell's delegate. The constructor makes and lays
 * out the button, and awakeFromNib gives it its selected look and localized title. The button's
 * click reaches trackButtonPressed, which calls didSelectTrackingDetails only while a delegate is
 * set and its QObject still exists.
 */
#include "scenes/ScheduleOrderDetail/OrderDetailTrackingHistoryTableViewCell.h"

#include "kit/MVButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/table/UINib.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/ViewLayer.h"

#include <QBoxLayout>

namespace {

// Runs at static initialisation, so a nib of this name can make the cell through the lambda before
// any table asks for it.
const bool nibRegistered = UINib::registerNib(OrderDetailTrackingHistoryTableViewCell::nibName(),
                                              [] { return new OrderDetailTrackingHistoryTableViewCell; });

} // namespace

OrderDetailTrackingHistoryTableViewCell::OrderDetailTrackingHistoryTableViewCell(QWidget *parent)
    : UITableViewCell(parent)
{
    Q_UNUSED(nibRegistered)
    setReuseIdentifier(TrackingHistoryCellIdentifier);
    // Relies on the base cell giving contentView a box layout; the cast does not check it.
    auto *layout = static_cast<QBoxLayout *>(contentView()->layout());
    layout->setContentsMargins(16, 10, 16, 10);
    m_trackButton = new MVButton(contentView());
    m_trackButton->setObjectName(QStringLiteral("trackButton"));
    m_trackButton->setFont(UIFont::boldSystemFont(15));
    m_trackButton->setCursor(Qt::PointingHandCursor);
    m_trackButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ViewLayer::of(m_trackButton)->setCornerRadius(4.0);
    layout->addWidget(m_trackButton);
    // The lambda passes the button itself as sender, to fit the target-action handler.
    connect(m_trackButton, &QPushButton::clicked, this, [this] { trackButtonPressed(m_trackButton); });
}

OrderDetailTrackingHistoryTableViewCell::~OrderDetailTrackingHistoryTableViewCell() = default;

QString OrderDetailTrackingHistoryTableViewCell::nibName()
{
    return QStringLiteral("OrderDetailTrackingHistoryTableViewCell");
}

void OrderDetailTrackingHistoryTableViewCell::awakeFromNib()
{
    UITableViewCell::awakeFromNib();
    m_trackButton->setSelected();
    m_trackButton->setTitle(localized(QStringLiteral("Tracking_History")));
}

void OrderDetailTrackingHistoryTableViewCell::trackButtonPressed(MVButton *sender)
{
    Q_UNUSED(sender)
    if (TrackingCellDelegate *target = delegate())
        target->didSelectTrackingDetails();
}
