# The development-stage API address compiled into the app (mvApiBaseUrl).
set(ZUVEL_API_BASE_URL "http://127.0.0.1:8765/" CACHE STRING
    "API base address compiled into the app; must end with '/'")

# zuvel_refuse_plain_http(<setting> <address>)
# Plain http is only acceptable to a server on this machine: tokens,
# passwords and the user's positions would otherwise travel in the clear.
function(zuvel_refuse_plain_http setting address)
    if(NOT address MATCHES "^http://")
        return()
    endif()
    string(REGEX REPLACE "^http://([^/]+)/.*$" "\\1" authority "${address}")
    string(REGEX REPLACE "^.*@" "" authority "${authority}")
    if(authority MATCHES "^\\[")
        string(REGEX REPLACE "^\\[([^]]*)\\].*$" "\\1" host "${authority}")
    else()
        string(REGEX REPLACE ":[0-9]+$" "" host "${authority}")
    endif()
    string(TOLOWER "${host}" host)
    if(NOT (host STREQUAL "localhost" OR host MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$" OR host STREQUAL "::1"))
        message(FATAL_ERROR "${setting} uses plain http on a host that is not loopback (${host}); use https")
    endif()
endfunction()

# zuvel_require_base_address(<setting>)
# A service base address: http(s), ending with '/', plain http only on loopback.
function(zuvel_require_base_address setting)
    if(NOT ${setting} MATCHES "^https?://[^/]+(/.*)?/$")
        message(FATAL_ERROR "${setting} must be an http(s) address ending with '/': ${${setting}}")
    endif()
    zuvel_refuse_plain_http(${setting} "${${setting}}")
endfunction()

zuvel_require_base_address(ZUVEL_API_BASE_URL)

# The port the development server listens on, taken from the base address.
if(ZUVEL_API_BASE_URL MATCHES "^https?://[^/]*:([0-9]+)/")
    set(ZUVEL_API_PORT "${CMAKE_MATCH_1}" CACHE INTERNAL "")
elseif(ZUVEL_API_BASE_URL MATCHES "^https://")
    set(ZUVEL_API_PORT 443 CACHE INTERNAL "")
else()
    set(ZUVEL_API_PORT 80 CACHE INTERNAL "")
endif()
