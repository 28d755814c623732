#pragma once

#include "kit/TextInputOverlay.h"

#include <type_traits>

// Told of the note for the driver, or of the refusal.
class UserInputViewDelegate
{
public:
    virtual ~UserInputViewDelegate() = default;
    virtual void didSelectConfirm(const QString &inputText) = 0;
    virtual void didSelectCancel() = 0;
};

// Asks for a note for the driver (building or apartment name and the like).
// Buttons "Cancel_Button" and "Add_Button"; title "Hey_Iam_The_Movrel",
// subtitle "Any_Notes_For_Me".
class UserInputView : public TextInputOverlay
{
    Q_OBJECT
public:
    explicit UserInputView(const QRect &frame, QWidget *parent = nullptr);

    // Held weakly: a delegate that goes away is simply not told.
    template<typename T>
    void setDelegate(T *delegate)
    {
        static_assert(std::is_base_of_v<QObject, T> && std::is_base_of_v<UserInputViewDelegate, T>,
                      "the delegate is a QObject adopting UserInputViewDelegate");
        m_delegateObject = delegate;
        m_delegate = delegate;
    }
    [[nodiscard]] UserInputViewDelegate *delegate() const
    {
        return m_delegateObject ? m_delegate : nullptr;
    }

protected:
    void notifyConfirm(const QString &inputText) override;
    void notifyCancel() override;

private:
    Q_DISABLE_COPY_MOVE(UserInputView)

    QPointer<QObject> m_delegateObject;
    UserInputViewDelegate *m_delegate = nullptr;
};
