/*
 * The summary screen: a table above a bar holding Cancel and Reschedule. On load it hands the
 * table to the interactor, and the answers come back through the present methods. Registrations
 * and the table configuration arrive first; tracking requests, errors and cancel results follow
 * and become router navigation, alerts or a pop to the root. Every cell is filled afresh from
 * orderSummaryInfo when it is dequeued. Rows 0 and 3 are measured on off-screen sizing cells so
 * that long text grows the row. Cancel opens a reason overlay on the key window, and its confirm
 * goes back to the interactor.
 */
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailViewController.h"

#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/CustomAlertView.h"
#include "kit/MVButton.h"
#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewLayer.h"
#include "scenes/ScheduleOrderDetail/CurrentStatusTableViewCell.h"
#include "scenes/ScheduleOrderDetail/DeliveryReceiverTableViewCell.h"
#include "scenes/ScheduleOrderDetail/DeliveryTimeTableViewCell.h"
#include "scenes/ScheduleOrderDetail/OrderDetailTrackingHistoryTableViewCell.h"
#include "scenes/ScheduleOrderDetail/OrderScheduleInformation.h"
#include "scenes/ScheduleOrderDetail/ScheduleInformationTableViewCell.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailConfigurator.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailLogging.h"
#include "scenes/ScheduleOrderDetail/ScheduledMessageTableViewCell.h"
#include "scenes/ScheduleOrderDetail/SummaryCellViews.h"

#include <QBoxLayout>

// Ties this class to the storyboard identifier that initialise uses below.
ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::scheduleOrderDetail, ScheduleOrderDetailViewController)

ScheduleOrderDetailViewController *ViewController::scheduleOrderDetailViewController()
{
    return initialise<ScheduleOrderDetailViewController>(StoryboardIdentifier::scheduleOrderDetail);
}

NewScreen<ScheduleOrderDetailRouterDataDestination> ScheduleOrderDetail::newScreen()
{
    ScheduleOrderDetailViewController *screen = ViewController::scheduleOrderDetailViewController();
    // router() must already be set here, so the configurator has to have run on the new screen.
    // The destination is the interactor, locked from the router's weak pointer; the caller writes
    // the summary through it at once, before the push.
    return {screen, screen->router()->dataDestination().get()};
}

namespace {

// Fixed height in points of both bar buttons.
constexpr int kButtonHeight = 44;
// Row numbers used by the height, measuring and filling code. They must agree with the cases in
// cellForRowAt.
constexpr int kMessageRow = 0;
constexpr int kLocationRow = 3;

// The rows of free text (the server's message, the address): on a narrow
// screen or with a long text they need more lines than their usual height
// holds, and a cut message or address is useless.
bool growsWithItsText(int row)
{
    // Only these two rows are measured; every other row keeps the interactor's fixed height.
    return row == kMessageRow || row == kLocationRow;
}

void fillBackground(QWidget *view, const QColor &color)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    // Without autoFillBackground the Window colour set in the palette is not painted.
    view->setAutoFillBackground(true);
}

// The builders write every value of their row on every use, so a reused
// cell never shows an earlier record.
void fillInformation(OrderScheduleInformation *view, const QString &imageName, const QString &titleKey,
                     const QString &subTitle)
{
    SummaryCellViews::setImage(view->titleImage(), imageName);
    view->titleLabel()->setText(localized(titleKey));
    view->subTitleLabel()->setText(subTitle);
}

template<typename Cell>
Cell *dequeue(UITableView *tableView, const QString &identifier)
{
    // qobject_cast yields null when nothing is registered under the identifier and also when the
    // nib makes another class. Both cases are logged, and cellForRowAt then returns a blank cell.
    auto *cell = qobject_cast<Cell *>(tableView->dequeueReusableCell(identifier));
    if (!cell)
        qCWarning(lcScheduleOrderDetail) << "no cell registered for" << identifier;
    return cell;
}

} // namespace

ScheduleOrderDetailViewController::ScheduleOrderDetailViewController(QWidget *parent)
    : UIViewController(parent)
{
    buildView();
}

ScheduleOrderDetailViewController::~ScheduleOrderDetailViewController()
{
    // An overlay left on the window would ask for a reason nobody can use.
    if (m_cancelCommentsView)
        m_cancelCommentsView->deleteLater();
}

