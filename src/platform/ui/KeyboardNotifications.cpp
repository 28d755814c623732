/*
 * Turns the input method's keyboard changes into will-show and will-hide posts on the default
 * NotificationCenter. install() creates a single instance parented to the application and connects
 * both the visibility and rectangle signals to onInputMethodChanged. That handler compares the new
 * state with the last visible frame it kept to choose which post to send, if any.
 */
#include "platform/ui/KeyboardNotifications.h"

#include "platform/foundation/NotificationCenter.h"

#include <QGuiApplication>
#include <QInputMethod>

KeyboardNotifications::KeyboardNotifications() = default;

void KeyboardNotifications::install()
{
    // The function-local static makes later calls return at once; with no QGuiApplication yet,
    // nothing is installed and a later call can still try.
    static KeyboardNotifications *instance = nullptr;
    if (instance || !qGuiApp)
        return;
    instance = new KeyboardNotifications;
    instance->setParent(qGuiApp);
    QInputMethod *im = QGuiApplication::inputMethod();
    connect(im, &QInputMethod::visibleChanged, instance, &KeyboardNotifications::onInputMethodChanged);
    connect(im, &QInputMethod::keyboardRectangleChanged, instance, &KeyboardNotifications::onInputMethodChanged);
}

void KeyboardNotifications::onInputMethodChanged()
{
    QInputMethod *im = QGuiApplication::inputMethod();
    // A keyboard reported visible with an empty rectangle counts as hidden.
    const bool visible = im->isVisible() && !im->keyboardRectangle().isEmpty();
    const QRectF frame = im->keyboardRectangle();
    // A show is posted on appearing and on every frame change while shown. On first appearance it
    // begins just below its end frame: an end of (0,500,390,300) begins at (0,800,390,300). A hide
    // ends below the last frame in the same way.
    if (visible && (!m_visible || frame != m_lastFrame))
        postWillShow(m_visible ? m_lastFrame : QRectF(frame.x(), frame.bottom(), frame.width(), frame.height()), frame);
    else if (!visible && m_visible)
        postWillHide(m_lastFrame, QRectF(m_lastFrame.x(), m_lastFrame.bottom(), m_lastFrame.width(), m_lastFrame.height()));
    m_visible = visible;
    // The frame is kept only while visible, so a hide reports where the keyboard last was.
    if (visible)
        m_lastFrame = frame;
}

void KeyboardNotifications::postWillShow(const QRectF &begin, const QRectF &end, double duration)
{
    NotificationCenter::defaultCenter().post(willShowName, nullptr,
                                             {{frameBeginKey, begin}, {frameEndKey, end}, {durationKey, duration}});
}

void KeyboardNotifications::postWillHide(const QRectF &begin, const QRectF &end, double duration)
{
    NotificationCenter::defaultCenter().post(willHideName, nullptr,
                                             {{frameBeginKey, begin}, {frameEndKey, end}, {durationKey, duration}});
}
