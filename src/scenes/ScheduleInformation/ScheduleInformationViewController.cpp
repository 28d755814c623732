/*
 * Builds the time-slot screen in code and lays it out by hand from fixed constants, laying it out
 * again on every resize and whenever text heights or the slot count change. The configurator wires
 * the scene in awakeFromNib; viewDidLoad then asks the interactor, whose answers return through
 * the present methods. An answer fills the date strip and the first day's slot row; tapping a day
 * rebuilds the row, and tapping a slot restyles it. The Schedule button is on only while the
 * chosen slot can be scheduled, and pressing it sends the chosen day's date, the slot and its
 * label.
 */
#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"

#include "kit/AppColors.h"
#include "kit/AppDateTimeFormatter.h"
#include "kit/AppNavigationController.h"
#include "kit/CustomAlertView.h"
#include "kit/LoadFailureView.h"
#include "kit/MVButton.h"
#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"
#include "platform/controls/UIHorizontalScrollView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/CalendarDay.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/ViewTags.h"
#include "scenes/ScheduleInformation/ScheduleInformationConfigurator.h"
#include "scenes/ScheduleInformation/TimeSlotCircleView.h"
#include "scenes/ScheduleInformation/TimeSlotText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRegion>

#include <algorithm>

// Ties the scheduleInfo identifier to this class; scheduleInfoViewController asks initialise for a
// screen by that identifier.
ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::scheduleInfo, ScheduleInformationViewController)

ScheduleInformationViewController *ViewController::scheduleInfoViewController()
{
    return initialise<ScheduleInformationViewController>(StoryboardIdentifier::scheduleInfo);
}

NewScreen<ScheduleInformationRouterDataDestination> ScheduleInformation::newScreen()
{
    ScheduleInformationViewController *screen = ViewController::scheduleInfoViewController();
    // router() is dereferenced unchecked, so the screen must be configured by the time initialise
    // returns. The raw pointer outlives the temporary shared_ptr only while something else keeps
    // the destination alive.
    return {screen, screen->router()->dataDestination().get()};
}

namespace {

// The screen, top to bottom: the delivery point, a separator band, then the
// date-and-time section (title, month, date strip on its border band, slot
// row), and the Schedule button in the footer. Widths follow the screen.
constexpr int kMargin = 16;
constexpr int kIconSize = 18;
constexpr int kAddressTop = 40;
constexpr int kAddressLines = 3;
constexpr int kNotesLines = 2;
constexpr int kTopBottomMargin = 12;
constexpr int kSegmentHeight = 8;
constexpr int kFooterHeight = 76;
constexpr int kButtonHeight = 44;
constexpr int kTitleTop = 13;
constexpr int kTitleHeight = 22;
constexpr int kMonthTop = 38;
constexpr int kStripTop = 64;
constexpr int kStripHeight = 60;
constexpr int kStripBorder = 1;
// 135: ten points below the strip, which starts at 64 and is 60 tall plus its one-point border
// band.
constexpr int kRowTop = kStripTop + kStripHeight + kStripBorder + 10;

// The date strip: cells 100 wide, 2 apart; the chosen one raised.
constexpr int kCellWidth = 100;
// A 100-wide cell plus a 2-point gap.
constexpr int kCellAdvance = 102;
// The chosen cell spans 5 to 60, down to the strip's bottom; the others span 10 to 59.
constexpr int kChosenCellTop = 5;
constexpr int kChosenCellHeight = 55;
constexpr int kCellTop = 10;
constexpr int kCellHeight = 49;

// The slot row: one 85-wide column per slot, the face 10 in from its left,
// the label under it across the whole column.
constexpr int kSlotAdvance = 85;
// The face spans 10..75 of its 85-wide column and 25..90 of the 120-tall row; the label sits at
// 95..116.
constexpr int kRowHeight = 120;
constexpr int kFaceInset = 10;
constexpr int kFaceTop = 25;
constexpr int kFaceSize = 65;
constexpr int kLabelTop = 95;
constexpr int kLabelHeight = 21;

// Shown when the chosen day has no slot that could be turned into a column.
const QString kNoSlotForTheDay = QStringLiteral("No time slot available for this day");

// A plain child QWidget paints no background unless autoFillBackground is set, so both steps are
// needed for the colour to show.
void fillBackground(QWidget *view, const QColor &color)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
}

