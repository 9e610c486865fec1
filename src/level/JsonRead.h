#pragma once

#include "base/JsonFile.h"
#include "core/ConsoleSink.h"

#include <glm/glm.hpp>
#include <json/value.h>
#include <string>

// Kind-checked reads from the JSON documents of the level data. JsonCpp throws when it is asked
// to convert a value to a kind it cannot take, so every read here checks the kind first.
//
// A member counts as absent when it is missing or holds the empty string; absent members and
// members of a wrong kind leave the target as it was, without a message. Values the library has
// no conversion for at all (an array or object where a text is wanted, a string, array or object
// inside a vector, a section that is not an object) are skipped too, with one error that names
// the key and the file being read.
class JsonRead {
  public:
    // Level data writes angles in degrees; this is the float nearest to pi/180.
    static constexpr float kRadiansPerDegree = 0.017453292f;

    // `file` names the document in error messages, which go to `console` (see `console()`).
    explicit JsonRead(std::string file, ConsoleSink& console = ConsoleSink::console());

    using FileStatus = JsonFile::Status;
    // Reads and parses the whole file at `path`, as `JsonFile::parse`; `text`, when given,
    // receives the file's content as read.
    static FileStatus parseFile(const std::string& path, Json::Value& root, std::string& errors,
                                std::string* text = nullptr) {
        return JsonFile::parse(path, root, errors, text);
    }

    // Whether `object` is a JSON object with member `key` that is not the empty string.
    static bool present(const Json::Value& object, const char* key);
    // The member `key` when present, else a null value.
    static const Json::Value& member(const Json::Value& object, const char* key);
    // Any JSON number, integer or real; never true or false.
    static bool isNumber(const Json::Value& value);
    // A JSON number as a 32-bit float; values beyond the float range are clamped to it.
    static float toFloat(const Json::Value& number);

    // The present member `key` when it is an object; null when absent, and null with an error
    // when it is present but of another kind.
    const Json::Value* section(const Json::Value& object, const char* key) const;

    // Each returns true and sets `target` when the member is present and of the right kind.
    bool number(const Json::Value& object, const char* key, float& target) const;
    // An array read at indices 0, 1, 2: missing elements, null and false read 0, true reads 1.
    bool vector(const Json::Value& object, const char* key, glm::vec3& target) const;
    // The text form of the library: a string as it is, a number in decimal, "true", "false",
    // null as "". Only a non-empty text counts.
    bool text(const Json::Value& object, const char* key, std::string& target) const;
    // JSON true or false only.
    bool boolean(const Json::Value& object, const char* key, bool& target) const;
    // true and non-zero numbers read true; false, 0 and null read false.
    bool flag(const Json::Value& object, const char* key, bool& target) const;

    // The same conversions for a value already looked up; `what` names it in messages.
    bool vectorOf(const Json::Value& value, const std::string& what, glm::vec3& target) const;
    bool textOf(const Json::Value& value, const std::string& what, std::string& target) const;

    // Logs "Level loader: " + `problem` + " in: " + the file, as an error.
    void error(const std::string& problem) const;

    const std::string& file() const { return mFile; }
    // Where the reads of this document write their lines: the load's console.
    ConsoleSink& console() const { return *mConsole; }

  private:
    std::string mFile;
    ConsoleSink* mConsole;
};
