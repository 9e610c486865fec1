#include <cmath>
#include <vector>

#include "Biquad.h"
#include "Generators.h"
#include "Output.h"
#include "Rng.h"
#include "Synth.h"

// Sound effects. The two loops ("roll", "ambient") repeat seamlessly; the others are one-shots
// that start at once and fade to silence.

namespace {

std::size_t frames(float seconds) {
    return std::size_t(std::lround(seconds * float(kSampleRate)));
}

float env(float t, float attack, float decay) {
    if (t < attack) {
        return t / attack;
    }
    return std::exp(-(t - attack) / decay);
}

// A low rumble with a slow wobble, as of a ball rolling on a hard floor. Two seconds, looped.
std::vector<float> roll() {
    const std::size_t n = frames(2.0f);
    Rng rng(1001);
    std::vector<float> out(n);
    for (float& s : out) {
        s = rng.signedUnit();
    }
    Biquad low, lower;
    low.lowpass(320.0f, 0.9f, kSampleRate);
    lower.lowpass(900.0f, 0.7f, kSampleRate);
    processLooped(out, [&](float x) { return lower.process(low.process(x)); });
    // Whole numbers of wobbles per loop keep the loop seamless.
    for (std::size_t i = 0; i < n; ++i) {
        float phase = float(i) / float(n);
        float wobble = 1.0f + 0.18f * std::sin(kTwoPi * 9.0f * phase) +
                       0.08f * std::sin(kTwoPi * 23.0f * phase + 1.0f);
        out[i] *= wobble;
    }
    // Fine grit: sparse soft ticks.
    std::vector<float> grit(n, 0.0f);
    for (int k = 0; k < 60; ++k) {
        std::size_t at = std::size_t(rng.uniform() * float(n));
        float amp = rng.range(0.1f, 0.3f);
        for (std::size_t j = 0; j < 200; ++j) {
            addLooped(grit, at + j, amp * std::exp(-float(j) / 40.0f) * std::sin(0.9f * float(j)));
        }
    }
    Biquad gritFilter;
    gritFilter.lowpass(2500.0f, 0.7f, kSampleRate);
    processLooped(grit, [&](float x) { return gritFilter.process(x); });
    for (std::size_t i = 0; i < n; ++i) {
        out[i] += grit[i] * 0.15f;
    }
    normalise(out, 0.7f);
    return out;
}

// Soft wind that rises and falls, with a few distant bird calls. Twelve seconds, looped.
StereoBuffer ambient() {
    const std::size_t n = frames(12.0f);
    StereoBuffer out(n);
    Rng rng(2002);
    for (int channel = 0; channel < 2; ++channel) {
        std::vector<float>& buffer = channel == 0 ? out.left : out.right;
        std::vector<float> noise(n);
        for (float& s : noise) {
            s = rng.signedUnit();
        }
        Biquad band;
        std::size_t i = 0;
        float offset = float(channel) * 1.7f;
        processLooped(noise, [&](float x) {
            float phase = float(i % n) / float(n);
            if (i % 32 == 0) {
                float sweep = 0.5f + 0.3f * std::sin(kTwoPi * phase + offset) +
                              0.2f * std::sin(kTwoPi * 3.0f * phase + 2.0f * offset);
                band.bandpass(250.0f + 650.0f * sweep, 1.2f, kSampleRate);
            }
            ++i;
            return band.process(x);
        });
        for (std::size_t k = 0; k < n; ++k) {
            float phase = float(k) / float(n);
            float gust = 0.55f + 0.3f * std::sin(kTwoPi * 2.0f * phase + offset) +
                         0.15f * std::sin(kTwoPi * 5.0f * phase);
            buffer[k] = noise[k] * gust;
        }
    }
    normalise(out, 0.5f);
    // Bird calls: short falling chirps, a pair at a time.
    const float calls[][3] = {
        {1.3f, 3400.0f, -0.6f}, {5.2f, 4100.0f, 0.5f}, {8.7f, 3700.0f, -0.2f}};
    for (const auto& call : calls) {
        for (int chirp = 0; chirp < 2; ++chirp) {
            std::vector<float> voice(frames(0.12f));
            float phase = 0.0f;
            for (std::size_t k = 0; k < voice.size(); ++k) {
                float t = float(k) / float(kSampleRate);
                float f = call[1] * (1.0f - 2.2f * t) + 300.0f * std::sin(kTwoPi * 30.0f * t);
                phase += f / float(kSampleRate);
                voice[k] = std::sin(kTwoPi * phase) * std::sin(3.14159f * t / 0.12f);
            }
            mixLooped(out, voice, frames(call[0] + 0.16f * float(chirp)), 0.06f, call[2]);
        }
    }
    return out;
}

// A dull thud: falling low sine with a short filtered click.
std::vector<float> impact() {
    std::vector<float> out(frames(0.4f));
    Rng rng(3003);
    Biquad click;
    click.lowpass(1800.0f, 0.8f, kSampleRate);
    float phase = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        phase += (55.0f + 90.0f * std::exp(-t / 0.04f)) / float(kSampleRate);
        float body = std::sin(kTwoPi * phase) * env(t, 0.002f, 0.09f);
        float knock = click.process(rng.signedUnit()) * env(t, 0.0005f, 0.015f);
        out[i] = body + knock * 1.5f;
    }
    fadeOut(out, 0.03f);
    normalise(out, 0.9f);
    return out;
}

