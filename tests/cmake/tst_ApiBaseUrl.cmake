# Which API base addresses the configure step takes. Each row configures
# cmake/ZuvelApiBaseUrl.cmake in a script of its own with one address and
# compares the outcome: "refuse", or the port the address names.
#
# cmake -DZUVEL_SOURCE_DIR=<source> -P tst_ApiBaseUrl.cmake

if(DEFINED ZUVEL_API_BASE_URL)
    # One row: read the address as the build does and report the port.
    include("${ZUVEL_SOURCE_DIR}/cmake/ZuvelApiBaseUrl.cmake")
    message("port=${ZUVEL_API_PORT}")
    return()
endif()

set(rows
    # address | expected
    "http://127.0.0.1:8765/|8765"
    "http://127.0.0.1/|80"
    "http://127.255.0.9:9000/api/v1/|9000"
    "http://localhost:8765/|8765"
    "http://LOCALHOST/|80"
    "http://[::1]:8765/|8765"
    "http://[::1]/|80"
    "http://user@127.0.0.1:8765/|8765"
    "http://user:secret@localhost/|80"
    "http://evil.example@127.0.0.1/|80"
    "https://api.example.com/|443"
    "https://api.example.com:8443/v2/|8443"
    # the host a URL parser reads is not loopback
    "http://evil.example?@127.0.0.1/|refuse"
    "http://evil.example#@127.0.0.1/|refuse"
    "http://evil.example/?@127.0.0.1/|refuse"
    "http://127.0.0.1@evil.example/|refuse"
    "http://127.0.0.1:8765@evil.example/|refuse"
    "http://[::1]@evil.example/|refuse"
    "http://evil.example/|refuse"
    "http://localhost.evil.example/|refuse"
    "http://127.0.0.1.evil.example/|refuse"
    "http://127.0.0.1.nip.io:8765/|refuse"
    "http://127.0.0.256/|refuse"
    "http://127.0.0.%31/|refuse"
    "http://[::2]/|refuse"
    "http://[::1]:80:80/|refuse"
    "http://127.0.0.1:80:80/|refuse"
    "http://evil.example\\@127.0.0.1/|refuse"
    "http://evil.example @127.0.0.1/|refuse"
    # not a base address: the endpoints' paths follow it
    "https://api.example.com/?x=1/|refuse"
    "https://api.example.com/#/|refuse"
    "https://api.example.com|refuse"
    "ftp://127.0.0.1/|refuse"
    "http:///|refuse"
    "|refuse"
)

set(failures "")
foreach(row IN LISTS rows)
    string(FIND "${row}" "|" bar REVERSE)
    string(SUBSTRING "${row}" 0 ${bar} address)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${row}" ${after} -1 expected)

    execute_process(
        COMMAND "${CMAKE_COMMAND}" "-DZUVEL_SOURCE_DIR=${ZUVEL_SOURCE_DIR}" "-DZUVEL_API_BASE_URL=${address}"
                -P "${CMAKE_CURRENT_LIST_FILE}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE out
        ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        set(outcome "refuse")
    elseif(err MATCHES "port=([0-9]*)")
        set(outcome "${CMAKE_MATCH_1}")
    else()
        set(outcome "accepted without a port")
    endif()
    if(NOT outcome STREQUAL expected)
        string(APPEND failures "\n  ${address}: expected ${expected}, got ${outcome}")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "API base address check disagrees:${failures}")
endif()
list(LENGTH rows count)
message(STATUS "${count} addresses checked")
