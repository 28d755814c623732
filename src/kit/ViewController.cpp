/*
 * Makes storyboard screens by identifier and ends the process when a made screen is not of the
 * requested class. The header's initialise joins the two steps.
 */
#include "kit/ViewController.h"

#include "platform/ui/UIViewController.h"

#include <QMessageLogger>

#include <cstdio>
#include <cstdlib>

UIViewController *ViewController::instantiate(StoryboardIdentifier identifier)
{
    return identifier.storyboard().instance().instantiateViewController(identifier.rawValue());
}

void ViewController::notSetProperly(StoryboardIdentifier identifier, UIViewController *made,
                                    const std::source_location &location)
{
    // The wrongly typed screen, or null, is freed, since the caller never receives it.
    delete made;
    const QByteArray message = (identifier.rawValue() + QStringLiteral(" not set properly")).toUtf8();
    // The log names the caller's location, captured by initialise at its call site, not this
    // function's.
    QMessageLogger(location.file_name(), int(location.line()), location.function_name())
        .critical("%s (%s:%u)", message.constData(), location.file_name(), unsigned(location.line()));
    // Both streams are flushed by hand because _Exit does not flush stdio buffers.
    std::fflush(stderr);
    std::fflush(stdout);
    // A wiring fault of the build: stop here, and say so in the exit status.
    std::_Exit(EXIT_FAILURE);
}
