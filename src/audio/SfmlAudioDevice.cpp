#include "audio/SfmlAudioDevice.h"

#include "audio/SfmlErrorsHeld.h"
#include "base/RegularFile.h"

#include <AL/alc.h>
#include <SFML/Audio/Music.hpp>
#include <SFML/Audio/Sound.hpp>
#include <SFML/Audio/SoundBuffer.hpp>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// OpenAL refuses a negative or NaN gain with an error on every call; such a volume means silence.
float deviceVolume(float volume) {
    return volume >= 0.0f ? volume : 0.0f;
}

class SfmlEffect : public AudioVoice {
  public:
    bool load(const std::string& path) {
        // A pipe would be waited on for ever, a device read without end.
        if (RegularFile::check(path) != RegularFile::Status::Ok) {
            return false;
        }
        SfmlErrorsHeld held;
        if (!mBuffer.loadFromFile(path)) {
            return false;
        }
        mSound.setBuffer(mBuffer);
        return true;
    }
    void play() override { mSound.play(); }
    void stop() override { mSound.stop(); }
    void setVolume(float volume) override { mSound.setVolume(deviceVolume(volume)); }
    void setLoop(bool loop) override { mSound.setLoop(loop); }

  private:
    sf::SoundBuffer mBuffer; // declared first: the sound must go before its buffer
    sf::Sound mSound;
};

class SfmlSong : public AudioVoice {
  public:
    bool open(const std::string& path) {
        // A pipe would be waited on for ever, a device read without end.
        if (RegularFile::check(path) != RegularFile::Status::Ok) {
            return false;
        }
        SfmlErrorsHeld held;
        return mMusic.openFromFile(path);
    }
    void play() override { mMusic.play(); }
    void stop() override { mMusic.stop(); }
    void setVolume(float volume) override { mMusic.setVolume(deviceVolume(volume)); }
    void setLoop(bool loop) override { mMusic.setLoop(loop); }

  private:
    sf::Music mMusic;
};

// Sends standard error to /dev/null for its lifetime.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        mSaved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (mSaved >= 0 && null >= 0) {
            dup2(null, STDERR_FILENO);
        }
        if (null >= 0) {
            close(null);
        }
    }
    ~QuietStderr() {
        if (mSaved >= 0) {
            std::fflush(stderr);
            dup2(mSaved, STDERR_FILENO);
            close(mSaved);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int mSaved = -1;
};

} // namespace

bool SfmlAudioDevice::outputAvailable() {
    ALCdevice* device = nullptr;
    {
        QuietStderr quiet;
        device = alcOpenDevice(nullptr);
    }
    if (device == nullptr) {
        return false;
    }
    alcCloseDevice(device);
    return true;
}

std::unique_ptr<AudioVoice> SfmlAudioDevice::loadEffect(const std::string& path) {
    auto effect = std::make_unique<SfmlEffect>();
    if (!effect->load(path)) {
        return nullptr;
    }
    return effect;
}

std::unique_ptr<AudioVoice> SfmlAudioDevice::openSong(const std::string& path) {
    auto song = std::make_unique<SfmlSong>();
    if (!song->open(path)) {
        return nullptr;
    }
    return song;
}
