/*
 * Shows two equal-width buttons, In Progress and Completed, and reports a tap to its delegate as
 * segment 1 or 2. The chosen button gets the selected state, the highlight title colour and a
 * theme-coloured bottom border; the other gets the normal colour and no border. In Progress starts
 * chosen. Each press handler moves colour and border itself, so the view keeps no separate record
 * of the segment.
 */
#include "scenes/Inbox/SegmentMenuView.h"

#include "kit/AppColors.h"
#include "kit/ViewBorders.h"
#include "scenes/Inbox/EdgeLineFitter.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/ViewLayer.h"

#include <QBoxLayout>

SegmentMenuView::SegmentMenuView(QWidget *parent)
    : QWidget(parent)
    , m_normalColor(AppColors::appBodyColor())
    , m_highlightColor(Qt::black)
{
    initializeSubviews();
}

SegmentMenuView::~SegmentMenuView() = default;

void SegmentMenuView::initializeSubviews()
{
    // Both this view and its inner segment row are fixed at 48 pixels high.
    setFixedHeight(48);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // The content of the segment "nib".
    m_segmentMenuview = new QWidget(this);
    m_segmentMenuview->setObjectName(QStringLiteral("segmentMenuview"));
    ViewLayer::of(m_segmentMenuview)->setBackgroundColor(Qt::white);
    outer->addWidget(m_segmentMenuview);
    auto *menuLayout = new QVBoxLayout(m_segmentMenuview);
    menuLayout->setContentsMargins(0, 0, 0, 0);

    m_segmentView = new QWidget(m_segmentMenuview);
    m_segmentView->setObjectName(QStringLiteral("segmentView"));
    menuLayout->addWidget(m_segmentView);
    auto *buttons = new QHBoxLayout(m_segmentView);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);

    // Expanding size policy with stretch 1 each makes the two buttons split the width evenly.
    const auto makeButton = [this](const char *name, const QString &titleKey) {
        auto *button = new UIButton(m_segmentView);
        button->setObjectName(QString::fromLatin1(name));
        button->setTitle(localized(titleKey));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    m_inProgressButton = makeButton("inProgressButton", QStringLiteral("In Progress"));
    m_deliveredButton = makeButton("deliveredButton", QStringLiteral("Completed"));
    // The segment shown is told by more than its colour and underline.
    Accessibility::setChoice(m_inProgressButton);
    Accessibility::setChoice(m_deliveredButton);
    // In Progress starts selected, with highlight colour and the underline added below, matching
    // the controller's default segment.
    m_inProgressButton->setSelectedState(true);
    buttons->addWidget(m_inProgressButton, 1);
    buttons->addWidget(m_deliveredButton, 1);
    connect(m_inProgressButton, &QPushButton::clicked, this, &SegmentMenuView::inprogressOrderButtonPressed);
    connect(m_deliveredButton, &QPushButton::clicked, this, &SegmentMenuView::deliveredOrderButtonPressed);

    m_segmentView->setFixedHeight(48);
    // The underline is laid from the button's size when it is added; on a
    // resizable window it follows the button afterwards.
    EdgeLineFitter::install(m_inProgressButton);
    EdgeLineFitter::install(m_deliveredButton);
    m_inProgressButton->setTitleColor(m_highlightColor);
    m_deliveredButton->setTitleColor(m_normalColor);
    ViewBorders::addBorder(m_inProgressButton, ViewBorder::Bottom, AppColors::appThemeColor(), bottomBorderWidth);
    ViewBorders::setCustomShadow(m_segmentMenuview);
}

void SegmentMenuView::inprogressOrderButtonPressed()
{
    m_inProgressButton->setSelectedState(true);
    m_deliveredButton->setSelectedState(false);
    m_inProgressButton->setTitle(localized(QStringLiteral("In Progress")));
    m_deliveredButton->setTitle(localized(QStringLiteral("Completed")));
    m_inProgressButton->setTitleColor(m_highlightColor);
    m_deliveredButton->setTitleColor(m_normalColor);
    // The delegate hears 1 for In Progress; with no delegate the look still changes.
    if (auto *d = delegate())
        d->didSelectSegment(1);
    // Both borders are removed first, so only the chosen button ends with an underline, whichever
    // had it before.
    ViewBorders::removeBorder(m_inProgressButton, ViewBorder::Bottom);
    ViewBorders::removeBorder(m_deliveredButton, ViewBorder::Bottom);
    ViewBorders::addBorder(m_inProgressButton, ViewBorder::Bottom, AppColors::appThemeColor(), bottomBorderWidth);
}

void SegmentMenuView::deliveredOrderButtonPressed()
{
    m_inProgressButton->setSelectedState(false);
    m_deliveredButton->setSelectedState(true);
    m_inProgressButton->setTitleColor(m_normalColor);
    m_deliveredButton->setTitleColor(m_highlightColor);
    // Completed is reported as segment 2.
    if (auto *d = delegate())
        d->didSelectSegment(2);
    ViewBorders::removeBorder(m_inProgressButton, ViewBorder::Bottom);
    ViewBorders::removeBorder(m_deliveredButton, ViewBorder::Bottom);
    ViewBorders::addBorder(m_deliveredButton, ViewBorder::Bottom, AppColors::appThemeColor(), bottomBorderWidth);
}
