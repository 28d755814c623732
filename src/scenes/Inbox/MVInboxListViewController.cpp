/*
 * Builds and drives the inbox screen: a segment menu, a notice strip and two stacked order tables
 * with an error view over them, fed by the presenter through the present* calls and answering
 * table, segment and card-button callbacks. Requests go out through m_output and screen changes
 * through m_router, each skipped when null. The selected segment, m_orderViewType, decides which
 * table shows; an answer for the other list updates its stored orders, message and notice without
 * touching the screen, and loadDataInTable replays them when that segment is chosen. buildView
 * runs at construction; viewDidLoad then adds the refresh controls, sends the first request and
 * starts observing the schedule notification.
 */
#include "scenes/Inbox/MVInboxListViewController.h"

#include "core/PostNotificationName.h"
#include "core/Repository.h"
#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/ContentMessage.h"
#include "kit/CustomAlertView.h"
#include "kit/MVButton.h"
#include "kit/StoryboardRegistry.h"
#include "kit/TableViewCellIdentifier.h"
#include "kit/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/CalendarDay.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/table/UIRefreshControl.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationItem.h"
#include "scenes/Inbox/MVInboxListConfigurator.h"
#include "scenes/Inbox/MVInboxListLogging.h"
#include "scenes/Inbox/MVInboxListRouter.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <limits>
#include <vector>

// Registers this class under the inbox-list identifier, so initialise can build it by that
// identifier.
ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::inboxList, MVInboxListViewController)

MVInboxListViewController *ViewController::inboxListViewController()
{
    return initialise<MVInboxListViewController>(StoryboardIdentifier::inboxList);
}

// Hands back the new screen with its router's data destination, through which a caller passes data
// in before showing it.
NewScreen<MVInboxListRouterDataDestination> MVInboxList::newScreen()
{
    MVInboxListViewController *screen = ViewController::inboxListViewController();
    return {screen, screen->router()->dataDestination().get()};
}

bool MVInboxList::isScreen(const UIViewController *viewController)
{
    // True for this class and any subclass of it, since dynamic_cast accepts derived types.
    return dynamic_cast<const MVInboxListViewController *>(viewController) != nullptr;
}

