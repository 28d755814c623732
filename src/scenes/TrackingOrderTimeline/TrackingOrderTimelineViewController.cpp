/*
 * Builds and runs the tracking screen: a fixed-height progress strip above the timeline table,
 * with a failure view stacked over both. The scene is configured in awakeFromNib; viewDidLoad then
 * hands the table to the interactor. Answers arrive through the four presenter-output methods.
 * They store the table data for the data-source methods, turn stages into positioned icons and
 * arrows kept in m_strip, or show the failure view.
 */
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "kit/AppColors.h"
#include "kit/AppDateTimeFormatter.h"
#include "kit/AppNavigationController.h"
#include "kit/LoadFailureView.h"
#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/table/UITableView.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/ViewLayer.h"
#include "scenes/TrackingOrderTimeline/OrderActivityTimeLineView.h"
#include "scenes/TrackingOrderTimeline/TimelineTableViewCell.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineConfigurator.h"

namespace {

// Strip geometry: a stage is 50 wide, an arrow 25 wide, 87 from stage to stage.
constexpr int kStageTop = 20;
constexpr int kStageWidth = 50;
constexpr int kStageHeight = 60;
// A stage sits at its offset and its arrow 58 further on, 8 past the stage's width of 50. The next
// stage is 29 after that, so stage i starts at 87 × i.
constexpr int kStageAdvance = 58;
constexpr int kArrowTop = 37;
constexpr int kArrowWidth = 25;
constexpr int kArrowHeight = 7;
constexpr int kArrowAdvance = 29;
constexpr int kStripHeight = 100;

QString stageName(OrderActivityModelImage state)
{
    switch (state) {
    case OrderActivityModelImage::picked: return localized(QStringLiteral("Stage_Picked"));
    case OrderActivityModelImage::warehouse: return localized(QStringLiteral("Stage_Warehouse"));
    case OrderActivityModelImage::dispatched: return localized(QStringLiteral("Stage_Dispatched"));
    case OrderActivityModelImage::delivered: return localized(QStringLiteral("Stage_Delivered"));
    case OrderActivityModelImage::cancelled: return localized(QStringLiteral("Stage_Cancelled"));
    }
    return {};
}

// What the strip's icons and arrows say together, in words: the stages in
// order, those the order has not reached marked so.
QString progressText(const QList<OrderActivityModel> &stages)
{
    QStringList said;
    for (const OrderActivityModel &stage : stages) {
        const QString name = stageName(stage.state);
        // Reached stages are spoken by name; the others go through the pending pattern, whose %1
        // takes the name.
        said << (stage.isSelected ? name : localized(QStringLiteral("Progress_Stage_Pending")).arg(name));
    }
    return localized(QStringLiteral("Progress_Title")) + QStringLiteral(": ") + said.join(QStringLiteral("; "));
}

void fillBackground(QWidget *view, const QColor &color)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
}

} // namespace

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::trackingOrderTimeline, TrackingOrderTimelineViewController)

TrackingOrderTimelineViewController *ViewController::trackingOrderTimelineViewController()
{
    return initialise<TrackingOrderTimelineViewController>(StoryboardIdentifier::trackingOrderTimeline);
}

// Relies on configure having set the router. The destination is a raw pointer to the interactor,
// valid only while it lives, and null if the weak link has expired.
NewScreen<TrackingOrderTimelineRouterDataDestination> TrackingOrderTimeline::newScreen()
{
    TrackingOrderTimelineViewController *screen = ViewController::trackingOrderTimelineViewController();
    return {screen, screen->router()->dataDestination().get()};
}

TrackingOrderTimelineViewController::TrackingOrderTimelineViewController(QWidget *parent)
    : UIViewController(parent)
{
    setObjectName(QStringLiteral("TrackingOrderTimelineViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The strip over the timeline, and the words of a failed load in place
    // of both: a strip with no stages would stand there empty.
    auto *area = new QWidget(this);
    // Content and failure view share grid cell 0,0, so the failure view lies over the strip and
    // the table rather than beside them.
    auto *stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(area);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    m_orderActivityView = new QWidget(m_content);
    m_orderActivityView->setObjectName(QStringLiteral("orderActivityView"));
    m_orderActivityView->setFixedHeight(kStripHeight);
    fillBackground(m_orderActivityView, Qt::white);
    m_timeLineTableView = new UITableView(m_content);
    m_timeLineTableView->setObjectName(QStringLiteral("timeLineTableView"));
    m_timeLineTableView->setSeparatorStyle(UITableView::SeparatorStyle::None);
    m_timeLineTableView->setAllowsSelection(false);
    content->addWidget(m_orderActivityView);
    content->addWidget(m_timeLineTableView, 1);
    m_loadFailureView = new LoadFailureView(area);
    QPalette palette = m_loadFailureView->palette();
    palette.setColor(QPalette::Window, AppColors::appLightGreyColor());
    m_loadFailureView->setPalette(palette);
    stack->addWidget(m_content, 0, 0);
    stack->addWidget(m_loadFailureView, 0, 0);
    layout->addWidget(area, 1);
}

TrackingOrderTimelineViewController::~TrackingOrderTimelineViewController() = default;

// m_output is set here; viewDidLoad skips the interactor call when it is not set.
void TrackingOrderTimelineViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    TrackingOrderTimelineConfigurator::sharedInstance().configure(this);
}

void TrackingOrderTimelineViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // The system back button is hidden; viewDidAppear wires the left bar item, if there is one, to
    // go back to the root.
    navigationItem()->setHidesBackButton(true);
    setNavigationTitle(this, localized(QStringLiteral("Order_Timeline_Title")));
    fillBackground(this, AppColors::screenBG());
    QPointer<TrackingOrderTimelineViewController> self(this);
    // The try-again action holds only a QPointer, so a press after the screen is destroyed does
    // nothing.
    m_loadFailureView->setTryAgain([self] {
        if (self && self->m_output)
            self->m_output->getTrackingHistoryDetails();
    });
    if (m_output)
        m_output->viewDidLoad(m_timeLineTableView);
}

void TrackingOrderTimelineViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    if (UIBarButtonItem *item = navigationItem()->leftBarButtonItem()) {
        QPointer<TrackingOrderTimelineViewController> self(this);
        item->setAction([self] {
            if (self)
                self->backButtonPressed();
        });
    }
}

void TrackingOrderTimelineViewController::backButtonPressed()
{
    // Goes to the navigation root rather than one level back; with no navigation controller
    // nothing happens.
    if (UINavigationController *navigation = navigationController())
        navigation->popToRootViewController(true);
}

void TrackingOrderTimelineViewController::presentContentTableViewWithCells(
    const QList<TimelineCellRegistration> &cellsForTableView)
{
    m_timeLineTableView->setBackgroundColor(AppColors::appLightGreyColor());
    // Automatic row height with an estimate lets each cell size itself to its description lines.
    m_timeLineTableView->setEstimatedRowHeight(300);
    m_timeLineTableView->setRowHeight(UITableView::automaticDimension);
    for (const TimelineCellRegistration &registration : cellsForTableView)
        m_timeLineTableView->registerNib(registration.nib, registration.identifier);
}

void TrackingOrderTimelineViewController::presentTableDataCell(const OrderTimelineTableSource &cellModels)
{
    m_orderTimeLineTableData = cellModels;
    // Delegate and data source are first set here, once there is data to serve. Each answer
    // replaces the stored data wholesale.
    m_timeLineTableView->setDelegate(this);
    m_timeLineTableView->setDataSource(this);
    m_timeLineTableView->reloadData();
    m_loadFailureView->contentShown();
}

void TrackingOrderTimelineViewController::presentTrackingResponse(bool isError, const QString &message)
{
    // The alert, and the words in place of the timeline once it is answered.
    if (isError)
        m_loadFailureView->showFailure(message, m_content, this);
}

// The two hard-coded widths win whatever the stage count. Otherwise the strip is centred: four
// stages span 3 × 87 + 50 = 311, so a width of 400 gives 44. A screen narrower than the strip gets
// 0.
int TrackingOrderTimelineViewController::getTimeLineOrigin(int stageCount) const
{
    const int width = this->width();
    if (width == 375)
        return 28;
    if (width == 414)
        return 35;
    if (stageCount <= 0)
        return 0;
    const int stripWidth = (stageCount - 1) * (kStageAdvance + kArrowAdvance) + kStageWidth;
    return std::max(0, (width - stripWidth) / 2);
}

void TrackingOrderTimelineViewController::constructOrderActivityWidget(const QList<OrderActivityModel> &dataModelArray)
{
    // An answer to a try again draws the strip anew, not over the last one.
    for (const StripItem &item : std::as_const(m_strip))
        delete item.view.data();
    // Deleting through data() skips items already destroyed, whose QPointer is null; the list is
    // emptied afterwards.
    m_strip.clear();
    const int count = static_cast<int>(dataModelArray.size());
    int x = 0;   // from the strip's origin
    for (int i = 0; i < count; ++i) {
        // Items are placed at their raw offset first; layoutStrip then shifts every item by the
        // centring origin.
        auto *stage = new OrderActivityTimeLineView(QRect(x, kStageTop, kStageWidth, kStageHeight), m_orderActivityView);
        stage->setObjectName(QStringLiteral("orderActivityStage%1").arg(i));
        stage->setUpOrderActivity(dataModelArray.at(i));
        stage->show();
        m_strip.append({stage, x, kStageTop});
        x += kStageAdvance;
        // There is no arrow after the last stage: with four stages, arrows follow stages 0, 1 and
        // 2.
        if (i <= count - 2) {
            auto *arrow = new QLabel(m_orderActivityView);
            arrow->setObjectName(QStringLiteral("orderActivityArrow%1").arg(i));
            // An arrow is orange when the stage it points to is reached: stages [true, true,
            // false, false] give orange, normal, normal.
            const QString name = dataModelArray.at(i + 1).isSelected ? QStringLiteral("ic_orange_arrow")
                                                                     : QStringLiteral("ic_normal_arrow");
            arrow->setProperty("imageName", name);
            arrow->setPixmap(UIImage::named(name));
            arrow->setScaledContents(true);
            arrow->setGeometry(x, kArrowTop, kArrowWidth, kArrowHeight);
            arrow->show();
            m_strip.append({arrow, x, kArrowTop});
        }
        x += kArrowAdvance;
    }
    m_stripStageCount = count;
    layoutStrip();
    // A screen reader hears the strip as one line, not as images and arrows.
    if (count > 0)
        Accessibility::setSingleElement(m_orderActivityView, progressText(dataModelArray));

    ViewLayer *layer = ViewLayer::of(m_orderActivityView);
    layer->setShadowColor(Qt::black);
    layer->setShadowOpacity(0.5);
    layer->setShadowOffset(QPointF(0, 0));
    layer->setShadowRadius(2);
    m_orderActivityView->updateGeometry();
    m_orderActivityView->update();
}

