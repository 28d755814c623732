#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"

#include "core/CoordinateText.h"
#include "core/LogPrinter.h"
#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/CustomAlertView.h"
#include "kit/MVButton.h"
#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"
#include "network/NetworkRequestConstants.h"
#include "platform/foundation/Bundle.h"
#include "platform/geo/GeoServiceError.h"
#include "platform/geo/PlaceLookup.h"
#include "platform/kits/map/MapView.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewLayer.h"
#include "scenes/ScheduleLocationSelection/LocationMapView.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionConfigurator.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionLogging.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionRouter.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::scheduleLocationSelection, ScheduleLocationSelectionViewController)

ScheduleLocationSelectionViewController *ViewController::scheduleLocationViewController()
{
    return initialise<ScheduleLocationSelectionViewController>(StoryboardIdentifier::scheduleLocationSelection);
}

NewScreen<ScheduleLocationSelectionRouterDataDestination> ScheduleLocationSelection::newScreen()
{
    ScheduleLocationSelectionViewController *screen = ViewController::scheduleLocationViewController();
    return {screen, screen->router()->dataDestination().get()};
}

bool ScheduleLocationSelection::isScreen(const UIViewController *viewController)
{
    return dynamic_cast<const ScheduleLocationSelectionViewController *>(viewController) != nullptr;
}

namespace {

// The screen's frames, in points.
constexpr int kEdge = 16;
constexpr int kSearchBarHeight = 48;
constexpr int kConfirmHeight = 48;
constexpr QSize kMarkerSize(40, 52);
constexpr int kDotSide = 8;

QString locating()
{
    return localized(QStringLiteral("Locating_Title"));
}

// text as a sentence of its own, to be read out after another.
QString sentence(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || QStringLiteral(".!?\u2026").contains(trimmed.back()))
        return trimmed;
    return trimmed + u'.';
}

// A number of degrees from an order's text; absent for anything else.
std::optional<double> degrees(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

ScheduleLocationSelectionViewController::ScheduleLocationSelectionViewController(QWidget *parent)
    : UIViewController(parent)
{
    buildView();
}

ScheduleLocationSelectionViewController::~ScheduleLocationSelectionViewController()
{
    // The map outlives nothing here, but its reports must not reach a
    // half-destroyed screen.
    if (m_locationMapView)
        m_locationMapView->setLocationMapViewDelegate(nullptr);
    // The interactor outlives the screen while a lookup is out; its zone
    // check would now ask for nothing and hold the activity indicator over
    // whatever shows next.
    if (m_output)
        m_output->cancelServiceZoneCheck();
}

void ScheduleLocationSelectionViewController::setRouter(std::unique_ptr<ScheduleLocationSelectionRouter> router)
{
    m_router = std::move(router);
}

// The screen's "storyboard": the map over the whole screen with the search
// bar, the marker and its dot laid over it, and the confirm button in a
// bar of its own below.
void ScheduleLocationSelectionViewController::buildView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_locationMapView = new LocationMapView(this);
    m_locationMapView->setObjectName(QStringLiteral("locationMapView"));
    m_locationMapView->installEventFilter(this);
    layout->addWidget(m_locationMapView, 1);

    m_locationSearchBar = new UITextField(m_locationMapView);
    m_locationSearchBar->setObjectName(QStringLiteral("locationSearchBar"));
    // It shows the address; typing happens in the place search.
    m_locationSearchBar->setReadOnly(true);

    m_makerImage = new QLabel(m_locationMapView);
    m_makerImage->setObjectName(QStringLiteral("makerImage"));
    m_makerImage->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_addressDotView = new QWidget(m_locationMapView);
    m_addressDotView->setObjectName(QStringLiteral("addressDotView"));
    m_addressDotView->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_placeSearchButton = new UIButton(m_locationMapView);
    m_placeSearchButton->setObjectName(QStringLiteral("placeSearchButton"));
    connect(m_placeSearchButton, &QAbstractButton::clicked, this,
            &ScheduleLocationSelectionViewController::placeSearchButtonPressed);

    auto *confirmBar = new QWidget(this);
    confirmBar->setObjectName(QStringLiteral("confirmBar"));
    auto *barLayout = new QVBoxLayout(confirmBar);
    barLayout->setContentsMargins(kEdge, kEdge / 2 + 4, kEdge, kEdge);
    // Why the point could not be checked, over the button that checks again.
    m_checkFailedLabel = new QLabel(confirmBar);
    m_checkFailedLabel->setObjectName(QStringLiteral("checkFailedLabel"));
    m_checkFailedLabel->setWordWrap(true);
    m_checkFailedLabel->setAlignment(Qt::AlignCenter);
    m_checkFailedLabel->hide();
    barLayout->addWidget(m_checkFailedLabel);
    m_confirmButton = new MVButton(confirmBar);
    m_confirmButton->setObjectName(QStringLiteral("confirmButton"));
    m_confirmButton->setFixedHeight(kConfirmHeight);
    connect(m_confirmButton, &QAbstractButton::clicked, this,
            &ScheduleLocationSelectionViewController::confirmButtonPressed);
    barLayout->addWidget(m_confirmButton);
    layout->addWidget(confirmBar);
}

void ScheduleLocationSelectionViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    ScheduleLocationSelectionConfigurator::sharedInstance().configure(this);
}

void ScheduleLocationSelectionViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    configureViewOnLoad();
    navigationItem()->setHidesBackButton(true);
    setNavigationTitle(this, localized(QStringLiteral("Delivery_Location")));
    if (m_output)
        m_output->viewdidLoad();
}

void ScheduleLocationSelectionViewController::configureViewOnLoad()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::screenBG());
    setPalette(palette);

    m_locationMapView->setLocationMapViewDelegate(this);
    moveCameraToInitialPoint();

    m_confirmButton->disabled();
    m_confirmButton->setCornerRadius();
    m_confirmButton->setEnabled(false);
    m_confirmButton->setTitle(locating(), UIButton::State::Normal);

    auto *searchIcon = new QLabel;
    searchIcon->setObjectName(QStringLiteral("searchIconView"));
    searchIcon->setGeometry(20, 0, 35, 35);
    searchIcon->setFixedSize(35, 35);
    searchIcon->setAlignment(Qt::AlignCenter);
    searchIcon->setPixmap(UIImage::named(QStringLiteral("icon_search")));
    m_locationSearchBar->setLeftView(searchIcon);
    m_locationSearchBar->setLeftViewMode(UITextField::ViewMode::Always);
    m_locationSearchBar->setTextColor(Qt::black);
    m_locationSearchBar->setPlaceholder(localized(QStringLiteral("Search_for_location")),
                                        AppColors::appPlaceHolderColor());
    m_locationSearchBar->setStyleSheet(
        QStringLiteral("QLineEdit { background: white; border: none; border-radius: 3px; padding-right: 8px; }"));
    ViewLayer *bar = ViewLayer::of(m_locationSearchBar);
    bar->setCornerRadius(3.0);
    bar->setShadowColor(AppColors::withAlpha(Qt::black, 0.9));
    bar->setShadowOffset(QPointF(0, 1.0));
    bar->setShadowOpacity(0.5);
    bar->setShadowRadius(3.0);
    bar->setMasksToBounds(false);

    m_makerImage->setPixmap(UIImage::named(QStringLiteral("location/ic_delivery_marker")));
    m_makerImage->setScaledContents(true);
    ViewLayer *dot = ViewLayer::of(m_addressDotView);
    dot->setBackgroundColor(AppColors::appThemeColor());
    dot->setCornerRadius(kDotSide / 2.0);
    dot->setBorderColor(Qt::white);
    dot->setBorderWidth(1.5);

    m_placeSearchButton->setFlat(true);
    m_placeSearchButton->setCursor(Qt::PointingHandCursor);
    m_placeSearchButton->setAccessibleDescription(localized(QStringLiteral("Search Address")));
    m_placeSearchButton->setToolTip(localized(QStringLiteral("Search Address")));
    // The button lies over the address line and is read as what the line
    // shows; the line itself would only say it again.
    Accessibility::setElementsHidden(m_locationSearchBar, true);
    nameSearchButtonAfterAddress();

    m_locationSearchBar->raise();
    m_makerImage->raise();
    m_addressDotView->raise();
    m_placeSearchButton->raise();
    layoutMapOverlays();
}