namespace {

// Title shown by both refresh controls.
const QString kPullToRefresh = QStringLiteral("Pull to refresh");

// QLabel draws its text in the WindowText role, so changing that palette entry recolours only this
// label's text.
void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

MVInboxListViewController::MVInboxListViewController(QWidget *parent)
    : UIViewController(parent)
{
    // The widget tree exists from construction, so the accessors return live widgets even before
    // viewDidLoad.
    buildView();
}

MVInboxListViewController::~MVInboxListViewController()
{
    // No old inbox answers a notification (after a sign-out, for one).
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MVInboxListViewController::setRouter(std::unique_ptr<MVInboxListRouter> router)
{
    m_router = std::move(router);
}

// The screen's "storyboard": segment menu on top, the two tables below it
// in one place, the error view over them.
void MVInboxListViewController::buildView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_segmentMenuView = new SegmentMenuView(this);
    m_segmentMenuView->setObjectName(QStringLiteral("segmentMenuView"));
    layout->addWidget(m_segmentMenuView);

    m_listNoticeView = new QWidget(this);
    m_listNoticeView->setObjectName(QStringLiteral("listNoticeView"));
    auto *noticeLayout = new QVBoxLayout(m_listNoticeView);
    noticeLayout->setContentsMargins(16, 8, 16, 8);
    m_listNoticeLabel = new QLabel(m_listNoticeView);
    m_listNoticeLabel->setObjectName(QStringLiteral("listNoticeLabel"));
    m_listNoticeLabel->setAlignment(Qt::AlignCenter);
    m_listNoticeLabel->setWordWrap(true);
    noticeLayout->addWidget(m_listNoticeLabel);
    // Hidden until showListNotice finds a notice for the selected list.
    m_listNoticeView->hide();
    layout->addWidget(m_listNoticeView);

    auto *lists = new QWidget(this);
    auto *grid = new QGridLayout(lists);
    grid->setContentsMargins(0, 0, 0, 0);
    m_ordersInProgressTableView = new UITableView(lists);
    m_ordersInProgressTableView->setObjectName(QStringLiteral("ordersInProgressTableView"));
    m_ordersCompletedTableView = new UITableView(lists);
    m_ordersCompletedTableView->setObjectName(QStringLiteral("ordersCompletedTableView"));
    for (UITableView *table : {m_ordersInProgressTableView, m_ordersCompletedTableView})
        table->setSeparatorStyle(UITableView::SeparatorStyle::None);
    // Both lists share the screen's title: each is named after its segment.
    m_ordersInProgressTableView->setAccessibleName(localized(QStringLiteral("In Progress")));
    m_ordersCompletedTableView->setAccessibleName(localized(QStringLiteral("Completed")));

    m_errorView = new QWidget(lists);
    m_errorView->setObjectName(QStringLiteral("errorView"));
    // The table below still takes the pull that retries.
    m_errorView->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *errorLayout = new QVBoxLayout(m_errorView);
    errorLayout->setSpacing(12);
    m_errorImageView = new QLabel(m_errorView);
    m_errorImageView->setObjectName(QStringLiteral("errorImageView"));
    m_errorImageView->setPixmap(UIImage::named(QStringLiteral("inbox/ic_no_orders")));
    m_errorImageView->setAlignment(Qt::AlignCenter);
    m_errorMessageLabel = new QLabel(m_errorView);
    m_errorMessageLabel->setObjectName(QStringLiteral("errorMessageLabel"));
    m_errorMessageLabel->setAlignment(Qt::AlignCenter);
    m_errorMessageLabel->setWordWrap(true);
    // Stretch 1 above and 2 below places the image and message at about a third of the height.
    errorLayout->addStretch(1);
    errorLayout->addWidget(m_errorImageView);
    errorLayout->addWidget(m_errorMessageLabel);
    errorLayout->addStretch(2);

    // All three share grid cell 0,0, so they stack in one place; which table shows is set by hide
    // and show calls, and raise keeps the error view drawn over both tables.
    grid->addWidget(m_ordersInProgressTableView, 0, 0);
    grid->addWidget(m_ordersCompletedTableView, 0, 0);
    grid->addWidget(m_errorView, 0, 0);
    m_errorView->raise();
    // Stretch factor 1 gives the stacked lists all the height the menu and notice leave.
    layout->addWidget(lists, 1);
}

void MVInboxListViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    // Requests elsewhere check m_output and m_router for null, so nothing is sent or routed if
    // this configuration leaves them unset.
    MVInboxListConfigurator::sharedInstance().configure(this);
}

void MVInboxListViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    setNavigationBar();
    // The error view starts hidden and appears only when a message is shown in it.
    m_errorView->hide();

    // Each table gets its own refresh control; a pull emits valueChanged, which sends the request
    // for the selected segment.
    m_orderCompletdRefreshControl = new UIRefreshControl;
    m_orderCompletdRefreshControl->setAttributedTitle(kPullToRefresh);
    connect(m_orderCompletdRefreshControl, &UIRefreshControl::valueChanged, this,
            &MVInboxListViewController::refreshCompletedOrder);
    m_ordersCompletedTableView->setRefreshControl(m_orderCompletdRefreshControl);

    m_orderInprogressRefreshControl = new UIRefreshControl;
    m_orderInprogressRefreshControl->setAttributedTitle(kPullToRefresh);
    connect(m_orderInprogressRefreshControl, &UIRefreshControl::valueChanged, this,
            &MVInboxListViewController::refreshInProgressOrder);
    m_ordersInProgressTableView->setRefreshControl(m_orderInprogressRefreshControl);

    // The presenter gets the in-progress table first, then the selected segment's list is asked
    // for, InProgress by default.
    if (m_output) {
        m_output->viewDidLoad(m_ordersInProgressTableView);
        m_output->getMyOrdersList(m_orderViewType);
    }

    // Observes for the controller's lifetime; the lambda captures this, which is why the
    // destructor removes the observer.
    NotificationCenter::defaultCenter().addObserver(
        PostNotificationName(PostNotificationName::scheduleNotification).rawValue(), this,
        [this](const Notification &notification) { postRemoteNotificationHandler(notification); });
}

