// Fuzz target over objects files. One input holds up to two objects files split by lines of
// "%%": "objects.json", which a fixed level includes from its first entry, and "more.json", which
// the seeds include from the first file (and the first file from it, making a cycle). The level
// is loaded like a level request of the game.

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
    fixturefiles::writeFile("res/levels/levels.json", R"(["a.json"])");
    fixturefiles::writeFile("res/levels/a.json",
                            R"({"objects": [{"object": "objects.json"},
                                            {"model": "cube.obj", "parent": "a"}]})");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = fuzzsupport::split(data, size, 2);
    fuzzsupport::replaceFile("objects.json", parts[0], true);
    fuzzsupport::replaceFile("more.json", parts.size() > 1 ? parts[1] : "", parts.size() > 1);
    gRig->loadLevel();
    return 0;
}
