#pragma once

#include <QMarginsF>
#include <QScrollArea>

// A vertically scrolling form holder with content and scroll-indicator
// insets. The content inset adds room around the content (a bottom inset
// lets the last fields scroll above the keyboard). Tab passes through to
// the controls it holds.
class UIScrollView : public QScrollArea
{
    Q_OBJECT
public:
    explicit UIScrollView(QWidget *parent = nullptr);

    [[nodiscard]] QMarginsF contentInset() const { return m_contentInset; }
    void setContentInset(const QMarginsF &inset);
    [[nodiscard]] QMarginsF scrollIndicatorInsets() const { return m_indicatorInsets; }
    void setScrollIndicatorInsets(const QMarginsF &insets);

private:
    Q_DISABLE_COPY_MOVE(UIScrollView)

    QMarginsF m_contentInset;
    QMarginsF m_indicatorInsets;
};
