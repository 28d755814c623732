#pragma once

#include <QPointer>
#include <QWidget>

class UITextField;

// One input row of the sign-up form: a content view holding inputTextField.
// Made the way the form makes it (the default constructor), it builds its
// content; made with a frame, it has none.
class AuthorizationInputView : public QWidget
{
    Q_OBJECT
public:
    explicit AuthorizationInputView(QWidget *parent = nullptr);
    AuthorizationInputView(const QRect &frame, QWidget *parent = nullptr);

    [[nodiscard]] UITextField *inputTextField() const { return m_inputTextField; }
    [[nodiscard]] QWidget *placeholder() const { return m_placeholder; }
    void setPlaceholder(QWidget *view) { m_placeholder = view; }
    [[nodiscard]] QWidget *contentView() const { return m_contentView; }

    void initializeSubviews();

protected:
    // The content view follows the row's size.
    void resizeEvent(QResizeEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(AuthorizationInputView)

    QPointer<QWidget> m_placeholder;
    QPointer<UITextField> m_inputTextField;
    QPointer<QWidget> m_contentView;
};
