/*
 * Declares the middle link of the scene. The interactor owns this presenter through a shared_ptr,
 * and the presenter reaches the screen only through a weak output.
 */
#pragma once

#include "scenes/Inbox/MVInboxListProtocols.h"
#include "kit/WeakOutput.h"

// Passes every outcome on to the screen unchanged; drops it when the screen
// has gone.
class MVInboxListPresenter final : public MVInboxListPresenterInput
{
public:
    MVInboxListPresenter() = default;
    Q_DISABLE_COPY_MOVE(MVInboxListPresenter)

    [[nodiscard]] MVInboxListPresenterOutput *output() const { return m_output.get(); }
    // Set by the configurator to the view controller, before the interactor is given this
    // presenter.
    void setOutput(MVInboxListPresenterOutput *output) { m_output.reset(output); }

    void presentOrderList(const MVInboxOrderList &orders, MyOrdersViewType orderViewType, bool isError,
                          const QString &message) override;
    void presentContentTableViewWithCells(const MVInboxCellRegistrations &cellsForTableView) override;
    void presentNextScreen(const QString &trackingId, OrderButtonType orderButtonType) override;
    void presentErrorResponseOutput(bool isError, const QString &message) override;
    void presentTrackingScreen() override;
    void presentOrderListReloading(MyOrdersViewType orderViewType) override;
    void presentOrderListNotUpdated(MyOrdersViewType orderViewType, const QString &message) override;

private:
    // Weak, so that a presenter kept alive through the interactor does not in turn keep the screen
    // alive.
    WeakOutput<MVInboxListPresenterOutput> m_output;
};
