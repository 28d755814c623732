/*
 * Holds the picker's presenter by shared pointer while filling three scene roles that declare no
 * operation; the screen's shared pointer keeps it, and with it the presenter, alive, while the
 * router only watches it weakly.
 */
#pragma once

#include "scenes/CountrySelection/CountrySelectionProtocols.h"

#include <memory>

// The picker's interactor: holds the presenter, does nothing else.
class CountrySelectionInteractor final : public CountrySelectionViewControllerOutput,
                                         public CountrySelectionDataSource,
                                         public CountrySelectionDataDestination
{
public:
    CountrySelectionInteractor() = default;
    Q_DISABLE_COPY_MOVE(CountrySelectionInteractor)

    [[nodiscard]] std::shared_ptr<CountrySelectionInteractorOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<CountrySelectionInteractorOutput> output) { m_output = std::move(output); }

private:
    std::shared_ptr<CountrySelectionInteractorOutput> m_output;
};
