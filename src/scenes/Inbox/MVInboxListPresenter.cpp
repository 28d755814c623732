/*
 * Forwards each outcome the interactor reports to the screen, with its arguments unchanged. Every
 * call looks up the screen again before forwarding.
 */
#include "scenes/Inbox/MVInboxListPresenter.h"

void MVInboxListPresenter::presentOrderList(const MVInboxOrderList &orders, MyOrdersViewType orderViewType,
                                            bool isError, const QString &message)
{
    // A null view means the screen has gone, and the outcome is dropped.
    if (auto *view = m_output.get())
        view->presentOrderList(orders, orderViewType, isError, message);
}

void MVInboxListPresenter::presentContentTableViewWithCells(const MVInboxCellRegistrations &cellsForTableView)
{
    if (auto *view = m_output.get())
        view->presentContentTableViewWithCells(cellsForTableView);
}

void MVInboxListPresenter::presentNextScreen(const QString &trackingId, OrderButtonType orderButtonType)
{
    if (auto *view = m_output.get())
        view->presentNextScreen(trackingId, orderButtonType);
}

// The interactor sends this for a cancel's answer and for a blank cancel reason. isError tells the
// screen how to show message.
void MVInboxListPresenter::presentErrorResponseOutput(bool isError, const QString &message)
{
    if (auto *view = m_output.get())
        view->presentErrorResponseOutput(isError, message);
}

void MVInboxListPresenter::presentTrackingScreen()
{
    if (auto *view = m_output.get())
        view->presentTrackingScreen();
}

// Sent just before a list is asked for again after a change, so the screen can show its in-place
// refresh.
void MVInboxListPresenter::presentOrderListReloading(MyOrdersViewType orderViewType)
{
    if (auto *view = m_output.get())
        view->presentOrderListReloading(orderViewType);
}

// Reached only when that after-change reload failed. The message is the localized
// Order_List_Not_Updated text.
void MVInboxListPresenter::presentOrderListNotUpdated(MyOrdersViewType orderViewType, const QString &message)
{
    if (auto *view = m_output.get())
        view->presentOrderListNotUpdated(orderViewType, message);
}