UILabel *makeLabel(QWidget *parent, const QString &name, const QFont &font)
{
    auto *label = new UILabel(parent);
    label->setObjectName(name);
    label->setFont(font);
    return label;
}

QLabel *makeIcon(QWidget *parent, const QString &image)
{
    auto *icon = new QLabel(parent);
    icon->setPixmap(UIImage::tinted(image, AppColors::appThemeColor()));
    icon->setScaledContents(true);
    icon->setAccessibleName(QString()); // decoration only
    return icon;
}

// Where the slot row starts for a day of n slots (2 or more): pairs and
// triples are centred, longer rows start at the margin.
int rowOrigin(int slotCount, int screenWidth)
{
    // At width 375, two slots start at 107 and three at 62; four or more start at 10 and scroll.
    // It is only reached for counts of two or more, since only such rows set the placement.
    if (slotCount == 2)
        return screenWidth / 2 - 80;
    if (slotCount == 3)
        return screenWidth / 2 - 125;
    return 10;
}

// Before any row of two or more: a single slot's face in the middle.
int firstRowOrigin(int screenWidth)
{
    // Centres the lone face: at width 375 this gives 187 - 10 - 32 = 145, so the face spans
    // 155..220 around the middle.
    return screenWidth / 2 - kFaceInset - kFaceSize / 2;
}

// The height a wrapped label needs at this width, one line at least and
// maxLines at most. The bounds are measured the way the label measures its
// text: a line there is taller than the font's line spacing, and a cap of
// maxLines spacings would cut the last line's descenders.
int wrappedHeight(const QLabel *label, int width, int maxLines)
{
    const QFontMetrics metrics = label->fontMetrics();
    const auto linesHeight = [&](int lines) {
        // Measures n lines of "X" joined by newlines and wrapped at the given width, which gives
        // the height n lines take in this font.
        return metrics.boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, QStringList(lines, QStringLiteral("X")).join(u'\n'))
            .height();
    };
    const int one = linesHeight(1);
    // An empty label still keeps one line's height, so the layout reserves room for it before the
    // text arrives.
    const int needed = label->text().isEmpty() ? one : label->heightForWidth(width);
    // std::clamp needs its upper bound not below its lower one, hence the max. A five-line address
    // with maxLines 3 is cut to three lines' height, and a one-line note stays one line.
    return std::clamp(needed, one, std::max(one, linesHeight(maxLines)));
}

} // namespace

// The widgets are made here; their geometry waits for layoutScreen.
ScheduleInformationViewController::ScheduleInformationViewController(QWidget *parent)
    : UIViewController(parent)
{
    setObjectName(QStringLiteral("ScheduleInformationViewController"));
    buildView();
}

ScheduleInformationViewController::~ScheduleInformationViewController() = default;

