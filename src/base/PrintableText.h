#pragma once

#include <string>

// Texts from files players share (names in archives, sets, levels) made fit for the console and
// for report lines.
class PrintableText {
  public:
    // `text` with each control character spelt out as "\xHH", so that none can break a line of a
    // report or steer the terminal; with `keepLayout`, line breaks and tabs stay as they are.
    static std::string spelt(const std::string& text, bool keepLayout = false);
    // Whether `c` is a control character (below 0x20, or DEL).
    static bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }
};
