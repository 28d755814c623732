#pragma once

#include <QPointer>

#include "scenes/LeftSlideMenu/LeftSlideMenuProtocols.h"

class LeftSlideMenuViewController;

// Carries no behaviour; holds the screen weakly.
class LeftSlideMenuPresenter final : public LeftSlideMenuPresenterInput, public LeftSlideMenuInteractorOutput
{
public:
    LeftSlideMenuPresenter() = default;
    Q_DISABLE_COPY_MOVE(LeftSlideMenuPresenter)

    [[nodiscard]] LeftSlideMenuViewController *output() const { return m_output; }
    void setOutput(LeftSlideMenuViewController *output) { m_output = output; }

private:
    QPointer<LeftSlideMenuViewController> m_output;
};
