/*
 * One inbox order card, built in code and made through UINib under nibName. buildContent lays out
 * the white card: a status bar, text rows, and three MVButtons below. awakeFromNib then sets the
 * look that is the same for every order. One of the three setData methods picks the buttons and
 * status text for a kind of order, and each ends in bindDataForOrder, which fills the shared
 * labels. Button clicks go to the delegate along with the button itself, which carries the order
 * and action set on it here.
 */
#include "scenes/Inbox/InProgressTableViewCell.h"

#include "core/OrderState.h"
#include "kit/AppColors.h"
#include "kit/AppDateTimeFormatter.h"
#include "kit/MVButton.h"
#include "kit/ViewBorders.h"
#include "platform/foundation/Bundle.h"
#include "platform/table/UINib.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/ViewLayer.h"
#include "scenes/Inbox/EdgeLineFitter.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>

// The key the inbox tables use to make these cards from the UINib registry.
const QString InProgressTableViewCell::nibName = QStringLiteral("InProgressTableViewCell");

namespace {

// The card's "nib": every inbox table makes its cards from it.
const bool nibRegistered = UINib::registerNib(InProgressTableViewCell::nibName,
                                              [] { return new InProgressTableViewCell; });

// Named image for the address icon, set at build and again by bindDataForOrder when a card gets
// its address back.
const QString kAddressIcon = QStringLiteral("inbox/ic_location_pin");

// Live codes that outrank the status code on a card of each kind.
const QStringList &scheduledLiveCodes()
{
    // Built on first call and kept. When an in-progress order's live code is one of these, the
    // live code names the status instead of status_code.
    static const QStringList codes{OrderState(OrderState::missing).rawValue(), OrderState(OrderState::onHold).rawValue(),
                                   OrderState(OrderState::suspended).rawValue()};
    return codes;
}

const QStringList &completedLiveCodes()
{
    // The same for completed cards, with their own set of codes.
    static const QStringList codes{
        OrderState(OrderState::lost).rawValue(), OrderState(OrderState::returnToSender).rawValue(),
        OrderState(OrderState::returnToClient).rawValue(), OrderState(OrderState::cancelled).rawValue(),
        OrderState(OrderState::returned).rawValue()};
    return codes;
}

// A delta of 0 keeps the label's font size; any other delta is floored at 6 points. For example, 8
// points with -3 gives 6. Qt returns -1 from pointSize() for a pixel-sized font, which then also
// lands on 6.
QLabel *makeLabel(QWidget *parent, const char *name, int pointSizeDelta = 0, bool bold = false)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    if (pointSizeDelta)
        font.setPointSize(qMax(6, font.pointSize() + pointSizeDelta));
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// WindowText is the palette role a QLabel draws its text in.
void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

InProgressTableViewCell::InProgressTableViewCell(QWidget *parent)
    : UITableViewCell(parent)
{
    // Mentions the registration flag so that it counts as used. The registration itself runs at
    // static initialisation.
    Q_UNUSED(nibRegistered)
    buildContent();
}

InProgressTableViewCell::~InProgressTableViewCell() = default;

void InProgressTableViewCell::buildContent()
{
    // The code needs contentView to already have a layout; it is used without a check. The margins
    // let the transparent cell background (set in awakeFromNib) show around the card.
    QWidget *content = contentView();
    content->layout()->setContentsMargins(10, 6, 10, 6);

    m_card = new QWidget(content);
    m_card->setObjectName(QStringLiteral("cardView"));
    ViewLayer *cardLayer = ViewLayer::of(m_card);
    cardLayer->setBackgroundColor(Qt::white);
    cardLayer->setCornerRadius(4);
    content->layout()->addWidget(m_card);

    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);

    // The body carries the text rows with their padding. The button bar is added to the card below
    // it, outside those margins.
    auto *body = new QWidget(m_card);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(12, 10, 12, 10);
    bodyLayout->setSpacing(6);
    cardLayout->addWidget(body);