void MVInboxListViewController::setNavigationBar()
{
    navigationItem()->setHidesBackButton(true);
    setNavigationTitle(this, localized(QStringLiteral("Inbox_Title")));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::screenBG());
    setPalette(palette);
    // Only the in-progress table shows at first, matching the default segment and the menu's
    // initial selection.
    m_ordersCompletedTableView->hide();
    for (UITableView *table : {m_ordersInProgressTableView, m_ordersCompletedTableView}) {
        // Rows size to their content; 200 is only the estimate used before a cell is measured.
        table->setEstimatedRowHeight(200);
        table->setRowHeight(UITableView::automaticDimension);
    }
    setTextColor(m_errorMessageLabel, AppColors::appThemeColor());
    setTextColor(m_listNoticeLabel, AppColors::appThemeColor());
    SideMenuController::addLeftBarButtonWithImage(this, QStringLiteral("ic_menu_white"));
    // containerOf is looked up again for each call, and each step is skipped when there is no
    // side-menu container; the removals come before the additions.
    if (auto *container = SideMenuController::containerOf(this))
        container->removeLeftGestures();
    if (auto *container = SideMenuController::containerOf(this))
        container->removeRightGestures();
    if (auto *container = SideMenuController::containerOf(this))
        container->addLeftGestures();
    if (auto *container = SideMenuController::containerOf(this))
        container->addRightGestures();
    m_segmentMenuView->setDelegate(this);
    // This controller is data source and delegate of both tables; usesTwoSections tells them
    // apart.
    for (UITableView *table : {m_ordersInProgressTableView, m_ordersCompletedTableView}) {
        table->setDelegate(this);
        table->setDataSource(this);
    }
}

void MVInboxListViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // Only the in-progress list is refreshed on appearing, and only when the stored flag asks for
    // it.
    if (m_orderViewType == MyOrdersViewType::InProgress)
        refreshInprogressOrder();
}

void MVInboxListViewController::refreshInprogressOrder()
{
    const QVariant flag = Repository::user().objectForKey(Repository::UserSpecific::refreshInprogressOrder);
    // A missing value, or one that is not a bool, counts as false and nothing is requested.
    if (flag.typeId() != QMetaType::Bool || !flag.toBool())
        return;
    if (m_output)
        m_output->getMyOrdersList(m_orderViewType);
    // Clearing the flag makes later appearances skip the request until something sets it again; it
    // is cleared even when m_output is null.
    Repository::user().saveObject(false, Repository::UserSpecific::refreshInprogressOrder);
}

// Pull-to-refresh slots: each asks for the selected segment's list, which is the table on show and
// so the one pulled.
void MVInboxListViewController::refreshCompletedOrder()
{
    if (m_output)
        m_output->getMyOrdersList(m_orderViewType);
}

void MVInboxListViewController::refreshInProgressOrder()
{
    if (m_output)
        m_output->getMyOrdersList(m_orderViewType);
}

void MVInboxListViewController::postRemoteNotificationHandler(const Notification &notification)
{
    Q_UNUSED(notification)
    // A push, or the start handing over to the inbox: nothing the receiver
    // did, so nothing waits for it.
    if (m_output)
        m_output->reloadMyOrdersListBehind(m_orderViewType);
}

void MVInboxListViewController::presentContentTableViewWithCells(const MVInboxCellRegistrations &cellsForTableView)
{
    m_ordersInProgressTableView->setBackgroundColor(AppColors::myOrderBG());
    m_ordersCompletedTableView->setBackgroundColor(AppColors::myOrderBG());
    // Both tables register every cell kind, so any identifier can be dequeued from either.
    for (const MVInboxCellRegistration &cell : cellsForTableView) {
        m_ordersInProgressTableView->registerNib(cell.nib, cell.identifier);
        m_ordersCompletedTableView->registerNib(cell.nib, cell.identifier);
    }
}

void MVInboxListViewController::showErrorView(const QString &message)
{
    // Over the list on show, in its place: heard where it appears.
    const UITableView *list = m_orderViewType == MyOrdersViewType::InProgress ? m_ordersInProgressTableView
                                                                              : m_ordersCompletedTableView;
    ContentMessage::show(m_errorView, m_errorMessageLabel, message, list);
}

