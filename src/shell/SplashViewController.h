#pragma once

#include "core/LocationManagerDelegate.h"
#include "kit/LoadFailureView.h"
#include "platform/animation/LottieAnimationView.h"
#include "platform/ui/UIViewController.h"
#include "shell/AppDelegate.h"
#include "shell/SplashProtocols.h"

#include <QLabel>
#include <QPointer>

#include <memory>

class AppError;
class QTimer;
class SplashRouter;
class UIAlertController;

// The first screen of every launch. While the launch animation loops it runs
// the start-up: the user's country, device registration, the update check,
// the service countries, then — once — sign-in or the side-menu container
// with the inbox, and the pending push or link. The start-up is the person's
// wait, held and heard as any wait (ActivityIndicator::lockViewUnseen: the
// animation is its picture) until it hands over or stops to say why.
//
// What nobody asked for, the device's registration and the update check,
// goes out side by side, and the start waits for the two together no longer
// than NetworkService::dispensableAnswerDeadline() from then: past it, it
// goes on as without an update, the device unregistered for now. Their
// answers still count when they come: a late registration stores the
// device id, a late mandatory update or maintenance is shown over whatever
// shows by then and stops the start where it has not handed over yet; a
// late optional update is left for the next start.
//
// A start-up stopped by the service countries failing with none kept says
// why, by an alert and then under the animation, with a Try again
// (LoadFailureView: its button and F5). It goes on by Try again, when the
// user comes back to the app after the failure was told with the app
// before them, or, when no answer came, when the network comes back; Try
// again and the return take one road, resumeStart().
//
// It observes "PostRemoteNotification" for as long as it exists, and it
// stays alive for the whole process (also after the container replaced its
// stack), so pushes and links are routed after the start-up too.
class SplashViewController : public UIViewController,
                             public SplashViewControllerInput,
                             public SplashPresenterOutput,
                             public LocationManagerDelegate
{
    Q_OBJECT
public:
    static constexpr int maxExpiredAccessTries = 3;
    static constexpr int expiredAccessRetryDelayMs = 1000;

    explicit SplashViewController(QWidget *parent = nullptr);
    ~SplashViewController() override;

    // How the splash looks when it comes: its background, and its logo and
    // launch animation, centred in a view of the given size.
    [[nodiscard]] static QColor backgroundColor();
    [[nodiscard]] static QString animationName();
    [[nodiscard]] static QRect logoFrame(const QSize &viewSize);

    [[nodiscard]] const std::shared_ptr<SplashViewControllerOutput> &output() const { return m_output; }
    void setOutput(std::shared_ptr<SplashViewControllerOutput> output) { m_output = std::move(output); }
    [[nodiscard]] SplashRouter *router() const { return m_router.get(); }
    void setRouter(std::unique_ptr<SplashRouter> router);

    [[nodiscard]] QWidget *splashView() const { return m_splashView; }
    [[nodiscard]] QLabel *logoImageView() const { return m_logoImageView; }
    [[nodiscard]] LottieAnimationView *animationView() const { return m_animationView; }
    [[nodiscard]] bool isNextScreenOpened() const { return m_isNextScreenOpened; }

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // LocationManagerDelegate
    void didUpdateLocation(const QGeoCoordinate &location) override;
    void didFailUpdate(const PlatformError &error) override;
    void didUserDenied() override;

    // The start-up steps.
    void getRegionFromMobileSimCardOrLocale();
    void navigateNextScreen();
    void registerDevice();
    void getServiceCountryList();
    void openNextScreen();
    void navigateSignInViewScene();
    void openNotificationScreen();
    void goToStoreForUpdate();

    // SplashPresenterOutput / SplashViewControllerInput
    void presentAppMandatoryUpdate(const QString &message) override;
    void presentAppOptionalUpdate(const QString &message) override;
    void presentAppMaintainence(const QString &message) override;
    void presentAppNoUpdate() override;
    void presentGetOrderOutput(bool isError, const QString &message) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // RequestFailed: the server refused; NoNetwork: no answer came.
    enum class Stop { None, RequestFailed, NoNetwork, OptionalUpdateInStore };

    // What the update check's verdict leaves standing: the start stopped by
    // a mandatory update or maintenance, which no sign-out lifts.
    enum class UpdateStop {
        None,
        Mandatory,
        Maintenance
    };

    void postRemoteNotificationHandler();
    void registerDevice(int attempt);
    void deviceRegistered(const QJsonObject &result);
    void deviceRegistrationFailed(const AppError &error);
    void registrationEnded();
    // On to the service countries once the registration and the update
    // check are both in, or once the start's bound has passed; at most once
    // a run.
    void goOnPastDispensable(bool boundPassed);
    // The verdict is in: the start no longer waits at the bound. False when
    // it had gone on already (a late verdict).
    bool stopWaitingForDispensable(const char *verdict);
    void presentUpdateStop();
    // Update, and before it for an optional update Later, which goes on.
    void presentUpdatePrompt(const QString &message, bool optional);
    void keepUpdatePrompt(UIAlertController *alert);
    // The start-up's wait, held once from each run of the chain until it
    // hands over or stops to say why.
    void holdStartUpWait();
    void releaseStartUpWait();
    void sessionEnded();
    void getServiceCountryList(int attempt);
    void serviceCountryListFailed(const AppError &error);
    void proceedWithCountryList(const QJsonObject &result);
    void layoutSplash();
    // On from where the start-up stopped for the user, if it did: the
    // return to the app, and Try again after a failure.
    void resumeStart();
    // The user is back in the app: on, unless what stopped is a failure
    // told while the app was not before them (first shown at launch, or
    // while they were away), which they have yet to see.
    void resumeAfterReturn();
    void stopOnFailure(const AppError &error);
    // Made at the first failure that stops the start-up: most starts never
    // need it.
    LoadFailureView *failureInPlace();
    void goOnAfterFailure();
    void networkChanged();
    void keepAliveAfterLeavingWindow();

    std::shared_ptr<SplashViewControllerOutput> m_output;
    std::unique_ptr<SplashRouter> m_router;
    QPointer<QWidget> m_splashView;
    QPointer<QLabel> m_logoImageView;
    // A stopping failure's words and Try again, under the animation.
    QPointer<LoadFailureView> m_loadFailureView;
    bool m_isNextScreenOpened = false;
    bool m_holdsStartUpWait = false;
    // The run at the bound, and which of its requests are still out.
    bool m_waitsForDispensable = false;
    bool m_registering = false;
    bool m_checkingForUpdate = false;
    QTimer *m_dispensableBound = nullptr;
    bool m_watchesWindowRoot = false;
    QPointer<LottieAnimationView> m_animationView;
    QPointer<AppDelegate> m_appSharedDelegate;
    // Where the start-up stopped and waits for the user to come back.
    Stop m_stop = Stop::None;
    // What the stop said, taken back when the start-up goes on.
    QPointer<UIAlertController> m_stopAlert;
    // The failure was told in the active window: coming back is a try.
    bool m_stopToldInSight = false;
    UpdateStop m_updateStop = UpdateStop::None;
    QString m_updateMessage;
    // The update check's prompt or message on show; a later verdict replaces it.
    QPointer<UIAlertController> m_updatePrompt;
};
