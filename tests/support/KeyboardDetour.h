#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

// Another top-level window takes the keyboard from window and gives it back,
// as a program the app opened (the browser, the mail program) or a dialog of
// the desktop's does: the other window becomes the active one, its field
// has the keyboard, then window is activated again. meanwhile runs while the
// other window has it. False when either window did not become active, or
// the other did not take the keyboard.
inline bool takeKeyboardAwayAndBack(QWidget *window, const std::function<void()> &meanwhile = {})
{
    QWidget other;
    other.setObjectName(QStringLiteral("otherWindow"));
    auto *field = new QLineEdit(&other);
    (new QVBoxLayout(&other))->addWidget(field);
    field->setFocus();
    other.resize(240, 80);
    other.show();
    other.activateWindow();
    if (!QTest::qWaitForWindowActive(&other) || QApplication::focusWidget() != field)
        return false;
    if (meanwhile)
        meanwhile();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
