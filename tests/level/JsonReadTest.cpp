/*
 * Pins down how JsonRead takes typed values out of parsed JSON and how it reports files it cannot
 * use. The table tests give each row a fresh console capture and a fresh reader, start the output
 * variables at known values, then compare the return value, the output and, for vectors, the exact
 * error text. A row therefore tells apart three outcomes: a value taken, a quiet refusal, and a
 * refusal with a message naming the file. The file test works inside a temporary directory and
 * checks the status returned for good, missing, malformed and overly nested input.
 */
#include "level/JsonRead.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"

#include "ParseJson.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <limits>
#include <sstream>

namespace {

// A false read does not imply an error: the plain number 9.81 is refused quietly, while [1, "2",
// 3] is refused with a message. Refused rows hold 7, 7, 7 as value, the number the test starts
// from.
struct VectorCase {
    const char* json;
    bool read;
    glm::vec3 value;
    bool error;
};

// Missing elements become zero, so [0, -20] reads as (0, -20, 0). Null counts as 0 and true as 1.
// Numbers beyond the float range are clamped, 1e300 to the largest float, and a fourth element is
// ignored whatever its type.
TEST(JsonRead, Vectors) {
    const VectorCase cases[] = {
        {R"({"v": [1, 2, 3, 4]})", true, {1, 2, 3}, false},
        {R"({"v": [0, -20]})", true, {0, -20, 0}, false},
        {R"({"v": []})", true, {0, 0, 0}, false},
        {R"({"v": [null, true, false]})", true, {0, 1, 0}, false},
        {R"({"v": [1, 2, 3, "extra elements are not looked at"]})", true, {1, 2, 3}, false},
        {R"({"v": [1e300, -1e300, 0.5]})",
         true,
         {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 0.5f},
         false},
        {R"({"v": 9.81})", false, {7, 7, 7}, false},
        {R"({"v": true})", false, {7, 7, 7}, false},
        {R"({"v": ""})", false, {7, 7, 7}, false},
        {R"({"w": [1, 2, 3]})", false, {7, 7, 7}, false},
        {R"({"v": [1, "2", 3]})", false, {7, 7, 7}, true},
        {R"({"v": [[1], 2, 3]})", false, {7, 7, 7}, true},
        {R"({"v": [1, 2, {}]})", false, {7, 7, 7}, true},
        {R"([1, 2, 3])", false, {7, 7, 7}, false},
    };
    for (const VectorCase& c : cases) {
        ConsoleCapture console;
        JsonRead read("file.json");
        // A refused read must leave all three components at 7. In [1, 2, {}] the fault sits in the
        // third element, so writing the components one by one as they are read would fail here.
        glm::vec3 value(7.0f);
        EXPECT_EQ(read.vector(parse(c.json), "v", value), c.read) << c.json;
        EXPECT_EQ(value, c.value) << c.json;
        // The whole error output is compared, so a stray message in a quiet row fails as well.
        EXPECT_EQ(console.err(),
                  c.error ? "Error: Level loader: \"v\" holds an element that is not a number in: "
                            "file.json\n"
                          : "")
            << c.json;
    }
}

// The columns number, text, boolean and flag are the expected return values. textValue and
// flagValue count only in rows where text and flag are true.
struct ScalarCase {
    const char* json;
    bool number;
    bool text;
    std::string textValue;
    bool boolean;
    bool flag;
    bool flagValue;
};

// The same member goes through four readers with different tolerance. The number 2 is a number,
// the text "2" and a set flag, but no boolean; null is a cleared flag and nothing else; an empty
// string is refused by all four.
TEST(JsonRead, NumbersTextsBooleansAndFlags) {
    const ScalarCase cases[] = {
        {R"({"k": 2})", true, true, "2", false, true, true},
        {R"({"k": 0})", true, true, "0", false, true, false},
        {R"({"k": -0.5})", true, true, "-0.5", false, true, true},
        {R"({"k": true})", false, true, "true", true, true, true},
        {R"({"k": false})", false, true, "false", true, true, false},
        {R"({"k": null})", false, false, "", false, true, false},
        {R"({"k": "90"})", false, true, "90", false, false, false},
        {R"({"k": ""})", false, false, "", false, false, false},
        {R"({})", false, false, "", false, false, false},
        {R"({"k": [1]})", false, false, "", false, false, false},
        {R"({"k": {}})", false, false, "", false, false, false},
    };
    for (const ScalarCase& c : cases) {
        // The array and object rows make text() print an error. It is captured here, and its
        // wording is checked in the next test.
        ConsoleCapture console;
        JsonRead read("file.json");
        const Json::Value object = parse(c.json);
        float number = 7.0f;
        std::string text = "unchanged";
        bool boolean = false;
        // Starts true, so rows expecting false, such as null or 0, show that flag() really wrote
        // the value.
        bool flag = true;
        EXPECT_EQ(read.number(object, "k", number), c.number) << c.json;
        EXPECT_EQ(read.text(object, "k", text), c.text) << c.json;
        if (c.text) {
            EXPECT_EQ(text, c.textValue) << c.json;
        } else {
            EXPECT_EQ(text, "unchanged") << c.json;
        }
        EXPECT_EQ(read.boolean(object, "k", boolean), c.boolean) << c.json;
        EXPECT_EQ(read.flag(object, "k", flag), c.flag) << c.json;
        if (c.flag) {
            EXPECT_EQ(flag, c.flagValue) << c.json;
        }
    }
}

// Unlike an empty string or a missing member, a container in place of a text is reported, once per
// call, and the output stays as it was.
TEST(JsonRead, TextOfArrayOrObjectIsAnError) {
    ConsoleCapture console;
    JsonRead read("file.json");
    std::string text = "unchanged";
    EXPECT_FALSE(read.text(parse(R"({"name": ["a"]})"), "name", text));
    EXPECT_FALSE(read.text(parse(R"({"name": {"a": 1}})"), "name", text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(console.err(), "Error: Level loader: \"name\" is not a text in: file.json\n"
                             "Error: Level loader: \"name\" is not a text in: file.json\n");
}

// A null result covers several cases, and only the number 5 is reported. An empty string, a
// missing member and a root that is an array give null without a message.
TEST(JsonRead, Sections) {
    ConsoleCapture console;
    JsonRead read("level.json");
    const Json::Value root = parse(R"({"world": {"name": "x"}, "player": "", "camera": 5})");
    EXPECT_NE(read.section(root, "world"), nullptr);
    EXPECT_EQ(read.section(root, "player"), nullptr);
    EXPECT_EQ(read.section(root, "missing"), nullptr);
    EXPECT_EQ(read.section(root, "camera"), nullptr);
    EXPECT_EQ(read.section(parse("[1]"), "world"), nullptr);
    EXPECT_EQ(console.err(),
              "Error: Level loader: \"camera\" is not a JSON object in: level.json\n");
}

TEST(JsonRead, ParseFile) {
    TempWorkdir dir;
    dir.write("good.json", "// a comment\n{\"a\": 1 /* inline */}");
    dir.write("bad.json", "{\"a\": ");
    // The brackets balance, so depth is the only reason this file can fail.
    dir.write("deep.json", std::string(5000, '[') + std::string(5000, ']'));
    // Written just to make "folder" exist as a directory, which is then opened as if it were a
    // file.
    dir.write("folder/x.json", "{}");
    Json::Value root;
    std::string errors;
    EXPECT_EQ(JsonRead::parseFile("good.json", root, errors), JsonRead::FileStatus::Ok);
    EXPECT_EQ(root["a"].asInt(), 1);
    EXPECT_EQ(JsonRead::parseFile("missing.json", root, errors), JsonRead::FileStatus::CannotOpen);
    EXPECT_EQ(JsonRead::parseFile("folder", root, errors), JsonRead::FileStatus::CannotOpen);
    // This device opens but has no end, so it must be refused before its content is read.
    EXPECT_EQ(JsonRead::parseFile("/dev/zero", root, errors), JsonRead::FileStatus::CannotOpen);
    // Emptied before each failing parse, so that the text checked afterwards comes from that call
    // alone.
    errors.clear();
    EXPECT_EQ(JsonRead::parseFile("bad.json", root, errors), JsonRead::FileStatus::ParseFailed);
    EXPECT_NE(errors.find("Line 1"), std::string::npos) << errors;
    errors.clear();
    // Nesting beyond the reader's limit is a parse failure, not an escaping exception.
    EXPECT_EQ(JsonRead::parseFile("deep.json", root, errors), JsonRead::FileStatus::ParseFailed);
    EXPECT_FALSE(errors.empty());
}

} // namespace
