#pragma once

#include "core/Orders.h"
#include "platform/ui/UIButton.h"

#include <optional>

// The action a themed button stands for.
enum class OrderButtonType { Schedule, Track, ReSchedule, Cancel };

// The themed button: five looks from the theme colours, and the order and
// action a tap stands for (a list screen reads them back from the tapped
// button). No look is applied at creation.
class MVButton : public UIButton
{
    Q_OBJECT
public:
    explicit MVButton(QWidget *parent = nullptr);

    [[nodiscard]] OrderButtonType orderButtonType() const { return m_orderButtonType; }
    void setOrderButtonType(OrderButtonType type) { m_orderButtonType = type; }
    // A copy of the record; nothing in the button reads it.
    [[nodiscard]] std::optional<Orders> order() const { return m_order; }
    void setOrder(const std::optional<Orders> &order) { m_order = order; }

    // Filled with the selected colour, white title.
    void setSelected();
    // Outline: white, 1-point selected-colour border, theme-colour title.
    void deSelected();
    // Half the current height; not recomputed on resize.
    void setCornerRadius();
    // Disabled colour at alpha 0.7, white title.
    void disabled();
    // Disabled colour, opaque, white title.
    void disabledTheme();

private:
    Q_DISABLE_COPY_MOVE(MVButton)

    // The disabled colour as border and, at backgroundAlpha, as background.
    void applyDisabledLook(qreal backgroundAlpha);

    OrderButtonType m_orderButtonType = OrderButtonType::Schedule;
    std::optional<Orders> m_order;
};
