// The generated sounds and songs, decoded with the audio library the game plays them with:
// every file the settings name exists and decodes, effects start at once and end in silence,
// and the loops (rolling, ambience, songs) join their end to their start without a click.

#include <SFML/Audio/InputSoundFile.hpp>
#include <SFML/Audio/SoundBuffer.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempWorkdir.h"

namespace fs = std::filesystem;

namespace {

struct Decoded {
    unsigned channels = 0;
    unsigned rate = 0;
    std::vector<sf::Int16> samples; // interleaved
    bool ok() const { return channels > 0 && !samples.empty(); }
    std::size_t frames() const { return samples.size() / channels; }
    float seconds() const { return float(frames()) / float(rate); }
    float at(std::size_t frame, unsigned channel) const {
        return float(samples[frame * channels + channel]) / 32768.0f;
    }
};

Decoded decode(const fs::path& path) {
    Decoded d;
    sf::InputSoundFile file;
    if (!file.openFromFile(path.string())) {
        return d;
    }
    d.channels = file.getChannelCount();
    d.rate = file.getSampleRate();
    d.samples.resize(std::size_t(file.getSampleCount()));
    d.samples.resize(std::size_t(file.read(d.samples.data(), d.samples.size())));
    return d;
}

float peak(const Decoded& d) {
    float largest = 0.0f;
    for (sf::Int16 s : d.samples) {
        largest = std::max(largest, std::fabs(float(s) / 32768.0f));
    }
    return largest;
}

// The loop point, judged by its neighbourhood: the curvature (second difference) across the
// join from the last frame to the first is no larger than the curvature the signal shows anywhere
// in the few hundred milliseconds around it. A loop whose end does not lead into its start shows
// a kink there far beyond anything its content does.
void expectSeamless(const Decoded& d) {
    const std::size_t n = d.frames(), reach = std::min<std::size_t>(n / 2 - 2, d.rate / 4);
    for (unsigned c = 0; c < d.channels; ++c) {
        auto x = [&](long i) { return d.at(std::size_t((i + long(n)) % long(n)), c); };
        auto curvature = [&](long i) { return std::fabs(x(i - 1) - 2.0f * x(i) + x(i + 1)); };
        float local = 0.0f;
        for (long i = 2; i < long(reach); ++i) {
            local = std::max({local, curvature(i), curvature(-i)});
        }
        float seam = std::max(curvature(0), curvature(-1));
        EXPECT_LE(seam, local) << "channel " << c;
    }
}

Json::Value config() {
    std::ifstream in(sourceDir() / "config.json");
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
    return root;
}

fs::path sounds() {
    return sourceDir() / "res" / "sounds";
}
fs::path music() {
    return sourceDir() / "res" / "music";
}

TEST(Sounds, EveryFileTheSettingsNameDecodesIntoASoundBuffer) {
    // A sound buffer opens the audio device; the machines running the tests have no sound card,
    // so ask OpenAL for its silent output instead of letting it complain.
    setenv("ALSOFT_DRIVERS", "null", 0);
    Json::Value root = config();
    ASSERT_TRUE(root["sounds"].isArray());
    ASSERT_TRUE(root["music"].isArray());
    for (const Json::Value& sound : root["sounds"]) {
        ASSERT_TRUE(sound["file"].isString());
        sf::SoundBuffer buffer;
        EXPECT_TRUE(buffer.loadFromFile((sounds() / sound["file"].asString()).string()))
            << sound["file"].asString();
        EXPECT_GT(buffer.getSampleCount(), 0u) << sound["file"].asString();
    }
    for (const Json::Value& song : root["music"]) {
        ASSERT_TRUE(song["file"].isString());
        EXPECT_TRUE(decode(music() / song["file"].asString()).ok()) << song["file"].asString();
    }
}

struct EffectCase {
    const char* file;
    float minSeconds;
    float maxSeconds;
};

class Effects : public ::testing::TestWithParam<EffectCase> {};

TEST_P(Effects, StartsAtOnceAndFadesToSilence) {
    Decoded d = decode(sounds() / GetParam().file);
    ASSERT_TRUE(d.ok());
    EXPECT_GE(d.seconds(), GetParam().minSeconds);
    EXPECT_LE(d.seconds(), GetParam().maxSeconds);
    float top = peak(d);
    EXPECT_GT(top, 0.3f);
    EXPECT_LT(top, 0.99f) << "clipped";
    // Loud within the first 30 ms: the effect answers the event it marks.
    std::size_t first = 0;
    while (first < d.frames() && std::fabs(d.at(first, 0)) < 0.1f * top) {
        ++first;
    }
    EXPECT_LT(float(first) / float(d.rate), 0.03f);
    // Quiet over the last 5 ms: no click when it stops.
    float tail = 0.0f;
    for (std::size_t i = d.frames() - d.rate / 200; i < d.frames(); ++i) {
        tail = std::max(tail, std::fabs(d.at(i, 0)));
    }
    EXPECT_LT(tail, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(
    Assets, Effects,
    ::testing::Values(EffectCase{"impact.wav", 0.1f, 1.0f}, EffectCase{"jump.wav", 0.1f, 1.0f},
                      EffectCase{"impulse.wav", 0.2f, 1.5f}, EffectCase{"collect.wav", 0.3f, 1.5f},
                      EffectCase{"win.wav", 1.0f, 4.0f}, EffectCase{"checkpoint.wav", 0.5f, 1.5f}),
    [](const auto& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

struct LoopCase {
    const char* folder;
    const char* file;
    float minSeconds;
    float maxSeconds;
};

class Loops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(Loops, JoinsItsEndToItsStart) {
    Decoded d = decode(sourceDir() / "res" / GetParam().folder / GetParam().file);
    ASSERT_TRUE(d.ok());
    EXPECT_GE(d.seconds(), GetParam().minSeconds);
    EXPECT_LE(d.seconds(), GetParam().maxSeconds);
    float top = peak(d);
    EXPECT_GT(top, 0.2f);
    EXPECT_LT(top, 0.99f) << "clipped";
    expectSeamless(d);
}

INSTANTIATE_TEST_SUITE_P(Assets, Loops,
                         ::testing::Values(LoopCase{"sounds", "roll.ogg", 0.5f, 10.0f},
                                           LoopCase{"sounds", "ambient.ogg", 4.0f, 30.0f},
                                           LoopCase{"music", "meadow.ogg", 20.0f, 40.0f},
                                           LoopCase{"music", "circuit.ogg", 20.0f, 40.0f},
                                           LoopCase{"music", "dusk.ogg", 20.0f, 40.0f}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(Music, SongsAreStereo) {
    for (const char* file : {"meadow.ogg", "circuit.ogg", "dusk.ogg"}) {
        Decoded d = decode(music() / file);
        ASSERT_TRUE(d.ok()) << file;
        EXPECT_EQ(d.channels, 2u) << file;
    }
}

} // namespace
