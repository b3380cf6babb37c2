/*
 * Builds an engine on a simulated memory file and takes it down again. SetUp maps it with the
 * dual-output profile, and a test may call map_engine again for another one: the old engine is
 * unmapped first, while the file descriptor and the decoder's view are kept.
 */
#include "mapped_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

void MappedEngine::SetUp() { map_engine(kDualOutputProfile); }

void MappedEngine::map_engine(const engine_profile& profile) {
    if (engine) engine->unmap_NdiReceiver_mem();
    if (mem_fd < 0) mem_fd = open(root.path("/dev/mem").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(mem_fd, 0);
    engine = std::make_unique<NdiReceiver>(profile);
    engine->codec_frame_info_ba = SimulatedDecoder::kInfoBase;
    engine->codec_frame_buffs_ba = SimulatedDecoder::kBuffersBase;
    engine->m_pCaptureFrameFileName = "/etc/dec1_captured_frame.encoded";
    engine->m_pCaptureInfoFileName = "/etc/quillon-cap1-frame-info-setup.json";
    engine->map_NdiReceiver_mem(mem_fd, SimulatedDecoder::kInfoBase,
                                SimulatedDecoder::kBuffersBase);
    ASSERT_NE(engine->codec_frame_info, nullptr);
    // Made after the first successful mapping; later engines share the view.
    if (!hw) hw = std::make_unique<SimulatedDecoder>(root.path("/dev/mem"));
}

// GoogleTest calls this even after a fatal failure in SetUp, so each part may be missing.
void MappedEngine::TearDown() {
    if (engine) engine->unmap_NdiReceiver_mem();
    engine.reset();
    if (mem_fd >= 0) close(mem_fd);
}

void MappedEngine::install_splash(const char* name) {
    std::filesystem::copy_file(std::string(QUILLON_SPLASH_DIR) + "/" + name,
                               root.path(std::string("/etc/") + name),
                               std::filesystem::copy_options::overwrite_existing);
}
