#include "shell/SplashViewController.h"

#include "core/AppError.h"
#include "core/DeeplinkAction.h"
#include "core/LocationManager.h"
#include "core/LogPrinter.h"
#include "core/MVDataHandler.h"
#include "core/NetworkReachability.h"
#include "core/PostNotificationName.h"
#include "core/Repository.h"
#include "core/UserCurrentCountryCode.h"
#include "core/UserSession.h"
#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "kit/CustomAlertView.h"
#include "kit/LoadFailureView.h"
#include "kit/StoryboardRegistry.h"
#include "kit/StringHelpers.h"
#include "kit/ViewController.h"
#include "network/NetworkRequestConstants.h"
#include "network/NetworkService.h"
#include "network/SupportApiRequestBuilder.h"
#include "platform/animation/LottieAnimationView.h"
#include "platform/foundation/JsonMapper.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWindow.h"
#include "shell/AppDelegate.h"
#include "shell/DeviceInfoResponse.h"
#include "shell/ShellLogging.h"
#include "shell/SplashConfigurator.h"
#include "shell/SplashRouter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

SplashViewController *ViewController::splashViewController()
{
    return initialise<SplashViewController>(StoryboardIdentifier::splash);
}

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::splash, SplashViewController)

namespace {

constexpr int logoSide = 160;

QString emptyIfAbsent(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

// What a failed start-up request says to the user.
QString failureMessage(const AppError &error)
{
    return error.msg().isEmpty() ? NetworkRequestConstants().WrongMSG() : error.msg();
}

using StartUpStep = void (SplashViewController::*)(int attempt);
using StartUpFailure = void (SplashViewController::*)(const AppError &error);
using StartUpAnswer = void (SplashViewController::*)(const QJsonObject &data);

// The completion of a start-up request that (splash->*step)(attempt) sent.
// An expired access token sends it again after a moment, up to
// maxExpiredAccessTries in all; a failure the server explains, or a token
// still expired, goes to failed; an answer's data to answered. Once the
// splash has gone, nothing.
ApiCallback startUpCompletion(SplashViewController *splash, StartUpStep step, int attempt, StartUpFailure failed,
                              StartUpAnswer answered)
{
    QPointer<SplashViewController> self(splash);
    return [self, step, attempt, failed, answered](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
        // The start-up's wait is held for the whole chain, not for each
        // request: an answer hides nothing.
        if (!self)
            return;
        if (error && error->code() == accessTokenExpiredCodeConstant
            && attempt < SplashViewController::maxExpiredAccessTries) {
            QTimer::singleShot(SplashViewController::expiredAccessRetryDelayMs, self, [self, step, attempt] {
                if (self)
                    (self->*step)(attempt + 1);
            });
            return;
        }
        if (error && (!error->msg().isEmpty() || error->code() == accessTokenExpiredCodeConstant)) {
            (self->*failed)(*error);
            return;
        }
        if (data)
            (self->*answered)(*data);
    };
}

} // namespace

SplashViewController::SplashViewController(QWidget *parent)
    : UIViewController(parent)
{
    setObjectName(QStringLiteral("SplashViewController"));
    m_splashView = new QWidget(this);
    m_splashView->setObjectName(QStringLiteral("splashView"));
    m_splashView->setAutoFillBackground(true);
    m_logoImageView = new QLabel(m_splashView);
    m_logoImageView->setObjectName(QStringLiteral("logoImageView"));
    m_logoImageView->setAlignment(Qt::AlignCenter);
    // The animation stands in the logo's place once the view has loaded,
    // so the logo is drawn only if it is ever shown: reading the picture
    // would load the SVG libraries before the launch's first request.
    m_logoImageView->installEventFilter(this);
    m_appSharedDelegate = appSharedDelegate();
    m_dispensableBound = new QTimer(this);
    m_dispensableBound->setSingleShot(true);
    connect(m_dispensableBound, &QTimer::timeout, this, [this] { goOnPastDispensable(true); });
    layoutSplash();
}

SplashViewController::~SplashViewController()
{
    releaseStartUpWait();
}

QColor SplashViewController::backgroundColor()
{
    return Qt::white;
}

QString SplashViewController::animationName()
{
    return QStringLiteral("zuvel_runner");
}

QRect SplashViewController::logoFrame(const QSize &viewSize)
{
    return QRect((viewSize.width() - logoSide) / 2, (viewSize.height() - logoSide) / 2, logoSide, logoSide);
}

bool SplashViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_logoImageView && event->type() == QEvent::Show && m_logoImageView->pixmap().isNull())
        m_logoImageView->setPixmap(
            QIcon(QStringLiteral(":/images/shell/splash_logo.svg")).pixmap(logoSide, logoSide));
    return UIViewController::eventFilter(watched, event);
}

