#pragma once

#include "core/ConsoleSink.h"

#include <FreeImage.h>
#include <cstdint>
#include <memory>
#include <string>

// One image file converted to 24 bits per pixel: rows bottom row first, 3 bytes per pixel in the
// order blue, green, red, every row padded to a multiple of 4 bytes. Owns its bitmap and unloads
// it when the last shared pointer goes; nobody changes it after loading.
struct Image {
    explicit Image(FIBITMAP* converted);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    FIBITMAP* bitmap = nullptr;
    BYTE* bits = nullptr;
    unsigned width = 0;
    unsigned height = 0;
};

// The most pixels an image may have (8192 x 8192): a file of a few bytes can declare any size, and
// the decoder allocates it all before reading a pixel. This keeps one texture's decoding to a few
// hundred megabytes.
constexpr std::uint64_t kMaxImagePixels = std::uint64_t{8192} * 8192;

// Reads an image file of any format FreeImage can size without decoding. Its declared size is read
// first and the pixels decoded only when no side passes `maxSide` (0: no bound but the budget,
// for the caller's driver limit) and the whole stays within `kMaxImagePixels`; a format that
// cannot be sized first is refused. Empty on failure, which is logged once naming the file. Makes
// no OpenGL call, so it may run on any thread.
std::shared_ptr<Image> loadImage(const std::string& path,
                                 ConsoleSink& console = ConsoleSink::console(),
                                 unsigned maxSide = 0);
