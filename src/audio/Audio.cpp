#include "audio/Audio.h"

#include "config/Config.h"
#include "core/Log.h"

#include <algorithm>
#include <fstream>
#include <iostream>

namespace {

bool readable(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return file.good();
}

} // namespace

Audio& Audio::instance() {
    static Audio audio;
    return audio;
}

void Audio::addSound(const std::string& name, const std::string& file, float volume, bool loop) {
    const std::string path = resourcePath(Config::paths.sounds + file);
    if (!readable(path)) {
        return;
    }
    mSounds[name] = Sound{path, volume * 100.0f, loop, 0};
}

void Audio::addMusic(const std::string& file, float volume) {
    const std::string path = resourcePath(Config::paths.music + file);
    if (!readable(path)) {
        return;
    }
    mMusic.push_back(Song{path, volume * 100.0f});
}

void Audio::playSound(const std::string& name) {
    if (mMuted) {
        return;
    }
    auto it = mSounds.find(name);
    if (it == mSounds.end()) {
        Log::errorOnce("Audio: No sound loaded: " + name);
        return;
    }
    ++it->second.plays;
}

void Audio::setSoundBaseVolume(const std::string& name, float volume) {
    auto it = mSounds.find(name);
    if (it == mSounds.end()) {
        Log::errorOnce("Audio: No sound loaded: " + name);
        return;
    }
    it->second.base = std::clamp(volume, 0.0f, 1.0f) * 100.0f;
}

void Audio::unmute() {
    if (mMuted) {
        mMuted = false;
        std::cout << "Audio unmuted." << std::endl;
    }
}

void Audio::setSoundVolume(float volume) {
    unmute();
    mSoundVolume = std::clamp(volume, 0.0f, 1.0f);
    std::cout << "Sound volume: " << mSoundVolume << std::endl;
}

void Audio::setMusicVolume(float volume) {
    unmute();
    mMusicVolume = std::clamp(volume, 0.0f, 1.0f);
    std::cout << "Music volume: " << mMusicVolume << std::endl;
}

void Audio::playCurrentSong() {
    // Nothing to do until playback arrives; the index is already the current song.
}
