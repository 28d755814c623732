#include "scenes/ScheduleInformation/DateSelectionView.h"

#include "kit/AppColors.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/ViewTags.h"

#include <algorithm>

namespace {

constexpr int kInset = 6;
constexpr int kDayBandHeight = 17;

} // namespace

DateSelectionView::DateSelectionView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    loadContent();
    layoutSubviews();
}

DateSelectionView::~DateSelectionView() = default;

// The cell's content: the box with the day band and the day number, and the
// transparent button over all of it.
void DateSelectionView::loadContent()
{
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));

    m_dateView = new QWidget(m_placeholder);
    m_dateView->setObjectName(QStringLiteral("dateView"));

    m_dayLabel = new UILabel(m_dateView);
    m_dayLabel->setObjectName(QStringLiteral("dayLabel"));
    m_dayLabel->setFont(UIFont::boldSystemFont(11));
    m_dayLabel->setAlignment(Qt::AlignCenter);

    m_dateLabel = new UILabel(m_dateView);
    m_dateLabel->setObjectName(QStringLiteral("dateLabel"));
    m_dateLabel->setFont(UIFont::boldSystemFont(20));
    m_dateLabel->setAlignment(Qt::AlignCenter);

    m_dateButton = new UIButton(m_placeholder);
    m_dateButton->setObjectName(QStringLiteral("dateButton"));
    // The chosen day is told by more than its colours.
    Accessibility::setChoice(m_dateButton);
    connect(m_dateButton, &QPushButton::clicked, this, [this] { dateButtonPressed(m_dateButton); });
}

// Synchronous, so it holds at once even for a cell not yet on screen (whose
// resize events wait until it is shown).
void DateSelectionView::layoutSubviews()
{
    if (!m_placeholder)
        return;
    m_placeholder->setGeometry(rect());
    const QRect content = m_placeholder->rect();
    m_dateView->setGeometry(content);
    m_dateButton->setGeometry(content);
    const int labelWidth = std::max(0, content.width() - 2 * kInset);
    m_dayLabel->setGeometry(kInset, kInset, labelWidth, kDayBandHeight);
    const int numberTop = kInset + kDayBandHeight;
    m_dateLabel->setGeometry(kInset, numberTop, labelWidth, std::max(0, content.height() - numberTop - 2));
}

void DateSelectionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void DateSelectionView::applySelectionLook(bool isSelected)
{
    ViewLayer::of(m_dateView)->setBackgroundColor(isSelected ? AppColors::appThemeSelectedColor()
                                                             : AppColors::DateViewBGColor());
    m_dayLabel->setBackgroundColor(isSelected ? QColor(Qt::white) : QColor(Qt::transparent));
    m_dateLabel->setBackgroundColor(Qt::transparent);
    m_dayLabel->setTextColor(isSelected ? QColor(Qt::black) : AppColors::appStrokeColor());
    m_dateLabel->setTextColor(isSelected ? QColor(Qt::white) : AppColors::appStrokeColor());
    m_dateButton->setSelectedState(isSelected);
}

void DateSelectionView::setUpDateView(const DateView &dateViewModel)
{
    applySelectionLook(dateViewModel.isSelected);
    // The same upper case in every locale (no dotted capital I in Turkish).
    m_dayLabel->setText(dateViewModel.day.toUpper());
    m_dateLabel->setText(dateViewModel.date);
    ViewTags::setTag(this, dateViewModel.dateTag);
    ViewTags::setTag(m_dateButton, dateViewModel.buttonTag);
    m_dateButton->setAccessibleName(m_dayLabel->text() + u' ' + dateViewModel.date);
}

void DateSelectionView::dateButtonPressed(UIButton *sender)
{
    if (DateSelectionViewDelegate *d = delegate())
        d->didSelectData(ViewTags::tag(sender));
}
