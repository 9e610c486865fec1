#include "audio/SilentAudioDevice.h"

#include "audio/SfmlErrorsHeld.h"
#include "base/RegularFile.h"

#include <SFML/Audio/InputSoundFile.hpp>

namespace {

class SilentVoice : public AudioVoice {
  public:
    void play() override {}
    void stop() override {}
    void setVolume(float) override {}
    void setLoop(bool) override {}
};

// Reads the file's header only; the silent device never decodes.
std::unique_ptr<AudioVoice> voiceIfSoundFile(const std::string& path) {
    // A pipe would be waited on for ever, a device read without end.
    if (RegularFile::check(path) != RegularFile::Status::Ok) {
        return nullptr;
    }
    SfmlErrorsHeld held;
    sf::InputSoundFile file;
    if (!file.openFromFile(path)) {
        return nullptr;
    }
    return std::make_unique<SilentVoice>();
}

} // namespace

std::unique_ptr<AudioVoice> SilentAudioDevice::loadEffect(const std::string& path) {
    return voiceIfSoundFile(path);
}

std::unique_ptr<AudioVoice> SilentAudioDevice::openSong(const std::string& path) {
    return voiceIfSoundFile(path);
}
