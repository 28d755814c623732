#pragma once

#include <QPointer>

#include <memory>
#include <type_traits>

// Hands the fetched order to the location scene, which exposes its data
// destination through its router (router() -> dataDestination() ->
// setScheduledOrder). A screen without them gets nothing, as a screen
// without a router would.
namespace SceneHandOver {

template<typename P>
auto *raw(const P &pointer)
{
    if constexpr (std::is_pointer_v<P>)
        return pointer;
    else if constexpr (requires { pointer.lock(); })
        return pointer.lock().get();
    else if constexpr (requires { pointer.data(); })
        return pointer.data();
    else
        return pointer.get();
}

// The data destination of vc's router, or nullptr.
template<typename VC>
auto *dataDestination(VC *vc)
{
    if constexpr (requires { vc->router(); }) {
        auto *router = vc ? raw(vc->router()) : nullptr;
        if constexpr (requires { router->dataDestination(); })
            return router ? raw(router->dataDestination()) : nullptr;
        else
            return static_cast<void *>(nullptr);
    } else {
        return static_cast<void *>(nullptr);
    }
}

template<typename VC, typename T>
bool setScheduledOrder(VC *vc, const T &order)
{
    auto *destination = dataDestination(vc);
    if constexpr (requires { destination->setScheduledOrder(order); }) {
        if (!destination)
            return false;
        destination->setScheduledOrder(order);
        return true;
    } else {
        return false;
    }
}

} // namespace SceneHandOver
