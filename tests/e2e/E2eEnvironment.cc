/*
 * Keeps one server world for the test program, made in SetUp and deleted in TearDown, and lends it
 * out by reference together with a shared session.
 */
#include "tests/e2e/E2eEnvironment.h"

#include <memory>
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

CFleetwarden& CE2eServerEnvironment::Session()
{
    // A failed login is reported once, here; later callers get the same session without another
    // attempt.
    static std::unique_ptr<CFleetwarden> session = [] {
        auto s = std::make_unique<CFleetwarden>();
        if (!s->Connect("127.0.0.1", World().WardenPort()) ||
            !s->Login(World().User().c_str(), World().Password().c_str(), World().Poa())) {
            ADD_FAILURE() << "no session";
        }
        return s;
    }();
    return *session;
}
