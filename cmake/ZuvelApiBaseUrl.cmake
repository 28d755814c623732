# The development-stage API address compiled into the app (mvApiBaseUrl).
set(ZUVEL_API_BASE_URL "http://127.0.0.1:8765/" CACHE STRING
    "API base address compiled into the app; must end with '/'")

# The endpoints' paths are appended to the address as text, so it holds no
# query, fragment, blank or backslash, and ends with '/'.
if(NOT ZUVEL_API_BASE_URL MATCHES "^https?://[^/?#]+(/[^?#]*)?/$"
   OR ZUVEL_API_BASE_URL MATCHES "[ \t\r\n\\\\]")
    message(FATAL_ERROR "ZUVEL_API_BASE_URL must be an http(s) address ending with '/', "
                        "without query or fragment: ${ZUVEL_API_BASE_URL}")
endif()

# The host as a URL parser reads it: the authority runs to the first '/'
# (no '?' or '#' can come before it, see above), the host follows the last
# '@' and ends at the port.
string(REGEX REPLACE "^https?://([^/]+)/.*$" "\\1" _zuvel_authority "${ZUVEL_API_BASE_URL}")
string(REGEX REPLACE "^.*@" "" _zuvel_hostport "${_zuvel_authority}")
if(_zuvel_hostport MATCHES "^\\[([^]]*)\\](:([0-9]*))?$")
    set(_zuvel_host "${CMAKE_MATCH_1}")
    set(_zuvel_port "${CMAKE_MATCH_3}")
elseif(_zuvel_hostport MATCHES "^([^:]+)(:([0-9]*))?$")
    set(_zuvel_host "${CMAKE_MATCH_1}")
    set(_zuvel_port "${CMAKE_MATCH_3}")
else()
    message(FATAL_ERROR "ZUVEL_API_BASE_URL has no readable host and port: ${ZUVEL_API_BASE_URL}")
endif()
string(TOLOWER "${_zuvel_host}" _zuvel_host)

# Plain http is only acceptable to a server on this machine: tokens and
# passwords would otherwise travel in the clear.
if(ZUVEL_API_BASE_URL MATCHES "^http://")
    set(_zuvel_loopback FALSE)
    if(_zuvel_host STREQUAL "localhost" OR _zuvel_host STREQUAL "::1")
        set(_zuvel_loopback TRUE)
    elseif(_zuvel_host MATCHES "^127\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$"
           AND CMAKE_MATCH_1 LESS_EQUAL 255 AND CMAKE_MATCH_2 LESS_EQUAL 255 AND CMAKE_MATCH_3 LESS_EQUAL 255)
        set(_zuvel_loopback TRUE)
    endif()
    if(NOT _zuvel_loopback)
        message(FATAL_ERROR "ZUVEL_API_BASE_URL uses plain http on a host that is not loopback (${_zuvel_host}); use https")
    endif()
endif()

# The port the development server listens on, taken from the base address.
if(_zuvel_port STREQUAL "")
    if(ZUVEL_API_BASE_URL MATCHES "^https://")
        set(_zuvel_port 443)
    else()
        set(_zuvel_port 80)
    endif()
endif()
set(ZUVEL_API_PORT "${_zuvel_port}" CACHE INTERNAL "")