// The screen's "storyboard".
void ScheduleInformationViewController::buildView()
{
    // Every widget is parented to the screen, directly or through a section, so Qt deletes them
    // with it.
    m_topView = new QWidget(this);
    m_topView->setObjectName(QStringLiteral("topView"));
    m_deliveryInformationIcon = makeIcon(m_topView, QStringLiteral("schedule/ic_delivery_location"));
    m_deliveryInformationLabel =
        makeLabel(m_topView, QStringLiteral("deliveryInformationLabel"), UIFont::boldSystemFont(16));
    m_addressLabel = makeLabel(m_topView, QStringLiteral("addressLabel"), UIFont::systemFont(14));
    m_addressLabel->setWordWrap(true);
    m_addressLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_nameLabel = makeLabel(m_topView, QStringLiteral("nameLabel"), UIFont::systemFont(13));
    m_nameLabel->setWordWrap(true);
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_segmentView = new QWidget(this);
    m_segmentView->setObjectName(QStringLiteral("segmentView"));

    m_bottomView = new QWidget(this);
    m_bottomView->setObjectName(QStringLiteral("bottomView"));
    m_deliveryTitleIcon = makeIcon(m_bottomView, QStringLiteral("schedule/ic_delivery_calendar"));
    m_deliveryTitleLabel = makeLabel(m_bottomView, QStringLiteral("deliveryTitleLabel"), UIFont::boldSystemFont(16));
    m_deliveryDateTimeLabel =
        makeLabel(m_bottomView, QStringLiteral("deliveryDateTimeLabel"), UIFont::systemFont(14));
    // Made before the date strip, its sibling, so the strip is stacked above this band and only
    // the band's extra point shows.
    m_bgScrollView = new QWidget(m_bottomView);
    m_bgScrollView->setObjectName(QStringLiteral("bgScrollView"));
    m_dateScrollView = new UIHorizontalScrollView(m_bottomView);
    m_dateScrollView->setObjectName(QStringLiteral("dateScrollView"));
    m_timeScrollView = new UIHorizontalScrollView(m_bottomView);
    m_timeScrollView->setObjectName(QStringLiteral("timeScrollView"));
    // The words of a failed load, in place of the strip and the row.
    m_loadFailureView = new LoadFailureView(m_bottomView);

    m_footerView = new QWidget(this);
    m_footerView->setObjectName(QStringLiteral("footerView"));
    m_scheduleButton = new MVButton(m_footerView);
    m_scheduleButton->setObjectName(QStringLiteral("scheduleButton"));
    m_scheduleButton->setFont(UIFont::boldSystemFont(16));
    connect(m_scheduleButton, &QPushButton::clicked, this, &ScheduleInformationViewController::scheduleButtonPressed);
}

void ScheduleInformationViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    // The scene's parts are configured here, before viewDidLoad sends anything through m_output.
    ScheduleInformationConfigurator::sharedInstance().configure(this);
}

void ScheduleInformationViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    setNavigationTitle(this, localized(QStringLiteral("Delivery_Time_Title")));
    configureTextLabel();
    // Laid out once with empty text, so the sections and the failure view have frames before any
    // answer arrives.
    layoutScreen();
    // The failure view keeps the retry closure. The QPointer makes the closure do nothing if it
    // runs after the screen is destroyed, and m_output is checked because it may be unset.
    QPointer<ScheduleInformationViewController> self(this);
    m_loadFailureView->setTryAgain([self] {
        if (self && self->m_output)
            self->m_output->reloadTimeSlots();
    });
    if (m_output)
        m_output->viewDidLoad();
}

void ScheduleInformationViewController::configureTextLabel()
{
    fillBackground(this, AppColors::screenBG());
    fillBackground(m_topView, AppColors::screenBG());
    fillBackground(m_segmentView, AppColors::appLightGreyColor());

    // The button starts off and turns on only when updateScheduleButton finds a schedulable chosen
    // slot. Wherever the button goes off, disabled() is paired with setEnabled(false).
    m_scheduleButton->setEnabled(false);
    m_scheduleButton->disabled();
    m_scheduleButton->setTitle(localized(QStringLiteral("Schedule_Button")));

    m_deliveryInformationLabel->setText(localized(QStringLiteral("Delivery_Location")));
    m_deliveryTitleLabel->setText(localized(QStringLiteral("Delivery_Date_Time")));
    for (UILabel *title : {m_deliveryInformationLabel, m_deliveryTitleLabel})
        title->setTextColor(AppColors::appTitleColor());
    makeScrollBottomBorder();
    m_addressLabel->setTextColor(AppColors::appSubTitleColor());
    m_nameLabel->setTextColor(AppColors::appSubTitleColor());
    m_deliveryDateTimeLabel->setTextColor(AppColors::appSubTitleColor());
}