// Stored offsets and tops are relative to the strip origin, so a fresh origin is all a resize
// needs; items already destroyed are skipped.
void TrackingOrderTimelineViewController::layoutStrip()
{
    const int origin = getTimeLineOrigin(m_stripStageCount);
    for (const StripItem &item : std::as_const(m_strip)) {
        if (item.view)
            item.view->move(origin + item.offset, item.top);
    }
}

void TrackingOrderTimelineViewController::resizeEvent(QResizeEvent *event)
{
    UIViewController::resizeEvent(event);
    layoutStrip();
}

int TrackingOrderTimelineViewController::numberOfSections(UITableView *tableView)
{
    Q_UNUSED(tableView);
    return 1;
}

int TrackingOrderTimelineViewController::numberOfRowsInSection(UITableView *tableView, int section)
{
    Q_UNUSED(tableView);
    // No answer yet means an empty table; a section missing from the hash also counts as zero
    // rows.
    if (!m_orderTimeLineTableData)
        return 0;
    return static_cast<int>(m_orderTimeLineTableData->data.value(section).size());
}

UITableViewCell *TrackingOrderTimelineViewController::cellForRowAt(UITableView *tableView, const IndexPath &indexPath)
{
    UITableViewCell *dequeued = tableView->dequeueReusableCell(TimelineTableViewCell::nibName(), indexPath);
    auto *cell = qobject_cast<TimelineTableViewCell *>(dequeued);
    // If the dequeued cell is not a timeline cell, or the section has no data, that cell is
    // returned unfilled. If dequeueing gave nothing, a plain new cell is returned.
    if (!cell || !m_orderTimeLineTableData || !m_orderTimeLineTableData->data.contains(indexPath.section))
        return dequeued ? dequeued : new UITableViewCell();
    const QList<TimelineRow> &rows = m_orderTimeLineTableData->data[indexPath.section];
    const int r = indexPath.row;
    if (r < 0 || r >= rows.size())
        return cell;
    const TimelineRow &row = rows.at(r);
    // A row's front colour is the previous row's back colour, and transparent for the first row,
    // so the colours of adjacent rows meet.
    const QColor frontColor = r == 0 ? QColor(Qt::transparent) : rows.at(r - 1).backColor;

    cell->setTimelinePoint(row.point);
    // The timeline is copied out, changed and set back; setting it also marks the cell for
    // redisplay.
    Timeline timeline = cell->timeline();
    timeline.setFrontColor(frontColor);
    timeline.setBackColor(row.backColor);
    cell->setTimeline(timeline);
    cell->titleLabel()->setText(row.title);
    cell->descriptionLabel()->setText(row.description);
    // An entry with no comments has an empty description, and its label is hidden rather than left
    // as a blank line.
    cell->descriptionLabel()->setVisible(!row.description.isEmpty());
    cell->timeLabel()->setText(AppDateTimeFormatter::shared().formatDate(
        row.time.value_or(QString()), AppDateFomatters::timeLineHistoryIn, AppDateFomatters::timeLineHistoryOut));
    cell->setPointImage(row.point.isFilled() ? QStringLiteral("ic_circle_checked")
                                             : QStringLiteral("ic_circle_unchecked"));
    // The line above is hidden on the first row and the line below on the last, so a single row
    // shows neither. Of three rows, only the middle one shows both.
    const bool last = r == rows.size() - 1;
    cell->topTimeLineView()->setVisible(r != 0);
    cell->timeLineView()->setVisible(!last);
    const auto lineColor = [](bool filled) {
        return filled ? AppColors::appThemeColor() : AppColors::appStrokeColor();
    };
    // Each line takes the theme colour when the point above it is filled, so a segment split
    // across two cells keeps one colour.
    cell->setBottomLineColor(lineColor(row.point.isFilled()));
    if (r > 0)
        cell->setTopLineColor(lineColor(rows.at(r - 1).point.isFilled()));
    return cell;
}
