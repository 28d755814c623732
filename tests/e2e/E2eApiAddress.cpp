// Linked into the app build of the end-to-end test, before the app reads
// its API address: the app talks to the development server the test starts
// on the port kept for it, never to one a developer has running.
#include "core/Zuvel_Keys.h"

#ifndef ZUVEL_E2E_API_BASE_URL
#error "ZUVEL_E2E_API_BASE_URL must be defined by the build"
#endif

namespace {

const bool addressSet = Zuvel_Keys::setApiBaseUrlForTesting(QStringLiteral(ZUVEL_E2E_API_BASE_URL));

} // namespace
