#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <type_traits>

class UIButton;
class UILabel;

// What one date cell shows and whether its day is the chosen one.
struct DateView
{
    QString day;          // shown upper-cased
    QString date;         // the day number, shown as given
    int dateTag = 0;      // the cell's own tag
    int buttonTag = 0;    // the tag a tap reports
    bool isSelected = false;
};

// Told which date cell was tapped, by its button's tag.
class DateSelectionViewDelegate
{
public:
    virtual ~DateSelectionViewDelegate() = default;
    virtual void didSelectData(int buttonTag) = 0;
};

// One cell of the date strip: the day's label above its day number in a
// coloured box, with a button over the whole cell. The cell decides nothing:
// it shows a DateView's texts, colours and tags, and passes a tap's button
// tag to its delegate. Which day is chosen is the strip's business.
class DateSelectionView : public QWidget
{
    Q_OBJECT
public:
    // Builds the cell's views and lays them out at once.
    explicit DateSelectionView(const QRect &frame, QWidget *parent = nullptr);
    ~DateSelectionView() override;

    [[nodiscard]] QWidget *placeholder() const { return m_placeholder; }
    [[nodiscard]] QWidget *dateView() const { return m_dateView; }
    [[nodiscard]] UILabel *dayLabel() const { return m_dayLabel; }
    [[nodiscard]] UILabel *dateLabel() const { return m_dateLabel; }
    [[nodiscard]] UIButton *dateButton() const { return m_dateButton; }

    // A delegate that is a QObject is dropped when it is destroyed, so a tap
    // after that is ignored; any other delegate must outlive the cell.
    template<typename T>
    void setDelegate(T *delegate)
    {
        static_assert(std::is_base_of_v<DateSelectionViewDelegate, T>, "the delegate adopts DateSelectionViewDelegate");
        m_delegate = delegate;
        if constexpr (std::is_base_of_v<QObject, T>) {
            m_delegateObject = delegate;
            m_delegateIsObject = delegate != nullptr;
        } else {
            m_delegateObject = nullptr;
            m_delegateIsObject = false;
        }
    }
    [[nodiscard]] DateSelectionViewDelegate *delegate() const
    {
        return m_delegateIsObject && !m_delegateObject ? nullptr : m_delegate;
    }

    // Keeps the content at the cell's bounds (call after changing the frame).
    void layoutSubviews();
    // Texts, tags and the look of model; overwrites everything an earlier
    // call set.
    void setUpDateView(const DateView &dateViewModel);
    // The colours of the chosen (true) or plain look; texts and tags stay.
    void applySelectionLook(bool isSelected);
    // The button's tap: tells the delegate the pressed button's tag.
    void dateButtonPressed(UIButton *sender);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(DateSelectionView)

    void loadContent();

    QWidget *m_placeholder = nullptr;
    QWidget *m_dateView = nullptr;
    UILabel *m_dayLabel = nullptr;
    UILabel *m_dateLabel = nullptr;
    UIButton *m_dateButton = nullptr;
    DateSelectionViewDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
};
