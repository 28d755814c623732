#pragma once

#include "platform/ui/UIViewController.h"
#include "scenes/ScheduleInformation/DateSelectionView.h"
#include "scenes/ScheduleInformation/ScheduleInformationProtocols.h"
#include "scenes/ScheduleInformation/ScheduleInformationRouter.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class LoadFailureView;
class MVButton;
class UIButton;
class UIHorizontalScrollView;
class UILabel;

// The second scheduling step: the chosen delivery point above a strip of
// the days the server offers and, for the chosen day, a row of clock faces,
// one per slot. The first day and its first slot are chosen when the days
// arrive; Schedule sends the chosen day and slot and, once the server has
// accepted them, the summary follows.
//
// A load of the days that failed is told by an alert and then in place of
// the strip and the row, with a way to ask again (LoadFailureView).
//
// Schedule is on only while the chosen slot can be sent: the chosen day has
// a slot to show, and that slot has an id and its resources. A slot whose
// text has no "_" has no span to draw and is left out of the row; slot
// indices count the slots shown. The month above the strip is the chosen
// day's.
class ScheduleInformationViewController : public UIViewController,
                                          public ScheduleInformationPresenterOutput,
                                          public DateSelectionViewDelegate
{
    Q_OBJECT
public:
    explicit ScheduleInformationViewController(QWidget *parent = nullptr);
    ~ScheduleInformationViewController() override;
    Q_DISABLE_COPY_MOVE(ScheduleInformationViewController)

    void awakeFromNib() override;
    void viewDidLoad() override;

    [[nodiscard]] const std::shared_ptr<ScheduleInformationViewControllerOutput> &output() const { return m_output; }
    void setOutput(std::shared_ptr<ScheduleInformationViewControllerOutput> output) { m_output = std::move(output); }
    [[nodiscard]] ScheduleInformationRouter *router() const { return m_router.get(); }
    void setRouter(std::unique_ptr<ScheduleInformationRouter> router) { m_router = std::move(router); }

    [[nodiscard]] QWidget *topView() const { return m_topView; }
    [[nodiscard]] QWidget *bottomView() const { return m_bottomView; }
    [[nodiscard]] QWidget *footerView() const { return m_footerView; }
    [[nodiscard]] QWidget *segmentView() const { return m_segmentView; }
    [[nodiscard]] MVButton *scheduleButton() const { return m_scheduleButton; }
    [[nodiscard]] UILabel *deliveryInformationLabel() const { return m_deliveryInformationLabel; }
    [[nodiscard]] UILabel *addressLabel() const { return m_addressLabel; }
    [[nodiscard]] UILabel *nameLabel() const { return m_nameLabel; }
    [[nodiscard]] UILabel *deliveryTitleLabel() const { return m_deliveryTitleLabel; }
    [[nodiscard]] UILabel *deliveryDateTimeLabel() const { return m_deliveryDateTimeLabel; }
    [[nodiscard]] QWidget *bgScrollView() const { return m_bgScrollView; }
    [[nodiscard]] UIHorizontalScrollView *dateScrollView() const { return m_dateScrollView; }
    [[nodiscard]] UIHorizontalScrollView *timeScrollView() const { return m_timeScrollView; }
    [[nodiscard]] LoadFailureView *loadFailureView() const { return m_loadFailureView; }

    [[nodiscard]] const std::optional<QList<Timeslots>> &timeSlotArray() const { return m_timeSlotArray; }
    [[nodiscard]] int dateIndex() const { return m_dateIndex; }
    [[nodiscard]] int timeIndex() const { return m_timeIndex; }
    [[nodiscard]] const QString &selectedDeliveryTime() const { return m_selectedDeliveryTime; }
    [[nodiscard]] int lastSelectedButtonTag() const { return m_lastSelectedButtonTag; }
    // The chosen day's slots that the row shows, in the server's order.
    [[nodiscard]] const QList<Slots> &shownSlots() const { return m_shownSlots; }

    // ScheduleInformationPresenterOutput
    void presentOrder(const Order &scheduledOrder, const SchedulingLocationDetails &locationDetails) override;
    void presentFailureTimsSlotResponse(bool isError, const QString &message) override;
    void presentTimsSlot(const TimeSlot::Response &response) override;
    void presentSuccessSchedule(const QString &message) override;
    void presentFailureScheduleResponse(bool isError, const QString &message) override;

    // DateSelectionViewDelegate: a tap on the cell of day buttonTag.
    void didSelectData(int buttonTag) override;

    void scheduleButtonPressed();
    // A press on the face of a slot, by its button.
    void timePressed(UIButton *sender);

    // View tag of the first day's cell; day i's cell has this plus i.
    static constexpr int startSelectedDateViewTag = 10000;
    static constexpr int faceTagBase = 1000;
    static constexpr int labelTagBase = 2000;

    // Where the strip scrolls to show day b: the cell with its right-hand
    // gap (and never less than the cell itself).
    [[nodiscard]] static QRect dateScrollRect(int day);
    // Where the row scrolls to show slot t: its whole column, label included.
    [[nodiscard]] static QRect slotScrollRect(int slot);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildView();
    void layoutScreen();
    void configureTextLabel();
    void makeScrollBottomBorder();
    void constructDateSelectionWidget();
    void constructTimeSelectionWidget(const Timeslots &selectedDateSlot);
    void clearTimeSelection();
    void updateFrameForTimeSlot(int timeSlotCount);
    void handleDateSelection(DateSelectionView *dateView, bool isEnable);
    void addDateSelectedShadow(DateSelectionView *dateView, bool isEnable);
    [[nodiscard]] static QString formattedDateFromString(const QString &dateString);
    [[nodiscard]] DateSelectionView *dateCell(int viewTag) const;
    // The slot Schedule would send, or nullptr.
    [[nodiscard]] const Slots *chosenSlot() const;
    void updateScheduleButton();
    void showAlert(const QString &message);

    std::shared_ptr<ScheduleInformationViewControllerOutput> m_output;
    std::unique_ptr<ScheduleInformationRouter> m_router;

    QWidget *m_topView = nullptr;
    QWidget *m_bottomView = nullptr;
    QWidget *m_footerView = nullptr;
    QWidget *m_segmentView = nullptr;
    MVButton *m_scheduleButton = nullptr;
    QWidget *m_deliveryInformationIcon = nullptr;
    UILabel *m_deliveryInformationLabel = nullptr;
    UILabel *m_addressLabel = nullptr;
    UILabel *m_nameLabel = nullptr;
    QWidget *m_deliveryTitleIcon = nullptr;
    UILabel *m_deliveryTitleLabel = nullptr;
    UILabel *m_deliveryDateTimeLabel = nullptr;
    QWidget *m_bgScrollView = nullptr;
    UIHorizontalScrollView *m_dateScrollView = nullptr;
    UIHorizontalScrollView *m_timeScrollView = nullptr;
    LoadFailureView *m_loadFailureView = nullptr;

    int m_lastSelectedButtonTag = startSelectedDateViewTag;
    std::optional<QList<Timeslots>> m_timeSlotArray;
    int m_dateIndex = 0;
    int m_timeIndex = 0;
    QString m_selectedDeliveryTime;
    QList<Slots> m_shownSlots;
    // The slot count the row was last placed for (2 or more), if any.
    std::optional<int> m_timeRowPlacement;
};
