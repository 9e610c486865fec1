#include "gl/Image.h"

#include "base/RegularFile.h"

namespace {

// Why the image at `path` (of `format`) must not be decoded, or "" when it may be; `damaged` when
// not even its header reads. Only the header is read: FreeImage gives the size without allocating
// the pixels.
std::string refusal(FREE_IMAGE_FORMAT format, const std::string& path, unsigned maxSide,
                    bool& damaged) {
    damaged = false;
    if (!FreeImage_FIFSupportsNoPixels(format)) {
        const char* name = FreeImage_GetFormatFromFIF(format);
        return std::string("the size of a ") + (name != nullptr ? name : "file of its kind") +
               " image cannot be read before decoding it";
    }
    FIBITMAP* header = FreeImage_Load(format, path.c_str(), FIF_LOAD_NOPIXELS);
    if (header == nullptr) {
        damaged = true;
        return "";
    }
    const unsigned width = FreeImage_GetWidth(header);
    const unsigned height = FreeImage_GetHeight(header);
    FreeImage_Unload(header);
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (maxSide > 0 && (width > maxSide || height > maxSide)) {
        return size + " is more than the " + std::to_string(maxSide) + " a side this driver takes";
    }
    if (std::uint64_t{width} * height > kMaxImagePixels) {
        return size + " is more than the " + std::to_string(kMaxImagePixels) +
               " pixels an image may have";
    }
    return "";
}

} // namespace

Image::Image(FIBITMAP* converted)
    : bitmap(converted), bits(FreeImage_GetBits(converted)), width(FreeImage_GetWidth(converted)),
      height(FreeImage_GetHeight(converted)) {}

Image::~Image() {
    FreeImage_Unload(bitmap);
}

std::shared_ptr<Image> loadImage(const std::string& path, ConsoleSink& console, unsigned maxSide) {
    // The image library would wait on a pipe for ever and read a device without end.
    if (RegularFile::check(path) != RegularFile::Status::Ok) {
        console.errorOnce("FreeImage: Could not load " + path);
        return nullptr;
    }
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN) {
        console.errorOnce("FreeImage: Could not load " + path);
        return nullptr;
    }
    bool damaged = false;
    const std::string problem = refusal(format, path, maxSide, damaged);
    if (!problem.empty()) {
        console.errorOnce("FreeImage: Could not load " + path + ": " + problem);
        return nullptr;
    }
    FIBITMAP* loaded = damaged ? nullptr : FreeImage_Load(format, path.c_str(), 0);
    // A recognised but damaged file, or a pixel type that has no 24-bit form, fails the same way
    // as an unknown one.
    FIBITMAP* converted = loaded != nullptr ? FreeImage_ConvertTo24Bits(loaded) : nullptr;
    if (loaded != nullptr) {
        FreeImage_Unload(loaded);
    }
    if (converted == nullptr) {
        console.errorOnce("FreeImage: Could not load " + path);
        return nullptr;
    }
    return std::make_shared<Image>(converted);
}
