#include "audio/AudioListPlayer.h"

#include "audio/Audio.h"
#include "config/Config.h"
#include "core/Log.h"

void AudioListPlayer::takeEffects(const std::vector<Effect>& effects) {
    Audio& audio = Audio::instance();
    audio.setEffects(effects);
    audio.setSoundVolume(Config::audio.volumeSound);
    audio.playSound("roll");
    audio.playSound("ambient");
}

void AudioListPlayer::takeSongs(const std::vector<Song>& songs) {
    Audio& audio = Audio::instance();
    audio.setPlaylist(songs);
    audio.setMusicVolume(Config::audio.volumeMusic);
    if (!audio.mMuted) {
        if (audio.mMusic.empty()) {
            Log::error("Audio: No music loaded.");
        } else {
            audio.continueCurrentSong();
        }
    }
    // The player's mute stands from the start, once the volumes (which unmute) are set; without
    // it the sound plays as it always did.
    if (Config::audio.mute && !audio.mMuted) {
        audio.toggleMute();
    }
}
