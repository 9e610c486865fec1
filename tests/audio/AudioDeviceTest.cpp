// The audio player on the real device: OpenAL's wave-file output records what the game plays, at
// the pace a sound card would take it, so the file shows when sound was heard and when not. And
// without any output the game goes on silently after one message.

#include "AllocationCount.h"
#include "audio/Audio.h"
#include "audio/SfmlAudioDevice.h"
#include "core/Log.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"

#include <SFML/Audio/InputSoundFile.hpp>
#include <SFML/Audio/OutputSoundFile.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned kRate = 44100;
// Set for the run of this binary that finds no audio output.
constexpr const char* kNoOutput = "PEBBLERUN_TEST_NO_AUDIO_OUTPUT";

// Every audio device this process opens is OpenAL's wave-file writer, mono 16-bit, or, in the
// run that tests the game without output, an output that cannot open: the ALSA one with an empty
// ALSA configuration, whose libraries complain on standard error.
class AudioOutputEnvironment : public ::testing::Environment {
  public:
    static fs::path waveFile() { return folder() / "output.wav"; }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pebblerun-audio-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder() = pattern;
        std::ofstream(folder() / "alsoft.conf") << "[general]\ndrivers = wave\nchannels = mono\n"
                                                   "sample-type = int16\nfrequency = 44100\n"
                                                   "[wave]\nfile = "
                                                << waveFile().string() << "\n";
        std::ofstream(folder() / "asound.conf").flush();
        setenv("ALSOFT_CONF", (folder() / "alsoft.conf").c_str(), 1);
        if (std::getenv(kNoOutput) != nullptr) {
            setenv("ALSOFT_DRIVERS", "alsa", 1);
            setenv("ALSA_CONFIG_PATH", (folder() / "asound.conf").c_str(), 1);
        } else {
            setenv("ALSOFT_DRIVERS", "wave", 1);
        }
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    }

  private:
    static fs::path& folder() {
        static fs::path path;
        return path;
    }
};

[[maybe_unused]] ::testing::Environment* const gOutput =
    ::testing::AddGlobalTestEnvironment(new AudioOutputEnvironment);

// A mono tone of `seconds` at `frequency` and amplitude 0.5, with 5 ms fades.
void writeTone(const fs::path& path, float frequency, float seconds) {
    const std::size_t frames = std::size_t(seconds * kRate);
    const std::size_t fade = kRate / 200;
    std::vector<sf::Int16> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float edge = std::min({1.0f, float(i) / fade, float(frames - i) / fade});
        samples[i] = sf::Int16(16384.0f * edge *
                               std::sin(2.0f * 3.14159265f * frequency * float(i) / kRate));
    }
    fs::create_directories(path.parent_path());
    sf::OutputSoundFile file;
    ASSERT_TRUE(file.openFromFile(path.string(), kRate, 1));
    file.write(samples.data(), samples.size());
}

