#pragma once

#include "platform/ui/UIViewController.h"

#include <QList>
#include <QString>

#include <functional>

class QPushButton;
class UIWindow;

// One button of an alert.
struct UIAlertAction
{
    enum class Style { Default, Cancel, Destructive };

    QString title;
    Style style = Style::Default;
    std::function<void(const UIAlertAction &)> handler;
};

// A short message with ordered buttons, presented over the whole window.
// Non-blocking: presenting returns at once; a tap (or triggerAction) first
// dismisses the alert and then runs the action's handler. An alert without
// actions stays until the process ends.
class UIAlertController : public UIViewController
{
    Q_OBJECT
public:
    enum class Style { Alert, ActionSheet };

    // A null title shows no title; an empty one shows an empty title line.
    explicit UIAlertController(const QString &title, const QString &message,
                               Style style = Style::Alert, QWidget *parent = nullptr);

    [[nodiscard]] QString alertTitle() const { return m_title; }
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] Style preferredStyle() const { return m_style; }

    void addAction(const UIAlertAction &action);
    [[nodiscard]] const QList<UIAlertAction> &actions() const { return m_actions; }
    // The buttons as shown, in display order.
    [[nodiscard]] QList<QPushButton *> buttons() const { return m_buttons; }

    // Acts as a tap on the first action with this title; false when none.
    bool triggerAction(const QString &title);

    // It only tells something (an outcome, a failure): one button, and not
    // one that asks for a step (setAsks). A question has more buttons; a
    // message with none never goes.
    [[nodiscard]] bool onlyTells() const { return m_actions.size() == 1 && !m_asks; }
    // Its one button asks the person to act (a mandatory update's prompt),
    // rather than closing what it told.
    void setAsks(bool asks) { m_asks = asks; }

    // The action Return answers with: the first of the default style, else
    // the only action; -1 when there is none (a cancel and a destructive
    // action are never taken by a bare Return).
    [[nodiscard]] qsizetype preferredActionIndex() const;
    // The action Escape answers with: the cancel action, else the only
    // action; -1 when there is none.
    [[nodiscard]] qsizetype cancelActionIndex() const;

    // Escape answers the alert with its cancel action; an alert without one
    // stays, and nothing under it answers either.
    bool accessibilityPerformEscape() override;
    bool performDefaultAction() override;
    // The keyboard starts on the preferred action's button; an alert with
    // no button (the maintenance message) holds it itself, so that keys
    // typed under it go nowhere and a screen reader reads it where the
    // keyboard is.
    [[nodiscard]] QWidget *preferredFocusWidget() const override;

    // Alerts presented in window (the key window when null), bottom first.
    [[nodiscard]] static QList<UIAlertController *> presentedAlerts(UIWindow *window = nullptr);

protected:
    void viewDidLoad() override;
    // Where the keyboard did not come into it, a screen reader is told of
    // the alert itself, so that it reads it.
    void viewDidAppear(bool animated) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(UIAlertController)

    void runAction(qsizetype index);

    QString m_title;
    QString m_message;
    Style m_style;
    QList<UIAlertAction> m_actions;
    QList<QPushButton *> m_buttons;
    bool m_handled = false;
    bool m_asks = false;
};
