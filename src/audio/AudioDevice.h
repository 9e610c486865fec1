#pragma once

#include "audio/AudioVoice.h"

#include <memory>
#include <string>

// Where the audio player's effects and songs play. The game uses SFML's (SfmlAudioDevice), or a
// silent stand-in when the machine has no audio output; tests record what is asked of a fake one.
// Main thread only; voices may outlive neither the device nor the process's audio library.
class AudioDevice {
  public:
    virtual ~AudioDevice() = default;

    // Reads and decodes the whole effect at `path` now, so that playing it later touches neither
    // the file nor a decoder; the voice starts at volume 100, not looping. Empty when the file
    // cannot be read or decoded.
    virtual std::unique_ptr<AudioVoice> loadEffect(const std::string& path) = 0;
    // Opens the song at `path`, to be streamed from the file while it plays; volume 100, not
    // looping. Empty when the file cannot be opened.
    virtual std::unique_ptr<AudioVoice> openSong(const std::string& path) = 0;
};
