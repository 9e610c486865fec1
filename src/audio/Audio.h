#pragma once

#include <map>
#include <string>
#include <vector>

// The audio player: sound effects by name and a looping playlist, with global volumes and mute.
// Volumes are 0 to 1 in the game; base volumes are kept as 0 to 100.
//
// For now this is the seam the settings loader and the gameplay talk to: it keeps the registered
// effects and songs and the volume state, but plays nothing. Playback through the audio device
// replaces the bodies of these operations without changing their callers.
class Audio {
  public:
    struct Sound {
        std::string file; // full path
        float base = 100.0f;
        bool loop = false;
        int plays = 0; // times started; lets tests see what the game asked for
    };
    struct Song {
        std::string file; // full path
        float base = 100.0f;
    };

    static Audio& instance();

    // Registers an effect from `paths.sounds`; a file that cannot be opened adds nothing.
    void addSound(const std::string& name, const std::string& file, float volume, bool loop);
    // Appends a song from `paths.music`; a file that cannot be opened adds nothing.
    void addMusic(const std::string& file, float volume);
    // Starts (or restarts) an effect; an unknown name is logged once.
    void playSound(const std::string& name);
    void setSoundBaseVolume(const std::string& name, float volume);
    // Global volumes, clamped to 0..1; a change while muted unmutes first.
    void setSoundVolume(float volume);
    void setMusicVolume(float volume);
    void playCurrentSong();

    std::vector<Song> mMusic;
    std::map<std::string, Sound> mSounds;
    int mSongIndex = 0;
    float mSoundVolume = 1.0f;
    float mMusicVolume = 1.0f;
    bool mMuted = false;

  private:
    Audio() = default;
    void unmute();
};
