#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// What the sign-in screen hands over: the e-mail of the reset request, which
// the reset screen's requests need.
class PasswordResetRouterDataDestination
{
public:
    virtual ~PasswordResetRouterDataDestination() = default;

    std::optional<QString> email;
};

// The password-reset scene's router: its data destination is there whenever
// the router is.
class PasswordResetRouter
{
public:
    explicit PasswordResetRouter(std::weak_ptr<PasswordResetRouterDataDestination> dataDestination)
        : m_dataDestination(std::move(dataDestination))
    {
    }
    Q_DISABLE_COPY_MOVE(PasswordResetRouter)

    [[nodiscard]] std::shared_ptr<PasswordResetRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

private:
    std::weak_ptr<PasswordResetRouterDataDestination> m_dataDestination;
};
