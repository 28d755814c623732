/*
 * Builds the confirmation-message row. At static initialisation a factory for the cell is
 * registered with UINib under nibName(). The constructor stacks an image view above a wrapping
 * label in the base cell's content layout, and awakeFromNib loads the check icon into the image
 * view.
 */
#include "scenes/ScheduleOrderDetail/ScheduledMessageTableViewCell.h"

#include "kit/AppColors.h"
#include "platform/table/UINib.h"
#include "platform/ui/UILabel.h"
#include "scenes/ScheduleOrderDetail/SummaryCellViews.h"

#include <QBoxLayout>

namespace {

const bool nibRegistered =
    UINib::registerNib(ScheduledMessageTableViewCell::nibName(), [] { return new ScheduledMessageTableViewCell; });

} // namespace

ScheduledMessageTableViewCell::ScheduledMessageTableViewCell(QWidget *parent)
    : UITableViewCell(parent)
{
    Q_UNUSED(nibRegistered)
    setReuseIdentifier(ScheduledMessageTableViewCellIdentifier);
    // The cast takes for granted that the base cell's content view already holds a box layout.
    auto *layout = static_cast<QBoxLayout *>(contentView()->layout());
    layout->setContentsMargins(16, 10, 16, 8);
    layout->setSpacing(6);
    m_scheduledImageView = SummaryCellViews::imageView(contentView(), QStringLiteral("scheduledImageView"));
    m_scheduledLabel = SummaryCellViews::label(contentView(), QStringLiteral("scheduledLabel"), 14);
    m_scheduledLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scheduledLabel->setWordWrap(true);
    m_scheduledLabel->setTextColor(AppColors::appTitleColor());
    layout->addWidget(m_scheduledImageView);
    // Stretch 1 gives the wrapped message all the spare height below the image.
    layout->addWidget(m_scheduledLabel, 1);
}

ScheduledMessageTableViewCell::~ScheduledMessageTableViewCell() = default;

QString ScheduledMessageTableViewCell::nibName()
{
    return QStringLiteral("ScheduledMessageTableViewCell");
}

void ScheduledMessageTableViewCell::awakeFromNib()
{
    UITableViewCell::awakeFromNib();
    SummaryCellViews::setImage(m_scheduledImageView, QStringLiteral("ic_check_icon"));
}
