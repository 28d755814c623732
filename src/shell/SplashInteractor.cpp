/*
 * Sends the splash's two requests and turns their answers into presenter calls. Each callback
 * captures a shared pointer to the interactor, so the interactor lives until its answer arrives,
 * and the output is read only at that moment.
 */
#include "shell/SplashInteractor.h"

#include "core/AppError.h"
#include "core/GetOrderDetail.h"
#include "core/UserCurrentCountryCode.h"
#include "kit/ActivityIndicator.h"
#include "kit/UIApplicationHelpers.h"
#include "network/ApiAnswer.h"
#include "network/NetworkService.h"
#include "network/OrderApiRequestBuilder.h"
#include "network/SupportApiRequestBuilder.h"

void SplashInteractor::getAppUpdateStatus()
{
    // shared_from_this requires the interactor to be owned by a shared_ptr already, as the
    // configurator makes it; otherwise it throws std::bad_weak_ptr.
    auto self = shared_from_this();
    const ServiceRequestModel request = SupportApiRequestBuilder::getAppUpdateStatus(
        userCurrentCountryCode(), UIApplicationHelpers::applicationVersion(),
        [self](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            const std::shared_ptr<SplashInteractorOutput> output = self->m_output;
            // With no presenter set by the time the answer arrives, the answer is dropped.
            if (!output)
                return;
            const ApiAnswer answer(data, error);
            if (answer.isFailure()) {
                // A failed check is reported as false with no data, which the presenter shows as
                // no update.
                output->presentAppUpdateStatus(false, std::nullopt);
                return;
            }
            output->presentAppUpdateStatus(true, answer.map<AppUpdateResponse>());
        });
    NetworkService().execute(request);
}

void SplashInteractor::getOrderDetails(const QString &soNumber)
{
    // The view is locked before sending and unlocked first in the callback, on failure and success
    // alike.
    ActivityIndicator::shared().lockView();
    auto self = shared_from_this();
    const ServiceRequestModel request = OrderApiRequestBuilder::getOrderDetail(
        soNumber, [self](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            ActivityIndicator::shared().unlock();
            const std::shared_ptr<SplashInteractorOutput> output = self->m_output;
            const ApiAnswer answer(data, error);
            if (answer.isFailure()) {
                if (output)
                    output->presentGetOrderOutput(true, answer.message());
                return;
            }
            // The order is stored before the presenter hears of success, so anything that reads
            // scheduledOrder from there sees it.
            self->m_scheduledOrder = answer.map<GetOrderDetail::Response>().order;
            if (output)
                output->presentGetOrderOutput(false, QString());
        });
    NetworkService().execute(request);
}