// The date strip on a band of the theme colour one point taller than it:
// the strip's bottom border.
void ScheduleInformationViewController::makeScrollBottomBorder()
{
    // The strip is white on a band one point taller than it, so the band shows as a one-point line
    // under the strip.
    fillBackground(m_dateScrollView, Qt::white);
    fillBackground(m_timeScrollView, AppColors::screenBG());
    fillBackground(m_bgScrollView, AppColors::appThemeSelectedColor());
    ViewLayer::of(m_dateScrollView)->setMasksToBounds(true);
}

void ScheduleInformationViewController::resizeEvent(QResizeEvent *event)
{
    UIViewController::resizeEvent(event);
    // Geometry is set by hand, so each resize reruns the whole layout.
    layoutScreen();
}

void ScheduleInformationViewController::layoutScreen()
{
    const int w = width();
    const int h = height();
    // At width 375, text is 343 wide, and titles start at 42 and are 317 wide.
    const int textWidth = std::max(0, w - 2 * kMargin);
    const int titleLeft = kMargin + kIconSize + 8;
    const int titleWidth = std::max(0, w - titleLeft - kMargin);

    // The point's section grows with its address and notes, a few lines each.
    const int addressHeight = wrappedHeight(m_addressLabel, textWidth, kAddressLines);
    const int notesTop = kAddressTop + addressHeight + 4;
    const int notesHeight = wrappedHeight(m_nameLabel, textWidth, kNotesLines);
    // Everything below starts from topHeight, so the sections shift together when the address or
    // notes wrap.
    const int topHeight = notesTop + notesHeight + kTopBottomMargin;
    m_topView->setGeometry(0, 0, w, topHeight);
    m_deliveryInformationIcon->setGeometry(kMargin, kTitleTop + 2, kIconSize, kIconSize);
    m_deliveryInformationLabel->setGeometry(titleLeft, kTitleTop, titleWidth, kTitleHeight);
    m_addressLabel->setGeometry(kMargin, kAddressTop, textWidth, addressHeight);
    m_nameLabel->setGeometry(kMargin, notesTop, textWidth, notesHeight);

    m_segmentView->setGeometry(0, topHeight, w, kSegmentHeight);

    const int sectionTop = topHeight + kSegmentHeight;
    // The footer sits at the screen's bottom, but never above the date section's top on a short
    // screen.
    m_footerView->setGeometry(0, std::max(sectionTop, h - kFooterHeight), w, kFooterHeight);
    // (76 - 44) / 2 = 16 points above and below the button.
    m_scheduleButton->setGeometry(kMargin, (kFooterHeight - kButtonHeight) / 2, textWidth, kButtonHeight);
    m_scheduleButton->setCornerRadius();

    // Fills down to the footer and is at least 255 tall (135 + 120), so the slot row always fits
    // inside.
    m_bottomView->setGeometry(0, sectionTop, w, std::max(kRowTop + kRowHeight, m_footerView->y() - sectionTop));
    m_deliveryTitleIcon->setGeometry(kMargin, kTitleTop + 2, kIconSize, kIconSize);
    m_deliveryTitleLabel->setGeometry(titleLeft, kTitleTop, titleWidth, kTitleHeight);
    m_deliveryDateTimeLabel->setGeometry(titleLeft, kMonthTop, titleWidth, 20);
    // The band is 61 tall behind the 60-tall strip; its bottom point is the border.
    m_bgScrollView->setGeometry(0, kStripTop, w, kStripHeight + kStripBorder);
    m_dateScrollView->setGeometry(0, kStripTop, w, kStripHeight);

    // The row ends at the screen's edge, so whatever it scrolls into view
    // is on the screen.
    const int rowX = m_timeRowPlacement ? rowOrigin(*m_timeRowPlacement, w) : firstRowOrigin(w);
    // At width 375 with two slots, the row sits at x 107 and is 268 wide.
    m_timeScrollView->setGeometry(rowX, kRowTop, std::max(0, w - rowX), kRowHeight);
    // Covers from the strip's top to the row's bottom: 255 - 64 = 191 tall.
    m_loadFailureView->setGeometry(0, kStripTop, w, kRowTop + kRowHeight - kStripTop);
    m_loadFailureView->raise();
}

