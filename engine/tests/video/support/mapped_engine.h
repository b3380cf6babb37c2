#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "NdiReceiver.h"
#include "simulated_decoder.h"
#include "testing/temp_root.h"

// An engine mapped onto the simulated memory of a fresh root, beside the
// logic's view of the same decoder.
class MappedEngine : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds and maps the engine; SetUp does it with the dual-output profile.
    void map_engine(const engine_profile& profile);
    // Copies a splash file made for the host run into the root's /etc.
    void install_splash(const char* name);

    testing_support::TempRoot root;
    int mem_fd = -1;
    std::unique_ptr<NdiReceiver> engine;
    std::unique_ptr<SimulatedDecoder> hw;
};
