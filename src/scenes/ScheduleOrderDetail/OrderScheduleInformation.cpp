#include "scenes/ScheduleOrderDetail/OrderScheduleInformation.h"

#include "kit/AppColors.h"
#include "platform/ui/UILabel.h"
#include "scenes/ScheduleOrderDetail/SummaryCellViews.h"

#include <QBoxLayout>

namespace {

constexpr int kIconColumn = 24;

} // namespace

OrderScheduleInformation::OrderScheduleInformation(QWidget *parent)
    : QWidget(parent)
{
    initializeSubviews();
}

OrderScheduleInformation::~OrderScheduleInformation() = default;

void OrderScheduleInformation::initializeSubviews()
{
    // The content fills the view and lets its background through.
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("contentView"));
    content->setAutoFillBackground(false);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(content);

    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_titleImage = SummaryCellViews::imageView(content, QStringLiteral("titleImage"));
    m_titleImage->setFixedWidth(kIconColumn);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_titleLabel = SummaryCellViews::label(content, QStringLiteral("titleLabel"), 12, true);
    m_titleLabel->setTextColor(AppColors::appTitleColor());
    // Two lines rather than a cut title where half a narrow row is all it has.
    m_titleLabel->setWordWrap(true);
    m_subTitleLabel = SummaryCellViews::label(content, QStringLiteral("subTitleLabel"), 14);
    m_subTitleLabel->setWordWrap(true);
    // The row keeps its height on a narrow screen: the text shrinks to fit.
    for (UILabel *label : {m_titleLabel, m_subTitleLabel}) {
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.75);
    }
    m_subTitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_subTitleLabel->setTextColor(AppColors::appSubTitleColor());
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_subTitleLabel, 1);
    row->addWidget(m_titleImage);
    row->addLayout(texts, 1);
}
