#pragma once

#include "audio/AudioDevice.h"

// The stand-in when there is no audio output: effects and songs are accepted when their files can
// be opened as sound files, so the game keeps its names and its playlist, and nothing is heard.
class SilentAudioDevice : public AudioDevice {
  public:
    std::unique_ptr<AudioVoice> loadEffect(const std::string& path) override;
    std::unique_ptr<AudioVoice> openSong(const std::string& path) override;
};
