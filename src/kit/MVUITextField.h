#pragma once

#include "platform/ui/UITextField.h"

// A borderless text field underlined with a 2-point line in the theme colour
// along its current bottom edge. The line is one layer, moved on each layout.
class MVUITextField : public UITextField
{
    Q_OBJECT
public:
    static constexpr const char *lineLayerName = "mvBottomLine";

    explicit MVUITextField(QWidget *parent = nullptr);

    void makeBottomBorderOrange();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(MVUITextField)
};
