// Fuzz target over "config.json": every input is loaded as the settings file over the built-in
// settings, as at start-up. Whatever the file holds, the values the game cannot run with must
// not get through.

#include "FuzzSupport.h"

#include "audio/Audio.h"
#include "audio/AudioListPlayer.h"
#include "game/SimulationSettings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::enterScratchFolderQuietly();
    // One sound file the lists can name. Muted: the settings' part ends at handing the lists
    // over, and starting songs for every input would leave a few runs a second.
    fixturefiles::writeFile("res/sounds/a.wav", "RIFF");
    Audio::instance().mMuted = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fixturefiles::writeFile("config.json", std::string(reinterpret_cast<const char*>(data), size));
    Config::reset();
    AudioListPlayer audioLists;
    Config::load(&audioLists);
    const SystemSettings& system = Config::system;
    if (!(system.updatesPerSecond > 0.0f) || !std::isfinite(system.updatesPerSecond) ||
        system.blurFactor < 1 || !std::isfinite(system.fov) ||
        !std::isfinite(Config::player.mass)) {
        std::abort();
    }
    // A run on these settings is recorded with them, and a replay outside the ranges is refused.
    std::string problem;
    if (!SimulationSettings::current().check(problem)) {
        std::abort();
    }
    Audio& audio = Audio::instance();
    audio.mSounds.clear();
    audio.mMusic.clear();
    audio.mSongIndex = 0;
    fuzzsupport::forgetLoggedTexts();
    return 0;
}
