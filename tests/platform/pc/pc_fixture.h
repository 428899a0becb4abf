// A machine reset on a script host for each test.
#pragma once

#include <gtest/gtest.h>

#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

struct PcTest : ::testing::Test {
    pc::ScriptHost host;
    pc::Config config;

    void SetUp() override { pc::reset(config, host); }
    void TearDown() override { pc::shutdown(); }

    // Starts the machine again with a changed configuration.
    void Restart(const pc::Config& changed) {
        pc::shutdown();
        config = changed;
        pc::reset(config, host);
    }
};
