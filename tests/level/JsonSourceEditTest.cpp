/*
 * Checks that JsonSourceEdit changes a level's JSON as text, leaving the comments, spacing and
 * line ends around a change as they were. A test builds an edit from the source, checks valid(),
 * asks for changes to entries of the "objects" array, and compares result() with the exact
 * expected text. Values can be set, and entries removed or appended, within one edit. The results
 * of the table rows are read again, by the parser or by a second edit, to show that the text is
 * still usable.
 */
#include "level/JsonSourceEdit.h"

#include "ParseJson.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// One setVector call. entry is the zero-based index in "objects", and values are number texts that
// go into the file as given. A true in keep leaves that component's own spelling: [1.0, 2e0, 3.00]
// with values 1, 7, 3 and only the middle one not kept becomes [1.0, 7, 3.00]. An empty {} means
// nothing is kept.
struct Change {
    unsigned entry;
    const char* key;
    std::array<std::string, 3> values;
    std::array<bool, 3> keep;
};

// The changes of a row go into one edit in the order listed, and that order can show in the text:
// rotation set before position is also written before it.
struct EditCase {
    const char* label;
    std::string before;
    std::vector<Change> changes;
    std::string after;
};

// The delicate case is a new member after a last one that has a line comment. The comma must go
// straight after the old value, giving "[1, 1, 1], // keep this note"; placed at the end of the
// line it would be part of the comment and the document would break. The new member then takes a
// line of its own with the same indentation, while an entry written on one line stays on one line.
TEST(JsonSourceEdit, ChangesOnlyTheValuesAndKeepsTheRestOfTheText) {
    const EditCase cases[] = {
        {"elements replaced one by one, spacing and comments between them kept",
         "{\"objects\": [\n  {\"model\": \"a.obj\", \"position\": [ 1, /* x */ 2.50,\n 3 ] }\n]}",
         {{0, "position", {"4", "5", "-6"}, {}}},
         "{\"objects\": [\n  {\"model\": \"a.obj\", \"position\": [ 4, /* x */ 5,\n -6 ] }\n]}"},
        {"unchanged components keep their own spelling",
         R"({"objects": [{"scale": [1.0, 2e0, 3.00]}]})",
         {{0, "scale", {"1", "7", "3"}, {true, false, true}}},
         R"({"objects": [{"scale": [1.0, 7, 3.00]}]})"},
        {"kept components that are not numbers are written all the same",
         R"({"objects": [{"scale": ["1", 2, 3]}]})",
         {{0, "scale", {"1", "2", "9"}, {true, true, false}}},
         R"({"objects": [{"scale": [1, 2, 9]}]})"},
        {"elements past the third stay",
         R"({"objects": [{"position": [1, 2, 3, "note"]}]})",
         {{0, "position", {"0", "0", "0"}, {}}},
         R"({"objects": [{"position": [0, 0, 0, "note"]}]})"},
        {"a short array gets its missing elements",
         R"({"objects": [{"scale": [2]}]})",
         {{0, "scale", {"2", "0.5", "0.5"}, {true, false, false}}},
         R"({"objects": [{"scale": [2, 0.5, 0.5]}]})"},
        {"an empty array and a value that is no array are replaced whole",
         R"({"objects": [{"position": [], "rotation": ""}]})",
         {{0, "position", {"1", "2", "3"}, {}}, {0, "rotation", {"0", "90", "0"}, {}}},
         R"({"objects": [{"position": [1, 2, 3], "rotation": [0, 90, 0]}]})"},
        {"a missing member follows the last one on its own line, after its comment",
         "{\"objects\": [\n"
         "    {\n"
         "        \"model\": \"a.obj\",\n"
         "        \"scale\": [1, 1, 1] // keep this note\n"
         "    }\n"
         "]}\n",
         {{0, "rotation", {"0", "45", "0"}, {}}, {0, "position", {"1", "2", "3"}, {}}},
         "{\"objects\": [\n"
         "    {\n"
         "        \"model\": \"a.obj\",\n"
         "        \"scale\": [1, 1, 1], // keep this note\n"
         "        \"rotation\": [0, 45, 0],\n"
         "        \"position\": [1, 2, 3]\n"
         "    }\n"
         "]}\n"},
        {"a missing member of a one-line entry goes on that line",
         R"({"objects": [{"model": "a.obj"}, {"model": "b.obj", "mass": 2}]})",
         {{1, "position", {"1", "2", "3"}, {}}},
         R"({"objects": [{"model": "a.obj"}, {"model": "b.obj", "mass": 2, "position": [1, 2, 3]}]})"},
        {"a trailing comma after the last member is kept",
         "{\"objects\": [{\n  \"model\": \"a.obj\",\n}]}",
         {{0, "scale", {"2", "2", "2"}, {}}},
         "{\"objects\": [{\n  \"model\": \"a.obj\",\n  \"scale\": [2, 2, 2],\n}]}"},
        {"an empty entry",
         R"({"objects": [{}]})",
         {{0, "position", {"1", "2", "3"}, {}}},
         R"({"objects": [{"position": [1, 2, 3]}]})"},
        {"line ends of the file are kept",
         "{\"objects\": [\r\n  {\r\n    \"model\": \"a.obj\" // note\r\n  }\r\n]}\r\n",
         {{0, "position", {"1", "2", "3"}, {}}},
         "{\"objects\": [\r\n  {\r\n    \"model\": \"a.obj\", // note\r\n    \"position\": [1, 2, "
         "3]\r\n  }\r\n]}\r\n"},
        {"a byte-order mark does not shift the offsets",
         "\xEF\xBB\xBF{\"objects\": [{\"position\": [0, 0, 0]}]}",
         {{0, "position", {"1", "2", "3"}, {}}},
         "\xEF\xBB\xBF{\"objects\": [{\"position\": [1, 2, 3]}]}"},
        {"a later change of the same member wins; other entries and members are untouched",
         R"({"world": {"name": "x"}, "objects": [{"position": [0, 0, 0]}, {"position": [5, 5, 5]}]})",
         {{0, "position", {"1", "1", "1"}, {}}, {0, "position", {"2", "2", "2"}, {}}},
         R"({"world": {"name": "x"}, "objects": [{"position": [2, 2, 2]}, {"position": [5, 5, 5]}]})"},
    };
    for (const EditCase& c : cases) {
        JsonSourceEdit edit(c.before);
        // Stops the whole test, not just this row, because the changes below need an edit that
        // accepted its source.
        ASSERT_TRUE(edit.valid()) << c.label;
        for (const Change& change : c.changes) {
            EXPECT_TRUE(edit.setVector(change.entry, change.key, change.values, change.keep))
                << c.label;
        }
        // result() is called again below for the parse, so asking for it must not use up the
        // changes. The byte-order mark is three bytes long and is cut off before that parse.
        EXPECT_EQ(edit.result(), c.after) << c.label;
        // The result is still a document the level reader takes.
        parse(edit.result().substr(edit.result().compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0));
    }
}

