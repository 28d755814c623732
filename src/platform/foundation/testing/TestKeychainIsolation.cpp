// Linked into every test program: tests start on an in-memory keychain, so
// test programs running side by side never share credentials through the
// desktop keyring. A test of the real keyring installs
// SecretServiceKeychainBackend itself.
#include "platform/foundation/Keychain.h"

namespace {

const bool installed = [] {
    Keychain::setBackend(std::make_shared<InMemoryKeychainBackend>());
    return true;
}();

} // namespace
