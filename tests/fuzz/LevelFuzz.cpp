// Fuzz target over the level loader's JSON input. One input holds up to three documents split by
// lines of "%%": the level index, the level file "a.json" and the objects file "objects.json" in
// the working directory (the seeds include it from the level). Every input is loaded like a level
// request of the game, with a small cube model under the names the seeds use.

#include "FuzzSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<fuzzsupport::LevelRig> gRig;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::enterScratchFolderQuietly();
    gRig = std::make_unique<fuzzsupport::LevelRig>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = fuzzsupport::split(data, size, 3);
    const char* files[] = {"res/levels/levels.json", "res/levels/a.json", "objects.json"};
    for (std::size_t i = 0; i < 3; ++i) {
        fuzzsupport::replaceFile(files[i], i < parts.size() ? parts[i] : "", i < parts.size());
    }
    gRig->loadLevel();
    return 0;
}
