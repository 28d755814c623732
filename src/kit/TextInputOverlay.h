#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "kit/MVButton.h"
#include "kit/MVUITextField.h"
#include "platform/ui/UITextFieldDelegate.h"

struct Notification;

// The design shared by the two one-line text overlays: a dimmed full-window
// view with a card at the bottom (title, subtitle, field, cancel and confirm
// buttons) that stays above the keyboard.
//
// - The confirm button is enabled while the field holds at least one
//   character, however the text got there (typed, pasted, set by a program
//   or an assistive tool). The Return key confirms whatever the field holds,
//   an empty text too: the delegate judges the answer.
// - Confirm reports the text unchanged; the cancel button, a tap above the
//   card or Escape reports a refusal. Either way the overlay then leaves the window and
//   is released, so callers keep it in a QPointer.
// - The card is placed from the keyboard's end frame, so repeated
//   notifications do not move it further.
class TextInputOverlay : public QWidget, public UITextFieldDelegate
{
    Q_OBJECT
public:
    struct Texts
    {
        QString layoutName;
        QString cancelTitleKey;
        QString confirmTitleKey;
        QString titleKey;      // empty: the label shows ""
        QString subTitleKey;   // empty: the label shows ""
        QString placeholderKey;
    };

    ~TextInputOverlay() override;

    [[nodiscard]] QWidget *placeholder() const { return m_placeholder; }
    [[nodiscard]] QWidget *mainView() const { return m_mainView; }
    [[nodiscard]] QWidget *topView() const { return m_topView; }
    [[nodiscard]] QWidget *topHoverView() const { return m_topHoverView; }
    [[nodiscard]] QWidget *bottomView() const { return m_bottomView; }
    [[nodiscard]] QLabel *placeholderImageView() const { return m_placeholderImageView; }
    [[nodiscard]] QLabel *titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel *subTitleLabel() const { return m_subTitleLabel; }
    [[nodiscard]] MVUITextField *userInputField() const { return m_userInputField; }
    [[nodiscard]] MVButton *cancelButton() const { return m_cancelButton; }
    [[nodiscard]] MVButton *confirmButton() const { return m_confirmButton; }
    [[nodiscard]] qreal keyboardHeight() const { return m_keyboardHeight; }

    void cancelButtonPressed();
    void confirmButtonPressed();
    void handleTap();
    void hideView();
    void textFieldDidChange(UITextField *textField);
    void confirm();
    bool textFieldShouldReturn(UITextField *textField) override;

    void keyboardWasShown(const Notification &notification);
    void keyboardWillBeHidden(const Notification &notification);

protected:
    TextInputOverlay(const QRect &frame, const Texts &texts, QWidget *parent);

    virtual void notifyConfirm(const QString &inputText) = 0;
    virtual void notifyCancel() = 0;

    void resizeEvent(QResizeEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(TextInputOverlay)

    void buildLayout();
    void configureUIText();
    void registerForKeyboardNotifications();
    void deregisterFromKeyboardNotifications();
    void layoutContent();

    Texts m_texts;
    QPointer<QWidget> m_placeholder;
    QPointer<QWidget> m_mainView;
    QPointer<QWidget> m_topView;
    QPointer<QWidget> m_topHoverView;
    QPointer<QWidget> m_bottomView;
    QPointer<QLabel> m_placeholderImageView;
    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_subTitleLabel;
    QPointer<MVUITextField> m_userInputField;
    QPointer<MVButton> m_cancelButton;
    QPointer<MVButton> m_confirmButton;
    qreal m_keyboardHeight = 216;
    qreal m_keyboardOverlap = 0;
    bool m_hidden = false;
};
