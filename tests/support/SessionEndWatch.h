#pragma once

// What an answer does to the session, for the scene tests: the app as its
// start leaves it, the served countries known, so that a forced sign-out
// would go to the session-expiry handler, which this counts in place of the
// app's; and every end of a session counted. As it was again once it goes.

#include "core/MVDataHandler.h"
#include "core/ServiceCountryList.h"
#include "core/UserSession.h"
#include "network/SessionExpiryHandler.h"

#include <QObject>

namespace SceneTest {

class SessionEndWatch
{
public:
    SessionEndWatch()
    {
        ServiceCountryList::Response served;
        served.results = QList<ServiceCountry>{ServiceCountry{}};
        MVDataHandler::shared().setAppServiceCountry(served);
        SessionExpiryHandler::setHandler([this] { ++m_expiries; });
        m_ending = QObject::connect(&UserSession::shared(), &UserSession::ended,
                                    [this](UserSession::Generation, UserSession::Ending) { ++m_endings; });
    }
    ~SessionEndWatch()
    {
        QObject::disconnect(m_ending);
        SessionExpiryHandler::setHandler({});
        MVDataHandler::shared().setAppServiceCountry(std::nullopt);
    }
    Q_DISABLE_COPY_MOVE(SessionEndWatch)

    // Forced sign-outs handed to the handler, and sessions ended in any way.
    [[nodiscard]] int expiries() const { return m_expiries; }
    [[nodiscard]] int endings() const { return m_endings; }

private:
    int m_expiries = 0;
    int m_endings = 0;
    QMetaObject::Connection m_ending;
};

} // namespace SceneTest