// A springy upward swoop.
std::vector<float> jump() {
    std::vector<float> out(frames(0.32f));
    float phase = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        float f = 260.0f + 520.0f * (1.0f - std::exp(-t / 0.08f));
        phase += f / float(kSampleRate);
        float tone = std::sin(kTwoPi * phase) + 0.3f * std::sin(2.0f * kTwoPi * phase);
        out[i] = tone * env(t, 0.005f, 0.09f);
    }
    fadeOut(out, 0.05f);
    normalise(out, 0.8f);
    return out;
}

// A rushing whoosh with a rising zap, for impulse pads.
std::vector<float> impulse() {
    std::vector<float> out(frames(0.6f));
    Rng rng(4004);
    Biquad band;
    float phase = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        if (i % 32 == 0) {
            band.bandpass(400.0f + 3000.0f * t / 0.6f, 2.0f, kSampleRate);
        }
        float whoosh = band.process(rng.signedUnit()) * env(t, 0.12f, 0.15f);
        float f = 200.0f * std::pow(2.0f, t / 0.15f);
        phase += std::min(f, 3000.0f) / float(kSampleRate);
        float zap =
            polyBlepSaw(phase - std::floor(phase), f / float(kSampleRate)) * env(t, 0.01f, 0.12f);
        out[i] = whoosh * 2.5f + zap * 0.35f;
    }
    fadeOut(out, 0.08f);
    normalise(out, 0.85f);
    return out;
}

// Bell-like partials of one struck note.
void bell(std::vector<float>& out, std::size_t start, float frequency, float gain, float decay) {
    const float partials[][2] = {
        {1.0f, 1.0f}, {2.0f, 0.5f}, {3.01f, 0.25f}, {4.2f, 0.15f}, {5.43f, 0.08f}};
    for (std::size_t i = start; i < out.size(); ++i) {
        float t = float(i - start) / float(kSampleRate);
        float v = 0.0f;
        for (const auto& p : partials) {
            v += p[1] * std::sin(kTwoPi * frequency * p[0] * t) * std::exp(-t * p[0] / decay);
        }
        out[i] += v * gain * std::min(1.0f, t / 0.002f);
    }
}

// A bright two-note chime.
std::vector<float> collect() {
    std::vector<float> out(frames(1.2f), 0.0f);
    bell(out, 0, noteFrequency(76), 0.6f, 0.35f);            // E6
    bell(out, frames(0.07f), noteFrequency(83), 0.7f, 0.4f); // B6
    fadeOut(out, 0.2f);
    normalise(out, 0.8f);
    return out;
}

// A short brass-like fanfare: rising arpeggio, held major chord.
std::vector<float> win() {
    std::vector<float> out(frames(2.8f), 0.0f);
    struct Note {
        float start, length, midi;
    };
    const Note notes[] = {{0.0f, 0.16f, 72}, {0.15f, 0.16f, 76}, {0.3f, 0.16f, 79},
                          {0.45f, 1.9f, 84}, {0.45f, 1.9f, 79},  {0.45f, 1.9f, 76},
                          {0.45f, 1.9f, 72}};
    for (const Note& note : notes) {
        std::size_t start = frames(note.start);
        std::size_t length = std::min(frames(note.length + 0.3f), out.size() - start);
        float f = noteFrequency(note.midi);
        float phase = 0.0f;
        Biquad tone;
        for (std::size_t i = 0; i < length; ++i) {
            float t = float(i) / float(kSampleRate);
            if (i % 32 == 0) {
                // The brightness swells with the attack and mellows as the note holds.
                tone.lowpass(f * (2.0f + 5.0f * std::exp(-t / 0.25f)), 0.8f, kSampleRate);
            }
            float vibrato = 1.0f + 0.004f * std::sin(kTwoPi * 5.5f * t) * std::min(1.0f, t / 0.4f);
            phase += f * vibrato / float(kSampleRate);
            phase -= std::floor(phase);
            float level = std::min(1.0f, t / 0.02f) *
                          (t < note.length ? 1.0f : std::exp(-(t - note.length) / 0.08f));
            out[start + i] +=
                tone.process(polyBlepSaw(phase, f / float(kSampleRate))) * level * 0.3f;
        }
    }
    fadeOut(out, 0.1f);
    normalise(out, 0.85f);
    return out;
}

// A shimmering rising triad, for taking a power-up.
std::vector<float> powerUp() {
    std::vector<float> out(frames(0.7f), 0.0f);
    bell(out, 0, noteFrequency(72), 0.45f, 0.25f);            // C6
    bell(out, frames(0.06f), noteFrequency(76), 0.5f, 0.25f); // E6
    bell(out, frames(0.12f), noteFrequency(79), 0.6f, 0.3f);  // G6
    fadeOut(out, 0.15f);
    normalise(out, 0.8f);
    return out;
}

