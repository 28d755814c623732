#include "kit/UIApplicationHelpers.h"
#include "platform/foundation/FileSizeSignal.h"
#include "platform/links/LaunchRequest.h"
#include "platform/links/SingleInstance.h"
#include "platform/ui/UIApplication.h"
#include "shell/ApplicationMain.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // First, before anything is written: under a file-size limit, a write
    // past it fails as on a full disk instead of ending the app, a line of
    // output (Qt's own as the application object is made) as much as the
    // stores', the map cache's and the push token's.
    FileSizeSignal::ignore();
    UIApplication::prepareWindowSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zuvel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zuvel"));
    QApplication::setDesktopFileName(QStringLiteral("zuvel"));
    QApplication::setApplicationVersion(UIApplicationHelpers::applicationVersion());

    QString error;
    const std::optional<LaunchRequest> request = LaunchRequest::fromArguments(app.arguments().mid(1), &error);
    if (!request) {
        QTextStream(stderr) << "zuvel: " << error << Qt::endl;
        return 2;
    }

    // One app per user and desktop session: a second start hands its link
    // or push to the first.
    const QString sessionKey = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u'\n'
        + QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY")) + u'\n' + QString::fromLocal8Bit(qgetenv("DISPLAY"));
    // In the user's private runtime folder, so no other user can stand in
    // for the running app and receive its links.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    SingleInstance links(runtime + u'/' + SingleInstance::serverNameFor(sessionKey));
    QTextStream errors(stderr);
    if (const std::optional<int> exitCode = ApplicationMain::handOverToRunningApp(links, *request, errors))
        return *exitCode;

    return ApplicationMain::run(app, &links, *request);
}
