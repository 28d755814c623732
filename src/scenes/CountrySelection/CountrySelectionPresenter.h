/*
 * Set by the configurator to its screen, which owns the interactor that owns this presenter;
 * holding the screen through WeakOutput keeps that chain from turning into an ownership cycle.
 */
#pragma once

#include "kit/WeakOutput.h"
#include "scenes/CountrySelection/CountrySelectionProtocols.h"

// The picker's presenter: holds the screen weakly, does nothing else.
class CountrySelectionPresenter final : public CountrySelectionInteractorOutput
{
public:
    CountrySelectionPresenter() = default;
    Q_DISABLE_COPY_MOVE(CountrySelectionPresenter)

    [[nodiscard]] CountrySelectionPresenterOutput *output() const { return m_output.get(); }
    void setOutput(CountrySelectionPresenterOutput *output) { m_output.reset(output); }

private:
    WeakOutput<CountrySelectionPresenterOutput> m_output;
};
