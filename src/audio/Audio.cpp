/*
 * Keeps named effects and an ordered playlist as voices obtained from an `AudioDevice`, and turns
 * the game's volumes into device volumes. Loading goes through `device()`, which opens an output
 * on first need. Each voice's volume is worked out again from its stored base, the global volume
 * and the mute flag, so nothing is lost while muted. `mSongIndex` says which song is current,
 * while `mPlaying` points at the voice last started, and the playlist code keeps the two in step.
 */
#include "audio/Audio.h"

#include "audio/SfmlAudioDevice.h"
#include "audio/SilentAudioDevice.h"
#include "config/Config.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>

namespace {

// 0 to 1; NaN, which a zero in the marble's loudness settings can produce, counts as silence.
float clampVolume(float volume) {
    // The comparison is false for NaN, so it takes the 0 branch; 1.7 gives 1 and -0.2 gives 0.
    return volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;
}

bool validIndex(int index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

} // namespace

Audio& Audio::instance() {
    static Audio audio;
    return audio;
}

Audio::Audio(std::shared_ptr<AudioDevice> device) : mDevice(std::move(device)) {}

void Audio::setDevice(std::shared_ptr<AudioDevice> device) {
    // The voices must go before the device that made them, and `mPlaying` points into `mMusic`, so
    // it would dangle if kept. Volumes, mute and `mSongIndex` stay as they are.
    mSounds.clear();
    mMusic.clear();
    mPlaying = nullptr;
    mReported.clear();
    mDevice = std::move(device);
}

AudioDevice& Audio::device() {
    if (!mDevice) {
        // Asked only while there is no device, so the choice of a silent one holds until
        // `setDevice`.
        if (SfmlAudioDevice::outputAvailable()) {
            mDevice = std::make_shared<SfmlAudioDevice>();
        } else {
            Log::error("Audio: No audio output could be opened; the game plays without sound.");
            mDevice = std::make_shared<SilentAudioDevice>();
        }
    }
    return *mDevice;
}

bool Audio::addSound(const std::string& name, const std::string& file, float volume, bool loop) {
    const std::string path = resourcePath(Config::paths.sounds + file);
    std::shared_ptr<AudioVoice> voice = device().loadEffect(path);
    if (!voice) {
        return false;
    }
    // A volume of 0.5 gives a base of 50. The global volume comes in with the next
    // `applySoundVolume`.
    const float base = volume * 100.0f;
    voice->setVolume(base);
    voice->setLoop(loop);
    // The earlier voice of this name goes only after the new one exists, which keeps the
    // device open in between.
    mSounds[name] = Sound{path, base, loop, 0, std::move(voice)};
    return true;
}

void Audio::addMusic(const std::string& file, float volume) {
    const std::string path = resourcePath(Config::paths.music + file);
    std::shared_ptr<AudioVoice> voice = device().openSong(path);
    if (!voice) {
        return;
    }
    const float base = volume * 100.0f;
    voice->setVolume(base * mMusicVolume);
    voice->setLoop(true);
    mMusic.push_back(Song{path, base, std::move(voice)});
}

void Audio::setEffects(const std::vector<EffectEntry>& effects) {
    // Only names that loaded count as listed, so an entry whose file fails also removes the older
    // effect of that name.
    std::set<std::string, std::less<>> listed;
    for (const EffectEntry& effect : effects) {
        if (addSound(effect.name, effect.file, effect.volume, effect.loop)) {
            listed.insert(effect.name);
        }
    }
    for (auto it = mSounds.begin(); it != mSounds.end();) {
        it = listed.count(it->first) != 0 ? std::next(it) : mSounds.erase(it);
    }
}

void Audio::setPlaylist(const std::vector<SongEntry>& songs) {
    std::vector<Song> previous;
    previous.swap(mMusic);
    // The address identifies the current song below, since moving a `Song` moves its pointer and
    // not the voice.
    const AudioVoice* current =
        validIndex(mSongIndex, previous.size()) ? previous[mSongIndex].voice.get() : nullptr;
    mSongIndex = 0;
    bool playingKept = false;
    for (const SongEntry& entry : songs) {
        const std::string path = resourcePath(Config::paths.music + entry.file);
        // A song listed twice gets a second voice.
        auto kept = std::find_if(previous.begin(), previous.end(), [&path](const Song& song) {
            return song.voice && song.file == path;
        });
        if (kept == previous.end()) {
            addMusic(entry.file, entry.volume);
            continue;
        }
        if (current && kept->voice.get() == current) {
            // The size before the push is the place the song is about to get. With A and B already
            // taken over, C becomes index 2; had B failed to open, index 1.
            mSongIndex = static_cast<int>(mMusic.size());
        }
        playingKept = playingKept || (mPlaying && kept->voice.get() == mPlaying);
        kept->base = entry.volume * 100.0f;
        mMusic.push_back(std::move(*kept)); // leaves the old entry without a voice
    }
    if (!playingKept) {
        mPlaying = nullptr;
    }
    // Needed for kept songs, whose base may have changed, and for new ones, which `addMusic` sets
    // without regard to mute.
    applyMusicVolume();
    // The songs no longer listed go with `previous`, which stops them.
}

void Audio::continueCurrentSong() {
    // `play` starts from the beginning, so calling it on the song already playing would make it
    // jump back.
    if (mPlaying && validIndex(mSongIndex, mMusic.size()) &&
        mMusic[mSongIndex].voice.get() == mPlaying) {
        return;
    }
    playCurrentSong();
}

Audio::Sound* Audio::find(std::string_view name) {
    auto it = mSounds.find(name);
    if (it != mSounds.end()) {
        return &it->second;
    }
    // Looked up before anything is built, so a name missing every update allocates only once.
    if (mReported.find(name) == mReported.end()) {
        mReported.emplace(name);
        Log::errorOnce("Audio: No sound loaded: " + std::string(name));
    }
    return nullptr;
}

void Audio::playSound(std::string_view name) {
    if (mMuted) {
        return;
    }
    Sound* sound = find(name);
    if (sound == nullptr) {
        return;
    }
    ++sound->plays;
    if (sound->voice) {
        sound->voice->play();
    }
}

void Audio::setSoundBaseVolume(std::string_view name, float volume) {
    Sound* sound = find(name);
    if (sound == nullptr) {
        return;
    }
    // Stored even while muted, so that unmuting brings the new volume in.
    sound->base = clampVolume(volume) * 100.0f;
    if (!mMuted && sound->voice) {
        sound->voice->setVolume(mSoundVolume * sound->base);
    }
}

void Audio::applySoundVolume() {
    for (auto& [name, sound] : mSounds) {
        if (sound.voice) {
            sound.voice->setVolume(mMuted ? 0.0f : sound.base * mSoundVolume);
        }
    }
}

void Audio::applyMusicVolume() {
    for (Song& song : mMusic) {
        if (song.voice) {
            song.voice->setVolume(mMuted ? 0.0f : song.base * mMusicVolume);
        }
    }
}

void Audio::applyVolumes() {
    applySoundVolume();
    applyMusicVolume();
}

void Audio::unmute() {
    if (mMuted) {
        // Cleared first, because `applyVolumes` reads it and would set 0 again.
        mMuted = false;
        applyVolumes();
        std::cout << "Audio unmuted." << std::endl;
    }
}

void Audio::setSoundVolume(float volume) {
    unmute();
    mSoundVolume = clampVolume(volume);
    applySoundVolume();
    std::cout << "Sound volume: " << mSoundVolume << std::endl;
}

void Audio::setMusicVolume(float volume) {
    unmute();
    mMusicVolume = clampVolume(volume);
    applyMusicVolume();
    std::cout << "Music volume: " << mMusicVolume << std::endl;
}

void Audio::nextSong() {
    if (mMuted) {
        return;
    }
    if (mMusic.empty()) {
        Log::error("Audio: No music loaded.");
        return;
    }
    const std::size_t count = mMusic.size();
    if (validIndex(mSongIndex, count)) {
        if (mMusic[mSongIndex].voice) {
            mMusic[mSongIndex].voice->stop();
            if (mPlaying == mMusic[mSongIndex].voice.get()) {
                mPlaying = nullptr;
            }
        }
        // With three songs, index 2 goes to (2 + 1) % 3 = 0; a single song starts over.
        mSongIndex = static_cast<int>((static_cast<std::size_t>(mSongIndex) + 1) % count);
    } else {
        mSongIndex = 0;
    }
    playCurrentSong();
    std::cout << "Song index: " << mSongIndex << std::endl;
}

void Audio::playCurrentSong() {
    if (validIndex(mSongIndex, mMusic.size()) && mMusic[mSongIndex].voice) {
        mMusic[mSongIndex].voice->play();
        mPlaying = mMusic[mSongIndex].voice.get();
    }
}

void Audio::toggleMute() {
    if (mMuted) {
        unmute();
        return;
    }
    // Muting sets volumes to 0 but stops no voice, so a song runs on unheard and unmuting needs no
    // restart.
    mMuted = true;
    applyVolumes();
    std::cout << "Audio muted." << std::endl;
}

float Audio::stepped(float volume, float delta) {
    // 0.95 + 0.1 gives 1.05, as nothing is clamped here; the volume setters do that.
    return std::round((volume + delta) * 100.0f) / 100.0f;
}
