#pragma once

#include <QObject>
#include <QRectF>
#include <QString>

// Keyboard will-show / will-hide notifications on the default
// NotificationCenter, with the keyboard's begin and end frames (QRectF, in
// window coordinates) and the animation duration in the user information.
// Fed by the input method's virtual keyboard where there is one; tests and a
// desktop without an on-screen keyboard post them directly.
class KeyboardNotifications : public QObject
{
    Q_OBJECT
public:
    static inline const QString willShowName = QStringLiteral("UIKeyboardWillShowNotification");
    static inline const QString willHideName = QStringLiteral("UIKeyboardWillHideNotification");
    static inline const QString frameBeginKey = QStringLiteral("UIKeyboardFrameBeginUserInfoKey");
    static inline const QString frameEndKey = QStringLiteral("UIKeyboardFrameEndUserInfoKey");
    static inline const QString durationKey = QStringLiteral("UIKeyboardAnimationDurationUserInfoKey");

    // Starts following the input method (once per process).
    static void install();

    static void postWillShow(const QRectF &begin, const QRectF &end, double duration = 0.25);
    static void postWillHide(const QRectF &begin, const QRectF &end, double duration = 0.25);

private:
    KeyboardNotifications();
    Q_DISABLE_COPY_MOVE(KeyboardNotifications)

    void onInputMethodChanged();

    QRectF m_lastFrame;
    bool m_visible = false;
};
