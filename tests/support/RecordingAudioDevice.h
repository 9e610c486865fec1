#pragma once

// An audio device for tests: it accepts every file that exists, plays nothing and remembers what
// was asked of each voice, in the order the voices were made.

#include "audio/AudioDevice.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class RecordingAudioDevice : public AudioDevice {
  public:
    struct Voice : AudioVoice {
        std::string path;
        bool song = false;
        float volume = 100.0f;
        bool loop = false;
        bool playing = false;
        int plays = 0;
        int stops = 0;
        int volumeChanges = 0;

        void play() override {
            playing = true;
            ++plays;
        }
        void stop() override {
            playing = false;
            ++stops;
        }
        void setVolume(float v) override {
            volume = v;
            ++volumeChanges;
        }
        void setLoop(bool l) override { loop = l; }
    };

    std::unique_ptr<AudioVoice> loadEffect(const std::string& path) override {
        return make(path, false);
    }
    std::unique_ptr<AudioVoice> openSong(const std::string& path) override {
        return make(path, true);
    }

    // Every voice made, also those the player has dropped since (then only `path` and `song`
    // stay meaningful: the record outlives the voice).
    std::vector<std::shared_ptr<Voice>> voices;

    // The latest voice made for a path ending in `fileName`; null when there is none.
    Voice* find(const std::string& fileName) const {
        for (auto it = voices.rbegin(); it != voices.rend(); ++it) {
            const std::string& path = (*it)->path;
            if (path.size() >= fileName.size() &&
                path.compare(path.size() - fileName.size(), fileName.size(), fileName) == 0) {
                return it->get();
            }
        }
        return nullptr;
    }

  private:
    std::unique_ptr<AudioVoice> make(const std::string& path, bool song) {
        if (!std::filesystem::is_regular_file(path)) {
            return nullptr;
        }
        auto record = std::make_shared<Voice>();
        record->path = path;
        record->song = song;
        voices.push_back(record);
        return std::make_unique<Forward>(record);
    }

    // The player owns its voice; the record stays with the device.
    struct Forward : AudioVoice {
        explicit Forward(std::shared_ptr<Voice> record) : mRecord(std::move(record)) {}
        void play() override { mRecord->play(); }
        void stop() override { mRecord->stop(); }
        void setVolume(float v) override { mRecord->setVolume(v); }
        void setLoop(bool l) override { mRecord->setLoop(l); }
        std::shared_ptr<Voice> mRecord;
    };
};
