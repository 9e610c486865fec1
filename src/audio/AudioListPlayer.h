#pragma once

#include "config/AudioLists.h"

// Hands the settings' lists to the process-wide audio player (`Audio::instance`), as a load or
// reload of the settings for play wants them: the effects replace the player's at the effect
// volume and the loops "roll" and "ambient" start; the songs replace its playlist at the music
// volume and, unless muted, the current one plays on; then `audio.mute` mutes. Holds nothing; made
// where the settings are loaded and passed to `Config::load`.
class AudioListPlayer final : public AudioLists {
  public:
    void takeEffects(const std::vector<Effect>& effects) override;
    void takeSongs(const std::vector<Song>& songs) override;
};
