/*
 * Wraps a Qt Positioning source in the phone platform's permission model. The status starts
 * NotDetermined; the first position makes it AuthorizedWhenInUse, and an access error makes it
 * Denied. A source that fails, or stays silent past the timeout, before its first position also
 * yields Denied, flagged as unreachable so that a later position can still promote it. Every
 * status change goes through setStatus, which emits only on a real change. With no source,
 * services report off and each call does nothing.
 */
#include "platform/foundation/QtPositioningLocationProvider.h"

#include <QGeoPositionInfoSource>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLocation, "zuvel.platform.location")

namespace {

// GeoClue that is not running, or a desktop without a system bus, answers
// nothing at all; a screen waiting for a first position would wait forever.
constexpr std::chrono::seconds kFirstAnswerTimeout{10};

} // namespace

QtPositioningLocationProvider::QtPositioningLocationProvider(QObject *parent)
    : QtPositioningLocationProvider(QGeoPositionInfoSource::createDefaultSource(nullptr), kFirstAnswerTimeout, parent)
{
}

QtPositioningLocationProvider::QtPositioningLocationProvider(QGeoPositionInfoSource *source,
                                                             std::chrono::milliseconds firstAnswerTimeout,
                                                             QObject *parent)
    : LocationProvider(parent), m_source(source)
{
    // Set up before the null-source check so that stop() and timeouts stay harmless without a
    // source.
    m_firstAnswer.setSingleShot(true);
    m_firstAnswer.setInterval(firstAnswerTimeout);
    connect(&m_firstAnswer, &QTimer::timeout, this, [this] { serviceUnreachable("no answer"); });
    if (!m_source) {
        qCInfo(lcLocation) << "no position source; location services are off";
        return;
    }
    // Reparented so the source is deleted with the provider; the QPointer reads null if it is
    // deleted first.
    m_source->setParent(this);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        m_firstAnswer.stop();
        m_hadPosition = true;
        // Promotes only from NotDetermined or from a Denied caused by silence; a Denied from an
        // access error stays, since m_unreachable is false then.
        if (m_status == AuthorizationStatus::NotDetermined || m_unreachable) {
            m_unreachable = false;
            setStatus(AuthorizationStatus::AuthorizedWhenInUse);
        }
        // An invalid position still counts as an answer, for the timer and the status, but is not
        // forwarded.
        if (info.isValid())
            emit didUpdateLocations({info.coordinate()});
    });
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        qCInfo(lcLocation) << "position source error" << error;
        // Access errors win at any time, even after positions have arrived.
        if (error == QGeoPositionInfoSource::AccessError) {
            m_firstAnswer.stop();
            setStatus(AuthorizationStatus::Denied);
        } else if (error != QGeoPositionInfoSource::NoError && !m_hadPosition) {
            serviceUnreachable("failed before its first position");
        }
    });
}

QtPositioningLocationProvider::~QtPositioningLocationProvider() = default;

LocationProvider::AuthorizationStatus QtPositioningLocationProvider::authorizationStatus() const
{
    return m_status;
}

bool QtPositioningLocationProvider::locationServicesEnabled() const
{
    return m_source != nullptr;
}

void QtPositioningLocationProvider::requestWhenInUseAuthorization()
{
    // The desktop asks for permission when updates start (GeoClue agent).
}

void QtPositioningLocationProvider::setDesiredAccuracyBest()
{
    if (m_source)
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
}

void QtPositioningLocationProvider::startUpdatingLocation()
{
    if (!m_source)
        return;
    m_source->startUpdates();
    // Armed only while nothing is decided yet: for example, a restart after a position or after a
    // denial does not start the timer.
    if (!m_hadPosition && m_status == AuthorizationStatus::NotDetermined)
        m_firstAnswer.start();
}

void QtPositioningLocationProvider::stopUpdatingLocation()
{
    m_firstAnswer.stop();
    if (m_source)
        m_source->stopUpdates();
}

void QtPositioningLocationProvider::setStatus(AuthorizationStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit didChangeAuthorization(status);
}

void QtPositioningLocationProvider::serviceUnreachable(const char *why)
{
    m_firstAnswer.stop();
    // A failure or timeout after the status is decided changes nothing; a first position already
    // moves the status off NotDetermined.
    if (m_status != AuthorizationStatus::NotDetermined)
        return;
    qCInfo(lcLocation).nospace() << "the position source " << why << "; location counts as off";
    // Remembers that this Denied came from silence, not from the user, so a later position may
    // lift it.
    m_unreachable = true;
    setStatus(AuthorizationStatus::Denied);
}
