/*
 * Clamps setting values and words their range.
 */
#include "config/SettingRange.h"

#include <sstream>

float SettingRange::nearest(float value) const {
    if (contains(value)) {
        return value;
    }
    // NaN fails this comparison too, giving `min`.
    return value > max ? max : min;
}

std::string SettingRange::span() const {
    std::ostringstream text;
    text << "from " << min << " to " << max;
    return text.str();
}