// The screen's "storyboard": the table over a bar with Cancel and Reschedule.
void ScheduleOrderDetailViewController::buildView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_orderDetailTableView = new UITableView(this);
    m_orderDetailTableView->setObjectName(QStringLiteral("orderDetailTableView"));
    m_orderDetailTableView->setSeparatorStyle(UITableView::SeparatorStyle::None);
    // Rows are not selectable; the tracking row reacts through its own button instead.
    m_orderDetailTableView->setAllowsSelection(false);
    layout->addWidget(m_orderDetailTableView, 1);

    auto *buttonBar = new QWidget(this);
    buttonBar->setObjectName(QStringLiteral("buttonBar"));
    auto *buttons = new QHBoxLayout(buttonBar);
    buttons->setContentsMargins(16, 12, 16, 16);
    buttons->setSpacing(12);
    const auto makeButton = [buttonBar](const QString &name) {
        auto *button = new MVButton(buttonBar);
        button->setObjectName(name);
        button->setFixedHeight(kButtonHeight);
        button->setFont(UIFont::boldSystemFont(15));
        button->setCursor(Qt::PointingHandCursor);
        ViewLayer::of(button)->setCornerRadius(4.0);
        return button;
    };
    m_cancelButton = makeButton(QStringLiteral("cancelButton"));
    m_rescheduleButton = makeButton(QStringLiteral("rescheduleButton"));
    buttons->addWidget(m_cancelButton, 1);
    buttons->addWidget(m_rescheduleButton, 1);
    layout->addWidget(buttonBar);

    // Each lambda passes its button as sender, to fit the target-action handlers.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelButtonPressed(m_cancelButton); });
    connect(m_rescheduleButton, &QPushButton::clicked, this, [this] { scheduleButtonPressed(m_rescheduleButton); });
}

void ScheduleOrderDetailViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    // The scene is wired here, so m_output and m_router exist only after awakeFromNib. Before
    // that, every call guarded by them is skipped.
    ScheduleOrderDetailConfigurator::sharedInstance().configure(this);
}

void ScheduleOrderDetailViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // The standard back button is hidden; viewDidAppear rewires the left bar item, when there is
    // one.
    navigationItem()->setHidesBackButton(true);
    setNavigationTitle(this, localized(QStringLiteral("Delivery_Information_Title")));
    fillBackground(this, AppColors::screenBG());
    // The interactor answers through the presenter within this call: it registers the nibs, then
    // sends the configuration that reloads the table.
    if (m_output)
        m_output->viewDidLoad(m_orderDetailTableView);
}

void ScheduleOrderDetailViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // Back skips the time-slot and location screens.
    if (UIBarButtonItem *item = navigationItem()->leftBarButtonItem()) {
        // The QPointer turns the action into a no-op if the bar item outlives this screen.
        QPointer<ScheduleOrderDetailViewController> self(this);
        item->setAction([self] {
            if (self)
                self->backButtonPressed();
        });
    }
}

void ScheduleOrderDetailViewController::backButtonPressed()
{
    popToRoot();
}

void ScheduleOrderDetailViewController::popToRoot()
{
    if (UINavigationController *navigation = navigationController())
        navigation->popToRootViewController(true);
}

void ScheduleOrderDetailViewController::cancelButtonPressed(MVButton *sender)
{
    Q_UNUSED(sender)
    UIWindow *window = UIApplication::shared()->keyWindow();
    if (!window) {
        qCWarning(lcScheduleOrderDetail) << "no key window for the cancel overlay";
        return;
    }
    // The order's reason of a cancel that failed shows again.
    const std::optional<OrderSummaryInfo> summary = m_output ? m_output->orderSummaryInfo() : std::nullopt;
    // The overlay covers the whole window and gets the tracking number, or an empty string when
    // there is no record.
    auto *overlay = new CancelOrderCommentsView(window->rect(), summary ? summary->order().tracking_number : QString());
    // Kept so the destructor can remove an overlay still open on the window.
    m_cancelCommentsView = overlay;
    // The overlay's confirm and cancel come back as didSelectConfirm and didSelectCancel.
    overlay->setDelegate(this);
    window->addSubview(overlay);
}

void ScheduleOrderDetailViewController::scheduleButtonPressed(MVButton *sender)
{
    Q_UNUSED(sender)
    if (m_router)
        m_router->reScheduleOrder();
}

void ScheduleOrderDetailViewController::presentContentTableViewWithCells(
    const ScheduleOrderDetailCellRegistrations &cellsForTableView)
{
    // Styled only once the interactor answers: Reschedule is shown selected and Cancel plain.
    m_rescheduleButton->setSelected();
    m_cancelButton->deSelected();
    m_orderDetailTableView->setBackgroundColor(Qt::white);
    m_rescheduleButton->setTitle(localized(QStringLiteral("RESCHEDULE_BUTTON")));
    m_cancelButton->setTitle(localized(QStringLiteral("Cancel_Order_Title")));
    // Every nib must be registered before presentTableDataCell reloads the table, or dequeue finds
    // nothing for that row.
    for (const ScheduleOrderDetailCellRegistration &cell : cellsForTableView)
        m_orderDetailTableView->registerNib(cell.nib, cell.identifier);
}

