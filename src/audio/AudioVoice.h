#pragma once

// One thing the audio device plays: a decoded effect with its voice, or a song streamed from its
// file. Owned by the audio player; main thread only. Volumes are the device's, 0 to 100.
class AudioVoice {
  public:
    virtual ~AudioVoice() = default;

    // Starts from the beginning, also when it is already playing.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void setVolume(float volume) = 0;
    virtual void setLoop(bool loop) = 0;
};
