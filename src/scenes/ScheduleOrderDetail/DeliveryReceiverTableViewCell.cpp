/*
 * Builds the summary row for the delivery contact and registers a factory for it under its nib
 * name. The constructor places a fixed-width icon column beside a column holding title, name and
 * phone labels, and gives the title its colour. awakeFromNib then colours the name and phone with
 * the subtitle colour.
 */
#include "scenes/ScheduleOrderDetail/DeliveryReceiverTableViewCell.h"

#include "kit/AppColors.h"
#include "platform/table/UINib.h"
#include "platform/ui/UILabel.h"
#include "scenes/ScheduleOrderDetail/SummaryCellViews.h"

#include <QBoxLayout>

namespace {

// Runs during static initialisation, recording a factory that makes a fresh cell under nibName().
const bool nibRegistered =
    UINib::registerNib(DeliveryReceiverTableViewCell::nibName(), [] { return new DeliveryReceiverTableViewCell; });

constexpr int kIconColumn = 24;

} // namespace

DeliveryReceiverTableViewCell::DeliveryReceiverTableViewCell(QWidget *parent)
    : UITableViewCell(parent)
{
    Q_UNUSED(nibRegistered)
    setReuseIdentifier(DeliveryReceiverCellIdentifier);
    // Assumes the content view already has a layout; the cast further down also assumes it is a
    // box layout.
    contentView()->layout()->setContentsMargins(16, 8, 16, 8);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_deliveryInfoIcon = SummaryCellViews::imageView(contentView(), QStringLiteral("deliveryInfoIcon"));
    // A fixed 24-pixel column keeps the text column at the same x position whatever the icon's
    // width.
    m_deliveryInfoIcon->setFixedWidth(kIconColumn);
    // Top alignment keeps the icon level with the title rather than centred on a name that wraps.
    m_deliveryInfoIcon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_deliveryTitle = SummaryCellViews::label(contentView(), QStringLiteral("deliveryTitle"), 12, true);
    m_deliveryTitle->setTextColor(AppColors::appTitleColor());
    m_deliveryName = SummaryCellViews::label(contentView(), QStringLiteral("deliveryName"), 15);
    // Only the name wraps, so a long name grows the row in height instead of being cut off.
    m_deliveryName->setWordWrap(true);
    m_deliveryPhone = SummaryCellViews::label(contentView(), QStringLiteral("deliveryPhone"), 13);
    texts->addWidget(m_deliveryTitle);
    texts->addWidget(m_deliveryName);
    texts->addWidget(m_deliveryPhone);
    // Pushes the three labels to the top when the row is taller than they need.
    texts->addStretch(1);
    row->addWidget(m_deliveryInfoIcon);
    row->addLayout(texts, 1);
    static_cast<QBoxLayout *>(contentView()->layout())->addLayout(row);
}

DeliveryReceiverTableViewCell::~DeliveryReceiverTableViewCell() = default;

QString DeliveryReceiverTableViewCell::nibName()
{
    return QStringLiteral("DeliveryReceiverTableViewCell");
}

// Only name and phone change colour here; the title keeps the colour given in the constructor.
void DeliveryReceiverTableViewCell::awakeFromNib()
{
    UITableViewCell::awakeFromNib();
    m_deliveryName->setTextColor(AppColors::appSubTitleColor());
    m_deliveryPhone->setTextColor(AppColors::appSubTitleColor());
}