void ScheduleInformationViewController::presentOrder(const Order &scheduledOrder,
                                                     const SchedulingLocationDetails &locationDetails)
{
    Q_UNUSED(scheduledOrder)
    m_addressLabel->setText(locationDetails.addressLine.value_or(QString()));
    m_nameLabel->setText(locationDetails.comments.value_or(QString()));
    layoutScreen();
}

void ScheduleInformationViewController::presentFailureTimsSlotResponse(bool isError, const QString &message)
{
    Q_UNUSED(isError)
    m_scheduleButton->setEnabled(false);
    m_scheduleButton->disabled();
    // The alert, and the words in place of the days once it is answered.
    m_loadFailureView->showFailure(message, m_dateScrollView, this);
}

void ScheduleInformationViewController::presentTimsSlot(const TimeSlot::Response &response)
{
    // With no days or an empty list, nothing is built, the button is off and an alert says so.
    if (!response.timeslots || response.timeslots->isEmpty()) {
        m_loadFailureView->contentShown();
        m_scheduleButton->setEnabled(false);
        m_scheduleButton->disabled();
        showAlert(localized(QStringLiteral("Time slot not available")));
        return;
    }
    // Kept for later date taps and for scheduleButtonPressed, which reads the date at m_dateIndex.
    m_timeSlotArray = response.timeslots;
    constructDateSelectionWidget();
    // The first day is shown as chosen, together with its first displayable slot.
    constructTimeSelectionWidget(m_timeSlotArray->first());
    m_loadFailureView->contentShown();
    updateScheduleButton();
    // The first day may have no slots at all, or none whose time text could be split.
    if (m_shownSlots.isEmpty())
        showAlert(kNoSlotForTheDay);
}

void ScheduleInformationViewController::presentSuccessSchedule(const QString &message)
{
    // The message reaches the summary inside the summary record.
    Q_UNUSED(message)
    if (m_router)
        m_router->scheduleOrderDetailViewController();
}

void ScheduleInformationViewController::presentFailureScheduleResponse(bool isError, const QString &message)
{
    // The choice and the button stay: the receiver can send again.
    Q_UNUSED(isError)
    showAlert(message);
}

void ScheduleInformationViewController::scheduleButtonPressed()
{
    const Slots *slot = chosenSlot();
    // Without a schedulable chosen slot or an output, the press does nothing. chosenSlot has
    // already checked m_dateIndex against the days, so the at() below stays in range.
    if (!slot || !slot->canBeScheduled() || !m_output)
        return;
    // m_selectedDeliveryTime is the chosen column's label, kept for the summary only.
    m_output->scheduleOrder(m_timeSlotArray->at(m_dateIndex).date, slot->timeslot_id, *slot->resource_ids,
                            m_selectedDeliveryTime);
}

const Slots *ScheduleInformationViewController::chosenSlot() const
{
    // Both indexes must be in range: the day within the answer, and the slot within m_shownSlots.
    if (!m_timeSlotArray || m_dateIndex < 0 || m_dateIndex >= m_timeSlotArray->size())
        return nullptr;
    // m_timeIndex counts shown columns, not the day's raw list. Slots whose time text cannot be
    // split get no column, so the two counts can differ.
    if (m_timeIndex < 0 || m_timeIndex >= m_shownSlots.size())
        return nullptr;
    // The pointer points into m_shownSlots and goes stale when the row is rebuilt.
    return &m_shownSlots.at(m_timeIndex);
}

void ScheduleInformationViewController::updateScheduleButton()
{
    const Slots *slot = chosenSlot();
    // Enabled only for a slot with an id and resources, the two things a schedule request needs.
    const bool enabled = slot && slot->canBeScheduled();
    m_scheduleButton->setEnabled(enabled);
    if (enabled)
        m_scheduleButton->setSelected();
    else
        m_scheduleButton->disabled();
}

void ScheduleInformationViewController::showAlert(const QString &message)
{
    CustomAlertView::sharedInstance().showAppAlertView(this, message);
}

// ---- The date strip ----

