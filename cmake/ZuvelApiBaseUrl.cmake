# The development-stage API address compiled into the app (mvApiBaseUrl).
set(ZUVEL_API_BASE_URL "http://127.0.0.1:8765/" CACHE STRING
    "API base address compiled into the app; must end with '/'")

if(NOT ZUVEL_API_BASE_URL MATCHES "^https?://[^/]+(/.*)?/$")
    message(FATAL_ERROR "ZUVEL_API_BASE_URL must be an http(s) address ending with '/': ${ZUVEL_API_BASE_URL}")
endif()

# Plain http is only acceptable to a server on this machine: tokens and
# passwords would otherwise travel in the clear.
if(ZUVEL_API_BASE_URL MATCHES "^http://")
    string(REGEX REPLACE "^http://([^/]+)/.*$" "\\1" _zuvel_authority "${ZUVEL_API_BASE_URL}")
    string(REGEX REPLACE "^.*@" "" _zuvel_authority "${_zuvel_authority}")
    if(_zuvel_authority MATCHES "^\\[")
        string(REGEX REPLACE "^\\[([^]]*)\\].*$" "\\1" _zuvel_host "${_zuvel_authority}")
    else()
        string(REGEX REPLACE ":[0-9]+$" "" _zuvel_host "${_zuvel_authority}")
    endif()
    string(TOLOWER "${_zuvel_host}" _zuvel_host)
    if(NOT (_zuvel_host STREQUAL "localhost" OR _zuvel_host MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$" OR _zuvel_host STREQUAL "::1"))
        message(FATAL_ERROR "ZUVEL_API_BASE_URL uses plain http on a host that is not loopback (${_zuvel_host}); use https")
    endif()
endif()

# The port the development server listens on, taken from the base address.
if(ZUVEL_API_BASE_URL MATCHES "^https?://[^/]*:([0-9]+)/")
    set(ZUVEL_API_PORT "${CMAKE_MATCH_1}" CACHE INTERNAL "")
elseif(ZUVEL_API_BASE_URL MATCHES "^https://")
    set(ZUVEL_API_PORT 443 CACHE INTERNAL "")
else()
    set(ZUVEL_API_PORT 80 CACHE INTERNAL "")
endif()
