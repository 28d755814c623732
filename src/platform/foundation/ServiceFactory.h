#pragma once

#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <memory>

// Where a replaceable platform service comes from: the app, or a test,
// installs a maker once; make() asks it and falls back to the service's own
// default when none is installed or the maker gives nothing.
template <typename Service>
class ServiceFactory
{
public:
    using Maker = std::function<std::unique_ptr<Service>()>;

    void install(Maker maker)
    {
        QMutexLocker lock(&m_mutex);
        m_maker = std::move(maker);
    }

    [[nodiscard]] std::unique_ptr<Service> make(const Maker &fallback) const
    {
        Maker maker;
        {
            QMutexLocker lock(&m_mutex);
            maker = m_maker;
        }
        if (maker) {
            if (std::unique_ptr<Service> service = maker())
                return service;
        }
        return fallback();
    }

private:
    mutable QMutex m_mutex;
    Maker m_maker;
};
