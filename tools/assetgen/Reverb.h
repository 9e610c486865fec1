#pragma once

#include <vector>

// A small room reverb (parallel feedback combs into series all-pass filters) for one channel.
// `size` scales the delay lengths, `feedback` sets the tail (0.7 short .. 0.86 long).
class Reverb {
  public:
    Reverb(float size, float feedback, int spread);
    float process(float x);

  private:
    struct Line {
        std::vector<float> buffer;
        std::size_t position = 0;
        float store = 0.0f;
    };
    std::vector<Line> mCombs;
    std::vector<Line> mAllPasses;
    float mFeedback;
};