// A refusal is a false return that leaves the text alone. Entry 1 is the number 5, not an object,
// and entry 2 lies past the end of a two-entry array.
TEST(JsonSourceEdit, RefusesEntriesAndDocumentsItCannotEdit) {
    JsonSourceEdit edit(R"({"objects": [{"model": "a.obj"}, 5]})");
    ASSERT_TRUE(edit.valid());
    EXPECT_FALSE(edit.setVector(1, "position", {"1", "2", "3"}));
    EXPECT_FALSE(edit.setVector(2, "position", {"1", "2", "3"}));
    EXPECT_EQ(edit.result(), R"({"objects": [{"model": "a.obj"}, 5]})");

    // The texts cover an empty source, an unfinished one, a root that is an array, "objects" that
    // is not an array, and no "objects" at all.
    for (const char* text : {"", "{\"objects\": [", "[1, 2]", "{\"objects\": {}}",
                             "{\"objects\": [], // comment only\n}", "{}"}) {
        JsonSourceEdit broken(text);
        // Either answer is accepted for the text with a comma and a comment after its empty array.
        // Any other text that reports itself valid fails the comparison inside.
        if (broken.valid()) {
            EXPECT_EQ(std::string(text), "{\"objects\": [], // comment only\n}");
            continue;
        }
        // An edit that is not valid can still be called: it refuses changes and hands back its
        // source unchanged.
        EXPECT_FALSE(broken.setVector(0, "position", {"1", "2", "3"})) << text;
        EXPECT_EQ(broken.result(), text);
    }

    // Nesting past the reader's limit is refused, not thrown.
    JsonSourceEdit deep("{\"objects\": " + std::string(5000, '[') + std::string(5000, ']') + "}");
    // The brackets balance, so the depth alone makes this invalid, and the constructor has to
    // return normally.
    EXPECT_FALSE(deep.valid());
}

