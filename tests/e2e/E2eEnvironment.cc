#include "tests/e2e/E2eEnvironment.h"

#include <string>

namespace {
CE2eWorld* g_world = nullptr;
}

void CE2eServerEnvironment::SetUp()
{
    g_world = new CE2eWorld;
    g_world->Build(m_options);
    std::string output;
    ASSERT_TRUE(g_world->StartServer(output)) << output;
}

void CE2eServerEnvironment::TearDown()
{
    delete g_world;
    g_world = nullptr;
}

CE2eWorld& CE2eServerEnvironment::World()
{
    return *g_world;
}
