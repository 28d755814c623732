#pragma once

#include "scenes/CountrySelection/CountrySelectionProtocols.h"

#include <QObject>
#include <QPointer>

// The picker's presenter: holds the screen weakly, does nothing else.
class CountrySelectionPresenter final : public CountrySelectionInteractorOutput
{
public:
    CountrySelectionPresenter() = default;
    Q_DISABLE_COPY_MOVE(CountrySelectionPresenter)

    template<typename Screen>
    void setOutput(Screen *screen)
    {
        m_output = screen;
        m_outputLifetime = screen;
    }
    [[nodiscard]] CountrySelectionPresenterOutput *output() const { return m_outputLifetime ? m_output : nullptr; }

private:
    CountrySelectionPresenterOutput *m_output = nullptr;
    QPointer<QObject> m_outputLifetime;
};
