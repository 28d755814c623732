# The development-stage API address compiled into the app (mvApiBaseUrl), and
# the checks every service address of the app goes through.
set(ZUVEL_API_BASE_URL "http://127.0.0.1:8765/" CACHE STRING
    "API base address compiled into the app; must end with '/'")

# zuvel_parse_address(<setting> <address> <host-var> <port-var>)
# Reads host and port as a URL parser does: the authority runs to the first
# '/' (the address may hold no '?' or '#' before it), the host follows the
# last '@' and ends at the port.
function(zuvel_parse_address setting address host_var port_var)
    if(NOT address MATCHES "^https?://[^/?#]+/"
       OR address MATCHES "[ \t\r\n\\\\\"]")
        message(FATAL_ERROR "${setting} must be an http(s) address with a host, "
                            "without blanks, quotes or backslashes: ${address}")
    endif()
    string(REGEX REPLACE "^https?://([^/]+)/.*$" "\\1" authority "${address}")
    string(REGEX REPLACE "^.*@" "" hostport "${authority}")
    if(hostport MATCHES "^\\[([^]]*)\\](:([0-9]*))?$")
        set(host "${CMAKE_MATCH_1}")
        set(port "${CMAKE_MATCH_3}")
    elseif(hostport MATCHES "^([^:]+)(:([0-9]*))?$")
        set(host "${CMAKE_MATCH_1}")
        set(port "${CMAKE_MATCH_3}")
    else()
        message(FATAL_ERROR "${setting} has no readable host and port: ${address}")
    endif()
    string(TOLOWER "${host}" host)
    set(${host_var} "${host}" PARENT_SCOPE)
    set(${port_var} "${port}" PARENT_SCOPE)
endfunction()

# zuvel_refuse_plain_http(<setting> <address>)
# Plain http is only acceptable to a server on this machine: tokens,
# passwords and the user's positions would otherwise travel in the clear.
function(zuvel_refuse_plain_http setting address)
    zuvel_parse_address(${setting} "${address}" host port)
    if(NOT address MATCHES "^http://")
        return()
    endif()
    set(loopback FALSE)
    if(host STREQUAL "localhost" OR host STREQUAL "::1")
        set(loopback TRUE)
    elseif(host MATCHES "^127\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$"
           AND CMAKE_MATCH_1 LESS_EQUAL 255 AND CMAKE_MATCH_2 LESS_EQUAL 255 AND CMAKE_MATCH_3 LESS_EQUAL 255)
        set(loopback TRUE)
    endif()
    if(NOT loopback)
        message(FATAL_ERROR "${setting} uses plain http on a host that is not loopback (${host}); use https")
    endif()
endfunction()

# zuvel_require_base_address(<setting>)
# A service base address: endpoints' paths are appended to it as text, so it
# holds no query or fragment and ends with '/'; plain http only on loopback.
function(zuvel_require_base_address setting)
    if(NOT ${setting} MATCHES "^https?://[^/?#]+(/[^?#]*)?/$")
        message(FATAL_ERROR "${setting} must be an http(s) address ending with '/', "
                            "without query or fragment: ${${setting}}")
    endif()
    zuvel_refuse_plain_http(${setting} "${${setting}}")
endfunction()

zuvel_require_base_address(ZUVEL_API_BASE_URL)

# The port the development server listens on, taken from the base address.
zuvel_parse_address(ZUVEL_API_BASE_URL "${ZUVEL_API_BASE_URL}" _zuvel_host _zuvel_port)
if(_zuvel_port STREQUAL "")
    if(ZUVEL_API_BASE_URL MATCHES "^https://")
        set(_zuvel_port 443)
    else()
        set(_zuvel_port 80)
    endif()
endif()
set(ZUVEL_API_PORT "${_zuvel_port}" CACHE INTERNAL "")
