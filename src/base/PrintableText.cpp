/*
 * Copies a text byte by byte, replacing control characters by a four-character escape.
 */
#include "base/PrintableText.h"

std::string PrintableText::spelt(const std::string& text, bool keepLayout) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (isControl(c) && !(keepLayout && (c == '\n' || c == '\t'))) {
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            // The high four bits come first, so 0x1b is spelt \x1b.
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}