    m_topBarView = new QWidget(body);
    m_topBarView->setObjectName(QStringLiteral("topBarView"));
    auto *topBar = new QHBoxLayout(m_topBarView);
    topBar->setContentsMargins(0, 0, 0, 0);
    topBar->setSpacing(8);
    // The status takes stretch 1, so it wraps in whatever width the fixed date, the time and the
    // next button leave.
    m_statusLabel = makeLabel(m_topBarView, "statusLabel", 0, true);
    m_statusLabel->setWordWrap(true);
    m_dateLabel = makeLabel(m_topBarView, "dateLabel", -1);
    m_dateLabel->setAlignment(Qt::AlignCenter);
    // Wide enough for any "dd-MM-yyyy", so the line on its right edge fits.
    m_dateLabel->setFixedWidth(QFontMetrics(m_dateLabel->font()).horizontalAdvance(QStringLiteral("00-00-0000")) + 12);
    // The fitter keeps the right-edge line added in awakeFromNib on the label's edge as the
    // label's size changes.
    EdgeLineFitter::install(m_dateLabel);
    // Beside a status of one long word (DISPATCHED) on a narrow phone the
    // slot has less room than its text: it is drawn smaller, never cut.
    auto *timeLabel = new UILabel(m_topBarView);
    timeLabel->setObjectName(QStringLiteral("timeLabel"));
    QFont timeFont = timeLabel->font();
    timeFont.setPointSize(qMax(6, timeFont.pointSize() - 1));
    timeLabel->setFont(timeFont);
    // The text shrinks to at most 70% of its size before it no longer fits.
    timeLabel->setAdjustsFontSizeToFitWidth(true);
    timeLabel->setMinimumScaleFactor(0.7);
    m_timeLabel = timeLabel;
    m_nextButton = new UIButton(m_topBarView);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    topBar->addWidget(m_statusLabel, 1);
    topBar->addWidget(m_dateLabel);
    topBar->addWidget(m_timeLabel);
    topBar->addWidget(m_nextButton);
    bodyLayout->addWidget(m_topBarView);

    m_trackingIdLabel = makeLabel(body, "trackingIdLabel");
    m_fromLabel = makeLabel(body, "fromLabel");
    m_fromLabel->setWordWrap(true);
    bodyLayout->addWidget(m_trackingIdLabel);
    bodyLayout->addWidget(m_fromLabel);

    // This row stays hidden; awakeFromNib clears and hides both of its labels.
    auto *insideRow = new QHBoxLayout;
    insideRow->setSpacing(6);
    m_whatsinsideImage = makeLabel(body, "whatsinsideImage");
    m_whatsinsideLabel = makeLabel(body, "whatsinsideLabel");
    insideRow->addWidget(m_whatsinsideImage);
    insideRow->addWidget(m_whatsinsideLabel, 1);
    bodyLayout->addLayout(insideRow);

    auto *addressRow = new QHBoxLayout;
    addressRow->setSpacing(6);
    m_addressImage = makeLabel(body, "addressImage");
    // A fixed 16×16 icon, scaled and top-aligned, so it stays beside the first line of a wrapped
    // address.
    m_addressImage->setFixedSize(16, 16);
    m_addressImage->setScaledContents(true);
    m_addressImage->setPixmap(UIImage::named(kAddressIcon));
    m_addressImage->setAlignment(Qt::AlignTop);
    m_addressLabel = makeLabel(body, "addressLabel");
    m_addressLabel->setWordWrap(true);
    addressRow->addWidget(m_addressImage, 0, Qt::AlignTop);
    addressRow->addWidget(m_addressLabel, 1);
    bodyLayout->addLayout(addressRow);

