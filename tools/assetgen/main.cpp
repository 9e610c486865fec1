// assetgen: writes every runtime asset of the game (models, textures, sky, sounds, music, the
// desktop icon and the overlay's font) below the folder given as the only argument. The output
// depends on nothing but this program, so the same build always produces the same bytes.

#include <filesystem>
#include <iostream>

#include "Generators.h"
#include "Output.h"

#ifndef ASSETGEN_FONT_SOURCE
#define ASSETGEN_FONT_SOURCE "/usr/share/fonts/truetype/lato/Lato-Regular.ttf"
#endif

namespace {

// The overlay's font comes from the system's font package, unchanged.
bool copyFont(Output& out) {
    std::error_code error;
    std::filesystem::copy_file(ASSETGEN_FONT_SOURCE, out.file("fonts/Lato-Regular.ttf"),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::cerr << "assetgen: could not copy " << ASSETGEN_FONT_SOURCE << ": " << error.message()
                  << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: assetgen <output folder>\n";
        return 2;
    }
    Output out{std::filesystem::path(argv[1])};
    struct Step {
        const char* name;
        bool (*run)(Output&);
    };
    const Step steps[] = {{"models", generateModels}, {"textures", generateTextures},
                          {"sky", generateSky},       {"sounds", generateSounds},
                          {"music", generateMusic},   {"icon", generateIcon},
                          {"font", copyFont}};
    bool ok = true;
    for (const Step& step : steps) {
        if (!step.run(out)) {
            std::cerr << "assetgen: failed to write the " << step.name << " below "
                      << out.root().string() << "\n";
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
