#include "platform/links/LaunchRequest.h"
#include "platform/links/SingleInstance.h"
#include "shell/ApplicationMain.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zuvel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zuvel"));
    QApplication::setDesktopFileName(QStringLiteral("zuvel"));

    QString error;
    const std::optional<LaunchRequest> request = LaunchRequest::fromArguments(app.arguments().mid(1), &error);
    if (!request) {
        QTextStream(stderr) << "zuvel: " << error << Qt::endl;
        return 2;
    }

    // One app per user: a second start hands its link or push to the first.
    SingleInstance links(SingleInstance::defaultServerName());
    if (links.sendToRunningInstance(*request))
        return 0;
    if (!links.listen())
        QTextStream(stderr) << "zuvel: links and pushes from other starts will not reach this app" << Qt::endl;

    return ApplicationMain::run(app, &links, *request);
}