void ScheduleOrderDetailViewController::presentTableDataCell(const ScheduleOrderDetailTableConfiguration &cellModels)
{
    // Stored before the table is wired and reloaded, so the first reload already sees six rows.
    // Until then, numberOfRowsInSection gives 0.
    m_orderTableData = cellModels;
    m_orderDetailTableView->setDelegate(this);
    m_orderDetailTableView->setDataSource(this);
    m_orderDetailTableView->reloadData();
}

void ScheduleOrderDetailViewController::presentTrackingHistory()
{
    if (m_router)
        m_router->orderTimeLineViewController();
}

void ScheduleOrderDetailViewController::presentErrorResponseOutput(bool isError, const QString &message)
{
    // An error keeps the user on the summary with an alert; any success leaves the summary.
    if (isError) {
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
        return;
    }
    if (message.isEmpty()) {
        // Cancelled, with nothing to tell.
        popToRoot();
        return;
    }
    // With a message, the root is reached only after OK. The QPointer skips the pop if the screen
    // has gone in the meantime.
    auto *alert = new UIAlertController(QStringLiteral(""), message, UIAlertController::Style::Alert);
    QPointer<ScheduleOrderDetailViewController> self(this);
    alert->addAction({localized(QStringLiteral("Ok_Button")), UIAlertAction::Style::Default,
                      [self](const UIAlertAction &) {
                          if (self)
                              self->popToRoot();
                      }});
    CustomAlertView::sharedInstance().presentAlert(this, alert);
}

void ScheduleOrderDetailViewController::didSelectConfirm(const QString &inputText)
{
    // Blank reasons are refused by the interactor, not here.
    if (m_output)
        m_output->cancelOrder(inputText);
}

// Declining to give a reason needs nothing from this screen.
void ScheduleOrderDetailViewController::didSelectCancel() {}

void ScheduleOrderDetailViewController::didSelectTrackingDetails()
{
    if (m_output)
        m_output->showTrackingHistory();
}

int ScheduleOrderDetailViewController::numberOfSections(UITableView *tableView)
{
    Q_UNUSED(tableView)
    return 1;
}

int ScheduleOrderDetailViewController::numberOfRowsInSection(UITableView *tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return m_orderTableData ? m_orderTableData->numberOfRows : 0;
}

qreal ScheduleOrderDetailViewController::heightForRowAt(UITableView *tableView, const IndexPath &indexPath)
{
    // No configuration yet, or a row outside the height list, falls back to automatic height. For
    // example, row 6 with six heights stored gives automatic height.
    if (!m_orderTableData || indexPath.row < 0 || indexPath.row >= m_orderTableData->heightForRowAtIndexPath.size())
        return UITableView::automaticDimension;
    const qreal height = m_orderTableData->heightForRowAtIndexPath.at(indexPath.row);
    if (!growsWithItsText(indexPath.row))
        return height;
    // For example, the location row stores 70. If its sizing cell needs 96 at this width the row
    // is 96; if it needs 50, qMax keeps 70.
    return qMax(height, qreal(fittingRowHeight(indexPath.row, tableView->viewport()->width())));
}

int ScheduleOrderDetailViewController::fittingRowHeight(int row, int width) const
{
    // Before layout the viewport can have no width. Returning 0 then leaves the fixed height in
    // place through qMax.
    if (width <= 0)
        return 0;
    // One sizing cell per text row, made when first needed and reused after. operator[] creates
    // the empty slot for a row on first use.
    std::unique_ptr<UITableViewCell> &sizing = m_sizingCells[row];
    if (!sizing) {
        if (row == kMessageRow)
            sizing = std::make_unique<ScheduledMessageTableViewCell>();
        else if (row == kLocationRow)
            sizing = std::make_unique<ScheduleInformationTableViewCell>();
        else
            return 0;
        // The cell is never shown; it only lays out. awakeFromNib gives it the same setup as a
        // dequeued cell, so its measurement matches the visible row.
        sizing->setAttribute(Qt::WA_DontShowOnScreen);
        sizing->awakeFromNib();
    }
    // Filled with exactly the text the visible row gets, so the measured height fits that text.
    fillTextRow(row, sizing.get());
    QWidget *cell = sizing.get();
    // Invalidated so the new text's size is measured, not the hints cached from an earlier fill.
    if (QLayout *layout = cell->layout())
        layout->invalidate();
    // heightForWidth is used when the cell supports it, as wrapping labels do; otherwise the plain
    // size hint is used.
    return cell->hasHeightForWidth() ? cell->heightForWidth(width) : cell->sizeHint().height();
}

