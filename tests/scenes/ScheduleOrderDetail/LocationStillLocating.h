#pragma once

// The location screen the summary tests keep under the summary, as the road
// to it has one, is still locating its point. Its map comes to rest 300 ms
// after the screen is made and asks for the point's address; an answer,
// with or without an address, would raise that screen's own alert or
// service check over the summary at a moment set by the machine's load
// (before the cancel's answer, or after it). Its geocoder answers nothing
// while the test runs, as a slow one would.

#include "platform/foundation/ReverseGeocoder.h"

#include <memory>

namespace SummaryTest {

class UnansweredReverseGeocoder final : public ReverseGeocoder
{
public:
    void reverseGeocode(const QGeoCoordinate &, Completion) override {}
};

// Call from initTestCase.
inline void keepLocating()
{
    ReverseGeocoder::setFactory([] { return std::make_unique<UnansweredReverseGeocoder>(); });
}

} // namespace SummaryTest
