#pragma once

#include <QWidget>

class QLabel;
class UILabel;

// An icon beside a title and a subtitle: one fact of the scheduled delivery
// (its place, day or slot). Its users write the image and the two texts
// straight into the outlets.
class OrderScheduleInformation : public QWidget
{
    Q_OBJECT
public:
    explicit OrderScheduleInformation(QWidget *parent = nullptr);
    ~OrderScheduleInformation() override;
    Q_DISABLE_COPY_MOVE(OrderScheduleInformation)

    // Shown at its own size, centred, never scaled.
    [[nodiscard]] QLabel *titleImage() const { return m_titleImage; }
    [[nodiscard]] UILabel *titleLabel() const { return m_titleLabel; }
    [[nodiscard]] UILabel *subTitleLabel() const { return m_subTitleLabel; }

private:
    void initializeSubviews();

    QLabel *m_titleImage = nullptr;
    UILabel *m_titleLabel = nullptr;
    UILabel *m_subTitleLabel = nullptr;
};
