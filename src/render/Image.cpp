#include "render/Image.h"

#include "core/RegularFile.h"

Image::Image(FIBITMAP* converted)
    : bitmap(converted), bits(FreeImage_GetBits(converted)), width(FreeImage_GetWidth(converted)),
      height(FreeImage_GetHeight(converted)) {}

Image::~Image() {
    FreeImage_Unload(bitmap);
}

std::shared_ptr<Image> loadImage(const std::string& path, ConsoleSink& console) {
    // The image library would wait on a pipe for ever and read a device without end.
    if (RegularFile::check(path) != RegularFile::Status::Ok) {
        console.errorOnce("FreeImage: Could not load " + path);
        return nullptr;
    }
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    FIBITMAP* loaded = format == FIF_UNKNOWN ? nullptr : FreeImage_Load(format, path.c_str(), 0);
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