void SplashViewController::setRouter(std::unique_ptr<SplashRouter> router)
{
    m_router = std::move(router);
}

void SplashViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    SplashConfigurator::sharedInstance().configure(this);
}

void SplashViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    navigationItem()->setHidesBackButton(true);
    if (m_splashView) {
        QPalette palette = m_splashView->palette();
        palette.setColor(QPalette::Window, backgroundColor());
        m_splashView->setPalette(palette);
    }

    LocationManager &location = LocationManager::shared();
    if (location.isLocationAvailable())
        location.setDelegate(this);
    else
        getRegionFromMobileSimCardOrLocale();

    NotificationCenter::defaultCenter().addObserver(
        PostNotificationName(PostNotificationName::remoteNotificaion).rawValue(), this,
        [this](const Notification &) { postRemoteNotificationHandler(); });

    m_animationView = new LottieAnimationView(animationName(), m_splashView);
    m_animationView->setObjectName(QStringLiteral("animationView"));
    m_animationView->setContentMode(LottieAnimationView::ContentMode::ScaleAspectFit);
    // On the splash's own white: each frame draws the animation alone.
    m_animationView->setBackgroundColor(backgroundColor());
    if (m_logoImageView) {
        m_logoImageView->hide();
        m_animationView->setGeometry(m_logoImageView->geometry());
    }
    m_animationView->show();
    m_animationView->setLoopAnimation(true);
    m_animationView->play();

    // A start-up that stopped for the user (a failed country list told with
    // the app before the user, the store opened for an update) goes on when
    // the user comes back to the app.
    UIApplication *application = UIApplication::shared();
    connect(application, &UIApplication::willEnterForeground, this, &SplashViewController::resumeAfterReturn);
    connect(application, &UIApplication::didBecomeActive, this, &SplashViewController::resumeAfterReturn);
    connect(&UserSession::shared(), &UserSession::ended, this, &SplashViewController::sessionEnded);
}

void SplashViewController::sessionEnded()
{
    if (m_isNextScreenOpened) {
        // The sign-out takes down what showed, a mandatory update's prompt
        // or the maintenance message with the rest, once the outcomes still
        // up have been answered; that still holds, over the sign-in screen
        // the sign-out leaves.
        if (m_updateStop == UpdateStop::None)
            return;
        const QPointer<SplashViewController> self(this);
        const auto presentAgain = [self] {
            if (self)
                QMetaObject::invokeMethod(self, &SplashViewController::presentUpdateStop, Qt::QueuedConnection);
        };
        if (UIWindow *window = m_appSharedDelegate ? m_appSharedDelegate->window() : nullptr)
            window->afterAlertsAnswered(presentAgain);
        else
            presentAgain();
        return;
    }
    // Signed out during the start-up (a token refresh refused): what the
    // start-up still waits for belongs to the ended session and reaches
    // nobody, and its wait, prompts and messages went with the session.
    // It runs again, as every entry into the chain does, and asks anew.
    releaseStartUpWait();
    if (m_stop == Stop::NoNetwork)
        disconnect(&Reachability::shared(), &Reachability::reachabilityChanged, this,
                   &SplashViewController::networkChanged);
    m_stop = Stop::None;
    m_updateStop = UpdateStop::None;
    navigateNextScreen();
}

void SplashViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    if (UINavigationController *navigation = navigationController())
        navigation->setNavigationBarHidden(true, animated);
    if (m_animationView && !m_animationView->isAnimationPlaying())
        m_animationView->play();
}

void SplashViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    navigationItem()->setHidesBackButton(true);
    keepAliveAfterLeavingWindow();
}

void SplashViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    if (m_animationView)
        m_animationView->pause();
}

