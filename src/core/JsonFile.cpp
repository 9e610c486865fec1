#include "core/JsonFile.h"

#include <json/reader.h>

#include <exception>
#include <filesystem>
#include <fstream>

JsonFile::Status JsonFile::parse(const std::string& path, Json::Value& root, std::string& errors) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        return Status::CannotOpen;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return Status::CannotOpen;
    }
    Json::CharReaderBuilder builder;
    try {
        if (!Json::parseFromStream(builder, file, &root, &errors)) {
            return Status::ParseFailed;
        }
    } catch (const std::exception& e) {
        errors = e.what();
        return Status::ParseFailed;
    }
    return Status::Ok;
}
