#pragma once

#include "core/ConsoleSink.h"

#include <FreeImage.h>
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

// Reads an image file of any format FreeImage knows. Empty on failure, which is logged once.
std::shared_ptr<Image> loadImage(const std::string& path,
                                 ConsoleSink& console = ConsoleSink::console());
