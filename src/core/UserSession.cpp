/*
 * Ends the shared session by advancing its generation, then announces the generation just ended.
 */
#include "core/UserSession.h"

UserSession &UserSession::shared()
{
    static UserSession session;
    return session;
}

void UserSession::end(Ending how)
{
    const Generation ended = m_generation.fetch_add(1, std::memory_order_acq_rel);
    emit this->ended(ended, how);
}