QRect ScheduleInformationViewController::dateScrollRect(int day)
{
    // The union of the 100-per-day span (110 wide) and the cell's own frame at 102 per day. Day 3
    // gives x 300, width 110; day 10 gives x 1000, width 120, reaching the cell's right edge.
    return QRect(100 * day, 0, 110, kStripHeight).united(QRect(kCellAdvance * day, 0, kCellWidth, kStripHeight));
}

void ScheduleInformationViewController::constructDateSelectionWidget()
{
    // A new answer replaces every cell.
    m_dateScrollView->removeAllSubviews();
    const QList<Timeslots> &days = *m_timeSlotArray;
    for (int i = 0; i < days.size(); ++i) {
        const Timeslots &day = days.at(i);
        // The day of the month, also of an unpadded date ("2027-1-5" shows
        // 05). A date that reads as no day shows its third part as given, or
        // nothing, never the number of the day before it.
        const QStringList parts = day.date.split(u'-');
        const std::optional<QDate> calendarDay = CalendarDay::fromText(day.date);
        const QString dayNumber = calendarDay ? CalendarDay::dayOfMonth(*calendarDay)
                                              : (parts.size() >= 3 ? parts.at(2) : QString());
        // The first day is drawn raised and chosen.
        const bool chosen = i == 0;
        auto *cell = new DateSelectionView(QRect(kCellAdvance * i, chosen ? kChosenCellTop : kCellTop, kCellWidth,
                                                 chosen ? kChosenCellHeight : kCellHeight));
        cell->setDelegate(this);
        // Cells are found again by tag, which is startSelectedDateViewTag plus their index.
        cell->setUpDateView(DateView{day.day, dayNumber, startSelectedDateViewTag + i, i, chosen});
        m_dateScrollView->addSubview(cell);
    }
    if (DateSelectionView *first = dateCell(startSelectedDateViewTag))
        addDateSelectedShadow(first, true);
    // The month line shows the first day's date.
    m_deliveryDateTimeLabel->setText(formattedDateFromString(days.first().date));
    // Every cell within reach, also past eight days, where 100 a day falls
    // short of the cells' 102.
    const int count = int(days.size());
    // Four days give max(415, 406) = 415. Nine days give max(915, 916) = 916, where the last cell
    // ends at 816 + 100.
    m_dateScrollView->setContentSize(
        QSizeF(std::max(100 * count + 15, kCellAdvance * count - 2), kStripHeight));
}

void ScheduleInformationViewController::didSelectData(int buttonTag)
{
    // buttonTag is the day's index, not its view tag.
    if (!m_timeSlotArray || buttonTag < 0 || buttonTag >= m_timeSlotArray->size())
        return;
    // The day is scrolled into view even when it is already chosen.
    m_dateScrollView->scrollRectToVisible(dateScrollRect(buttonTag), true);
    // Choosing the already-chosen day changes nothing else, so its slot choice stays.
    if (m_lastSelectedButtonTag == startSelectedDateViewTag + buttonTag)
        return;
    m_dateIndex = buttonTag;
    if (DateSelectionView *chosen = dateCell(startSelectedDateViewTag + buttonTag)) {
        handleDateSelection(chosen, true);
        addDateSelectedShadow(chosen, true);
    }
    // The previous cell is lowered after the new one is raised; a tag that matches no cell is
    // skipped.
    if (DateSelectionView *previous = dateCell(m_lastSelectedButtonTag)) {
        handleDateSelection(previous, false);
        addDateSelectedShadow(previous, false);
    }
    m_lastSelectedButtonTag = startSelectedDateViewTag + buttonTag;

    const Timeslots &day = m_timeSlotArray->at(buttonTag);
    m_deliveryDateTimeLabel->setText(formattedDateFromString(day.date));
    // The row is rebuilt for this day with its first shown column chosen, and m_timeIndex is reset
    // to match that column.
    constructTimeSelectionWidget(day);
    m_timeIndex = 0;
    updateScheduleButton();
    if (m_shownSlots.isEmpty())
        showAlert(kNoSlotForTheDay);
}

