#pragma once

#include <string>
#include <vector>

// Takes the "sounds" and "music" lists of the settings as `Config::load` reads them, so the
// settings need not know the audio player: whoever loads the settings for play (start-up, the
// reload key, a replay in the window) hands in the player's taker (`AudioListPlayer`). Called
// during `load`, the effects before the songs, each only when a settings file gives that list;
// the lists live only for the call.
class AudioLists {
  public:
    struct Effect {
        std::string name;
        std::string file;
        float volume = 1.0f;
        bool loop = false;
    };
    struct Song {
        std::string file;
        float volume = 1.0f;
    };

    virtual ~AudioLists() = default;
    virtual void takeEffects(const std::vector<Effect>& effects) = 0;
    virtual void takeSongs(const std::vector<Song>& songs) = 0;
};