void MVInboxListViewController::presentOrderList(const MVInboxOrderList &orders, MyOrdersViewType orderViewType,
                                                 bool isError, const QString &message)
{
    // Both spinners stop, whichever list answered.
    for (UIRefreshControl *control : {m_orderInprogressRefreshControl, m_orderCompletdRefreshControl}) {
        if (control)
            control->endRefreshing();
    }

    // The answer goes to the lists of its own request; what is on screen
    // changes only when that list is the one selected.
    const bool shown = orderViewType == m_orderViewType;
    const bool inProgress = orderViewType == MyOrdersViewType::InProgress;
    // An answer of the list's own is its latest: a notice that it was not
    // updated goes.
    noticeOf(orderViewType).reset();
    if (shown)
        showListNotice();
    // Example: a failed in-progress answer while Completed is selected empties both in-progress
    // lists and stores the message; the completed table stays on screen, and a later switch to In
    // Progress shows that message through loadDataInTable.
    if (isError) {
        if (inProgress) {
            m_notScheduledOrders.clear();
            m_scheduledOrders.clear();
            m_inProgressMessage = message;
            m_ordersInProgressTableView->reloadData();
        } else {
            m_completedOrders.clear();
            m_completedMessage = message;
            m_ordersCompletedTableView->reloadData();
        }
        if (shown) {
            // The empty table of the failed list stays under the message, so
            // that a pull can ask again (after a failed first completed load
            // no table would be there to pull otherwise).
            (inProgress ? m_ordersCompletedTableView : m_ordersInProgressTableView)->hide();
            (inProgress ? m_ordersInProgressTableView : m_ordersCompletedTableView)->show();
            showErrorView(message);
        }
        return;
    }

    // A list missing from the answer becomes an empty one through value_or, and counts toward
    // empty.
    bool empty = false;
    if (inProgress) {
        m_notScheduledOrders = orders.notScheduledOrders.value_or(QList<Orders>());
        m_scheduledOrders = sortedByDeliveryDay(orders.scheduledOrders.value_or(QList<Orders>()));
        // On success the stored message becomes the no-orders text, so a later switch to this
        // empty list shows that rather than an old failure.
        m_inProgressMessage = MVInboxNoOrdersFound();
        empty = m_notScheduledOrders.isEmpty() && m_scheduledOrders.isEmpty();
        if (shown) {
            m_errorView->hide();
            m_ordersCompletedTableView->hide();
            m_ordersInProgressTableView->show();
        }
        // The table reloads even when hidden, so it is current when its segment is chosen.
        m_ordersInProgressTableView->reloadData();
    } else {
        m_completedOrders = orders.completedOrders.value_or(QList<Orders>());
        m_completedMessage = MVInboxNoOrdersFound();
        empty = m_completedOrders.isEmpty();
        if (shown) {
            m_errorView->hide();
            m_ordersInProgressTableView->hide();
            m_ordersCompletedTableView->show();
        }
        m_ordersCompletedTableView->reloadData();
    }
    // An empty answer for the selected list shows the no-orders message over its empty table.
    if (shown && empty)
        showErrorView(MVInboxNoOrdersFound());
}

