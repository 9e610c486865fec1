#pragma once

#include <json/value.h>
#include <string>

// Reads one JSON file of the game (settings, records, level data) with the library's reader in
// its default mode (comments allowed). Never throws: the reader throws instead of reporting on
// nesting beyond its limit, and that becomes an ordinary parse failure.
class JsonFile {
  public:
    enum class Status { Ok, CannotOpen, ParseFailed };

    // Parses the whole file at `path` into `root`. Only regular files are read (after following
    // links, see RegularFile), so a name that leads to a device, a pipe or a folder can neither
    // block nor mislead the reader: those, and a file that fails to read, are `CannotOpen`, with
    // why in `errors` as `RegularFile::describe` says it; `errors` stays empty when there is no
    // file at `path`. On `ParseFailed`, `errors` holds the reader's report.
    // `text`, when given, receives the file's content as it was parsed.
    static Status parse(const std::string& path, Json::Value& root, std::string& errors,
                        std::string* text = nullptr);

    // The whole content of the regular file at `path` (after following links); false when there
    // is no such file or it cannot be read (see RegularFile).
    static bool read(const std::string& path, std::string& text);
};
