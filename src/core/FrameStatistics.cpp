/*
 * Sums frame times until a report is due and formats the averages.
 */
#include "core/FrameStatistics.h"

#include "config/Config.h"

#include <iomanip>
#include <sstream>

bool FrameStatistics::addFrame(float frameTime) {
    mSeconds += frameTime;
    mFrames += 1;
    // Exactly one second is not enough: two frames of 0.5 return false, and the third returns
    // true.
    return mSeconds > 1.0f;
}

void FrameStatistics::reset() {
    mSeconds = 0.0f;
    mFrames = 0;
}

std::string FrameStatistics::format(float seconds, unsigned frames, unsigned triangles,
                                    float renderScale) {
    std::ostringstream line;
    line << std::fixed << "Frame time: " << std::setprecision(4)
         << seconds / static_cast<float>(frames) << " = " << std::setprecision(2)
         << static_cast<float>(frames) / seconds << " FPS"
         << ", triangles: " << triangles;
    if (Config::system.extendedHud) {
        // The precision of 2 set for the rate still holds, so 0.5 prints as "0.50".
        line << ", render scale: " << renderScale;
    }
    return line.str();
}