QList<Orders> MVInboxListViewController::sortedByDeliveryDay(const QList<Orders> &orders)
{
    // Calendar days, so no zone can lose one; orders without a day last.
    // The days are sorted with the orders' places, and each order copied
    // once, in its place: a record is large to move about.
    constexpr qint64 noDay = std::numeric_limits<qint64>::max();
    std::vector<std::pair<qint64, qsizetype>> keyed;
    keyed.reserve(size_t(orders.size()));
    for (qsizetype i = 0; i < orders.size(); ++i) {
        const std::optional<QDate> day = CalendarDay::fromText(orders.at(i).delivery_scheduledate);
        keyed.emplace_back(day ? day->toJulianDay() : noDay, i);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Orders> sorted;
    sorted.reserve(orders.size());
    for (const auto &entry : keyed)
        sorted.append(orders.at(entry.second));
    return sorted;
}

void MVInboxListViewController::presentNextScreen(const QString &trackingId, OrderButtonType orderButtonType)
{
    // An empty tracking id gets an alert and no navigation.
    if (trackingId.isEmpty()) {
        CustomAlertView::sharedInstance().showAppAlertView(this, localized(QStringLiteral("Order Information missing")));
        return;
    }
    // Only the Schedule and ReSchedule buttons lead anywhere from here; other types return
    // silently.
    if (orderButtonType != OrderButtonType::ReSchedule && orderButtonType != OrderButtonType::Schedule)
        return;
    if (m_router)
        m_router->scheduleLocationSelectionViewController();
}

void MVInboxListViewController::presentTrackingScreen()
{
    if (m_router)
        m_router->orderTimeLineViewController();
}

void MVInboxListViewController::presentOrderListReloading(MyOrdersViewType orderViewType)
{
    // The list's own wait, in place: what shows stays in use meanwhile.
    if (UIRefreshControl *control = refreshControlOf(orderViewType))
        control->beginRefreshing();
}

void MVInboxListViewController::presentOrderListNotUpdated(MyOrdersViewType orderViewType, const QString &message)
{
    if (UIRefreshControl *control = refreshControlOf(orderViewType))
        control->endRefreshing();
    // Stored through the reference, so the notice survives segment switches and shows again
    // whenever this list is chosen, until presentOrderList resets it.
    noticeOf(orderViewType) = message;
    // Each failure is the outcome of its own reload: heard again, though
    // the words still show from the one before.
    if (orderViewType == m_orderViewType)
        showListNotice(ContentMessage::Heard::AsAnOutcome);
}

UIRefreshControl *MVInboxListViewController::refreshControlOf(MyOrdersViewType orderViewType) const
{
    // Anything other than InProgress maps to the completed control.
    return orderViewType == MyOrdersViewType::InProgress ? m_orderInprogressRefreshControl
                                                         : m_orderCompletdRefreshControl;
}

std::optional<QString> &MVInboxListViewController::noticeOf(MyOrdersViewType orderViewType)
{
    // Returns a reference so callers can set or clear the member itself.
    return orderViewType == MyOrdersViewType::InProgress ? m_inProgressNotice : m_completedNotice;
}

void MVInboxListViewController::showListNotice(ContentMessage::Heard heard)
{
    // Always the selected list's notice, whichever list led to the call.
    const std::optional<QString> &notice = noticeOf(m_orderViewType);
    if (!notice) {
        m_listNoticeView->hide();
        return;
    }
    // Over the list it speaks of, in its place: heard where it appears, and
    // not from under an alert, but once that has gone.
    const UITableView *list = m_orderViewType == MyOrdersViewType::InProgress ? m_ordersInProgressTableView
                                                                              : m_ordersCompletedTableView;
    ContentMessage::show(m_listNoticeView, m_listNoticeLabel, *notice, list, heard);
}

void MVInboxListViewController::presentErrorResponseOutput(bool isError, const QString &message)
{
    if (isError) {
        // Errors use the app's custom alert and stop there.
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
        return;
    }
    // Cancelled, the list asked for again in place as this shows (the
    // interactor sees to it): the server's words, if any, only tell.
    if (message.isEmpty())
        return;
    // A plain alert with an empty title and one Ok action that only dismisses it.
    auto *alert = new UIAlertController(QStringLiteral(""), message, UIAlertController::Style::Alert);
    alert->addAction({localized(QStringLiteral("Ok_Button")), UIAlertAction::Style::Default, {}});
    present(alert, true);
}

void MVInboxListViewController::didSelectSegment(int segmentID)
{
    const MyOrdersViewType previous = m_orderViewType;
    // The menu sends 1 for In Progress and 2 for Completed; any value other than 1 selects
    // Completed.
    m_orderViewType = segmentID == 1 ? MyOrdersViewType::InProgress : MyOrdersViewType::Completed;
    // Choosing the segment already selected changes nothing.
    if (m_orderViewType == previous)
        return;
    // First visit to Completed: the flag is set before any answer, so a failed first load still
    // counts as loaded; showing the completed table is left to presentOrderList.
    if (m_orderViewType == MyOrdersViewType::Completed && !m_isOrderCompletedLoaded) {
        m_errorView->hide();
        showListNotice();
        m_isOrderCompletedLoaded = true;
        m_ordersInProgressTableView->hide();
        if (m_output)
            m_output->getMyOrdersList(MyOrdersViewType::Completed);
        return;
    }
    loadDataInTable(m_orderViewType);
}

void MVInboxListViewController::loadDataInTable(MyOrdersViewType orderViewMode)
{
    m_errorView->hide();
    showListNotice();
    if (orderViewMode == MyOrdersViewType::InProgress) {
        m_ordersCompletedTableView->hide();
        m_ordersInProgressTableView->show();
        // The stored message shows only once an answer has set it; before any answer an empty list
        // shows no error view.
        if (m_notScheduledOrders.isEmpty() && m_scheduledOrders.isEmpty() && m_inProgressMessage)
            showErrorView(*m_inProgressMessage);
    } else {
        m_ordersInProgressTableView->hide();
        m_ordersCompletedTableView->show();
        if (m_completedOrders.isEmpty() && m_completedMessage)
            showErrorView(*m_completedMessage);
    }
}

bool MVInboxListViewController::usesTwoSections(const UITableView *tableView) const
{
    // Each table keeps its own layout, whichever segment is selected.
    return tableView == m_ordersInProgressTableView;
}

int MVInboxListViewController::numberOfSections(UITableView *tableView)
{
    // In-progress: section 0 not scheduled, section 1 scheduled; completed: one section.
    return usesTwoSections(tableView) ? 2 : 1;
}

int MVInboxListViewController::numberOfRowsInSection(UITableView *tableView, int section)
{
    if (!usesTwoSections(tableView))
        return int(m_completedOrders.size());
    return int(section == 0 ? m_notScheduledOrders.size() : m_scheduledOrders.size());
}

UITableViewCell *MVInboxListViewController::cellForRowAt(UITableView *tableView, const IndexPath &indexPath)
{
    // Defaults to the completed kind and list, replaced for the in-progress table according to the
    // section.
    TableViewCellIdentifier kind = TableViewCellIdentifier::completed;
    const QList<Orders> *list = &m_completedOrders;
    if (usesTwoSections(tableView)) {
        kind = indexPath.section == 0 ? TableViewCellIdentifier::notScheduled : TableViewCellIdentifier::scheduled;
        list = indexPath.section == 0 ? &m_notScheduledOrders : &m_scheduledOrders;
    }
    auto *card = qobject_cast<InProgressTableViewCell *>(tableView->dequeueReusableCell(kind.rawValue()));
    // A cell of the wrong type, or a row outside its list, logs a warning and returns that cell
    // unfilled, or a blank cell when none was dequeued.
    if (!card || indexPath.row < 0 || indexPath.row >= list->size()) {
        qCWarning(lcInbox) << "no order card for" << indexPath;
        return card ? card : new UITableViewCell;
    }
    // The card reports its button taps to this controller.
    card->setDelegate(this);
    const Orders &order = list->at(indexPath.row);
    switch (kind) {
    case TableViewCellIdentifier::notScheduled:
        card->setDataForNotScheduledOder(order);
        break;
    case TableViewCellIdentifier::scheduled:
        card->setDataForInProgressOrder(order);
        break;
    case TableViewCellIdentifier::completed:
        card->setDataForCompletedOrder(order);
        break;
    }
    return card;
}

qreal MVInboxListViewController::heightForRowAt(UITableView *tableView, const IndexPath &indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return UITableView::automaticDimension;
}

void MVInboxListViewController::didSelectLeftButton(MVButton *orderInfo)
{
    // Cancelling needs the button's order, for its tracking number; without one nothing happens.
    if (m_output && orderInfo && orderInfo->order())
        m_output->showCancelView(orderInfo->order()->tracking_number);
}

void MVInboxListViewController::didSelectMiddleButton(MVButton *orderInfo)
{
    if (m_output)
        m_output->getOrderDetails(orderInfo);
}

void MVInboxListViewController::didSelectRightButton(MVButton *orderInfo)
{
    if (!m_output || !orderInfo)
        return;
    // Track sends only the tracking number, and nothing when the button has no order; every other
    // type asks for the order's details.
    if (orderInfo->orderButtonType() == OrderButtonType::Track) {
        if (orderInfo->order())
            m_output->assignTrackingNumber(orderInfo->order()->tracking_number);
        return;
    }
    m_output->getOrderDetails(orderInfo);
}
