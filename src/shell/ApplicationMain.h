#pragma once

#include "platform/links/LaunchRequest.h"

#include <QString>

#include <memory>
#include <optional>

class AppDelegate;
class QApplication;
class QTextStream;
class SingleInstance;
class UIApplication;
class UIWindow;

// The application start: gives the application object its delegate and the
// delegate its window, routes the life-cycle, push and link callbacks to the
// delegate, finishes launching with the command line's link or push, and
// runs the event loop.
class ApplicationMain
{
public:
    // The application object, named as the app, its requests going through
    // the proxy the environment names (HttpIdentity). A start without a display
    // (WindowSystemStart) says so on errors alone, no window being there to
    // show it in, and the process ends here with status 1, as a start
    // that does not open ends.
    [[nodiscard]] static std::unique_ptr<QApplication> makeApplication(int &argc, char **argv, QTextStream &errors);

    // The links of the one app on this user's stores: its turn in the data
    // folder (QStandardPaths' AppDataLocation, where the stores are),
    // whatever the environment says of the display; its socket in the
    // user's private runtime folder, so that no other user can stand in
    // for the running app and receive its links.
    [[nodiscard]] static std::unique_ptr<SingleInstance> linksForStores();

    // The start as main makes it: hands the request to the app running on
    // the same stores (0), or says why it does not open (1, tellNotOpened()),
    // or is the app (run()).
    static int start(QApplication &app, SingleInstance &links, const LaunchRequest &request, QTextStream &errors);

    // How a start that is not the app ends.
    struct NotTheApp
    {
        int exitCode = 0; // 0: the running app has the request; 1: not opened
        QString reason;   // why not opened, in plain words
    };
    // Before the window: hands the request to an app already running on
    // the same stores, or says why this start does not open; nothing when
    // this start is the app, listening on links's socket when it can (said
    // on errors when it cannot). A start never takes the socket from an app
    // that holds it; one that meets an app quitting waits for it to let go
    // of its turn (SingleInstance), and is the app.
    [[nodiscard]] static std::optional<NotTheApp> handOverToRunningApp(SingleInstance &links,
                                                                       const LaunchRequest &request,
                                                                       QTextStream &errors, int timeoutMs = 2000);
    // Says why a start does not open where the person looks: on errors and
    // in a short message box, until its OK, or a signal that would end the
    // app (TerminationSignals); then 1, the start's exit code.
    static int tellNotOpened(QApplication &app, const QString &reason, QTextStream &errors);

    // The whole start: the window with its launch screen drawn first, then
    // the launch; returns the event loop's exit code. SIGTERM, SIGINT and
    // SIGHUP end it through the normal quit (TerminationSignals). As the
    // quit begins, links stops answering; once the stores' last writes are
    // done, it lets its turn go, before the rest of the quit.
    static int run(QApplication &app, SingleInstance *links, const LaunchRequest &request);

    // The steps of run() before the event loop but the launch screen, for
    // tests: the delegate is made, connected and launched. Owned by the
    // application object.
    static AppDelegate *launch(SingleInstance *links, const LaunchRequest &request);
    // The app's window, not shown yet; the store files begin to be read on
    // other threads.
    [[nodiscard]] static UIWindow *prepareWindow();
    // The launch on a window from prepareWindow().
    static AppDelegate *launch(UIWindow *window, SingleInstance *links, const LaunchRequest &request);

    // Routes the application object's life-cycle signals and the push
    // centre's callbacks to the delegate.
    static void connectDelegate(AppDelegate *delegate, UIApplication *application);

    // A link or push handed over by another instance (or the command line).
    static void handle(AppDelegate *delegate, const LaunchRequest &request);

    // The launch options for a launch request.
    [[nodiscard]] static QVariantMap launchOptions(const LaunchRequest &request);

private:
    ApplicationMain() = delete;
};
