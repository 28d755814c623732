/*
 * Maps each static page to a file name, a localised title and an address to load.
 */
#include "network/RemoteStaticPage.h"

#include "network/ApiAddress.h"
#include "platform/foundation/Bundle.h"

#ifndef ZUVEL_PRIVACY_POLICY_URL
#error "ZUVEL_PRIVACY_POLICY_URL must be defined by the build"
#endif

QString RemoteStaticPage::rawValue() const
{
    switch (m_value) {
    case about: return QStringLiteral("about.html");
    case support: return QStringLiteral("en_support.html");
    case privacy: return QStringLiteral("privacy.html");
    case terms: return QStringLiteral("terms.html");
    case privacyPolicy: return QStringLiteral(ZUVEL_PRIVACY_POLICY_URL);
    }
    // Reached only for a value outside the enum; it gives an empty name.
    return {};
}

std::optional<RemoteStaticPage> RemoteStaticPage::fromRawValue(const QString &rawValue)
{
    // Inverts rawValue by trying each value in turn; the first match wins, and unknown text gives
    // nullopt.
    for (const Value value : {about, support, privacy, terms, privacyPolicy}) {
        if (RemoteStaticPage(value).rawValue() == rawValue)
            return RemoteStaticPage(value);
    }
    return std::nullopt;
}

QString RemoteStaticPage::title() const
{
    switch (m_value) {
    case about: return localized(QStringLiteral("About_Title"));
    case support: return localized(QStringLiteral("Support_Title"));
    case privacyPolicy: return localized(QStringLiteral("Privacy_Title"));
    case privacy:
    case terms: break;
    }
    return {};
}

QString RemoteStaticPage::urlString() const
{
    // The privacy policy's raw value is already a whole address, so prefixing "static/" and the
    // base address would break it.
    if (m_value == privacyPolicy)
        return rawValue();
    return ApiAddress::of(QStringLiteral("static/") + rawValue());
}