void SplashViewController::resizeEvent(QResizeEvent *event)
{
    UIViewController::resizeEvent(event);
    layoutSplash();
}

void SplashViewController::layoutSplash()
{
    if (!m_splashView)
        return;
    m_splashView->setGeometry(rect());
    QRect logo = logoFrame(size());
    if (m_loadFailureView && !m_loadFailureView->isHidden()) {
        // The failure's words and Try again under the animation, the two
        // raised as one where a short window leaves too little room below.
        const int needed = m_loadFailureView->hasHeightForWidth() ? m_loadFailureView->heightForWidth(width())
                                                                   : m_loadFailureView->sizeHint().height();
        logo.moveTop(std::max(0, std::min(logo.top(), height() - logo.height() - needed)));
        m_loadFailureView->setGeometry(0, logo.bottom() + 1, width(), height() - logo.bottom() - 1);
    }
    if (m_logoImageView)
        m_logoImageView->setGeometry(logo);
    if (m_animationView)
        m_animationView->setGeometry(logo);
}

void SplashViewController::keepAliveAfterLeavingWindow()
{
    UIWindow *window = containingWindow();
    if (!window || m_watchesWindowRoot)
        return;
    m_watchesWindowRoot = true;
    // The splash keeps routing pushes and links for the whole process, also
    // after the container has replaced its stack as the window's root; the
    // released stack must not take it along.
    connect(window, &UIWindow::rootViewControllerChanged, this, [this, window](UIViewController *root) {
        for (QWidget *w = this; w; w = w->parentWidget()) {
            if (w == root || w == window)
                return;
        }
        removeFromParentViewController();
        hide();
        setParent(nullptr);
        disconnect(window, &UIWindow::rootViewControllerChanged, this, nullptr);
        m_watchesWindowRoot = false;
        if (QCoreApplication *app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
    });
}

// --- Step 1: the user's country -------------------------------------------

void SplashViewController::didUpdateLocation(const QGeoCoordinate &location)
{
    LocationManager::shared().stopUpdatingLocation();
    QPointer<SplashViewController> self(this);
    LocationManager::shared().getCountryISOCode(
        location, [self](const QString &code, const std::optional<PlatformError> &error) {
            if (!self)
                return;
            // No code (a point at sea, a geocoder that knows nothing) is as
            // good as no location: fall back to the SIM and the locale.
            if (error || code.isEmpty()) {
                self->getRegionFromMobileSimCardOrLocale();
                return;
            }
            setUserCurrentCountryCode(code);
            self->navigateNextScreen();
        });
}

void SplashViewController::didFailUpdate(const PlatformError &error)
{
    LogPrinter::printLog(QStringLiteral("didFailUpdate  is calling ") + error.message, LogType::All);
    LocationManager::shared().stopUpdatingLocation();
    getRegionFromMobileSimCardOrLocale();
}

void SplashViewController::didUserDenied()
{
    LogPrinter::printLog(QStringLiteral("didUserDenied  is calling "), LogType::All);
    LocationManager::shared().stopUpdatingLocation();
    getRegionFromMobileSimCardOrLocale();
}

void SplashViewController::getRegionFromMobileSimCardOrLocale()
{
    setUserCurrentCountryCode(LocationManager::shared().countryCodeFromSimLocale());
    navigateNextScreen();
}

void SplashViewController::navigateNextScreen()
{
    holdStartUpWait();
    // The registration and the update check side by side, the registration
    // sent first: the check needs nothing of it (requests go without
    // "X-Device-Id" until there is one). The start waits for the two
    // together, from now, no longer than one bound; either may answer at
    // once, before the other is sent (offline).
    m_waitsForDispensable = true;
    m_registering = true;
    m_checkingForUpdate = bool(m_output);
    m_dispensableBound->start(qRound(NetworkService::dispensableAnswerDeadline() * 1000));
    registerDevice();
    if (m_output)
        m_output->getAppUpdateStatus();
}

void SplashViewController::goOnPastDispensable(bool boundPassed)
{
    if (!m_waitsForDispensable || (!boundPassed && (m_registering || m_checkingForUpdate)))
        return;
    m_waitsForDispensable = false;
    m_dispensableBound->stop();
    if (boundPassed && m_registering)
        qCInfo(lcShell) << "the start goes on before the device's registration answered";
    if (boundPassed && m_checkingForUpdate)
        qCInfo(lcShell) << "the start goes on before the update check answered; its answer counts when it comes";
    getServiceCountryList();
}

bool SplashViewController::stopWaitingForDispensable(const char *verdict)
{
    m_checkingForUpdate = false;
    if (!m_waitsForDispensable) {
        qCInfo(lcShell) << verdict << "answered after the start went on";
        return false;
    }
    m_waitsForDispensable = false;
    m_dispensableBound->stop();
    return true;
}

void SplashViewController::holdStartUpWait()
{
    // A later run of the chain (a denial reported late) goes on behind the
    // screen already opened: nobody waits for it.
    if (m_holdsStartUpWait || m_isNextScreenOpened)
        return;
    m_holdsStartUpWait = true;
    ActivityIndicator::shared().lockViewUnseen();
}

void SplashViewController::releaseStartUpWait()
{
    if (!m_holdsStartUpWait)
        return;
    m_holdsStartUpWait = false;
    ActivityIndicator::shared().unlockUnseen();
}

// --- Step 2: device registration ------------------------------------------

void SplashViewController::registerDevice()
{
    registerDevice(1);
}

void SplashViewController::registerDevice(int attempt)
{
    const QString deviceId = emptyIfAbsent(MVDataHandler::shared().deviceId());
    // The device id names this device to the server on every request.
    qCDebug(lcPersonalData).noquote() << "MVDataHandler.shared.deviceId" << deviceId;
    if (!deviceId.isEmpty()) {
        registrationEnded();
        return;
    }

    NetworkService().execute(SupportApiRequestBuilder::registerDevice(
        startUpCompletion(this, &SplashViewController::registerDevice, attempt,
                          &SplashViewController::deviceRegistrationFailed, &SplashViewController::deviceRegistered)));
}

void SplashViewController::deviceRegistrationFailed(const AppError &error)
{
    // Nobody asked for it and nothing needs the id (requests go without
    // "X-Device-Id" until there is one): the start goes on, and the next
    // one registers the device again.
    qCInfo(lcShell).nospace() << "device registration failed (code " << error.code()
                              << "); the start goes on without a device id";
    registrationEnded();
}

void SplashViewController::deviceRegistered(const QJsonObject &result)
{
    // Stored as well when it comes after the start went on.
    const auto response = JsonMapper::fromJsonObject<DeviceInfo::Response>(result);
    MVDataHandler::shared().setDeviceId(response.device_id);
    registrationEnded();
}

void SplashViewController::registrationEnded()
{
    m_registering = false;
    goOnPastDispensable(false);
}

// --- Step 3: the update outcomes ------------------------------------------

void SplashViewController::presentAppNoUpdate()
{
    m_checkingForUpdate = false;
    // Late, the start has gone on already: nothing to do.
    goOnPastDispensable(false);
}

void SplashViewController::presentAppMandatoryUpdate(const QString &message)
{
    stopWaitingForDispensable("a mandatory update");
    m_updateStop = UpdateStop::Mandatory;
    m_updateMessage = message;
    presentUpdateStop();
}

void SplashViewController::presentAppOptionalUpdate(const QString &message)
{
    if (!stopWaitingForDispensable("an optional update")) {
        // The person is on the screen the start opened by now: an offer
        // they may turn down does not interrupt them. The next start makes
        // it again.
        return;
    }
    releaseStartUpWait();
    m_updateStop = UpdateStop::None;
    presentUpdatePrompt(message, true);
}

void SplashViewController::presentAppMaintainence(const QString &message)
{
    stopWaitingForDispensable("maintenance");
    m_updateStop = UpdateStop::Maintenance;
    m_updateMessage = message;
    presentUpdateStop();
}

void SplashViewController::presentUpdateStop()
{
    releaseStartUpWait();
    switch (m_updateStop) {
    case UpdateStop::None: return;
    case UpdateStop::Maintenance:
        keepUpdatePrompt(CustomAlertView::sharedInstance().showMaintainenceMessage(m_updateMessage));
        return;
    case UpdateStop::Mandatory: break;
    }
    presentUpdatePrompt(m_updateMessage, false);
}

void SplashViewController::presentUpdatePrompt(const QString &message, bool optional)
{
    auto *alert = new UIAlertController(QStringLiteral(""), message, UIAlertController::Style::Alert);
    // Not an outcome a sign-out waits for: it asks for the update.
    alert->setAsks(true);
    QPointer<SplashViewController> self(this);
    if (optional) {
        alert->addAction({StringHelpers::localized(QStringLiteral("Update_Later")), UIAlertAction::Style::Cancel,
                          [self](const UIAlertAction &) {
                              if (self)
                                  self->getServiceCountryList();
                          }});
    }
    alert->addAction({StringHelpers::localized(QStringLiteral("Update")),
                      optional ? UIAlertAction::Style::Default : UIAlertAction::Style::Cancel,
                      [self](const UIAlertAction &) {
                          if (self)
                              self->goToStoreForUpdate();
                      }});
    // Over the splash, or once the start went on, over whatever shows (the
    // window's root and what it presents): never dropped for a screen
    // already presenting something.
    CustomAlertView::sharedInstance().presentAlert(this, alert);
    keepUpdatePrompt(alert);
}

void SplashViewController::keepUpdatePrompt(UIAlertController *alert)
{
    // The latest verdict holds: an earlier one's prompt or message goes.
    if (m_updatePrompt && m_updatePrompt != alert)
        CustomAlertView::sharedInstance().withdraw(m_updatePrompt);
    m_updatePrompt = alert;
}

void SplashViewController::goToStoreForUpdate()
{
    const QUrl url(appStoreURL(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        // Nowhere to update from: on as without an update.
        m_updateStop = UpdateStop::None;
        if (!m_isNextScreenOpened)
            getServiceCountryList();
        return;
    }
    const bool mandatory = m_updateStop == UpdateStop::Mandatory;
    const bool opened = UIApplication::shared()->openURL(url);
    // A mandatory update has no way on: its prompt is back at once, over
    // what shows, whatever the opener does. It may open the store, fail to
    // start, or start and fail later (xdg-open without a handler) without a
    // word to the app; the prompt never waits on it.
    if (mandatory) {
        presentUpdateStop();
        return;
    }
    // An optional one goes on when the user comes back from the store, or
    // at once when nothing could show it.
    if (opened)
        m_stop = Stop::OptionalUpdateInStore;
    else
        getServiceCountryList();
}

void SplashViewController::resumeAfterReturn()
{
    // A failure told while the app was not before the user (a start offline
    // fails before the window first comes up; or they were away) is theirs
    // to see first: coming to it is no try, Try again is. Asking again at
    // once would only take its alert away and say it again.
    if ((m_stop == Stop::RequestFailed || m_stop == Stop::NoNetwork) && !m_stopToldInSight)
        return;
    resumeStart();
}

void SplashViewController::resumeStart()
{
    const Stop stop = m_stop;
    switch (stop) {
    case Stop::None:
        return;
    case Stop::RequestFailed:
    case Stop::NoNetwork:
        goOnAfterFailure();
        return;
    case Stop::OptionalUpdateInStore:
        m_stop = Stop::None;
        getServiceCountryList();
        return;
    }
}

void SplashViewController::stopOnFailure(const AppError &error)
{
    // Said, not swallowed: the user learns why the app does not go on, and
    // has a way on where the alert leaves the keyboard, Try again. Coming
    // back to the app tries again too when the failure was told with the
    // app in sight, and so does the network's return when no answer came.
    releaseStartUpWait();
    m_stop = error.isTransportFailure() ? Stop::NoNetwork : Stop::RequestFailed;
    m_stopToldInSight = isActiveWindow();
    m_stopAlert = failureInPlace()->showFailure(failureMessage(error), nullptr, this);
    layoutSplash();
    if (m_stop == Stop::NoNetwork)
        connect(&Reachability::shared(), &Reachability::reachabilityChanged, this,
                &SplashViewController::networkChanged, Qt::UniqueConnection);
}

LoadFailureView *SplashViewController::failureInPlace()
{
    if (m_loadFailureView)
        return m_loadFailureView;
    m_loadFailureView = new LoadFailureView(m_splashView);
    QPalette palette = m_loadFailureView->palette();
    palette.setColor(QPalette::Window, backgroundColor());
    m_loadFailureView->setPalette(palette);
    // The same road on as the return to the app.
    m_loadFailureView->setTryAgain([this] { resumeStart(); });
    return m_loadFailureView;
}

void SplashViewController::networkChanged()
{
    if (m_stop == Stop::NoNetwork && !m_isNextScreenOpened && isConnectedToInternet())
        goOnAfterFailure();
}

void SplashViewController::goOnAfterFailure()
{
    // Watching the network costs a look at it every second.
    if (m_stop == Stop::NoNetwork)
        disconnect(&Reachability::shared(), &Reachability::reachabilityChanged, this,
                   &SplashViewController::networkChanged);
    m_stop = Stop::None;
    // The message no longer holds; a new failure says its own.
    CustomAlertView::sharedInstance().withdraw(m_stopAlert);
    navigateNextScreen();
}

// --- Step 4: the service countries ----------------------------------------

void SplashViewController::getServiceCountryList()
{
    getServiceCountryList(1);
}

void SplashViewController::getServiceCountryList(int attempt)
{
    // Over a prompt answered with Later, or on return from the store.
    holdStartUpWait();
    const QVariant stored = Repository::device().objectForKey(Repository::DeviceSpecific::servicedCountry);
    if (stored.metaType().id() == QMetaType::QVariantMap)
        proceedWithCountryList(QJsonObject::fromVariantMap(stored.toMap()));

    NetworkService().execute(SupportApiRequestBuilder::getServiceCountryList(
        startUpCompletion(this, &SplashViewController::getServiceCountryList, attempt,
                          &SplashViewController::serviceCountryListFailed, &SplashViewController::proceedWithCountryList)));
}

void SplashViewController::serviceCountryListFailed(const AppError &error)
{
    // A mandatory update or maintenance stopped the start and says why.
    if (m_updateStop != UpdateStop::None)
        return;
    // A next screen opened on the stored copy stays; the failure is only said.
    if (m_isNextScreenOpened)
        CustomAlertView::sharedInstance().showAlertView(failureMessage(error));
    else
        stopOnFailure(error);
}

void SplashViewController::proceedWithCountryList(const QJsonObject &result)
{
    Repository::device().saveObject(result.toVariantMap(), Repository::DeviceSpecific::servicedCountry);
    MVDataHandler::shared().setServiceCountry(JsonMapper::fromJsonObject<ServiceCountryList::Response>(result));
    openNextScreen();
}

// --- Step 5: the next screen and the pending deep link --------------------

void SplashViewController::openNextScreen()
{
    // Not past a mandatory update or maintenance, which may have come late,
    // while the service countries were still out.
    if (m_isNextScreenOpened || m_updateStop != UpdateStop::None)
        return;
    m_isNextScreenOpened = true;
    // Ends as the next screen shows: its own first wait (the inbox's list)
    // takes over as the same wait.
    const auto released = qScopeGuard([this] { releaseStartUpWait(); });
    // A failure told before no longer holds.
    if (m_loadFailureView) {
        m_loadFailureView->contentShown();
        layoutSplash();
    }
    if (emptyIfAbsent(MVDataHandler::shared().userToken()).isEmpty()) {
        navigateSignInViewScene();
        return;
    }
    if (m_router)
        m_router->createMenuView();
    openNotificationScreen();
}

void SplashViewController::navigateSignInViewScene()
{
    if (m_router)
        m_router->navigateToSignInScreen();
}

void SplashViewController::openNotificationScreen()
{
    if (!m_appSharedDelegate)
        return;
    const RemoteNotificationDeepLink &model = m_appSharedDelegate->appCommunicationModel();
    if (model.isFromPush() && model.action() && *model.action() == DeeplinkAction::track) {
        if (m_router)
            m_router->orderTimeLineViewController(model.orderId());
        return;
    }
    NotificationCenter::defaultCenter().post(PostNotificationName(PostNotificationName::scheduleNotification).rawValue(),
                                             this);
}

void SplashViewController::postRemoteNotificationHandler()
{
    if (emptyIfAbsent(MVDataHandler::shared().userToken()).isEmpty())
        navigateSignInViewScene();
    else
        openNotificationScreen();
}

void SplashViewController::presentGetOrderOutput(bool isError, const QString &)
{
    if (!isError && m_router)
        m_router->openNotficationScreen();
}
