/*
 * Folds bytes one by one into a running 64-bit value, so their order counts.
 */
#include "base/ContentHash.h"

void ContentHash::add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        mValue = (mValue ^ bytes[i]) * 1099511628211ull;
    }
}

void ContentHash::addText(const std::string& text) {
    const std::uint64_t size = text.size();
    // Eight bytes, lowest first, whatever the machine's own byte order.
    for (int shift = 0; shift < 64; shift += 8) {
        const unsigned char byte = static_cast<unsigned char>(size >> shift);
        add(&byte, 1);
    }
    add(text.data(), text.size());
}
