#include "platform/foundation/FileSizeSignal.h"
#include "platform/links/LaunchRequest.h"
#include "platform/links/SingleInstance.h"
#include "platform/ui/UIApplication.h"
#include "shell/ApplicationMain.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // First, before anything is written: under a file-size limit, a write
    // past it fails as on a full disk instead of ending the app, a line of
    // output (Qt's own as the application object is made) as much as the
    // stores', the map cache's and the push token's.
    FileSizeSignal::ignore();
    UIApplication::prepareWindowSystem();
    QTextStream errors(stderr);
    const std::unique_ptr<QApplication> app = ApplicationMain::makeApplication(argc, argv, errors);

    QString error;
    const std::optional<LaunchRequest> request = LaunchRequest::fromArguments(app->arguments().mid(1), &error);
    if (!request) {
        errors << "zuvel: " << error << Qt::endl;
        return 2;
    }

    // One app per set of stores: a second start on them hands its link or
    // push to the first.
    const std::unique_ptr<SingleInstance> links = ApplicationMain::linksForStores();
    return ApplicationMain::start(*app, *links, *request, errors);
}
