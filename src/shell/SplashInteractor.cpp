#include "shell/SplashInteractor.h"

#include "core/AppError.h"
#include "core/GetOrderDetail.h"
#include "core/UserCurrentCountryCode.h"
#include "kit/ActivityIndicator.h"
#include "kit/UIApplicationHelpers.h"
#include "network/NetworkRequestConstants.h"
#include "network/NetworkService.h"
#include "network/OrderApiRequestBuilder.h"
#include "network/SupportApiRequestBuilder.h"
#include "platform/foundation/JsonMapper.h"

#include <QJsonDocument>

namespace {

bool failed(const AppErrorPtr &error)
{
    return error && !error->msg().isEmpty();
}

} // namespace

void SplashInteractor::getAppUpdateStatus()
{
    auto self = shared_from_this();
    const ServiceRequestModel request = SupportApiRequestBuilder::getAppUpdateStatus(
        userCurrentCountryCode(), UIApplicationHelpers::applicationVersion(),
        [self](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            const std::shared_ptr<SplashInteractorOutput> output = self->m_output;
            if (!output)
                return;
            if (failed(error) || !data) {
                output->presentAppUpdateStatus(false, std::nullopt);
                return;
            }
            const QByteArray text = QJsonDocument(*data).toJson(QJsonDocument::Indented);
            const std::optional<AppUpdateResponse> response = JsonMapper::fromJsonText<AppUpdateResponse>(text);
            if (!response) {
                output->presentAppUpdateStatus(false, std::nullopt);
                return;
            }
            output->presentAppUpdateStatus(true, response);
        });
    NetworkService().execute(request);
}

void SplashInteractor::getOrderDetails(const QString &soNumber)
{
    ActivityIndicator::shared().lockView();
    auto self = shared_from_this();
    const ServiceRequestModel request = OrderApiRequestBuilder::getOrderDetail(
        soNumber, [self](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            ActivityIndicator::shared().unlock();
            const std::shared_ptr<SplashInteractorOutput> output = self->m_output;
            if (failed(error)) {
                if (output)
                    output->presentGetOrderOutput(true, error->msg());
                return;
            }
            if (!data) {
                if (output)
                    output->presentGetOrderOutput(true, NetworkRequestConstants().WrongMSG());
                return;
            }
            const QByteArray text = QJsonDocument(*data).toJson(QJsonDocument::Indented);
            const std::optional<GetOrderDetail::Response> response = JsonMapper::fromJsonText<GetOrderDetail::Response>(text);
            if (!response) {
                if (output)
                    output->presentGetOrderOutput(true, NetworkRequestConstants().WrongMSG());
                return;
            }
            self->m_scheduledOrder = response->order;
            if (output)
                output->presentGetOrderOutput(false, QString());
        });
    NetworkService().execute(request);
}
