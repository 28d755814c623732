#pragma once

struct CountryList;

// How the country picker reports the chosen country to the screen that
// opened it (sign-up).
class CountrySearchDelegate
{
public:
    virtual ~CountrySearchDelegate() = default;
    virtual void didSelectCountry(const CountryList &country) = 0;
};
