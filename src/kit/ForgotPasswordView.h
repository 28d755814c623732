#pragma once

#include <type_traits>

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "platform/ui/UIButton.h"

// Told which way the user wants to reset a password, or that they closed the
// chooser.
class ForgotPasswordViewDelegate
{
public:
    virtual ~ForgotPasswordViewDelegate() = default;
    virtual void didSelectClose() = 0;
    // optionId is the tapped option button's tag: 100 e-mail, 101 phone.
    virtual void didSelectOption(int optionId) = 0;
};

// A dimmed overlay that asks whether to reset a forgotten password by e-mail
// or by phone. Made with a frame it is complete; after a choice or a close
// it tells the delegate, leaves the window and is released.
class ForgotPasswordView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int emailOptionTag = 100;
    static constexpr int phoneOptionTag = 101;

    // The complete overlay.
    explicit ForgotPasswordView(const QRect &frame, QWidget *parent = nullptr);
    // An empty overlay: no content, no texts.
    explicit ForgotPasswordView(QWidget *parent = nullptr);

    // Held weakly.
    template<typename T>
    void setDelegate(T *delegate)
    {
        static_assert(std::is_base_of_v<QObject, T> && std::is_base_of_v<ForgotPasswordViewDelegate, T>,
                      "the delegate is a QObject adopting ForgotPasswordViewDelegate");
        m_delegateObject = delegate;
        m_delegate = delegate;
    }
    [[nodiscard]] ForgotPasswordViewDelegate *delegate() const { return m_delegateObject ? m_delegate : nullptr; }

    [[nodiscard]] QWidget *placeholder() const { return m_placeholder; }
    [[nodiscard]] QWidget *mainView() const { return m_mainView; }
    [[nodiscard]] QWidget *emailView() const { return m_emailView; }
    [[nodiscard]] QLabel *forgotLabel() const { return m_forgotLabel; }
    [[nodiscard]] QLabel *emailLabel() const { return m_emailLabel; }
    [[nodiscard]] QLabel *phoneLabel() const { return m_phoneLabel; }
    [[nodiscard]] UIButton *closeButton() const { return m_closeButton; }
    [[nodiscard]] UIButton *emailButton() const { return m_emailButton; }
    [[nodiscard]] UIButton *phoneButton() const { return m_phoneButton; }

    void configureUIText();
    void closeButtonPressed(UIButton *sender);
    void optionButtonPressed(UIButton *sender);
    void hideView();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(ForgotPasswordView)

    void buildLayout();

    QPointer<QObject> m_delegateObject;
    ForgotPasswordViewDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_placeholder;
    QPointer<QWidget> m_mainView;
    QPointer<QWidget> m_emailView;
    QPointer<QLabel> m_forgotLabel;
    QPointer<QLabel> m_emailLabel;
    QPointer<QLabel> m_phoneLabel;
    QPointer<UIButton> m_closeButton;
    QPointer<UIButton> m_emailButton;
    QPointer<UIButton> m_phoneButton;
    bool m_hidden = false;
};
