#pragma once

#include <optional>

#include <QString>

// The server's static web pages: what to load and what title to show.
class RemoteStaticPage
{
public:
    enum Value { about, support, privacy, terms, privacyPolicy };
    constexpr RemoteStaticPage(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // The file name under the server's "static/" folder; for privacyPolicy
    // the whole address the build sets (ZUVEL_PRIVACY_POLICY_URL).
    [[nodiscard]] QString rawValue() const;
    [[nodiscard]] static std::optional<RemoteStaticPage> fromRawValue(const QString &rawValue);
    // Localised at each read; empty for privacy and terms.
    [[nodiscard]] QString title() const;
    // Under the base address (ApiAddress), "static/" + the file name;
    // privacyPolicy's own address.
    [[nodiscard]] QString urlString() const;

private:
    Value m_value;
};
