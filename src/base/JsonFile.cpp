/*
 * Reads a regular file whole into memory and parses it there, turning both kinds of failure into a
 * status and a text.
 */
#include "base/JsonFile.h"

#include "base/RegularFile.h"

#include <json/reader.h>

#include <exception>
#include <memory>
#include <utility>

bool JsonFile::read(const std::string& path, std::string& text) {
    return RegularFile::read(path, text) == RegularFile::Status::Ok;
}

JsonFile::Status JsonFile::parse(const std::string& path, Json::Value& root, std::string& errors,
                                 std::string* text) {
    std::string content;
    int error = 0;
    const RegularFile::Status file = RegularFile::read(path, content, &error);
    if (file != RegularFile::Status::Ok) {
        // Config's loading and saving both tell an absent file from an unusable one by this empty
        // text.
        errors = file == RegularFile::Status::Missing ? std::string()
                                                      : RegularFile::describe(file, error);
        return Status::CannotOpen;
    }
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        if (!reader->parse(content.data(), content.data() + content.size(), &root, &errors)) {
            return Status::ParseFailed;
        }
    } catch (const std::exception& e) {
        errors = e.what();
        return Status::ParseFailed;
    }
    // Filled on success only; after a failed parse the caller's text is untouched.
    if (text) {
        *text = std::move(content);
    }
    return Status::Ok;
}
