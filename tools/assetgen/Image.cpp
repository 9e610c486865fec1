/*
 * Converts float pictures to FreeImage bitmaps and saves them as PNG or JPEG. The two colour
 * formats share one 24-bit conversion, while the grey save fills an 8-bit bitmap itself. Rows are
 * copied in order, without a flip, and a bitmap that cannot be allocated makes the save return
 * false.
 */
#include "Image.h"

#include <cmath>
#include <memory>

#include <FreeImage.h>

namespace {

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

BYTE toByte(float v) {
    // Clamping first keeps bright values from wrapping around in the byte. 0.5 scales to 127.5,
    // which rounds to 128.
    return BYTE(std::lround(glm::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// The image as a 24-bit FreeImage bitmap; empty if FreeImage cannot allocate one.
Bitmap rgbBitmap(const Image& image) {
    Bitmap bitmap(FreeImage_Allocate(image.width(), image.height(), 24));
    if (!bitmap) {
        return bitmap;
    }
    for (int y = 0; y < image.height(); ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < image.width(); ++x) {
            const glm::vec3& c = image.at(x, y);
            // The byte order within a pixel varies by platform, so FreeImage's index constants
            // place the channels.
            row[x * 3 + FI_RGBA_RED] = toByte(c.r);
            row[x * 3 + FI_RGBA_GREEN] = toByte(c.g);
            row[x * 3 + FI_RGBA_BLUE] = toByte(c.b);
        }
    }
    return bitmap;
}

} // namespace

Image::Image(int width, int height, glm::vec3 fill)
    : mWidth(width), mHeight(height), mPixels(std::size_t(width) * std::size_t(height), fill) {}

bool Image::savePng(const std::filesystem::path& path) const {
    const Bitmap bitmap = rgbBitmap(*this);
    if (!bitmap) {
        return false;
    }
    return FreeImage_Save(FIF_PNG, bitmap.get(), path.string().c_str(), PNG_Z_DEFAULT_COMPRESSION);
}

bool Image::saveGreyPng(const std::filesystem::path& path) const {
    Bitmap bitmap(FreeImage_Allocate(mWidth, mHeight, 8));
    if (!bitmap) {
        return false;
    }
    // Pixels of an 8-bit bitmap are palette indices. Making entry i the grey level i lets the
    // converted red channel be stored directly as the index.
    RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
    for (int i = 0; i < 256; ++i) {
        palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
        palette[i].rgbReserved = 0;
    }
    for (int y = 0; y < mHeight; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < mWidth; ++x) {
            row[x] = toByte(at(x, y).r);
        }
    }
    return FreeImage_Save(FIF_PNG, bitmap.get(), path.string().c_str(), PNG_Z_DEFAULT_COMPRESSION);
}

// `quality` is OR-ed into the same word as the option flags, so it is clamped to 1..100 to keep it
// from altering them; 150 becomes 100.
bool Image::saveJpeg(const std::filesystem::path& path, int quality) const {
    const Bitmap bitmap = rgbBitmap(*this);
    if (!bitmap) {
        return false;
    }
    // Full-resolution chroma keeps the colours of neighbouring sky faces equal along their edges.
    int flags = glm::clamp(quality, 1, 100) | JPEG_SUBSAMPLING_444 | JPEG_OPTIMIZE | JPEG_BASELINE;
    return FreeImage_Save(FIF_JPEG, bitmap.get(), path.string().c_str(), flags);
}
