#pragma once

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QPushButton>

// A flat button with a title, a title colour and an image per state. Its
// background, border and corners come from its ViewLayer.
class UIButton : public QPushButton
{
    Q_OBJECT
public:
    enum class State { Normal, Highlighted, Disabled, Selected };

    explicit UIButton(QWidget *parent = nullptr);

    void setTitle(const QString &title, State state = State::Normal);
    // The title for state, falling back to the normal one.
    [[nodiscard]] QString title(State state = State::Normal) const;
    void setTitleColor(const QColor &color, State state = State::Normal);
    [[nodiscard]] QColor titleColor(State state = State::Normal) const;
    void setImage(const QPixmap &image, State state = State::Normal);
    [[nodiscard]] QPixmap image(State state = State::Normal) const;

    [[nodiscard]] bool isSelectedState() const { return m_selected; }
    void setSelectedState(bool selected);

    [[nodiscard]] State currentState() const;
    [[nodiscard]] QSize sizeHint() const override;
    // Room for the title and image and no more: a narrow row takes the
    // padding of sizeHint() back before anything is cut.
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(UIButton)

    QHash<int, QString> m_titles;
    QHash<int, QColor> m_titleColors;
    QHash<int, QPixmap> m_images;
    bool m_selected = false;
};
