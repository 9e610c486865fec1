#pragma once

#include <array>
#include <cstddef>
#include <json/value.h>
#include <string>
#include <utility>
#include <vector>

// Changes vector members of the entries of a level or objects file's "objects" array in the file's
// own text, leaving every other character as it was: the other members, their order, the order of
// the entries, the spacing and the comments. The text is parsed once to find where each value
// stands; the changes are spliced into that text. A member an entry lacks is added after the
// entry's last member, on a line of its own when the entry spans several lines.
class JsonSourceEdit {
  public:
    // Parses `text` (comments allowed). When it is not a JSON object with an "objects" array,
    // `valid` is false and every `setVector` fails.
    explicit JsonSourceEdit(std::string text);

    bool valid() const { return mValid; }

    // Gives member `key` of entry `entry` of the "objects" array the three numbers `values`,
    // each already written as a JSON number. An array keeps its brackets, spacing, comments and
    // elements past the third; any other value is replaced by a new array. False when the entry
    // does not exist or is not a JSON object. Setting the same member again replaces the values.
    // Where `keep` is set, an element that is a number, boolean or null is left as written (its
    // value did not change); the value is written only where there is no such element.
    bool setVector(unsigned entry, const std::string& key, const std::array<std::string, 3>& values,
                   const std::array<bool, 3>& keep = {});

    // Gives member `key` of entry `entry` the value `text` (already JSON), replacing the whole
    // value, or adds the member. False when the entry does not exist or is not a JSON object.
    bool setValue(unsigned entry, const std::string& key, const std::string& text);
    // Whether entry `entry` has member `key`.
    bool hasMember(unsigned entry, const std::string& key) const;
    // The members of entry `entry` as written: each key with its value's text, in file order.
    std::vector<std::pair<std::string, std::string>> members(unsigned entry) const;

    // Removes entry `entry` from the array with the comma that parts it from its neighbours, and
    // the whole line when it stood on lines of its own (with a comment closing its last line). An
    // entry that also includes an objects file keeps only that inclusion. Its other changes are
    // dropped. False when the entry does not exist or is not a JSON object.
    bool removeEntry(unsigned entry);
    // Appends `entry` (a JSON object's text) at the end of the array, on a line of its own
    // indented as the entries before it when they stand on lines of their own.
    void appendEntry(const std::string& entry);

    // The text with every change made so far.
    std::string result() const;
    // How many entries the array of `result` holds.
    std::size_t entryCount() const;

  private:
    // `length` characters at `position` replaced by `text`.
    struct Splice {
        std::size_t position;
        std::size_t length;
        std::string text;
    };

    struct Change {
        unsigned entry;
        std::string key;
        std::array<std::string, 3> values;
        std::array<bool, 3> keep;
        // Set: the whole value becomes this text.
        std::string whole;
        bool isWhole = false;
    };

    bool validEntry(unsigned entry) const;
    // The splices that take entry `index` out; `kept` tells which entries stay.
    void removeSplices(unsigned index, const std::vector<bool>& kept,
                       std::vector<Splice>& splices) const;
    // The splice that appends `mAppended` after the last entry that stays.
    void appendSplice(const std::vector<bool>& kept, std::vector<Splice>& splices) const;

    void replaceValue(const Json::Value& value, const Change& change,
                      std::vector<Splice>& splices) const;
    // The splices that add `members` (complete "key": value texts) after the entry's last member.
    void addMembers(const Json::Value& entry, const std::vector<std::string>& members,
                    std::vector<Splice>& splices) const;
    // Offsets of a parsed value in `mText`.
    std::size_t start(const Json::Value& value) const;
    std::size_t limit(const Json::Value& value) const;
    // The first character after `position` that is neither white space nor inside a comment.
    std::size_t skipSpaceAndComments(std::size_t position) const;

    std::string mText;
    std::size_t mBase = 0; // a byte-order mark the parser skips and does not count
    Json::Value mRoot;
    bool mValid = false;
    std::vector<Change> mChanges; // in the order they were asked for
    std::vector<unsigned> mRemoved;
    std::vector<std::string> mAppended;
};
