#pragma once

// True unless the network is unreachable at this moment.
[[nodiscard]] bool isConnectedToInternet();
