#pragma once

#include <gtest/gtest.h>

#include "client/session/Fleetwarden.h"
#include "tests/e2e/E2eWorld.h"

// One world per test program with its server running: built before the
// first test, removed after the last.
class CE2eServerEnvironment : public ::testing::Environment {
public:
    explicit CE2eServerEnvironment(CE2eWorld::Options options = CE2eWorld::Options()) : m_options(options) {}
    void SetUp() override;
    void TearDown() override;
    // The running world, between SetUp and TearDown.
    static CE2eWorld& World();
    // One session logged in to the world's server as its user, made on
    // first use and kept until the end of the program.
    static CFleetwarden& Session();

private:
    CE2eWorld::Options m_options;
};