void ScheduleOrderDetailViewController::fillTextRow(int row, UITableViewCell *cell) const
{
    // Without a record the labels get empty strings, so a reused or sizing cell never keeps an
    // earlier record's text.
    const std::optional<OrderSummaryInfo> info = summary();
    if (row == kMessageRow) {
        if (auto *message = qobject_cast<ScheduledMessageTableViewCell *>(cell))
            message->scheduledLabel()->setText(info ? info->deliveryMessage() : QString());
    } else if (row == kLocationRow) {
        if (auto *location = qobject_cast<ScheduleInformationTableViewCell *>(cell))
            fillInformation(location->deliveryLoctionView(), QStringLiteral("ic_delivery_location"),
                            QStringLiteral("Delivery_Location"), info ? info->addressLine() : QString());
    }
}

UITableViewCell *ScheduleOrderDetailViewController::cellForRowAt(UITableView *tableView, const IndexPath &indexPath)
{
    Q_UNUSED(tableView)
    UITableViewCell *cell = nullptr;
    // These cases must match kMessageRow, kLocationRow and the order of the interactor's heights.
    switch (indexPath.row) {
    case 0:
        cell = getScheduleOrderMessageCell();
        break;
    case 1:
        cell = getOrderStatusCell();
        break;
    case 2:
        cell = getTrackCell();
        break;
    case 3:
        cell = getDeliveryLocationCell();
        break;
    case 4:
        cell = getDeliveryTimeSlotCell();
        break;
    case 5:
        cell = getDeliveryReceiverInfoCell();
        break;
    default:
        break;
    }
    // The table needs a cell for every row, so an unknown row or a failed dequeue gets a blank
    // default cell.
    return cell ? cell : new UITableViewCell(UITableViewCell::Style::Default, QString());
}

std::optional<OrderSummaryInfo> ScheduleOrderDetailViewController::summary() const
{
    // Read again on every call, so each cell shows the record as it is now.
    return m_output ? m_output->orderSummaryInfo() : std::nullopt;
}

UITableViewCell *ScheduleOrderDetailViewController::getScheduleOrderMessageCell()
{
    auto *cell = dequeue<ScheduledMessageTableViewCell>(m_orderDetailTableView,
                                                        ScheduledMessageTableViewCellIdentifier);
    if (!cell)
        return nullptr;
    fillTextRow(kMessageRow, cell);
    return cell;
}

UITableViewCell *ScheduleOrderDetailViewController::getOrderStatusCell()
{
    auto *cell = dequeue<CurrentStatusTableViewCell>(m_orderDetailTableView, CurrentStatusTableViewCellIdentifier);
    if (!cell)
        return nullptr;
    // Always the scheduled status: the record's own status is not read.
    cell->statusLabel()->setText(QString());
    cell->currentStatusLabel()->setText(localized(QStringLiteral("Delivery_Scheduled")));
    return cell;
}

UITableViewCell *ScheduleOrderDetailViewController::getTrackCell()
{
    auto *cell = dequeue<OrderDetailTrackingHistoryTableViewCell>(m_orderDetailTableView,
                                                                  TrackingHistoryCellIdentifier);
    if (!cell)
        return nullptr;
    // Set on every dequeue, so a new or reused cell always sends its tap to this screen.
    cell->setDelegate(this);
    return cell;
}

UITableViewCell *ScheduleOrderDetailViewController::getDeliveryLocationCell()
{
    auto *cell = dequeue<ScheduleInformationTableViewCell>(m_orderDetailTableView, DeliveryLocationCellIdentifier);
    if (!cell)
        return nullptr;
    fillTextRow(kLocationRow, cell);
    return cell;
}

UITableViewCell *ScheduleOrderDetailViewController::getDeliveryTimeSlotCell()
{
    auto *cell = dequeue<DeliveryTimeTableViewCell>(m_orderDetailTableView, DeliveryTimeTableViewCellIdentifier);
    if (!cell)
        return nullptr;
    const std::optional<OrderSummaryInfo> info = summary();
    fillInformation(cell->deliveryDateView(), QStringLiteral("ic_delivery_date"), QStringLiteral("Delivery Date"),
                    info ? info->deliveryDate() : QString());
    fillInformation(cell->deliveryTimeView(), QStringLiteral("ic_time_slot"), QStringLiteral("Delivery Time Slot"),
                    info ? info->deliveryTime() : QString());
    return cell;
}

UITableViewCell *ScheduleOrderDetailViewController::getDeliveryReceiverInfoCell()
{
    auto *cell = dequeue<DeliveryReceiverTableViewCell>(m_orderDetailTableView, DeliveryReceiverCellIdentifier);
    if (!cell)
        return nullptr;
    const std::optional<OrderSummaryInfo> info = summary();
    SummaryCellViews::setImage(cell->deliveryInfoIcon(), QStringLiteral("ic_receiver_info"));
    cell->deliveryTitle()->setText(localized(QStringLiteral("From Information")));
    cell->deliveryName()->setText(info ? info->order().client_name : QString());
    // Order has no phone number.
    cell->deliveryPhone()->setText(QString());
    return cell;
}