// The indexes in removed refer to the entries of before and do not shift as entries go. With {0,
// 1, 2}, a shifting index 2 would already lie past the end at the third call. They may come in any
// order, as in {2, 1}.
struct EntryCase {
    const char* label;
    std::string before;
    std::vector<unsigned> removed;
    std::vector<std::string> appended;
    std::string after;
};

// Entries taken out and added keep the array valid and the text around them as it was.
TEST(JsonSourceEdit, RemovesAndAppendsEntriesInTheFilesOwnStyle) {
    // Three entries with comments after the first and the last, shared by several rows. Removing
    // entry 2 takes its comment along and also the comma after entry 1, which would otherwise be
    // left trailing.
    const std::string lines = "{\"objects\": [\n"
                              "    {\"n\": 0}, // first\n"
                              "    {\"n\": 1},\n"
                              "    {\"n\": 2} // last\n"
                              "]}\n";
    // A comma already standing after the last entry serves as the separator, so appending adds no
    // second one. An entry with an "object" member is cut down to that member instead of being
    // removed. In one-line arrays the space before a removed last entry stays, which gives "{"n":
    // 0} ]".
    const EntryCase cases[] = {
        {"a middle line goes whole",
         lines,
         {1},
         {},
         "{\"objects\": [\n    {\"n\": 0}, // first\n    {\"n\": 2} // last\n]}\n"},
        {"the last line goes with the comma before it",
         lines,
         {2},
         {},
         "{\"objects\": [\n    {\"n\": 0}, // first\n    {\"n\": 1}\n]}\n"},
        {"all of them", lines, {0, 1, 2}, {}, "{\"objects\": [\n]}\n"},
        {"a new line after the last one's comment",
         lines,
         {},
         {"{\"n\": 3}"},
         "{\"objects\": [\n    {\"n\": 0}, // first\n    {\"n\": 1},\n    {\"n\": 2}, // last\n"
         "    {\"n\": 3}\n]}\n"},
        {"added after the last one that stays",
         lines,
         {2, 1},
         {"{\"n\": 3}", "{\"n\": 4}"},
         "{\"objects\": [\n    {\"n\": 0}, // first\n    {\"n\": 3},\n    {\"n\": 4}\n]}\n"},
        {"into an array emptied",
         lines,
         {0, 1, 2},
         {"{\"n\": 3}"},
         "{\"objects\": [\n    {\"n\": 3}\n]}\n"},
        {"one line",
         R"({"objects": [{"n": 0}, {"n": 1}, {"n": 2}]})",
         {1},
         {"{\"n\": 3}"},
         R"({"objects": [{"n": 0}, {"n": 2}, {"n": 3}]})"},
        {"one line, the last one out",
         R"({"objects": [{"n": 0}, {"n": 1}]})",
         {1},
         {},
         R"({"objects": [{"n": 0} ]})"},
        {"an empty array",
         R"({"objects": []})",
         {},
         {"{\"n\": 0}"},
         R"({"objects": [ {"n": 0} ]})"},
        {"a trailing comma stays trailing",
         "{\"objects\": [\n  {\"n\": 0},\n]}",
         {},
         {"{\"n\": 1}"},
         "{\"objects\": [\n  {\"n\": 0},\n  {\"n\": 1}\n]}"},
        {"Windows line ends",
         "{\"objects\": [\r\n  {\"n\": 0},\r\n  {\"n\": 1}\r\n]}\r\n",
         {0},
         {"{\"n\": 2}"},
         "{\"objects\": [\r\n  {\"n\": 1},\r\n  {\"n\": 2}\r\n]}\r\n"},
        {"an entry that includes a file keeps the inclusion",
         R"({"objects": [{"object": "parts.json", "model": "a.obj", "position": [1, 2, 3]}]})",
         {0},
         {},
         R"({"objects": [{"object": "parts.json"}]})"},
    };
    for (const EntryCase& c : cases) {
        JsonSourceEdit edit(c.before);
        ASSERT_TRUE(edit.valid()) << c.label;
        // setVector still returns true for an entry already removed, yet none of the expected
        // texts contains the 9s.
        for (const unsigned entry : c.removed) {
            EXPECT_TRUE(edit.removeEntry(entry)) << c.label;
            // Its other changes go with it.
            EXPECT_TRUE(edit.setVector(entry, "position", {"9", "9", "9"})) << c.label;
        }
        // Appended texts are complete JSON objects, placed in call order after the last entry that
        // stays.
        for (const std::string& entry : c.appended) {
            edit.appendEntry(entry);
        }
        const std::string after = edit.result();
        EXPECT_EQ(after, c.after) << c.label;
        // Reading the output with a new edit shows that it could be edited once more.
        const JsonSourceEdit reread(after);
        EXPECT_TRUE(reread.valid()) << c.label;
        // The count follows the pending changes, not the source: three entries, two removed and
        // two appended give 3 - 2 + 2 = 3. The row with the inclusion is the exception, as its
        // entry survives in reduced form and still counts as 1, where the sum would give 0.
        EXPECT_EQ(edit.entryCount(),
                  c.label == std::string("an entry that includes a file keeps "
                                         "the inclusion")
                      ? 1u
                      : parse(c.before)["objects"].size() - c.removed.size() + c.appended.size())
            << c.label;
    }
    // The source has entries 0 to 2, so index 3 is the first one out of range.
    JsonSourceEdit edit(lines);
    EXPECT_FALSE(edit.removeEntry(3));
}

