#pragma once

#include <string>

// Frame time and rate of the main loop, gathered over about a second at a time.
class FrameStatistics {
  public:
    // Counts one frame of `frameTime` seconds. True once more than a second has been counted;
    // the caller then reads the figures and calls `reset`.
    bool addFrame(float frameTime);
    void reset();

    // "Frame time: 0.0167 = 60.00 FPS, triangles: 1234" for `frames` frames over `seconds`;
    // with `system.extended-hud` followed by ", render scale: 0.50".
    static std::string format(float seconds, unsigned frames, unsigned triangles,
                              float renderScale);

    float mSeconds = 0.0f;
    unsigned mFrames = 0;
};
