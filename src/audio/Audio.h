#pragma once

#include "audio/AudioDevice.h"
#include "config/AudioLists.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The audio player: sound effects by name and a looping playlist of songs, with a global effect
// volume, a global music volume and a mute switch. Volumes are 0 to 1 in the game; base volumes
// and the device's volumes run from 0 to 100. One process-wide object (`instance`); tests may
// make their own on a fake device. Main thread only; the device streams on threads of its own.
class Audio {
  public:
    struct Sound {
        std::string file; // full path
        float base = 100.0f;
        bool loop = false;
        int plays = 0; // times started; what the game asked for, also without a device
        std::shared_ptr<AudioVoice> voice;
    };
    struct Song {
        std::string file; // full path
        float base = 100.0f;
        std::shared_ptr<AudioVoice> voice;
    };

    // The game's player. Its device is opened on first need: the system's default output, or,
    // when there is none, a silent one after one error saying so.
    static Audio& instance();

    // A player on `device`; an empty one opens the default output on first need as above.
    explicit Audio(std::shared_ptr<AudioDevice> device = nullptr);
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Replaces the device. The effects and songs of the old one go with it; names that were
    // reported missing may be reported again.
    void setDevice(std::shared_ptr<AudioDevice> device);

    // Decodes an effect from `paths.sounds` into memory and gives it its voice at the base volume
    // `volume` × 100 alone; an effect of the same name is replaced. A file that cannot be read or
    // decoded adds nothing (false).
    bool addSound(const std::string& name, const std::string& file, float volume, bool loop);
    // Appends a looping song from `paths.music`; a file that cannot be opened adds nothing.
    void addMusic(const std::string& file, float volume);

    // An entry of the settings' "sounds" or "music" list; `volume` 0 to 1.
    // The settings' list entries (see AudioLists).
    using EffectEntry = AudioLists::Effect;
    using SongEntry = AudioLists::Song;
    // The effects become exactly those of `effects` that can be read, as `addSound` reads them;
    // effects no longer listed go. For loading and reloading the settings.
    void setEffects(const std::vector<EffectEntry>& effects);
    // The playlist becomes `songs`, in order, as `addMusic` opens them. A song already in the
    // playlist keeps its voice, so the current one plays on where it is and stays current at its
    // new place; when it is no longer listed, the first song becomes current, not yet playing.
    void setPlaylist(const std::vector<SongEntry>& songs);
    // Plays the current song unless it is already playing; nothing when there is none.
    void continueCurrentSong();
    // Starts (or restarts) an effect; nothing while muted. An unknown name is logged once.
    // Touches no file and allocates nothing (after the first report of an unknown name).
    void playSound(std::string_view name);
    // Base volume of one effect, `volume` clamped to 0..1; allocates nothing, as `playSound`.
    void setSoundBaseVolume(std::string_view name, float volume);
    // Global volumes, clamped to 0..1, applied to every effect or song and printed; a change
    // while muted unmutes first.
    void setSoundVolume(float volume);
    void setMusicVolume(float volume);
    // Stops the current song and plays the next, wrapping after the last; nothing while muted.
    void nextSong();
    // Plays the song at `mSongIndex`, from its start; nothing when there is no such song.
    void playCurrentSong();
    void toggleMute();

    // The volume keys' step: `volume` + `delta`, kept on whole hundredths so that steps of a
    // tenth land on 0 and 1 exactly instead of drifting past them.
    static float stepped(float volume, float delta);

    std::vector<Song> mMusic;
    std::map<std::string, Sound, std::less<>> mSounds;
    int mSongIndex = 0;
    float mSoundVolume = 1.0f;
    float mMusicVolume = 1.0f;
    bool mMuted = false;

  private:
    AudioDevice& device();
    // Looks an effect up; an unknown name is logged once as an error.
    Sound* find(std::string_view name);
    // Every effect and song at its base volume times its global volume, or all at 0 when muted.
    void applyVolumes();
    void applySoundVolume();
    void applyMusicVolume();
    void unmute();

    std::shared_ptr<AudioDevice> mDevice;
    std::set<std::string, std::less<>> mReported;
    // The song started last and not stopped since; null when none plays.
    const AudioVoice* mPlaying = nullptr;
};
