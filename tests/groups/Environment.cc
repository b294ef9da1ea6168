// One real server for every suite of this program.
#include "tests/e2e/E2eEnvironment.h"

namespace {
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment);
} // namespace
