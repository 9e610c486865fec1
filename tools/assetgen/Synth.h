#pragma once

#include <filesystem>
#include <functional>
#include <vector>

// Shared pieces of the sound and music synthesis. Buffers are float samples in about [-1, 1].
// Loops are made seamless by mixing everything modulo the loop length: a note or an echo that
// runs past the end continues at the start.

constexpr unsigned kSampleRate = 32000;
constexpr float kTwoPi = 6.28318530717959f;

struct StereoBuffer {
    std::vector<float> left;
    std::vector<float> right;
    explicit StereoBuffer(std::size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
    std::size_t frames() const { return left.size(); }
};

// Equal-tempered frequency of a MIDI note number (69 = A4 = 440 Hz).
float noteFrequency(float midi);

// Adds `value` at frame `index` of a loop, wrapping past the end.
inline void addLooped(std::vector<float>& buffer, std::size_t index, float value) {
    buffer[index % buffer.size()] += value;
}

// Adds a mono voice into a looped stereo buffer at `start`, panned (-1 left .. 1 right).
void mixLooped(StereoBuffer& out, const std::vector<float>& voice, std::size_t start, float gain,
               float pan);

// Runs a stateful per-sample process over a loop twice and keeps the second pass, so the state
// at the start of the loop equals the state at its end and the loop point is seamless.
void processLooped(std::vector<float>& buffer, const std::function<float(float)>& process);

// Sawtooth with polynomial band-limiting at the wrap (little aliasing, cheap). phase in [0, 1).
float polyBlepSaw(float phase, float increment);

// Fades the last `seconds` of a one-shot down to silence, so it never stops with a click.
void fadeOut(std::vector<float>& buffer, float seconds);

// Scales so that the largest magnitude is `peak` (nothing happens to silence).
void normalise(std::vector<float>& buffer, float peak);
void normalise(StereoBuffer& buffer, float peak);

// Writes 16-bit audio; the format follows the extension (".wav" or ".ogg"). The Ogg stream
// serial comes from std::rand, which is seeded with a constant first so files are repeatable.
bool writeMono(const std::filesystem::path& path, const std::vector<float>& samples);
bool writeStereo(const std::filesystem::path& path, const StereoBuffer& samples);
