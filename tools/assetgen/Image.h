#pragma once

#include <filesystem>
#include <vector>

#include <glm/glm.hpp>

// An RGB picture with float channels in [0, 1], written to disk through FreeImage.
// Rows are stored bottom row first, as FreeImage holds them and as the game uploads them, so
// y grows with the texture coordinate t the game samples with.
class Image {
  public:
    Image(int width, int height, glm::vec3 fill = glm::vec3(0.0f));

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    glm::vec3& at(int x, int y) {
        return mPixels[std::size_t(y) * std::size_t(mWidth) + std::size_t(x)];
    }
    const glm::vec3& at(int x, int y) const {
        return mPixels[std::size_t(y) * std::size_t(mWidth) + std::size_t(x)];
    }

    // Each returns false when FreeImage could not write the file. Settings are fixed, so the
    // same picture always gives the same bytes.
    bool savePng(const std::filesystem::path& path) const;
    // 8-bit grey PNG from the red channel (specular maps).
    bool saveGreyPng(const std::filesystem::path& path) const;
    bool saveJpeg(const std::filesystem::path& path, int quality) const;

  private:
    int mWidth;
    int mHeight;
    std::vector<glm::vec3> mPixels;
};
