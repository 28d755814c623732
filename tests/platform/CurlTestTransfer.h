#pragma once

#include <QByteArray>
#include <QSemaphore>

#include <atomic>
#include <memory>

#include "platform/http/CurlLibrary.h"
#include "platform/http/CurlSession.h"

// A GET of an address through a CurlSession, its body dropped, its status
// kept: set up by the session's worker (as every transfer of the app is),
// or by its owner with the session's library(). With a hold, it stops in
// curl's first header callback, on the worker, until the hold is opened:
// the worker is then held in a callback.
class CurlTestTransfer final : public CurlSession::Transfer
{
public:
    enum class SetUpBy { Worker, Owner };

    // What a test shares with a transfer the worker may keep past it.
    struct Hold
    {
        std::atomic<bool> entered{false};  // the worker is in the callback
        QSemaphore open;
        std::atomic<bool> transferGone{false};
    };

    // nullptr when the owner was to set it up and the session has no library.
    static std::shared_ptr<CurlTestTransfer> make(CurlSession &session, const QByteArray &url, SetUpBy by,
                                                  std::shared_ptr<Hold> hold = {})
    {
        if (by == SetUpBy::Worker)
            return std::shared_ptr<CurlTestTransfer>(new CurlTestTransfer(nullptr, url, std::move(hold)));
        const CurlLibrary *curl = session.library();
        if (!curl)
            return {};
        CURL *easy = curl->easy_init();
        auto transfer = std::shared_ptr<CurlTestTransfer>(new CurlTestTransfer(easy, url, std::move(hold)));
        transfer->apply(*curl, easy);
        return transfer;
    }

    ~CurlTestTransfer() override
    {
        if (m_hold)
            m_hold->transferGone = true;
    }

    // Once ended: the answer's status, 0 for none.
    [[nodiscard]] long status() const { return m_status; }

protected:
    curl_slist *setUp(const CurlLibrary &curl, CURL *easy) override
    {
        apply(curl, easy);
        return nullptr;
    }

    void ending(const CurlLibrary &curl, CURL *easy, CURLcode) override
    {
        curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &m_status);
    }

private:
    CurlTestTransfer(CURL *easy, QByteArray url, std::shared_ptr<Hold> hold)
        : CurlSession::Transfer(easy, nullptr)
        , m_url(std::move(url))
        , m_hold(std::move(hold))
    {
    }

    void apply(const CurlLibrary &curl, CURL *easy)
    {
        curl.easy_setopt(easy, CURLOPT_URL, m_url.constData());
        curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl.easy_setopt(easy, CURLOPT_PROXY, "");
        curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlTestTransfer::headerCame);
        curl.easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlTestTransfer::bodyCame);
    }

    static size_t headerCame(char *, size_t size, size_t count, void *self)
    {
        const auto *transfer = static_cast<CurlTestTransfer *>(self);
        if (const std::shared_ptr<Hold> &hold = transfer->m_hold; hold && !hold->entered.exchange(true)) {
            // Bounded, so that a test that fails still ends.
            static_cast<void>(hold->open.tryAcquire(1, 60'000));
        }
        return size * count;
    }

    static size_t bodyCame(char *, size_t size, size_t count, void *)
    {
        return size * count;
    }

    const QByteArray m_url;
    const std::shared_ptr<Hold> m_hold;
    long m_status = 0;  // the worker's; read once ended
};
