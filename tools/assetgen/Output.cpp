/*
 * Maps relative paths to files under one root, recording each even when its folder cannot be
 * created.
 */
#include "Output.h"

Output::Output(std::filesystem::path root) : mRoot(std::move(root)) {}

std::filesystem::path Output::file(const std::string& relativePath) {
    std::filesystem::path path = mRoot / relativePath;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    mFiles.push_back(relativePath);
    return path;
}