// A big springy swoop an octave above the jump's, with a square's edge.
std::vector<float> superJump() {
    std::vector<float> out(frames(0.55f));
    float phase = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        float f = 180.0f + 1400.0f * (1.0f - std::exp(-t / 0.15f));
        phase += f / float(kSampleRate);
        float tone = std::sin(kTwoPi * phase) + 0.25f * std::sin(3.0f * kTwoPi * phase);
        out[i] = tone * env(t, 0.005f, 0.18f);
    }
    fadeOut(out, 0.08f);
    normalise(out, 0.8f);
    return out;
}

// A jet's roar that rushes past: noise swept up and down, with a low growl.
std::vector<float> superSpeed() {
    std::vector<float> out(frames(0.8f));
    Rng rng(5005);
    Biquad band;
    float phase = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        if (i % 32 == 0) {
            band.bandpass(600.0f + 2400.0f * std::sin(3.14159f * t / 0.8f), 1.5f, kSampleRate);
        }
        float roar = band.process(rng.signedUnit()) * env(t, 0.05f, 0.25f);
        phase += 70.0f / float(kSampleRate);
        float growl = polyBlepSaw(phase - std::floor(phase), 70.0f / float(kSampleRate)) *
                      env(t, 0.01f, 0.2f);
        out[i] = roar * 2.5f + growl * 0.3f;
    }
    fadeOut(out, 0.1f);
    normalise(out, 0.85f);
    return out;
}

// A soft airy sigh that falls slowly, for gliding.
std::vector<float> glide() {
    std::vector<float> out(frames(1.0f));
    Rng rng(6006);
    Biquad band;
    float phase = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        if (i % 32 == 0) {
            band.bandpass(1800.0f - 1000.0f * t, 3.0f, kSampleRate);
        }
        float air = band.process(rng.signedUnit()) * env(t, 0.15f, 0.35f);
        phase += (660.0f - 220.0f * t) / float(kSampleRate);
        float tone = std::sin(kTwoPi * phase) * env(t, 0.1f, 0.3f);
        out[i] = air * 2.0f + tone * 0.25f;
    }
    fadeOut(out, 0.15f);
    normalise(out, 0.75f);
    return out;
}

// A clock's tick and a deep bell that rings on, for the stopped clock.
std::vector<float> timeStop() {
    std::vector<float> out(frames(1.4f), 0.0f);
    Rng rng(7007);
    Biquad click;
    click.highpass(2500.0f, 0.8f, kSampleRate);
    for (std::size_t i = 0; i < frames(0.02f); ++i) {
        float t = float(i) / float(kSampleRate);
        out[i] += click.process(rng.signedUnit()) * env(t, 0.0005f, 0.004f);
    }
    bell(out, frames(0.03f), noteFrequency(55), 0.7f, 0.6f); // G3
    fadeOut(out, 0.2f);
    normalise(out, 0.8f);
    return out;
}

// Two bright chimes a fifth apart over a soft low one, for reaching a checkpoint: a promise
// kept, calmer than the collect's run and shorter than the win's fanfare.
std::vector<float> checkpoint() {
    std::vector<float> out(frames(0.9f), 0.0f);
    bell(out, 0, noteFrequency(60), 0.3f, 0.35f);            // C5, underneath
    bell(out, 0, noteFrequency(74), 0.5f, 0.3f);             // D6
    bell(out, frames(0.09f), noteFrequency(81), 0.6f, 0.4f); // A6
    fadeOut(out, 0.2f);
    normalise(out, 0.75f);
    return out;
}

} // namespace

bool generateSounds(Output& out) {
    bool ok = writeMono(out.file("sounds/roll.ogg"), roll());
    ok = writeStereo(out.file("sounds/ambient.ogg"), ambient()) && ok;
    ok = writeMono(out.file("sounds/impact.wav"), impact()) && ok;
    ok = writeMono(out.file("sounds/jump.wav"), jump()) && ok;
    ok = writeMono(out.file("sounds/impulse.wav"), impulse()) && ok;
    ok = writeMono(out.file("sounds/collect.wav"), collect()) && ok;
    ok = writeMono(out.file("sounds/win.wav"), win()) && ok;
    ok = writeMono(out.file("sounds/powerup.wav"), powerUp()) && ok;
    ok = writeMono(out.file("sounds/super-jump.wav"), superJump()) && ok;
    ok = writeMono(out.file("sounds/super-speed.wav"), superSpeed()) && ok;
    ok = writeMono(out.file("sounds/glide.wav"), glide()) && ok;
    ok = writeMono(out.file("sounds/time-stop.wav"), timeStop()) && ok;
    ok = writeMono(out.file("sounds/checkpoint.wav"), checkpoint()) && ok;
    return ok;
}