void ScheduleLocationSelectionViewController::moveCameraToInitialPoint()
{
    // A scheduled order opens on its delivery point, when it has one.
    const std::optional<Order> order = m_output ? m_output->scheduledOrder() : std::nullopt;
    if (order && order->delivery_isscheduled.value_or(false)) {
        const std::optional<double> latitude = degrees(order->delivery_lat);
        const std::optional<double> longitude = degrees(order->delivery_lng);
        const QGeoCoordinate point = latitude && longitude ? QGeoCoordinate(*latitude, *longitude) : QGeoCoordinate();
        if (point.isValid()) {
            m_locationMapView->moveCameraToLocation(point);
            return;
        }
    }
    m_locationMapView->moveCameraToDefaultLocation();
}

bool ScheduleLocationSelectionViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_locationMapView && event->type() == QEvent::Resize)
        layoutMapOverlays();
    return UIViewController::eventFilter(watched, event);
}

// The search bar across the top; the marker's tip and the dot on the centre
// of the map, the point the camera looks at.
void ScheduleLocationSelectionViewController::layoutMapOverlays()
{
    const QRect map = m_locationMapView->rect();
    const QRect bar(kEdge, kEdge, std::max(0, map.width() - 2 * kEdge), kSearchBarHeight);
    m_locationSearchBar->setGeometry(bar);
    m_placeSearchButton->setGeometry(bar);
    QPainterPath shadow;
    shadow.addRect(QRectF(0, 0, bar.width(), bar.height()));
    ViewLayer::of(m_locationSearchBar)->setShadowPath(shadow);

    const QPoint centre(map.width() / 2, map.height() / 2);
    m_makerImage->setGeometry(centre.x() - kMarkerSize.width() / 2, centre.y() - kMarkerSize.height(),
                              kMarkerSize.width(), kMarkerSize.height());
    m_addressDotView->setGeometry(centre.x() - kDotSide / 2, centre.y() - kDotSide / 2, kDotSide, kDotSide);
    // The map's own buttons stay clear of the search bar.
    m_locationMapView->userMapView()->setControlMargins(QMargins(0, bar.bottom() + 1, 0, 0));
}

void ScheduleLocationSelectionViewController::backButtonPressed()
{
    if (UINavigationController *navigation = navigationController())
        navigation->popViewController(true);
}

void ScheduleLocationSelectionViewController::confirmButtonPressed()
{
    if (m_offersCheckAgain) {
        checkAgain();
        return;
    }
    showCommentsView();
}

void ScheduleLocationSelectionViewController::offerCheckAgain(const QString &reason)
{
    m_offersCheckAgain = true;
    m_checkFailedLabel->setText(reason);
    m_checkFailedLabel->show();
    m_confirmButton->setEnabled(true);
    m_confirmButton->deSelected();
    setTitleForConfirmButton(localized(QStringLiteral("Check_Again_Button")));
}

void ScheduleLocationSelectionViewController::withdrawCheckAgain()
{
    m_offersCheckAgain = false;
    m_checkFailedLabel->hide();
    m_checkFailedLabel->clear();
}

