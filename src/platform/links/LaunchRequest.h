#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// What the command line or another instance asks the app to open:
//   zuvel <url>                an http(s) web link, or a "zuvel:" address
//   zuvel --push '<json>'      a push payload (a JSON object)
// Anything else is an error that the caller reports.
struct LaunchRequest
{
    enum class Kind { None, Url, Push };

    Kind kind = Kind::None;
    QUrl url;
    QVariantMap payload;

    // Parses the arguments after the program name. Arguments Qt itself
    // consumes (-platform, -style …) must already be gone.
    [[nodiscard]] static std::optional<LaunchRequest> fromArguments(const QStringList &arguments, QString *error);

    // One JSON object per request on the single-instance socket.
    [[nodiscard]] QByteArray toMessage() const;
    [[nodiscard]] static std::optional<LaunchRequest> fromMessage(const QByteArray &message);

    // True for the links a browser would hand over: http(s) pages.
    [[nodiscard]] bool isWebLink() const;
};
