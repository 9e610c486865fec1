#pragma once

#include "audio/AudioDevice.h"

// The audio device through SFML's audio module on the system's default output: effects are
// sound buffers with one sound each, songs are streamed music.
class SfmlAudioDevice : public AudioDevice {
  public:
    // Whether the default output can be opened. The libraries behind it report every output they
    // fail to open on standard error; that chatter is held back here, so that the caller can say
    // it once in the game's words.
    static bool outputAvailable();

    std::unique_ptr<AudioVoice> loadEffect(const std::string& path) override;
    std::unique_ptr<AudioVoice> openSong(const std::string& path) override;
};
