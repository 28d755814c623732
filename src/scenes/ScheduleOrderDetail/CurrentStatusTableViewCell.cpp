/*
 * Builds the current-status row of the order summary in code and registers a factory for it under
 * its nib name. The constructor only lays the widgets out: a bordered box holding a title row (dot
 * and caption) over a status row (two labels), with a one-pixel separator under the box.
 * awakeFromNib then gives them their colours, caption text and border. Its dot rounding reads the
 * dot's size, which the constructor has already fixed, so it must run after construction.
 */
#include "scenes/ScheduleOrderDetail/CurrentStatusTableViewCell.h"

#include "kit/AppColors.h"
#include "platform/foundation/Bundle.h"
#include "platform/table/UINib.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/ViewLayer.h"
#include "scenes/ScheduleOrderDetail/SummaryCellViews.h"

#include <QBoxLayout>

namespace {

// Runs during static initialisation of this file and records a factory that makes a fresh cell
// under the name nibName() returns.
const bool nibRegistered =
    UINib::registerNib(CurrentStatusTableViewCell::nibName(), [] { return new CurrentStatusTableViewCell; });

constexpr int kDotSide = 8;

} // namespace

CurrentStatusTableViewCell::CurrentStatusTableViewCell(QWidget *parent)
    : UITableViewCell(parent)
{
    // Refers to the registration flag so it counts as used; the cell itself never reads it.
    Q_UNUSED(nibRegistered)
    setReuseIdentifier(CurrentStatusTableViewCellIdentifier);
    // Assumes the content view's layout is a box layout; any other kind would make this cast and
    // the addWidget calls below invalid.
    auto *layout = static_cast<QBoxLayout *>(contentView()->layout());
    // The bottom margin is zero so the separator added last sits on the cell's lower edge.
    layout->setContentsMargins(16, 8, 16, 0);
    layout->setSpacing(8);

    m_statusView = new QWidget(contentView());
    m_statusView->setObjectName(QStringLiteral("statusView"));
    auto *box = new QVBoxLayout(m_statusView);
    box->setContentsMargins(12, 8, 12, 8);
    box->setSpacing(4);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    m_statusTitleDotView = new QWidget(m_statusView);
    m_statusTitleDotView->setObjectName(QStringLiteral("statusTitleDotView"));
    // A fixed square, so awakeFromNib's radius of height / 2 is 8 / 2.0 = 4, which makes the dot
    // round.
    m_statusTitleDotView->setFixedSize(kDotSide, kDotSide);
    m_statusTitleLabel = SummaryCellViews::label(m_statusView, QStringLiteral("statusTitleLabel"), 12);
    m_statusTitleLabel->setTextColor(AppColors::appSubTitleColor());
    titleRow->addWidget(m_statusTitleDotView, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_statusTitleLabel, 1);
    box->addLayout(titleRow);

    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_statusLabel = SummaryCellViews::label(m_statusView, QStringLiteral("statusLabel"), 15);
    m_currentStatusLabel = SummaryCellViews::label(m_statusView, QStringLiteral("currentStatusLabel"), 16, true);
    m_currentStatusLabel->setTextColor(AppColors::appThemeColor());
    statusRow->addWidget(m_statusLabel);
    // Stretch 1 gives the spare width to the current-status text, so the leading status label
    // stays at its natural width.
    statusRow->addWidget(m_currentStatusLabel, 1);
    box->addLayout(statusRow);
    // Stretch 1 gives the box any extra height, leaving the separator at its fixed one pixel.
    layout->addWidget(m_statusView, 1);

    m_separatorView = new QWidget(contentView());
    m_separatorView->setObjectName(QStringLiteral("separatorView"));
    m_separatorView->setFixedHeight(1);
    ViewLayer::of(m_separatorView)->setBackgroundColor(AppColors::appLightGreyColor());
    layout->addWidget(m_separatorView);
}

CurrentStatusTableViewCell::~CurrentStatusTableViewCell() = default;

QString CurrentStatusTableViewCell::nibName()
{
    return QStringLiteral("CurrentStatusTableViewCell");
}

void CurrentStatusTableViewCell::awakeFromNib()
{
    UITableViewCell::awakeFromNib();
    ViewLayer *dot = ViewLayer::of(m_statusTitleDotView);
    dot->setBackgroundColor(Qt::black);
    // From the dot's size now: a circle for the square dot of the layout.
    dot->setCornerRadius(m_statusTitleDotView->height() / 2.0);
    m_statusTitleLabel->setText(localized(QStringLiteral("Current_Status")));
    ViewLayer *box = ViewLayer::of(m_statusView);
    // Clear backgrounds on the box and its labels let the cell's own background show inside the
    // border.
    box->setBackgroundColor(Qt::transparent);
    m_statusLabel->setBackgroundColor(Qt::transparent);
    m_currentStatusLabel->setBackgroundColor(Qt::transparent);
    box->setCornerRadius(5.0);
    box->setBorderColor(Qt::black);
    box->setBorderWidth(1.0);
    // Clips the box's children to its rounded corners so they do not cover the border's curve.
    box->setMasksToBounds(true);
}