// Writing and reading work on different states: setValue shows up in result(), while hasMember and
// members answer from the source as it was given.
TEST(JsonSourceEdit, SetsWholeValuesAndReadsMembersAsWritten) {
    JsonSourceEdit edit(R"({"objects": [{"model": "a.obj", "win": false, /* x */ "m": [1,  2]}]})");
    EXPECT_TRUE(edit.setValue(0, "win", "true"));
    // The value is raw JSON, so a text has to bring its own quotes.
    EXPECT_TRUE(edit.setValue(0, "powerup", "\"glide\""));
    EXPECT_FALSE(edit.setValue(1, "win", "true"));
    EXPECT_TRUE(edit.hasMember(0, "m"));
    // Still false although the member was set just above, because it is not in the source.
    EXPECT_FALSE(edit.hasMember(0, "powerup"));
    EXPECT_EQ(
        edit.result(),
        R"({"objects": [{"model": "a.obj", "win": true, /* x */ "m": [1,  2], "powerup": "glide"}]})");
    // Values come back as source text in source order: "win" is still false, "m" keeps its two
    // spaces, and the comment before "m" is not part of it.
    const std::vector<std::pair<std::string, std::string>> members = {
        {"model", "\"a.obj\""}, {"win", "false"}, {"m", "[1,  2]"}};
    EXPECT_EQ(edit.members(0), members);
}

} // namespace
