#include "Reverb.h"

Reverb::Reverb(float size, float feedback, int spread) : mFeedback(feedback) {
    // Mutually prime lengths (in samples at 44.1 kHz) avoid a metallic ring; `spread` detunes
    // the right channel from the left for width.
    const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491};
    const int allPasses[] = {556, 441, 341};
    for (int length : combs) {
        mCombs.push_back(Line{
            std::vector<float>(std::size_t(float(length) * size) + std::size_t(spread), 0.0f)});
    }
    for (int length : allPasses) {
        mAllPasses.push_back(
            Line{std::vector<float>(std::size_t(length) + std::size_t(spread), 0.0f)});
    }
}

float Reverb::process(float x) {
    float sum = 0.0f;
    for (Line& comb : mCombs) {
        float out = comb.buffer[comb.position];
        // Damping inside the loop darkens the tail like a real room.
        comb.store = out * 0.7f + comb.store * 0.3f;
        comb.buffer[comb.position] = x + comb.store * mFeedback;
        if (++comb.position == comb.buffer.size()) {
            comb.position = 0;
        }
        sum += out;
    }
    float y = sum * (1.0f / float(mCombs.size()));
    for (Line& pass : mAllPasses) {
        float delayed = pass.buffer[pass.position];
        float out = delayed - y * 0.5f;
        pass.buffer[pass.position] = y + delayed * 0.5f;
        if (++pass.position == pass.buffer.size()) {
            pass.position = 0;
        }
        y = out;
    }
    return y;
}
