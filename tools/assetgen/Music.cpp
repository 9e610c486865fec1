/*
 * Renders three looping songs into stereo buffers and writes each one to a file. A Song collects
 * voices in two buffers of loop length, a dry mix and a reverb send; each song function walks the
 * bars, renders one voice per note and adds it at its beat, then does the same for a generated
 * melody. Song::finish has to come last, as it runs the reverb over the send and joins it to the
 * mix. Random voices and melody draw from one seeded Rng per song, so the order of calls shapes
 * the result.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "Biquad.h"
#include "Generators.h"
#include "Output.h"
#include "Reverb.h"
#include "Rng.h"
#include "Synth.h"

// The three songs of the playlist: short loops in 4/4 built from a chord progression, with
// instruments synthesised from scratch and a melody picked from the chord and scale tones.
// Every note and echo is mixed modulo the loop length, so each song loops seamlessly.

namespace {

struct Chord {
    int root; // MIDI note, around octave 3
    std::vector<int> intervals;
};

// Semitones above the root. The ninth in kMinor9 is written as 14, a whole tone above the octave,
// so it sounds above the seventh.
const std::vector<int> kMajor = {0, 4, 7}, kMinor = {0, 3, 7}, kMajor7 = {0, 4, 7, 11},
                       kMinor9 = {0, 3, 7, 10, 14}, kSus7 = {0, 5, 7, 10},
                       kDominant7 = {0, 4, 7, 10};

// In the rhythm tables beat counts from the start of the bar and midi is an ignored 0; in the
// result of melody beat counts from the start of the song and midi is filled in.
struct Note {
    float beat;
    float length; // beats
    int midi;
};

class Song {
  public:
    // The initialisers rely on the order in which the members are declared: the size of mMix needs
    // mChords and mBeatFrames, and mSend takes its length from mMix. A beat is rounded to whole
    // frames, so bar lines fall exactly on frames.
    Song(float bpm, std::vector<Chord> chords)
        : mChords(std::move(chords)),
          mBeatFrames(std::size_t(std::lround(60.0f / bpm * float(kSampleRate)))),
          mMix(mBeatFrames * 4 * mChords.size()), mSend(mMix.frames()) {}

    int bars() const { return int(mChords.size()); }
    const Chord& chord(int bar) const { return mChords[std::size_t(bar) % mChords.size()]; }
    std::size_t frameOf(float beat) const {
        return std::size_t(std::lround(beat * float(mBeatFrames)));
    }
    float seconds(float beats) const { return beats * float(mBeatFrames) / float(kSampleRate); }

    // Mixes a voice dry plus a share into the reverb.
    void add(const std::vector<float>& voice, float beat, float gain, float pan, float reverb) {
        mixLooped(mMix, voice, frameOf(beat), gain, pan);
        // The send is taken after the gain: gain 0.22 with reverb 0.3 goes in at 0.066, so
        // changing the gain keeps the wet balance.
        mixLooped(mSend, voice, frameOf(beat), gain * reverb, pan);
    }

    // Call this once, after the last add: it rewrites mMix, so a second call would saturate the
    // finished mix again.
    StereoBuffer finish(float roomSize, float feedback) {
        Reverb left(roomSize, feedback, 0), right(roomSize, feedback, 23);
        processLooped(mSend.left, [&](float x) { return left.process(x); });
        processLooped(mSend.right, [&](float x) { return right.process(x); });
        for (std::size_t i = 0; i < mMix.frames(); ++i) {
            // Gentle saturation rounds off peaks before normalising.
            mMix.left[i] = std::tanh(mMix.left[i] + mSend.left[i]);
            mMix.right[i] = std::tanh(mMix.right[i] + mSend.right[i]);
        }
        normalise(mMix, 0.8f);
        return mMix;
    }

  private:
    std::vector<Chord> mChords;
    std::size_t mBeatFrames;
    StereoBuffer mMix;
    StereoBuffer mSend;
};

std::size_t frames(float seconds) {
    return std::size_t(std::lround(seconds * float(kSampleRate)));
}

// --- Instruments: each returns one note as a mono voice. ---

// Plucked string (a noise burst in a damped delay loop).
std::vector<float> pluck(float frequency, float seconds, float brightness, Rng& rng) {
    std::vector<float> out(frames(seconds));
    // One trip round the delay line is one cycle of the note, so its length in samples sets the
    // pitch. The minimum of 2 keeps line[at] and line[next] distinct.
    std::size_t period =
        std::max<std::size_t>(2, std::size_t(std::lround(float(kSampleRate) / frequency)));
    std::vector<float> line(period);
    float previous = 0.0f;
    for (float& s : line) {
        float noise = rng.signedUnit();
        // One-pole low-pass over the burst: brightness 1 leaves the noise unchanged, while 0.5
        // moves halfway to each new value and sounds duller.
        previous = previous + brightness * (noise - previous);
        s = previous;
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::size_t next = (at + 1) % period;
        float value = line[at];
        // Averaging neighbours damps high harmonics faster than low ones, and 0.996 makes the
        // whole string die away. The old sample was saved in value because this overwrites it.
        line[at] = 0.996f * 0.5f * (line[at] + line[next]);
        at = next;
        // Fades the last 2000 samples so that the cut end doesn't click. The test adds to i
        // because out.size() - 2000 would wrap round for a shorter note.
        float release = i + 2000 > out.size() ? float(out.size() - i) / 2000.0f : 1.0f;
        out[i] = value * release;
    }
    return out;
}

// Warm pad: two detuned band-limited saws per tone through a low-pass, slow swell.
std::vector<float> pad(const std::vector<float>& frequencies, float seconds, float cutoff) {
    // The extra 0.6 s holds the release, which falls to e^-4, about 2%, with its time constant of
    // 0.15 s.
    std::vector<float> out(frames(seconds + 0.6f), 0.0f);
    for (float f : frequencies) {
        for (float detune : {0.997f, 1.003f}) {
            // The upper saw starts half a cycle later, so the pair doesn't begin in phase. The two
            // drift by 0.006 * f cycles a second: at 200 Hz they beat at 1.2 Hz.
            float phase = detune > 1.0f ? 0.5f : 0.0f, inc = f * detune / float(kSampleRate);
            for (float& s : out) {
                s += polyBlepSaw(phase, inc);
                phase += inc;
                phase -= std::floor(phase);
            }
        }
    }
    Biquad filter;
    filter.lowpass(cutoff, 0.7f, kSampleRate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        float level =
            std::min(1.0f, t / 0.4f) * (t > seconds ? std::exp(-(t - seconds) / 0.15f) : 1.0f);
        // Dividing by the number of tones keeps larger chords from growing louder; the list must
        // not be empty.
        out[i] = filter.process(out[i]) * level / float(frequencies.size());
    }
    return out;
}

// Round bass: sine with a touch of its octave, softly clipped.
std::vector<float> bass(float frequency, float seconds) {
    std::vector<float> out(frames(seconds + 0.05f));
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        // A 6 ms attack avoids a click, the decay follows the note length and reaches about 0.51
        // at t = seconds, and the release uses the extra 0.05 s.
        float level = std::min(1.0f, t / 0.006f) * std::exp(-t / (seconds * 1.5f)) *
                      (t > seconds ? std::exp(-(t - seconds) / 0.01f) : 1.0f);
        float v = std::sin(kTwoPi * frequency * t) + 0.3f * std::sin(2.0f * kTwoPi * frequency * t);
        out[i] = std::tanh(v * 1.4f) * level;
    }
    return out;
}

// Resonant saw bass for the electronic song.
std::vector<float> sawBass(float frequency, float seconds) {
    std::vector<float> out(frames(seconds + 0.02f));
    Biquad filter;
    float phase = 0.0f, inc = frequency / float(kSampleRate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        // The cutoff falls from 1580 Hz towards 180 Hz, passing about 695 Hz at 0.06 s. Updating
        // it every 16 samples spares a filter setup per sample, and since 0 % 16 is 0 the filter
        // is set before its first use.
        if (i % 16 == 0) {
            filter.lowpass(180.0f + 1400.0f * std::exp(-t / 0.06f), 2.2f, kSampleRate);
        }
        float level =
            std::min(1.0f, t / 0.003f) * (t > seconds ? std::exp(-(t - seconds) / 0.005f) : 1.0f);
        out[i] = filter.process(polyBlepSaw(phase, inc)) * level;
        phase += inc;
        phase -= std::floor(phase);
    }
    return out;
}

// Soft square (difference of two saws half a cycle apart) with a quick decay: arpeggios.
std::vector<float> blip(float frequency, float seconds, float cutoff) {
    std::vector<float> out(frames(seconds));
    Biquad filter;
    filter.lowpass(cutoff, 0.9f, kSampleRate);
    float phase = 0.0f, inc = frequency / float(kSampleRate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        float other = phase + 0.5f;
        other -= std::floor(other);
        // Subtracting a copy half a cycle away cancels the even harmonics and leaves the odd ones
        // of a square.
        float square = 0.5f * (polyBlepSaw(phase, inc) - polyBlepSaw(other, inc));
        // The decay alone still leaves about 11% at the end, so the last 300 samples also fade
        // linearly.
        float release = std::min(1.0f, float(out.size() - i) / 300.0f);
        out[i] = filter.process(square) * std::min(1.0f, t / 0.002f) *
                 std::exp(-t / (seconds * 0.45f)) * release;
        phase += inc;
        phase -= std::floor(phase);
    }
    return out;
}

// Breathy flute: near-sine tone with delayed vibrato and a little air.
std::vector<float> flute(float frequency, float seconds, Rng& rng) {
    std::vector<float> out(frames(seconds + 0.15f));
    Biquad air;
    air.bandpass(frequency * 2.0f, 1.5f, kSampleRate);
    float phase = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        // Swings the pitch by 0.6%, about 10 cents, growing in over 0.3 s. The frequency is summed
        // into phase; multiplying it by t inside the sine would make the swing widen as the note
        // goes on.
        float vibrato = 1.0f + 0.006f * std::sin(kTwoPi * 5.0f * t) * std::min(1.0f, t / 0.3f);
        phase += frequency * vibrato / float(kSampleRate);
        phase -= std::floor(phase);
        float tone = std::sin(kTwoPi * phase) + 0.18f * std::sin(2.0f * kTwoPi * phase) +
                     0.06f * std::sin(3.0f * kTwoPi * phase);
        float level =
            std::min(1.0f, t / 0.06f) * (t > seconds ? std::exp(-(t - seconds) / 0.05f) : 1.0f);
        out[i] = (tone + air.process(rng.signedUnit()) * 0.25f) * level;
    }
    return out;
}

// Electric piano: two-operator FM with a fading bell-like tine.
std::vector<float> electricPiano(float frequency, float seconds) {
    std::vector<float> out(frames(seconds + 0.3f));
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        // The index sinks from 2.0 to 0.4, so the note starts bright and mellows. The modulator
        // runs at the note's own frequency, which keeps the sidebands harmonic.
        float index = 0.4f + 1.6f * std::exp(-t / 0.25f);
        float modulator = std::sin(kTwoPi * frequency * t);
        float body = std::sin(kTwoPi * frequency * t + index * modulator);
        float tine = std::sin(kTwoPi * frequency * 7.0f * t) * std::exp(-t / 0.04f) * 0.25f;
        float level = std::min(1.0f, t / 0.003f) * std::exp(-t / 1.6f) *
                      (t > seconds ? std::exp(-(t - seconds) / 0.08f) : 1.0f);
        out[i] = (body + tine) * level;
    }
    return out;
}

// Drum hit: a sine whose pitch drops from 158 Hz towards 48 Hz, with the phase summed in cycles so
// the sweep has no jumps. A higher punch drives tanh harder and flattens the wave.
std::vector<float> kick(float punch) {
    std::vector<float> out(frames(0.35f));
    float phase = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        phase += (48.0f + 110.0f * std::exp(-t / 0.03f)) / float(kSampleRate);
        out[i] = std::tanh(std::sin(kTwoPi * phase) * punch) * std::exp(-t / 0.12f) *
                 std::min(1.0f, float(out.size() - i) / 200.0f);
    }
    return out;
}

// Burst of noise kept between low and high. It has no release of its own, so seconds should be
// several times decay; the calls here use at least 3.75 times, leaving about 2.4% or less.
std::vector<float> noiseHit(float seconds, float decay, float low, float high, Rng& rng) {
    std::vector<float> out(frames(seconds));
    Biquad hp, lp;
    hp.highpass(low, 0.7f, kSampleRate);
    lp.lowpass(high, 0.7f, kSampleRate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(kSampleRate);
        out[i] = lp.process(hp.process(rng.signedUnit())) * std::exp(-t / decay) *
                 std::min(1.0f, t / 0.001f);
    }
    return out;
}

// --- Melody ---

bool inScale(int midi, const std::vector<int>& pitchClasses) {
    return std::find(pitchClasses.begin(), pitchClasses.end(), ((midi % 12) + 12) % 12) !=
           pitchClasses.end();
}

// Drops the octave so that inScale can compare: the ninth of a chord on 50 is (50 + 14) % 12 = 4.
std::vector<int> chordClasses(const Chord& chord) {
    std::vector<int> classes;
    for (int interval : chord.intervals) {
        classes.push_back((chord.root + interval) % 12);
    }
    return classes;
}

// A melody over bars [first, last): notes on strong beats and long notes are chord tones, the
// others scale tones; each step moves a little from the last note, within [low, high].
std::vector<Note> melody(const Song& song, int first, int last, const std::vector<int>& scale,
                         const std::vector<std::vector<Note>>& rhythms, int low, int high,
                         Rng& rng) {
    std::vector<Note> notes;
    int previous = (low + high) / 2;
    for (int bar = first; bar < last; ++bar) {
        const std::vector<int> chordTones = chordClasses(song.chord(bar));
        for (const Note& slot : rhythms[std::size_t(bar - first) % rhythms.size()]) {
            // A note of a beat or more is strong wherever it starts: {1, 1} gets a chord tone,
            // {3.5, 0.5} a scale tone. The exact comparison holds because the tables use multiples
            // of 0.25.
            bool strong = std::fmod(slot.beat, 2.0f) == 0.0f || slot.length >= 1.0f;
            // Draws -3 to 3. Near an edge of the range the step is turned inward and becomes 1 to
            // 4 semitones, so the line can't stick there.
            int step = int(rng.next() % 7) - 3;
            if (previous > high - 3) {
                step = -std::abs(step) - 1;
            } else if (previous < low + 3) {
                step = std::abs(step) + 1;
            }
            int target = previous + step;
            int best = previous, bestDistance = 1000;
            for (int midi = low; midi <= high; ++midi) {
                // Strong notes ignore the scale: over the A7 chord in dusk they may take class 1,
                // which that song's scale lacks.
                bool allowed = strong ? inScale(midi, chordTones) : inScale(midi, scale);
                // Distance counts double so that the penalty for repeating falls between one and
                // two semitones. With previous and target both 76, staying costs 3, 75 or 77 costs
                // 2, and 74 or 78 costs 4. On a tie the lower note wins, and if nothing is allowed
                // best stays at previous.
                int distance = std::abs(midi - target) * 2 + (midi == previous ? 3 : 0);
                if (allowed && distance < bestDistance) {
                    best = midi;
                    bestDistance = distance;
                }
            }
            notes.push_back(Note{float(bar * 4) + slot.beat, slot.length, best});
            previous = best;
        }
    }
    return notes;
}

// An index past the end continues an octave up: for a major triad on 53, index 4 gives 53 + 4 + 12
// = 69. It must not be negative.
int chordTone(const Chord& chord, int index) {
    int n = int(chord.intervals.size());
    return chord.root + chord.intervals[std::size_t(index % n)] + 12 * (index / n);
}

// --- Songs ---

// Light and sunny: plucked arpeggios, pad, bass and a flute tune in F major.
StereoBuffer meadow() {
    const Chord F{53, kMajor}, C{48, kMajor}, Dm{50, kMinor}, Bb{46, kMajor};
    Song song(104.0f, {F, C, Dm, Bb, F, C, Bb, C, Dm, Bb, F, C, Dm, Bb, C, C});
    // Plucks, noise, melody and flute share this generator, so adding or moving a random voice
    // also changes the tune.
    Rng rng(301);
    const int arp[8] = {0, 1, 2, 3, 2, 1, 2, 1};
    for (int bar = 0; bar < song.bars(); ++bar) {
        const Chord& chord = song.chord(bar);
        for (int step = 0; step < 8; ++step) {
            // Indexes 3 to 6 already lie an octave up, and another 12 is added unless the root is
            // above 50. That holds back only F, whose arpeggio starts on 65 while the others start
            // on 70 to 74.
            float f = noteFrequency(
                float(chordTone(chord, arp[step] + 3) + 12 - (chord.root > 50 ? 12 : 0)));
            song.add(pluck(f, song.seconds(1.5f), 0.5f, rng), float(bar * 4) + 0.5f * float(step),
                     0.22f, step % 2 ? 0.35f : -0.2f, 0.3f);
        }
        std::vector<float> tones;
        for (int k = 0; k < 3; ++k) {
            tones.push_back(noteFrequency(float(chordTone(chord, k) + 12)));
        }
        song.add(pad(tones, song.seconds(4.0f), 1100.0f), float(bar * 4), 0.12f, 0.0f, 0.5f);
        float root = noteFrequency(float(chord.root - 12 + (chord.root < 48 ? 12 : 0)));
        song.add(bass(root, song.seconds(1.4f)), float(bar * 4), 0.5f, 0.0f, 0.05f);
        song.add(bass(root, song.seconds(1.0f)), float(bar * 4) + 2.0f, 0.45f, 0.0f, 0.05f);
        // 1.4983 is 2^(7/12), an equal-tempered fifth above the root, leading into the next bar.
        song.add(bass(root * 1.4983f, song.seconds(0.45f)), float(bar * 4) + 3.5f, 0.35f, 0.0f,
                 0.05f);
        for (int step = 0; step < 8; ++step) {
            song.add(noiseHit(0.08f, 0.02f, 6000.0f, 12000.0f, rng),
                     float(bar * 4) + 0.5f * float(step), step % 2 ? 0.05f : 0.025f, 0.4f, 0.1f);
        }
    }
    const std::vector<std::vector<Note>> rhythms = {
        {{0, 1.5f, 0}, {1.5f, 0.5f, 0}, {2, 2, 0}},
        {{0, 1, 0}, {1, 1, 0}, {2, 1.5f, 0}, {3.5f, 0.5f, 0}},
        {{0, 0.5f, 0}, {0.5f, 0.5f, 0}, {1, 1, 0}, {2, 2, 0}},
        {{0, 3, 0}, {3, 1, 0}},
    };
    // The flute waits until bar 4. The whole melody is drawn before the first flute note takes its
    // noise from rng.
    for (const Note& n : melody(song, 4, 16, {5, 7, 9, 10, 0, 2, 4}, rhythms, 69, 84, rng)) {
        song.add(flute(noteFrequency(float(n.midi)), song.seconds(n.length * 0.92f), rng), n.beat,
                 0.22f, -0.1f, 0.45f);
    }
    return song.finish(1.0f, 0.8f);
}

// Driving and bright: four-on-the-floor drums, saw bass, arpeggio and lead in A minor.
StereoBuffer circuit() {
    const Chord Am{45, kMinor}, F{41, kMajor}, C{48, kMajor}, G{43, kMajor};
    Song song(124.0f, {Am, Am, F, F, C, C, G, G, Am, Am, F, F, C, C, G, G});
    Rng rng(302);
    const int bassPattern[8] = {0, 0, 12, 0, 0, 12, 0, 12};
    const int arp[16] = {0, 1, 2, 4, 2, 1, 3, 2, 0, 2, 1, 4, 3, 2, 1, 2};
    for (int bar = 0; bar < song.bars(); ++bar) {
        const Chord& chord = song.chord(bar);
        float b = float(bar * 4);
        for (int beat = 0; beat < 4; ++beat) {
            song.add(kick(2.5f), b + float(beat), 0.8f, 0.0f, 0.0f);
            if (beat % 2 == 1) {
                song.add(noiseHit(0.25f, 0.06f, 900.0f, 5000.0f, rng), b + float(beat), 0.35f, 0.1f,
                         0.35f);
            }
            song.add(noiseHit(0.06f, 0.015f, 7000.0f, 14000.0f, rng), b + float(beat) + 0.5f, 0.14f,
                     -0.3f, 0.1f);
            song.add(noiseHit(0.04f, 0.008f, 8000.0f, 15000.0f, rng), b + float(beat) + 0.75f,
                     0.05f, 0.3f, 0.1f);
        }
        // Keeps the bass roots between 31 and 41: Am 33, F 41, C 36, G 31.
        int root = chord.root < 43 ? chord.root : chord.root - 12;
        for (int step = 0; step < 8; ++step) {
            song.add(sawBass(noteFrequency(float(root + bassPattern[step])), song.seconds(0.4f)),
                     b + 0.5f * float(step), 0.32f, 0.0f, 0.0f);
        }
        for (int step = 0; step < 16; ++step) {
            float f = noteFrequency(float(chordTone(chord, arp[step]) + 24));
            song.add(blip(f, song.seconds(0.3f), 2600.0f), b + 0.25f * float(step), 0.1f,
                     step % 2 ? 0.5f : -0.5f, 0.35f);
        }
        // The pad enters together with the lead below, which leaves the first half to drums, bass
        // and arpeggio.
        if (bar >= 8) {
            std::vector<float> tones;
            for (int k = 0; k < 3; ++k) {
                tones.push_back(noteFrequency(float(chordTone(chord, k) + 12)));
            }
            song.add(pad(tones, song.seconds(4.0f), 1800.0f), b, 0.1f, 0.0f, 0.5f);
        }
    }
    const std::vector<std::vector<Note>> rhythms = {
        {{0, 0.75f, 0}, {0.75f, 0.75f, 0}, {1.5f, 0.5f, 0}, {2, 1.5f, 0}},
        {{0, 0.5f, 0}, {0.5f, 0.5f, 0}, {1, 0.5f, 0}, {1.5f, 0.5f, 0}, {2, 2, 0}},
    };
    for (const Note& n : melody(song, 8, 16, {9, 11, 0, 2, 4, 5, 7}, rhythms, 69, 86, rng)) {
        song.add(blip(noteFrequency(float(n.midi)), song.seconds(n.length), 3200.0f), n.beat, 0.2f,
                 0.15f, 0.4f);
    }
    return song.finish(0.9f, 0.75f);
}

// Slow and warm: electric piano chords, pad, deep bass and a sparse bell tune in D minor.
StereoBuffer dusk() {
    const Chord Dm9{50, kMinor9}, Bbmaj7{46, kMajor7}, Gm9{43, kMinor9}, A7sus{45, kSus7},
        A7{45, kDominant7};
    Song song(72.0f, {Dm9, Bbmaj7, Gm9, A7sus, Dm9, Bbmaj7, Gm9, A7});
    Rng rng(303);
    for (int bar = 0; bar < song.bars(); ++bar) {
        const Chord& chord = song.chord(bar);
        float b = float(bar * 4);
        for (float at : {0.0f, 1.5f, 3.0f}) {
            float length = at == 0.0f ? 1.4f : 1.2f;
            // Starts at 1 because the bass plays the root two octaves lower. The pan grows with k,
            // from -0.15 to 0.3 for the last tone of a ninth chord.
            for (std::size_t k = 1; k < chord.intervals.size(); ++k) {
                float f = noteFrequency(float(chord.root + chord.intervals[k] + 12));
                song.add(electricPiano(f, song.seconds(length)), b + at, 0.1f,
                         float(k) * 0.15f - 0.3f, 0.45f);
            }
        }
        std::vector<float> tones;
        for (int interval : chord.intervals) {
            tones.push_back(noteFrequency(float(chord.root + interval)));
        }
        song.add(pad(tones, song.seconds(4.0f), 800.0f), b, 0.12f, 0.0f, 0.6f);
        song.add(bass(noteFrequency(float(chord.root - 12)), song.seconds(2.5f)), b, 0.5f, 0.0f,
                 0.05f);
        song.add(bass(noteFrequency(float(chord.root - 12)), song.seconds(1.2f)), b + 2.5f, 0.35f,
                 0.0f, 0.05f);
        song.add(kick(1.2f), b, 0.3f, 0.0f, 0.1f);
        song.add(kick(1.2f), b + 2.5f, 0.2f, 0.0f, 0.1f);
        for (float at : {1.0f, 3.0f}) {
            song.add(noiseHit(0.3f, 0.08f, 2500.0f, 9000.0f, rng), b + at, 0.06f, 0.2f, 0.4f);
        }
    }
    const std::vector<std::vector<Note>> rhythms = {
        {{0.5f, 1, 0}, {1.5f, 0.5f, 0}, {2, 2, 0}},
        {{1, 1, 0}, {2, 1.5f, 0}, {3.5f, 0.5f, 0}},
        {{0, 2, 0}, {2.5f, 1.5f, 0}},
        {{0.5f, 0.5f, 0}, {1, 0.5f, 0}, {1.5f, 2.5f, 0}},
    };
    for (const Note& n : melody(song, 0, 8, {2, 4, 5, 7, 9, 10, 0}, rhythms, 69, 84, rng)) {
        song.add(electricPiano(noteFrequency(float(n.midi)), song.seconds(n.length)), n.beat, 0.16f,
                 0.2f, 0.6f);
    }
    return song.finish(1.15f, 0.84f);
}

} // namespace

// Each later write stands to the left of && ok, so it still runs after a failure, and one failure
// makes the result false.
bool generateMusic(Output& out) {
    bool ok = writeStereo(out.file("music/meadow.ogg"), meadow());
    ok = writeStereo(out.file("music/circuit.ogg"), circuit()) && ok;
    ok = writeStereo(out.file("music/dusk.ogg"), dusk()) && ok;
    return ok;
}
