/*
 * Declares the side menu's presenter, which the interactor owns and which points back at the
 * screen without owning it.
 */
#pragma once

#include "kit/WeakOutput.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuProtocols.h"

// Carries no behaviour; holds the screen weakly.
class LeftSlideMenuPresenter final : public LeftSlideMenuPresenterInput
{
public:
    LeftSlideMenuPresenter() = default;
    Q_DISABLE_COPY_MOVE(LeftSlideMenuPresenter)

    [[nodiscard]] LeftSlideMenuPresenterOutput *output() const { return m_output.get(); }
    void setOutput(LeftSlideMenuPresenterOutput *output) { m_output.reset(output); }

private:
    WeakOutput<LeftSlideMenuPresenterOutput> m_output;
};
