#pragma once

#include "kit/TextInputOverlay.h"

#include <type_traits>

// Told of the cancellation reason, or of the refusal.
class CancelOrderCommentsViewDelegate
{
public:
    virtual ~CancelOrderCommentsViewDelegate() = default;
    virtual void didSelectConfirm(const QString &inputText) = 0;
    virtual void didSelectCancel() = 0;
};

// Asks for the reason of a cancellation. Its confirm button is titled
// "Cancel_Button" (confirming cancels the order), its cancel button
// "Dismiss_Button"; title and subtitle are empty.
//
// Made for an order, it opens with the reason last confirmed for that order
// whose cancel has not gone through (CancelOrderReasons), and keeps the
// reason it confirms; the cancel's answer forgets it once the order is
// cancelled (CancelOrderAnswer).
class CancelOrderCommentsView : public TextInputOverlay
{
    Q_OBJECT
public:
    // For no order in particular: it starts empty and keeps nothing.
    explicit CancelOrderCommentsView(const QRect &frame, QWidget *parent = nullptr);
    CancelOrderCommentsView(const QRect &frame, const QString &trackingNumber, QWidget *parent = nullptr);

    // Held weakly: a delegate that goes away is simply not told.
    template<typename T>
    void setDelegate(T *delegate)
    {
        static_assert(std::is_base_of_v<QObject, T> && std::is_base_of_v<CancelOrderCommentsViewDelegate, T>,
                      "the delegate is a QObject adopting CancelOrderCommentsViewDelegate");
        m_delegateObject = delegate;
        m_delegate = delegate;
    }
    [[nodiscard]] CancelOrderCommentsViewDelegate *delegate() const
    {
        return m_delegateObject ? m_delegate : nullptr;
    }

protected:
    void notifyConfirm(const QString &inputText) override;
    void notifyCancel() override;

private:
    Q_DISABLE_COPY_MOVE(CancelOrderCommentsView)

    QString m_trackingNumber;
    QPointer<QObject> m_delegateObject;
    CancelOrderCommentsViewDelegate *m_delegate = nullptr;
};