// The point under the marker is looked up again, its address first, as
// when the map comes to rest.
void ScheduleLocationSelectionViewController::checkAgain()
{
    withdrawCheckAgain();
    MapView *map = m_locationMapView->userMapView();
    // The button goes off while the point is checked: the keyboard waits on
    // the map, where the outcome is read out.
    if (m_confirmButton->hasFocus())
        map->setFocus(Qt::OtherFocusReason);
    m_confirmButton->setEnabled(false);
    m_confirmButton->disabled();
    setTitleForConfirmButton(locating());
    map->setAccessibleStatus(QString());
    m_locationMapView->reverseGeocodeCoordinate(map->camera().target);
}

void ScheduleLocationSelectionViewController::showCommentsView()
{
    UIWindow *window = UIApplication::shared()->keyWindow();
    if (!window)
        window = containingWindow();
    if (!window) {
        qCWarning(lcScheduleLocation) << "no window for the notes overlay";
        return;
    }
    auto *overlay = new UserInputView(window->rect());
    overlay->setDelegate(this);
    m_userInputView = overlay;
    window->addSubview(overlay);
}

void ScheduleLocationSelectionViewController::placeSearchButtonPressed()
{
    if (m_router)
        m_router->presentPlaceSearch(this);
}

void ScheduleLocationSelectionViewController::presentServiceResponseOutput(bool isError, const QString &message)
{
    withdrawCheckAgain();
    m_confirmButton->setEnabled(!isError);
    if (isError)
        m_confirmButton->disabled();
    else
        m_confirmButton->setSelected();
    setTitleForConfirmButton(message);
    tellWhereTheMapRests(isError, message);
}

void ScheduleLocationSelectionViewController::presentServiceCheckFailure(const QString &message)
{
    offerCheckAgain(message);
    tellWhereTheMapRests(true, message);
}

void ScheduleLocationSelectionViewController::tellWhereTheMapRests(bool isError, const QString &message)
{
    if (!m_locationCoordinate)
        return;
    // Whether the point is served, in words; a refusal without words is
    // still one.
    const QString answer = !isError           ? localized(QStringLiteral("Delivery_Available"))
                           : message.isEmpty() ? localized(QStringLiteral("SERVICE_NOT_AVAILABLE_MSG"))
                                               : message;
    const QString status = sentence(m_locationSearchBar->text()) + u' ' + sentence(answer);
    // Read out where the keyboard is (the map, as it pans), and kept on the
    // map for a screen reader to read again.
    m_locationMapView->userMapView()->setAccessibleStatus(status);
    Accessibility::announce(this, status);
}

void ScheduleLocationSelectionViewController::nameSearchButtonAfterAddress()
{
    const QString shown = m_locationSearchBar->text();
    m_placeSearchButton->setAccessibleName(shown.isEmpty() ? m_locationSearchBar->placeholderText() : shown);
}

void ScheduleLocationSelectionViewController::setTitleForConfirmButton(const QString &title)
{
    m_confirmButton->setTitle(title.isEmpty() ? localized(QStringLiteral("Confirm_Location")) : title,
                              UIButton::State::Normal);
}

void ScheduleLocationSelectionViewController::didUserMovesMap()
{
    withdrawCheckAgain();
    m_confirmButton->setEnabled(false);
    setTitleForConfirmButton(locating());
    // What was said of the point being left no longer holds.
    m_locationMapView->userMapView()->setAccessibleStatus(QString());
    // An answer for the point being left must not turn the button on.
    if (m_output)
        m_output->cancelServiceZoneCheck();
}

QString ScheduleLocationSelectionViewController::addressLine(const Placemark &address)
{
    if (address.thoroughfare)
        return *address.thoroughfare;
    if (!address.addressLines.isEmpty())
        return address.addressLines.first();
    if (address.subLocality)
        return *address.subLocality;
    if (address.locality)
        return *address.locality;
    return QString::fromUtf16(noPartsAddress);
}

