/*
 * Reads typed values out of parsed JSON without letting JsonCpp throw on a wrong kind. The readers
 * look a member up through present or member, check its kind, and write to the caller's target
 * only once the whole value has been read, so a default set beforehand survives a failed read.
 * Wrong kinds that deserve a message go through error, which adds the file name.
 */
#include "level/JsonRead.h"

#include <limits>
#include <utility>

JsonRead::JsonRead(std::string file, ConsoleSink& console)
    : mFile(std::move(file)), mConsole(&console) {}

bool JsonRead::present(const Json::Value& object, const char* key) {
    // The library's find accepts only objects and null, so other kinds have to be turned away
    // first.
    if (!object.isObject()) {
        return false;
    }
    const Json::Value* value = object.find(key, key + std::char_traits<char>::length(key));
    // A member written as null counts as present; flag depends on that.
    return value != nullptr && !(value->isString() && value->asString().empty());
}

const Json::Value& JsonRead::member(const Json::Value& object, const char* key) {
    if (!present(object, key)) {
        // The shared null value outlives the call, so a reference to it can be returned.
        return Json::Value::nullSingleton();
    }
    return object[key];
}

bool JsonRead::isNumber(const Json::Value& value) {
    return value.isInt() || value.isUInt() || value.isInt64() || value.isUInt64() ||
           value.isDouble();
}

float JsonRead::toFloat(const Json::Value& number) {
    // A double outside the float range has no float value; clamp instead of converting blindly.
    const double value = number.asDouble();
    const double largest = std::numeric_limits<float>::max();
    if (value > largest) {
        // For example, 1e39 becomes the largest float, about 3.4e38, instead of an undefined
        // conversion.
        return std::numeric_limits<float>::max();
    }
    if (value < -largest) {
        return -std::numeric_limits<float>::max();
    }
    return static_cast<float>(value);
}

const Json::Value* JsonRead::section(const Json::Value& object, const char* key) const {
    if (!present(object, key)) {
        return nullptr;
    }
    const Json::Value& value = object[key];
    if (!value.isObject()) {
        error(std::string("\"") + key + "\" is not a JSON object");
        return nullptr;
    }
    return &value;
}

bool JsonRead::number(const Json::Value& object, const char* key, float& target) const {
    const Json::Value& value = member(object, key);
    if (!isNumber(value)) {
        return false;
    }
    target = toFloat(value);
    return true;
}

bool JsonRead::vector(const Json::Value& object, const char* key, glm::vec3& target) const {
    return vectorOf(member(object, key), std::string("\"") + key + "\"", target);
}

bool JsonRead::vectorOf(const Json::Value& value, const std::string& what,
                        glm::vec3& target) const {
    if (!value.isArray()) {
        return false;
    }
    // Collected apart from the target, so that a bad third element does not leave the first two
    // already overwritten.
    glm::vec3 result(0.0f);
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        // Indexing past the end of a constant array gives null, so [5] reads as (5, 0, 0).
        // Elements after the third are ignored.
        const Json::Value& element = value[i];
        if (isNumber(element)) {
            result[i] = toFloat(element);
        } else if (element.isBool()) {
            result[i] = element.asBool() ? 1.0f : 0.0f;
        } else if (!element.isNull()) {
            error(what + " holds an element that is not a number");
            return false;
        }
    }
    target = result;
    return true;
}

bool JsonRead::text(const Json::Value& object, const char* key, std::string& target) const {
    if (!present(object, key)) {
        return false;
    }
    std::string result;
    // A null member is present but has an empty text, so it is refused here and the target stays
    // as it was.
    if (!textOf(object[key], std::string("\"") + key + "\"", result) || result.empty()) {
        return false;
    }
    target = std::move(result);
    return true;
}

bool JsonRead::textOf(const Json::Value& value, const std::string& what,
                      std::string& target) const {
    // These are the kinds asString would throw on.
    if (value.isArray() || value.isObject()) {
        error(what + " is not a text");
        return false;
    }
    target = value.asString();
    return true;
}

bool JsonRead::boolean(const Json::Value& object, const char* key, bool& target) const {
    const Json::Value& value = member(object, key);
    if (!value.isBool()) {
        return false;
    }
    target = value.asBool();
    return true;
}

bool JsonRead::flag(const Json::Value& object, const char* key, bool& target) const {
    const Json::Value& value = member(object, key);
    if (value.isBool()) {
        target = value.asBool();
    } else if (isNumber(value)) {
        target = value.asDouble() != 0.0;
    } else if (value.isNull() && present(object, key)) {
        target = false;
    } else {
        return false;
    }
    return true;
}

void JsonRead::error(const std::string& problem) const {
    mConsole->error("Level loader: " + problem + " in: " + mFile);
}