DateSelectionView *ScheduleInformationViewController::dateCell(int viewTag) const
{
    // qobject_cast yields null when the view with that tag is not a date cell, or when there is no
    // such view.
    return qobject_cast<DateSelectionView *>(
        ViewTags::viewWithTag(const_cast<ScheduleInformationViewController *>(this), viewTag));
}

void ScheduleInformationViewController::handleDateSelection(DateSelectionView *dateView, bool isEnable)
{
    // Only top and height change: a chosen cell goes to 5/55, the others to 10/49; x and width
    // stay.
    QRect frame = dateView->geometry();
    frame.moveTop(isEnable ? kChosenCellTop : kCellTop);
    frame.setHeight(isEnable ? kChosenCellHeight : kCellHeight);
    dateView->setGeometry(frame);
    dateView->applySelectionLook(isEnable);
    dateView->layoutSubviews();
}

void ScheduleInformationViewController::addDateSelectedShadow(DateSelectionView *dateView, bool isEnable)
{
    ViewLayer *layer = ViewLayer::of(dateView);
    QPainterPath shape;
    // The shadow shape is 3% wider than the cell, so a 100-wide cell casts 103, across the 2-point
    // gap and onto its neighbour.
    shape.addRect(QRectF(0, 0, 1.03 * dateView->width(), dateView->height()));
    layer->setShadowColor(Qt::black);
    layer->setShadowOffset(QPointF(0.5, 1.05));
    // Opacity 0 turns the shadow off rather than removing it.
    layer->setShadowOpacity(isEnable ? 0.5 : 0.0);
    layer->setShadowRadius(6);
    layer->setMasksToBounds(false);
    layer->setShadowPath(shape);
    // Brought to the front so its shadow lies over the neighbour instead of under it.
    if (isEnable)
        m_dateScrollView->bringSubviewToFront(dateView);
}

QString ScheduleInformationViewController::formattedDateFromString(const QString &dateString)
{
    return AppDateTimeFormatter::shared().formatDate(dateString, AppDateFomatters::orderProgressDateFormatIn,
                                                     AppDateFomatters::scheduleYearFormatOut);
}

// ---- The slot row ----

QRect ScheduleInformationViewController::slotScrollRect(int slot)
{
    // Column t's frame: x = 85t, with the full column width and row height; slot 2 starts at 170.
    return QRect(kSlotAdvance * slot, 0, kSlotAdvance, kRowHeight);
}

void ScheduleInformationViewController::clearTimeSelection()
{
    // The old columns, their slots and the chosen label all go, so nothing of the previous day
    // survives.
    m_timeScrollView->removeAllSubviews();
    m_shownSlots.clear();
    m_selectedDeliveryTime.clear();
}

