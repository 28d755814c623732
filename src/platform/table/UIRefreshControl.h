#pragma once

#include <QString>
#include <QWidget>

class QTimer;

// Pull-to-refresh of a UITableView (UITableView::setRefreshControl). Pulling
// the table's top edge down far enough — with the mouse, a touch, or the
// wheel at the top — starts refreshing and emits valueChanged(); the owner
// reloads and calls endRefreshing(). sendValueChanged() does what a pull
// does, for keyboards and tests.
//
// The control says what a pull will do: the attributed title while pulled
// short, "Release to refresh" once far enough, "Refreshing…" until the
// owner ends it.
class UIRefreshControl : public QWidget
{
    Q_OBJECT
public:
    enum class State { Idle, Pulling, ReadyToRefresh, Refreshing };

    explicit UIRefreshControl(QWidget *parent = nullptr);
    ~UIRefreshControl() override;
    Q_DISABLE_COPY_MOVE(UIRefreshControl)

    // The text shown under the spinner ("attributed title": plain text here).
    [[nodiscard]] QString attributedTitle() const { return m_title; }
    void setAttributedTitle(const QString &title);

    [[nodiscard]] bool isRefreshing() const { return m_refreshing; }
    [[nodiscard]] State state() const;
    // The text on show for the state.
    [[nodiscard]] QString shownTitle() const;
    // Shows the spinner without emitting valueChanged().
    void beginRefreshing();
    void endRefreshing();

    // A completed pull: begins refreshing and emits valueChanged() once.
    // Does nothing while refreshing or when disabled.
    void sendValueChanged();

    // Height of the control while refreshing; also the pull needed to trigger.
    static constexpr int refreshHeight = 56;

signals:
    void valueChanged();
    void refreshingChanged(bool refreshing);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void stateMayHaveChanged();

private:
    friend class UITableView;
    // How far the owner table is being pulled now (0 when not pulled).
    void setPullDistance(int distance);
    [[nodiscard]] int pullDistance() const { return m_pull; }

    QString m_title;
    bool m_refreshing = false;
    int m_pull = 0;
    int m_angle = 0;
    State m_shownState = State::Idle;
    QTimer *m_spin = nullptr;
};
