#pragma once

// True unless the API's host is unreachable at this moment: an API on this
// machine is reachable without any network.
[[nodiscard]] bool isConnectedToInternet();
