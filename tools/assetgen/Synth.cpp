/*
 * Shared tools for building sounds as float samples and storing them as 16-bit audio. Voices are
 * made, mixed, filtered, faded and scaled in memory, then writeMono or writeStereo converts them
 * and passes them to one common writer. Scaling to a peak comes before writing, since conversion
 * clips values beyond -1 to 1.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <SFML/Audio/OutputSoundFile.hpp>

float noteFrequency(float midi) {
    return 440.0f * std::pow(2.0f, (midi - 69.0f) / 12.0f);
}

void mixLooped(StereoBuffer& out, const std::vector<float>& voice, std::size_t start, float gain,
               float pan) {
    // Constant-power panning.
    float angle = (pan + 1.0f) * 0.25f * 3.14159265f;
    // Centre pan 0 gives an angle of pi/4, so each side gets about 0.707 of the gain.
    float gl = std::cos(angle) * gain, gr = std::sin(angle) * gain;
    std::size_t n = out.frames();
    // Needs at least one frame in `out`; a voice running past the end continues at the loop's
    // beginning.
    std::size_t k = start % n;
    for (float sample : voice) {
        out.left[k] += sample * gl;
        out.right[k] += sample * gr;
        if (++k == n) {
            k = 0;
        }
    }
}

void processLooped(std::vector<float>& buffer, const std::function<float(float)>& process) {
    // This pass discards its output and only settles the filter's state, so the loop's start
    // follows smoothly from its end. `process` therefore runs twice per sample, and any counter
    // inside it must wrap.
    for (float sample : buffer) {
        process(sample);
    }
    for (float& sample : buffer) {
        sample = process(sample);
    }
}

float polyBlepSaw(float phase, float increment) {
    float value = 2.0f * phase - 1.0f;
    // Expects phase in [0, 1). The jump is rounded off within one increment on either side: at
    // phase 0, -1 is corrected to 0.
    if (phase < increment) {
        float t = phase / increment;
        value -= t + t - t * t - 1.0f;
    } else if (phase > 1.0f - increment) {
        float t = (phase - 1.0f) / increment;
        value -= t * t + t + t + 1.0f;
    }
    return value;
}

void fadeOut(std::vector<float>& buffer, float seconds) {
    std::size_t length = std::min(buffer.size(), std::size_t(seconds * float(kSampleRate)));
    for (std::size_t i = 0; i < length; ++i) {
        float x = float(i) / float(length); // 0 at the end, 1 where the fade starts
        buffer[buffer.size() - 1 - i] *= 0.5f - 0.5f * std::cos(3.14159265f * x);
    }
}

void normalise(std::vector<float>& buffer, float peak) {
    float largest = 0.0f;
    for (float s : buffer) {
        largest = std::max(largest, std::fabs(s));
    }
    // A silent buffer stays as it is, avoiding division by zero.
    if (largest > 0.0f) {
        for (float& s : buffer) {
            s *= peak / largest;
        }
    }
}

void normalise(StereoBuffer& buffer, float peak) {
    float largest = 0.0f;
    for (std::size_t i = 0; i < buffer.frames(); ++i) {
        // One peak across both channels preserves their balance.
        largest = std::max({largest, std::fabs(buffer.left[i]), std::fabs(buffer.right[i])});
    }
    if (largest > 0.0f) {
        for (std::size_t i = 0; i < buffer.frames(); ++i) {
            buffer.left[i] *= peak / largest;
            buffer.right[i] *= peak / largest;
        }
    }
}

namespace {

sf::Int16 toPcm(float v) {
    return sf::Int16(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

bool write(const std::filesystem::path& path, const std::vector<sf::Int16>& pcm,
           unsigned channels) {
    // The fixed seed makes any std::rand draws during writing repeat between runs.
    std::srand(20240607u);
    sf::OutputSoundFile file; // finishes and closes the file when it goes out of scope
    if (!file.openFromFile(path.string(), kSampleRate, channels)) {
        return false;
    }
    // The count covers samples of all channels, not frames.
    file.write(pcm.data(), pcm.size());
    return true;
}

} // namespace

bool writeMono(const std::filesystem::path& path, const std::vector<float>& samples) {
    std::vector<sf::Int16> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), toPcm);
    return write(path, pcm, 1);
}

bool writeStereo(const std::filesystem::path& path, const StereoBuffer& samples) {
    std::vector<sf::Int16> pcm(samples.frames() * 2);
    for (std::size_t i = 0; i < samples.frames(); ++i) {
        pcm[2 * i] = toPcm(samples.left[i]);
        pcm[2 * i + 1] = toPcm(samples.right[i]);
    }
    return write(path, pcm, 2);
}