void ScheduleInformationViewController::constructTimeSelectionWidget(const Timeslots &selectedDateSlot)
{
    clearTimeSelection();
    // A missing slots list counts as an empty one.
    for (const Slots &slot : selectedDateSlot.slots_.value_or(QList<Slots>())) {
        const auto times = TimeSlotText::splitTimetoGetFromAndEndTime(slot.timeslot);
        // A slot whose text does not split into a start and an end gets no column.
        if (!times)
            continue;
        // i counts the columns made so far, so a column's tags, its place in m_shownSlots and its
        // x all agree.
        const int i = int(m_shownSlots.size());
        const bool chosen = i == 0;
        m_shownSlots.append(slot);

        // Parentless until addSubview takes it in at the end.
        auto *container = new QWidget;
        container->setGeometry(kSlotAdvance * i, 0, kSlotAdvance, kRowHeight);

        auto *face = new TimeSlotCircleView(QRect(kFaceInset, kFaceTop, kFaceSize, kFaceSize), container);
        // Faces and labels carry their own tag bases; the button carries the bare index, which
        // timePressed reads.
        ViewTags::setTag(face, faceTagBase + i);
        ViewLayer::of(face)->setCornerRadius(face->width() / 2.0);

        const QString text = TimeSlotText::displayText(*times);
        auto *button = new UIButton(face);
        button->setGeometry(0, 0, kFaceSize, kFaceSize);
        ViewTags::setTag(button, i);
        ViewLayer::of(button)->setCornerRadius(button->width() / 2.0);
        // Only the circle takes clicks, not the square's corners.
        button->setMask(QRegion(button->rect(), QRegion::Ellipse));
        Accessibility::setChoice(button);
        button->setSelectedState(chosen);
        button->setAccessibleName(text);
        // Captures the button; the connection goes when the button is destroyed along with its
        // column.
        connect(button, &QPushButton::clicked, this, [this, button] { timePressed(button); });

        // The face's drawing gets the start and end in 12-hour form, and whether it is chosen.
        ViewLayer::of(face)->addSublayer(face->constructCAShapeLayer(
            face, TimeSlotText::convert24hrsTo12Hrs(times->fromTime), TimeSlotText::convert24hrsTo12Hrs(times->endTime),
            chosen));

        auto *label = new UILabel(QRect(0, kLabelTop, kSlotAdvance, kLabelHeight), container);
        label->setText(text);
        label->setFont(UIFont::systemFont(12));
        label->setAlignment(Qt::AlignCenter);
        label->setTextColor(chosen ? AppColors::appThemeSelectedColor() : AppColors::appStrokeColor());
        ViewTags::setTag(label, labelTagBase + i);

        face->dropShadow(face, chosen);
        // The first column starts chosen: its label turns bold 13, and its text becomes the time
        // kept for the summary.
        if (chosen) {
            label->setFont(UIFont::boldSystemFont(13));
            m_selectedDeliveryTime = label->text();
        }
        // Stacked so the button sits on top of the face and receives the taps.
        face->raise();
        button->raise();
        m_timeScrollView->addSubview(container);
    }
    const int count = int(m_shownSlots.size());
    // Only rows of two or more move the row; a single column keeps the current origin.
    if (count > 1)
        updateFrameForTimeSlot(count);
    // Content width is 85 per column, so four slots give 340.
    m_timeScrollView->setContentSize(QSizeF(kSlotAdvance * count, kRowHeight));
    // Scrolls back to the row's start; the vertical offset stays.
    m_timeScrollView->setContentOffset(QPointF(0, m_timeScrollView->contentOffset().y()), true);
}

void ScheduleInformationViewController::updateFrameForTimeSlot(int timeSlotCount)
{
    // Remembered, so every later layout keeps the row origin for this count.
    m_timeRowPlacement = timeSlotCount;
    layoutScreen();
}

void ScheduleInformationViewController::timePressed(UIButton *sender)
{
    // The button's tag is its column index.
    const int t = ViewTags::tag(sender);
    if (t < 0 || t >= m_shownSlots.size())
        return;
    m_timeScrollView->scrollRectToVisible(slotScrollRect(t), true);
    m_timeIndex = t;
    // Walks every column and restyles each face, its button and its label according to whether its
    // tag is the chosen column's.
    for (QWidget *container : m_timeScrollView->subviews()) {
        for (QObject *child : container->children()) {
            if (auto *face = qobject_cast<TimeSlotCircleView *>(child)) {
                const bool chosen = ViewTags::tag(face) == faceTagBase + t;
                TimeSlotCircleView::setWedgeLook(face, chosen);
                face->dropShadow(face, chosen);
                if (auto *button = face->findChild<UIButton *>(QString(), Qt::FindDirectChildrenOnly))
                    button->setSelectedState(chosen);
            } else if (auto *label = qobject_cast<UILabel *>(child)) {
                const bool chosen = ViewTags::tag(label) == labelTagBase + t;
                label->setTextColor(chosen ? AppColors::appThemeSelectedColor() : AppColors::appStrokeColor());
                label->setFont(chosen ? UIFont::boldSystemFont(12) : UIFont::systemFont(12));
                // The chosen label's text becomes the time kept for the summary.
                if (chosen)
                    m_selectedDeliveryTime = label->text();
            }
        }
    }
    // The chosen slot changed, so the button follows whether the new slot can be scheduled.
    updateScheduleButton();
}