void ScheduleLocationSelectionViewController::didReceivereverseGeocodeCoordinateInformation(
    const Placemark &address, const QGeoCoordinate &coordinate, double mapZoomLevel)
{
    Q_UNUSED(mapZoomLevel)
    const MVAddress place{addressLine(address), address.country.value_or(QString()), coordinate};
    m_locationCoordinate = coordinate;
    // A picked place's own point is named as picked; a rest anywhere else
    // forgets the pick.
    if (m_pickedPlace && m_pickedPlace->point != coordinate)
        m_pickedPlace.reset();
    if (m_pickedPlace)
        m_locationSearchBar->setText(m_pickedPlace->name);
    else
        m_locationSearchBar->setText(place.address.isEmpty() ? QString::fromUtf16(emptyAddress) : place.address);
    m_locationSearchBar->setCursorPosition(0);
    nameSearchButtonAfterAddress();
    withdrawCheckAgain();
    m_confirmButton->setEnabled(false);
    setTitleForConfirmButton(locating());
    if (m_output)
        m_output->checkServiceZone(coordinate);
}

void ScheduleLocationSelectionViewController::didReceivereverseGeocodeCoordinateError(const PlatformError &error)
{
    // A geocoder that failed, rather than found nothing at the point, is
    // said so under the button, which asks again.
    const bool nothingThere = error.domain.isEmpty() && error.code == LocationMapView::noAddressErrorCode;
    if (!nothingThere)
        offerCheckAgain(NetworkRequestConstants().FailureMSG(GeoServiceError::fault(error)));
    showAlert(localized(QStringLiteral("Failed to get location information")));
}

void ScheduleLocationSelectionViewController::didSelectConfirm(const QString &inputText)
{
    if (inputText.isEmpty()) {
        showAlert(localized(QStringLiteral("Enter_Driver_Comments")));
        return;
    }
    if (!m_locationCoordinate) {
        qCWarning(lcScheduleLocation) << "a note confirmed before any point had an address";
        return;
    }
    const LocationDetails location{coordinateText(m_locationCoordinate->latitude()),
                                   coordinateText(m_locationCoordinate->longitude()), m_locationSearchBar->text(),
                                   inputText};
    if (m_output)
        m_output->assignLocationDetails(location);
    if (m_router)
        m_router->scheduleDeliveryInformationViewController();
}

void ScheduleLocationSelectionViewController::didSelectCancel()
{
    LogPrinter::printLog(QStringLiteral("UserInputViewDelegate is calling with cancel option"), LogType::All);
}

void ScheduleLocationSelectionViewController::didSelectPlace(const Place &place)
{
    MapView *map = m_locationMapView->userMapView();
    const double zoom = map->camera().zoom;
    m_locationMapView->moveCameraToSearchLocation(place.coordinate,
                                                  zoom < LocationMapView::streetZoom ? LocationMapView::streetZoom : zoom);
    // The name waits for the point's rest, its address and check; the
    // camera's target is the point as the map keeps it (clamped, wrapped).
    const QString name = place.name.trimmed().isEmpty() ? place.formattedAddress.trimmed() : place.name.trimmed();
    if (name.isEmpty())
        m_pickedPlace.reset();
    else
        m_pickedPlace = PickedPlace{map->camera().target, name};
}

void ScheduleLocationSelectionViewController::didFailToFetchPlace()
{
    LogPrinter::printLog(QStringLiteral("didFailToFetchPlace"), LogType::All);
    showAlert(localized(QStringLiteral("Failed to get location information")));
}

void ScheduleLocationSelectionViewController::didErrorInPlaceSearch()
{
    LogPrinter::printLog(QStringLiteral("didErrorInPlaceSearch"), LogType::All);
    showAlert(localized(QStringLiteral("Failed to get location information")));
}

void ScheduleLocationSelectionViewController::showAlert(const QString &message)
{
    CustomAlertView::sharedInstance().showAppAlertView(this, message);
}
