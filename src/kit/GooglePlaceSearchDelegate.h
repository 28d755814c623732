#pragma once

struct Place;

// How the place search reports the outcome of a picked suggestion to the
// screen that opened it (the delivery location screen). The search has
// closed by the time it calls.
class GooglePlaceSearchDelegate
{
public:
    virtual ~GooglePlaceSearchDelegate() = default;
    // The picked suggestion's place was found.
    virtual void didSelectPlace(const Place &place) = 0;
    // The lookup ended without an error and without a place.
    virtual void didFailToFetchPlace() = 0;
    // The lookup failed, or the suggestion named no place.
    virtual void didErrorInPlaceSearch() = 0;
};
