#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class UIButton;

class SegmentMenuViewDelegate
{
public:
    virtual ~SegmentMenuViewDelegate() = default;
    // 1: in progress, 2: completed.
    virtual void didSelectSegment(int segmentID) = 0;
};

// The two-button segment control above the inbox lists. A tap restyles the
// buttons, moves the underline under the tapped one and tells the delegate
// (held weakly) the segment number; the control itself remembers nothing.
class SegmentMenuView : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentMenuView(QWidget *parent = nullptr);
    ~SegmentMenuView() override;
    Q_DISABLE_COPY_MOVE(SegmentMenuView)

    [[nodiscard]] QWidget *segmentMenuview() const { return m_segmentMenuview; }
    [[nodiscard]] QWidget *segmentView() const { return m_segmentView; }
    [[nodiscard]] UIButton *inProgressButton() const { return m_inProgressButton; }
    [[nodiscard]] UIButton *deliveredButton() const { return m_deliveredButton; }

    template<typename T>
    void setDelegate(T *delegate)
    {
        m_delegateObject = delegate;
        m_delegate = delegate;
    }
    [[nodiscard]] SegmentMenuViewDelegate *delegate() const { return m_delegateObject ? m_delegate : nullptr; }

    void inprogressOrderButtonPressed();
    void deliveredOrderButtonPressed();

    static constexpr qreal bottomBorderWidth = 3.0;

private:
    void initializeSubviews();

    QWidget *m_segmentMenuview = nullptr;
    QWidget *m_segmentView = nullptr;
    UIButton *m_inProgressButton = nullptr;
    UIButton *m_deliveredButton = nullptr;
    QColor m_normalColor;
    QColor m_highlightColor;
    QPointer<QObject> m_delegateObject;
    SegmentMenuViewDelegate *m_delegate = nullptr;
};
