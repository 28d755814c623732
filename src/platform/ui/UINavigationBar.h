#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;
class UIBarButtonItem;
class UINavigationItem;

// The bar above a navigation stack: left items (or a back button), the title
// or title view in the middle, the right item. Colours follow UIAppearance.
class UINavigationBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 44;

    explicit UINavigationBar(QWidget *parent = nullptr);

    // Shows item; showBack adds a back button when the item has no left items
    // and does not hide it. onBack runs when it is tapped.
    void setItem(UINavigationItem *item, bool showBack, std::function<void()> onBack);
    [[nodiscard]] UINavigationItem *item() const { return m_item; }

    // The buttons currently shown on the left, in order (for tests and
    // accessibility).
    [[nodiscard]] QList<QToolButton *> leftButtons() const;
    [[nodiscard]] QToolButton *rightButton() const { return m_rightButton; }
    // The shown button that leaves the screen (the back button, or a left
    // item that backs out), or nullptr.
    [[nodiscard]] QToolButton *backButton() const;
    [[nodiscard]] QLabel *titleLabel() const { return m_titleLabel; }

    [[nodiscard]] bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(UINavigationBar)

    void rebuild();
    void relayout();
    QToolButton *makeButton(UIBarButtonItem *item);

    QPointer<UINavigationItem> m_item;
    bool m_showBack = false;
    std::function<void()> m_onBack;
    QWidget *m_leftBox;
    QHBoxLayout *m_leftLayout;
    QList<QToolButton *> m_leftButtons;
    QToolButton *m_rightButton = nullptr;
    QPointer<QToolButton> m_backButton;
    QLabel *m_titleLabel;
    QPointer<QWidget> m_titleView;
    bool m_translucent;
};