    m_buttonView = new QWidget(m_card);
    m_buttonView->setObjectName(QStringLiteral("buttonView"));
    auto *buttons = new QHBoxLayout(m_buttonView);
    buttons->setContentsMargins(12, 8, 12, 8);
    buttons->setSpacing(8);
    // Each button gets stretch 1, so the visible ones share the bar's width equally.
    const auto makeButton = [this](const char *name) {
        auto *button = new MVButton(m_buttonView);
        button->setObjectName(QString::fromLatin1(name));
        button->setMinimumHeight(32);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    m_leftButton = makeButton("leftButton");
    m_middleButton = makeButton("middleButton");
    m_rightButton = makeButton("rightButton");
    buttons->addWidget(m_leftButton, 1);
    buttons->addWidget(m_middleButton, 1);
    buttons->addWidget(m_rightButton, 1);
    cardLayout->addWidget(m_buttonView);

    // Each click passes its own button, so the delegate can read the order and action type that
    // the setData methods put on it.
    connect(m_leftButton, &QPushButton::clicked, this, [this] { leftButtonPressed(m_leftButton); });
    connect(m_middleButton, &QPushButton::clicked, this, [this] { middleButtonPressed(m_middleButton); });
    connect(m_rightButton, &QPushButton::clicked, this, [this] { rightButtonPressed(m_rightButton); });
}

// Order-independent look. The right button is drawn selected, the others not. Left and middle get
// default titles; the right button's title is always set by a setData method.
void InProgressTableViewCell::awakeFromNib()
{
    UITableViewCell::awakeFromNib();
    setSelectionStyle(SelectionStyle::None);
    for (QLabel *label : {m_statusLabel, m_dateLabel, m_timeLabel})
        setTextColor(label, AppColors::orderStatusColor());
    for (QLabel *label : {m_trackingIdLabel, m_fromLabel, m_whatsinsideLabel, m_addressLabel})
        setTextColor(label, AppColors::appBodyColor());
    // A 1-point line in the status colour on the date label's right edge, divider between date and
    // time. It lies on the label's own layer, so hiding the label hides it too.
    ViewBorders::addBorder(m_dateLabel, ViewBorder::Right, AppColors::orderStatusColor(), 1.0);
    m_whatsinsideLabel->clear();
    m_whatsinsideImage->clear();
    // Nothing fills the contents line; it takes no room.
    m_whatsinsideLabel->hide();
    m_whatsinsideImage->hide();
    m_leftButton->deSelected();
    m_middleButton->deSelected();
    m_rightButton->setSelected();
    m_leftButton->setTitle(localized(QStringLiteral("Cancel_Button")));
    m_middleButton->setTitle(localized(QStringLiteral("RESCHEDULE_BUTTON")));
    setBackgroundColor(Qt::transparent);
    ViewLayer::of(m_buttonView)->setBackgroundColor(AppColors::myOrderBottomBar());
    ViewBorders::setCustomShadow(m_buttonView);
}

// Only forwards; with SelectionStyle::None from awakeFromNib, selection draws nothing.
void InProgressTableViewCell::setSelected(bool selected, bool animated)
{
    UITableViewCell::setSelected(selected, animated);
}

// Only Cancel and Schedule. The status is a fixed "NOT SCHEDULED", not taken from the order's
// codes.
void InProgressTableViewCell::setDataForNotScheduledOder(const Orders &order)
{
    m_nextButton->hide();
    m_middleButton->hide();
    m_dateLabel->hide();
    m_timeLabel->hide();
    m_leftButton->setOrderButtonType(OrderButtonType::Cancel);
    m_leftButton->setOrder(order);
    m_leftButton->setTitle(localized(QStringLiteral("Cancel_Button")));
    m_rightButton->setOrderButtonType(OrderButtonType::Schedule);
    m_rightButton->setOrder(order);
    m_rightButton->setTitle(localized(QStringLiteral("Schedule_Button")));
    m_statusLabel->setText(localized(QStringLiteral("Not Scheduled")).toUpper());
    bindDataForOrder(order);
}

// All three buttons are shown first, because a reused card may have had some hidden by another
// kind of order.
void InProgressTableViewCell::setDataForInProgressOrder(const Orders &order)
{
    m_nextButton->hide();
    m_leftButton->show();
    m_middleButton->show();
    m_rightButton->show();
    m_middleButton->setTitle(localized(QStringLiteral("RESCHEDULE_BUTTON")));
    m_rightButton->setTitle(localized(QStringLiteral("Track_Order_Title")));
    m_leftButton->setOrder(order);
    m_rightButton->setOrder(order);
    m_middleButton->setOrder(order);
    m_leftButton->setOrderButtonType(OrderButtonType::Cancel);
    m_middleButton->setOrderButtonType(OrderButtonType::ReSchedule);
    m_rightButton->setOrderButtonType(OrderButtonType::Track);
    // Reschedule is then hidden again for an order that cannot be rescheduled.
    m_middleButton->setHidden(!order.is_schedulable);
    applyStatusText(order, scheduledLiveCodes());
    bindDataForOrder(order);
}

void InProgressTableViewCell::setDataForCompletedOrder(const Orders &order)
{
    // Only Track remains; the status uses the completed set of live codes.
    m_leftButton->hide();
    m_middleButton->hide();
    m_nextButton->hide();
    m_rightButton->setOrderButtonType(OrderButtonType::Track);
    m_rightButton->setOrder(order);
    m_rightButton->setTitle(localized(QStringLiteral("Track_Order_Title")));
    applyStatusText(order, completedLiveCodes());
    bindDataForOrder(order);
}

// For example, an in-progress order whose live code is onHold shows onHold's name, whatever its
// status_code. A live code outside liveCodes is ignored, and status_code is used. The text is
// upper-cased either way.
void InProgressTableViewCell::applyStatusText(const Orders &order, const QStringList &liveCodes)
{
    const QString code = liveCodes.contains(order.live_status_code) ? order.live_status_code : order.status_code;
    const std::optional<OrderState> state = OrderState::fromRawValue(code);
    // A code the app does not know still shows what the server calls it.
    const QString text = state ? state->getStatusName(order.status_name) : order.status_name;
    m_statusLabel->setText(text.toUpper());
}

void InProgressTableViewCell::bindDataForOrder(const Orders &order)
{
    // Reformats the server date from the "in" to the "out" format. Empty text here is what
    // addRemoveBorder later reads as "no date".
    m_dateLabel->setText(AppDateTimeFormatter::shared().formatDate(order.delivery_scheduledate,
                                                                   AppDateFomatters::orderProgressDateFormatIn,
                                                                   AppDateFomatters::orderProgressDateFormatOut));
    m_timeLabel->setText(getScheduledTime(order.delivery_timeslot));
    m_trackingIdLabel->setText(localized(QStringLiteral("Tracking ID:")) + u' ' + order.tracking_number);
    m_fromLabel->setText(localized(QStringLiteral("From:")) + u' ' + order.client_name);
    // The label takes the address even when it is empty, so a reused card never keeps an earlier
    // order's address.
    m_addressLabel->setText(order.delivery_address_line);
    // A card that served an order without an address gets its icon back.
    if (order.delivery_address_line.isEmpty())
        m_addressImage->clear();
    else if (m_addressImage->pixmap().isNull())
        m_addressImage->setPixmap(UIImage::named(kAddressIcon));
    // Must run after the date label's text is set above, since it reads that text.
    addRemoveBorder(order.delivery_scheduledate);
}

// Sets visibility both ways: the date and its line show only when the raw date is non-empty and
// also formatted to some text.
void InProgressTableViewCell::addRemoveBorder(const QString &deliveryScheduledate)
{
    // No date, or one that does not read as a day: no date at all (never today's).
    m_dateLabel->setHidden(deliveryScheduledate.isEmpty() || m_dateLabel->text().isEmpty());
}

// The slot must split at '-' into exactly two times, or the time is left empty. For example,
// "09:00-12:00" becomes both times formatted and joined by " - ", while a slot with a second
// hyphen gives "".
QString InProgressTableViewCell::getScheduledTime(const QString &scheduleDateTime) const
{
    const QStringList pieces = scheduleDateTime.split(u'-');
    if (pieces.size() != 2)
        return {};
    return getScheduledTimeOfDay(pieces.at(0)) + QStringLiteral(" - ") + getScheduledTimeOfDay(pieces.at(1));
}

// Formats one end of a slot, giving the formatter an alternate input format as well as the usual
// one.
QString InProgressTableViewCell::getScheduledTimeOfDay(const QString &scheduledTime) const
{
    return AppDateTimeFormatter::shared().formatDateTime(scheduledTime, AppDateFomatters::timeSlotScheduleIn,
                                                         AppDateFomatters::alternateTimeSlotScheduleIn,
                                                         AppDateFomatters::orderProgressTimeFormatOut);
}

// With no delegate, the click is dropped; the same holds for the other two buttons.
void InProgressTableViewCell::leftButtonPressed(MVButton *sender)
{
    if (auto *d = delegate())
        d->didSelectLeftButton(sender);
}

void InProgressTableViewCell::middleButtonPressed(MVButton *sender)
{
    if (auto *d = delegate())
        d->didSelectMiddleButton(sender);
}

void InProgressTableViewCell::rightButtonPressed(MVButton *sender)
{
    if (auto *d = delegate())
        d->didSelectRightButton(sender);
}