// The recorded output as loudness per 10 ms: the largest sample magnitude, 0 to 1.
std::vector<float> loudness(const fs::path& path) {
    sf::InputSoundFile file;
    if (!file.openFromFile(path.string())) {
        return {};
    }
    std::vector<sf::Int16> samples(std::size_t(file.getSampleCount()));
    samples.resize(std::size_t(file.read(samples.data(), samples.size())));
    const std::size_t window = file.getSampleRate() / 100 * file.getChannelCount();
    std::vector<float> result;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        float top = 0.0f;
        for (std::size_t i = start; i < start + window; ++i) {
            top = std::max(top, std::fabs(float(samples[i]) / 32768.0f));
        }
        result.push_back(top);
    }
    return result;
}

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void wait(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

TEST(AudioOnTheDevice, AnEffectIsHeardWhenPlayedAndNothingWhileMuted) {
    if (std::getenv(kNoOutput) != nullptr) {
        GTEST_SKIP() << "this run has no audio output";
    }
    TempWorkdir dir;
    Log::instance().mErrors.clear();
    ConsoleCapture console;
    writeTone("res/sounds/beep.wav", 880.0f, 0.15f);
    writeTone("res/sounds/hum.wav", 220.0f, 0.5f); // whole periods: it loops without a click
    ASSERT_TRUE(SfmlAudioDevice::outputAvailable());

    // Moments in seconds from the opening of the device, which starts the file.
    double beep = 0.0, hum = 0.0, muted = 0.0, unmuted = 0.0, end = 0.0;
    {
        Audio audio(std::make_shared<SfmlAudioDevice>());
        const Clock::time_point open = Clock::now();
        audio.addSound("beep", "beep.wav", 1.0f, false);
        audio.addSound("hum", "hum.wav", 1.0f, true);
        // The effects were decoded when they were added: playing them needs no file.
        fs::remove_all("res");
        wait(0.3);
        beep = since(open);
        const long allocations = allocationCount();
        audio.playSound("beep");
        audio.setSoundBaseVolume("hum", 1.0f);
        // Neither the player nor SFML's sound allocates when an effect starts.
        EXPECT_EQ(allocationCount() - allocations, 0);
        wait(0.6);
        hum = since(open);
        audio.playSound("hum");
        wait(0.6);
        muted = since(open);
        audio.toggleMute();
        audio.playSound("beep");
        wait(0.6);
        unmuted = since(open);
        audio.toggleMute();
        wait(0.4);
        end = since(open);
    } // the last voice closes the device, which completes the file
    EXPECT_EQ(console.out(), "Audio muted.\nAudio unmuted.\n");
    EXPECT_EQ(console.err(), "");

    const std::vector<float> level = loudness(AudioOutputEnvironment::waveFile());
    ASSERT_GE(level.size(), std::size_t(end * 100 * 0.8)) << "the output ran at the pace of time";
    const auto at = [&](double seconds) {
        const std::size_t i = std::size_t(std::max(0.0, seconds) * 100.0);
        return i < level.size() ? level[i] : -1.0f;
    };
    const std::size_t onset = std::size_t(
        std::find_if(level.begin(), level.end(), [](float l) { return l > 0.1f; }) - level.begin());
    ASSERT_LT(onset, level.size()) << "nothing was heard";
    const double heard = double(onset) / 100.0;
    EXPECT_NEAR(heard, beep, 0.15) << "the effect sounds when it is played";

    // The rest relative to the beep, with a margin for the device's mixing period.
    const double shift = heard - beep, margin = 0.1;
    const auto expectSpan = [&](double from, double to, bool loud, const char* what) {
        for (double t = from + margin; t < to - margin; t += 0.01) {
            if (loud) {
                EXPECT_GT(at(t + shift), 0.2f) << what << " at " << t << " s";
            } else {
                EXPECT_LT(at(t + shift), 0.002f) << what << " at " << t << " s";
            }
        }
    };
    expectSpan(beep, beep + 0.15, true, "the beep");
    expectSpan(beep + 0.15, hum, false, "after the beep");
    expectSpan(hum, muted, true, "the hum");
    expectSpan(muted, unmuted, false, "muted");
    expectSpan(unmuted, end, true, "the hum unmuted");
}

// The game's player on whatever output this process has; without one it says so once and goes
// on with its names and its playlist, playing nothing. Run by the test below in a process of its
// own, where no output can be opened.
TEST(AudioWithoutOutput, Child) {
    if (std::getenv(kNoOutput) == nullptr) {
        GTEST_SKIP() << "runs in the process started by AudioWithoutOutput.OneMessageThenSilence";
    }
    TempWorkdir dir;
    writeTone("res/sounds/beep.wav", 880.0f, 0.15f);
    writeTone("res/music/song.wav", 220.0f, 0.5f);
    Audio audio;
    audio.addSound("beep", "beep.wav", 1.0f, false);
    audio.addSound("beep", "beep.wav", 0.5f, false);
    audio.addSound("gone", "gone.wav", 1.0f, false);
    audio.addMusic("song.wav", 1.0f);
    audio.addMusic("song.wav", 1.0f);
    audio.playCurrentSong();
    audio.playSound("beep");
    audio.setSoundBaseVolume("beep", 0.2f);
    audio.nextSong();
    audio.toggleMute();
    audio.toggleMute();
    EXPECT_EQ(audio.mSounds.size(), 1u);
    EXPECT_EQ(audio.mSounds.at("beep").plays, 1);
    EXPECT_EQ(audio.mMusic.size(), 2u);
    EXPECT_EQ(audio.mSongIndex, 1);
}

TEST(AudioWithoutOutput, OneMessageThenSilence) {
    if (std::getenv(kNoOutput) != nullptr) {
        GTEST_SKIP() << "the process that runs the child";
    }
    TempWorkdir dir;
    const std::string command = std::string(kNoOutput) + "=1 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=AudioWithoutOutput.Child >out.txt 2>err.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << dir.read("out.txt");
    // The one line; the libraries behind the output do not get to add theirs.
    EXPECT_EQ(dir.read("err.txt"),
              "Error: Audio: No audio output could be opened; the game plays without sound.\n");
    EXPECT_NE(dir.read("out.txt").find("Song index: 1\nAudio muted.\nAudio unmuted.\n"),
              std::string::npos)
        << dir.read("out.txt");
}

} // namespace
