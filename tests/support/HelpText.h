#pragma once

#include <string>

// What F1 prints, in reading order: the ten function keys, a line each, and with
// `system.extended-hud` the turning keys after them. The overlay shows the same lines.
inline const std::string kHelpText = "F1: Display this help text\n"
                                     "F2: Performance output on/off\n"
                                     "F3: Wireframe on/off\n"
                                     "F4: Cycle texture sampling qualities\n"
                                     "F5: Cycle mip mapping qualities\n"
                                     "F6: Cycle anisotropic filtering qualities\n"
                                     "F7: Bloom, HDR, Tone mapping on/off\n"
                                     "F8: View frustum culling on/off\n"
                                     "F9: Transparency on/off\n"
                                     "F10: Cycle MSAA qualities\n";
inline const std::string kExtendedHelpText = kHelpText + "Q / E: Turn left / right\n";
