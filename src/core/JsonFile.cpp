/*
 * Loads a whole file into memory and parses it with jsoncpp, keeping a file that cannot be opened
 * apart from one whose text is rejected.
 */
#include "core/JsonFile.h"

#include <json/reader.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

bool JsonFile::read(const std::string& path, std::string& text) {
    std::error_code ignored;
    // The `error_code` overload makes a failed lookup count as "not a regular file" instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, ignored)) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

JsonFile::Status JsonFile::parse(const std::string& path, Json::Value& root, std::string& errors,
                                 std::string* text) {
    std::string content;
    if (!read(path, content)) {
        return Status::CannotOpen;
    }
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // jsoncpp returns false for a syntax error but throws on some input, such as too deep nesting;
    // both become `ParseFailed`.
    try {
        if (!reader->parse(content.data(), content.data() + content.size(), &root, &errors)) {
            return Status::ParseFailed;
        }
    } catch (const std::exception& e) {
        errors = e.what();
        return Status::ParseFailed;
    }
    // Filled only after a successful parse, so on failure the caller's text stays untouched.
    if (text) {
        *text = std::move(content);
    }
    return Status::Ok;
}
