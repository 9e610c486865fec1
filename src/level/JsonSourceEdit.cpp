/*
 * Edits the entries of a document's "objects" array as text, so that whatever is not edited keeps
 * its formatting and comments. The constructor parses the text once, for the offsets of its
 * values; the editing methods only record changes, removals and additions. result turns these into
 * splices, each a position, a length and a replacement counted in the original text, and applies
 * them to a copy from back to front. Entry numbers refer to the array as parsed, whatever has been
 * removed or appended since.
 */
#include "level/JsonSourceEdit.h"

#include <json/reader.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

// The values are number texts that go in as given: "1", "0" and "2.5" make [1, 0, 2.5].
std::string arrayText(const std::array<std::string, 3>& values) {
    return "[" + values[0] + ", " + values[1] + ", " + values[2] + "]";
}

} // namespace

JsonSourceEdit::JsonSourceEdit(std::string text) : mText(std::move(text)) {
    // The parser skips a byte-order mark and counts its offsets from after it.
    if (mText.compare(0, 3, kByteOrderMark) == 0) {
        mBase = 3;
    }
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        mValid = reader->parse(mText.data() + mBase, mText.data() + mText.size(), &mRoot, &errors);
    } catch (const std::exception&) {
        mValid = false; // nesting beyond the reader's limit
    }
    // The membership test has to come before the indexing, which would add a missing member to the
    // tree. When any of this fails, the editing calls that name an entry return false and result
    // hands back the text unchanged.
    mValid = mValid && mRoot.isObject() && mRoot.isMember("objects") && mRoot["objects"].isArray();
}

// Offsets from the parser count from after the byte-order mark; adding the base makes them
// positions in the full text.
std::size_t JsonSourceEdit::start(const Json::Value& value) const {
    return mBase + static_cast<std::size_t>(value.getOffsetStart());
}

// One past the last character of the value, so limit minus start is its length.
std::size_t JsonSourceEdit::limit(const Json::Value& value) const {
    return mBase + static_cast<std::size_t>(value.getOffsetLimit());
}

// Records new components for a vector member. A true in `keep` leaves that component as the file
// writes it, provided it is a number, true, false or null. A second call for the same entry and
// key replaces the first, so that one member never gets two overlapping splices.
bool JsonSourceEdit::setVector(unsigned entry, const std::string& key,
                               const std::array<std::string, 3>& values,
                               const std::array<bool, 3>& keep) {
    if (!validEntry(entry)) {
        return false;
    }
    for (Change& change : mChanges) {
        if (change.entry == entry && change.key == key) {
            change.values = values;
            change.keep = keep;
            // The latest call decides the form: this drops a whole text set earlier by setValue.
            change.isWhole = false;
            return true;
        }
    }
    mChanges.push_back({entry, key, values, keep, {}, false});
    return true;
}

// Appended entries are not in the parsed array, so they cannot be addressed here. Removed ones
// still can, and their numbers do not shift.
bool JsonSourceEdit::validEntry(unsigned entry) const {
    if (!mValid) {
        return false;
    }
    const Json::Value& objects = mRoot["objects"];
    return entry < objects.size() && objects[entry].isObject();
}

// Records `text` as the member's complete new value. It is inserted as it stands, so it has to be
// valid JSON, quotes included for a string.
bool JsonSourceEdit::setValue(unsigned entry, const std::string& key, const std::string& text) {
    if (!validEntry(entry)) {
        return false;
    }
    for (Change& change : mChanges) {
        if (change.entry == entry && change.key == key) {
            change.whole = text;
            change.isWhole = true;
            return true;
        }
    }
    mChanges.push_back({entry, key, {}, {}, text, true});
    return true;
}

// Answers for the text as parsed: members added or changed since are not considered. A member that
// is null counts as there.
bool JsonSourceEdit::hasMember(unsigned entry, const std::string& key) const {
    return validEntry(entry) &&
           mRoot["objects"][entry].find(key.data(), key.data() + key.size()) != nullptr;
}

// Gives each member's name with its value exactly as the source spells it, in file order.
std::vector<std::pair<std::string, std::string>> JsonSourceEdit::members(unsigned entry) const {
    std::vector<std::pair<std::string, std::string>> found;
    if (!validEntry(entry)) {
        return found;
    }
    const Json::Value& object = mRoot["objects"][entry];
    std::vector<std::pair<std::size_t, std::string>> byPlace;
    for (const std::string& name : object.getMemberNames()) {
        byPlace.emplace_back(start(object[name]), name);
    }
    // getMemberNames does not follow the file, so the order is restored from the offsets.
    std::sort(byPlace.begin(), byPlace.end());
    for (const auto& [place, name] : byPlace) {
        const Json::Value& value = object[name];
        found.emplace_back(name, mText.substr(place, limit(value) - place));
    }
    return found;
}

bool JsonSourceEdit::removeEntry(unsigned entry) {
    if (!validEntry(entry)) {
        return false;
    }
    // Each entry may be listed only once: a duplicate would be subtracted twice in entryCount and
    // cut twice in result.
    if (std::find(mRemoved.begin(), mRemoved.end(), entry) == mRemoved.end()) {
        mRemoved.push_back(entry);
    }
    return true;
}

// The text must be a complete JSON entry; it is not checked here. In an invalid document it is
// stored but has no effect.
void JsonSourceEdit::appendEntry(const std::string& entry) {
    mAppended.push_back(entry);
}

// The number of entries result would leave. Removed entries with an "object" member stay in
// reduced form and still count: 5 parsed, 1 appended and 2 removed, one of them with "object",
// gives 5.
std::size_t JsonSourceEdit::entryCount() const {
    if (!mValid) {
        return 0;
    }
    const Json::Value& objects = mRoot["objects"];
    std::size_t count = objects.size() + mAppended.size();
    for (const unsigned index : mRemoved) {
        // The second pointer marks the end of the six-character key.
        if (objects[index].find("object", "object" + 6) == nullptr) {
            --count;
        }
    }
    return count;
}

// Builds the edited text from the original each time and changes no state, so it can be called
// again after further edits.
std::string JsonSourceEdit::result() const {
    if (!mValid) {
        return mText;
    }
    const Json::Value& objects = mRoot["objects"];
    std::vector<Splice> splices;
    // An entry that includes an objects file stays in the array, reduced to the inclusion.
    std::vector<bool> kept(objects.size(), true);
    std::vector<bool> removed(objects.size(), false);
    // Finished for all removals before the first splice is made, because removeSplices looks up
    // whether earlier entries stay.
    for (const unsigned index : mRemoved) {
        removed[index] = true;
        kept[index] = objects[index].find("object", "object" + 6) != nullptr;
    }
    for (const unsigned index : mRemoved) {
        removeSplices(index, kept, splices);
    }
    // Removals must be listed before this insertion. Taking out A from "[A]" and appending another
    // entry makes both splices at offset 1; the cut has to run first, or it would eat the new
    // text.
    if (!mAppended.empty()) {
        appendSplice(kept, splices);
    }
    // Entries in the order their first change was asked for; members to add keep that order too.
    std::vector<unsigned> entries;
    for (const Change& change : mChanges) {
        // Changes to a removed entry are dropped even if its inclusion stays, since its whole text
        // is already being replaced and a second splice inside it would overlap.
        if (!removed[change.entry] &&
            std::find(entries.begin(), entries.end(), change.entry) == entries.end()) {
            entries.push_back(change.entry);
        }
    }
    for (const unsigned index : entries) {
        const Json::Value& entry = objects[index];
        // New members are gathered first so that they go in as one piece behind the entry's last
        // member.
        std::vector<std::string> added;
        for (const Change& change : mChanges) {
            if (change.entry != index) {
                continue;
            }
            const Json::Value* value =
                entry.find(change.key.data(), change.key.data() + change.key.size());
            const std::string text = change.isWhole ? change.whole : arrayText(change.values);
            if (value && change.isWhole) {
                splices.push_back({start(*value), limit(*value) - start(*value), text});
            } else if (value) {
                replaceValue(*value, change, splices);
            } else {
                added.push_back("\"" + change.key + "\": " + text);
            }
        }
        if (!added.empty()) {
            addMembers(entry, added, splices);
        }
    }
    // From the back, so that every splice finds its offsets unmoved.
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice& a, const Splice& b) { return a.position > b.position; });
    std::string text = mText;
    // Of two insertions at the same offset, the one applied later ends up in front. The stable
    // sort keeps them in the order they were listed, and appendSplice counts on this.
    for (const Splice& splice : splices) {
        text.replace(splice.position, splice.length, splice.text);
    }
    return text;
}

// Rewrites only the components that need it. With [1, 2] in the file, new values 5, 6, 7 and only
// the first kept, the 2 becomes 6 and ", 7" follows it, giving [1, 6, 7]. Anything that is not a
// filled array is replaced whole.
void JsonSourceEdit::replaceValue(const Json::Value& value, const Change& change,
                                  std::vector<Splice>& splices) const {
    const std::array<std::string, 3>& values = change.values;
    if (!value.isArray() || value.empty()) {
        splices.push_back({start(value), limit(value) - start(value), arrayText(values)});
        return;
    }
    const Json::ArrayIndex count = std::min<Json::ArrayIndex>(value.size(), 3);
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& element = value[i];
        // An element of any other kind is overwritten even when it is to be kept.
        if (change.keep[i] && (element.isNumeric() || element.isBool() || element.isNull())) {
            continue;
        }
        splices.push_back({start(element), limit(element) - start(element), values[i]});
    }
    // A short array (missing elements read as 0) gets the rest after its last element.
    std::string rest;
    // Missing components are written regardless of `keep`, as there is no source text to preserve.
    for (Json::ArrayIndex i = count; i < 3; ++i) {
        rest += ", " + values[i];
    }
    if (!rest.empty()) {
        splices.push_back({limit(value[count - 1]), 0, rest});
    }
}

// Inserts ready-made "key: value" texts after the entry's last member, in the layout found there.
// In {"a": 1}, adding "b": 2 gives {"a": 1, "b": 2}.
void JsonSourceEdit::addMembers(const Json::Value& entry, const std::vector<std::string>& members,
                                std::vector<Splice>& splices) const {
    const Json::Value* last = nullptr;
    for (const std::string& name : entry.getMemberNames()) {
        const Json::Value& member = entry[name];
        // The names do not come in file order, so the last member is the one whose value ends
        // furthest back.
        if (!last || member.getOffsetLimit() > last->getOffsetLimit()) {
            last = &member;
        }
    }
    if (!last) {
        // An empty entry: the members go between its braces.
        std::string text;
        for (const std::string& member : members) {
            text += (text.empty() ? "" : ", ") + member;
        }
        splices.push_back({start(entry) + 1, 0, text});
        return;
    }

    const std::size_t end = limit(*last);
    const std::size_t lineStart = mText.rfind('\n', start(*last));
    // A line break before the last value counts only if it lies inside the entry; one further up
    // belongs to the text around it.
    const bool multiline = lineStart != std::string::npos && lineStart > start(entry);
    std::string separator = " ";
    if (multiline) {
        std::size_t indentEnd = lineStart + 1;
        while (indentEnd < mText.size() && (mText[indentEnd] == ' ' || mText[indentEnd] == '\t')) {
            ++indentEnd;
        }
        const bool crlf = lineStart > 0 && mText[lineStart - 1] == '\r';
        // Each new member starts its own line, with the line ending and indentation of the last
        // member's line.
        separator = (crlf ? "\r\n" : "\n") + mText.substr(lineStart + 1, indentEnd - lineStart - 1);
    }
    std::string text;
    for (const std::string& member : members) {
        text += (text.empty() ? "" : ",") + separator + member;
    }

    // A comment may stand between the value and its comma, so the search skips those too.
    const std::size_t next = skipSpaceAndComments(end);
    if (next < mText.size() && mText[next] == ',') {
        // A trailing comma after the last member: the new members keep that style.
        splices.push_back({next + 1, 0, text + ","});
        return;
    }
    std::size_t at = end;
    if (multiline) {
        // A comment closing the last member's line stays with that member.
        std::size_t p = end;
        while (p < mText.size() && (mText[p] == ' ' || mText[p] == '\t')) {
            ++p;
        }
        if (mText.compare(p, 2, "//") == 0) {
            at = std::min(mText.find('\n', p), mText.size());
            if (at > p && mText[at - 1] == '\r') {
                // Stops ahead of the carriage return so that the file's line ending stays in one
                // piece.
                --at;
            }
        }
    }
    if (at == end) {
        splices.push_back({end, 0, "," + text});
    } else {
        // The comma has to sit directly behind the value; placed after the line comment it would
        // be part of it. The members themselves start on the next line.
        splices.push_back({end, 0, ","});
        splices.push_back({at, 0, text});
    }
}

// Returns the first position at or after `position` that is neither white space nor inside a
// comment, or the end of the text. This finds the real separator without being misled by commas in
// comments.
std::size_t JsonSourceEdit::skipSpaceAndComments(std::size_t position) const {
    std::size_t p = position;
    while (p < mText.size()) {
        const char c = mText[p];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++p;
        } else if (mText.compare(p, 2, "//") == 0) {
            p = std::min(mText.find('\n', p), mText.size());
        } else if (mText.compare(p, 2, "/*") == 0) {
            const std::size_t close = mText.find("*/", p + 2);
            p = close == std::string::npos ? mText.size() : close + 2;
        } else {
            break;
        }
    }
    return p;
}

// Adds the splices that take one entry out, along with one comma so that the list stays well
// formed. An entry that is kept for its inclusion shrinks to that single member, copied from the
// source.
void JsonSourceEdit::removeSplices(unsigned index, const std::vector<bool>& kept,
                                   std::vector<Splice>& splices) const {
    const Json::Value& objects = mRoot["objects"];
    const Json::Value& entry = objects[index];
    const std::size_t from = start(entry);
    const std::size_t to = limit(entry);
    if (kept[index]) {
        const Json::Value& include = entry["object"];
        splices.push_back(
            {from, to - from,
             "{\"object\": " + mText.substr(start(include), limit(include) - start(include)) +
                 "}"});
        return;
    }
    std::size_t end = to;
    const std::size_t comma = skipSpaceAndComments(to);
    if (comma < mText.size() && mText[comma] == ',') {
        end = comma + 1;
    } else {
        // The last entry: the comma after the nearest entry that stays goes instead.
        for (unsigned before = index; before-- > 0;) {
            if (kept[before]) {
                const std::size_t separator = skipSpaceAndComments(limit(objects[before]));
                if (separator < mText.size() && mText[separator] == ',') {
                    splices.push_back({separator, 1, ""});
                }
                break;
            }
        }
    }
    // A comment closing the entry's line goes with it, and so does the line when the entry
    // stood alone on it.
    std::size_t p = end;
    while (p < mText.size() && (mText[p] == ' ' || mText[p] == '\t')) {
        ++p;
    }
    // Remembered ahead of the comment check, for the case below where the line itself stays.
    const std::size_t spacesEnd = p;
    if (mText.compare(p, 2, "//") == 0) {
        p = std::min(mText.find('\n', p), mText.size());
        if (p > 0 && p < mText.size() && mText[p - 1] == '\r') {
            --p;
        }
    }
    std::size_t lineStart = from;
    while (lineStart > mBase && (mText[lineStart - 1] == ' ' || mText[lineStart - 1] == '\t')) {
        --lineStart;
    }
    const bool ownLine = lineStart > mBase && mText[lineStart - 1] == '\n';
    // The whole line goes, from its indentation through its line break, but only if nothing else
    // follows on it; otherwise that text would be lost.
    if (ownLine && mText.compare(p, 2, "\r\n") == 0) {
        splices.push_back({lineStart, p + 2 - lineStart, ""});
    } else if (ownLine && p < mText.size() && mText[p] == '\n') {
        splices.push_back({lineStart, p + 1 - lineStart, ""});
    } else {
        // The entry shares a line with other text, so just the entry, its comma and the blanks
        // after it are cut; a line comment there stays.
        splices.push_back({from, spacesEnd - from, ""});
    }
}

// Inserts all appended entries as one text after the last entry that stays, or right after the
// opening bracket when none does.
void JsonSourceEdit::appendSplice(const std::vector<bool>& kept,
                                  std::vector<Splice>& splices) const {
    const Json::Value& objects = mRoot["objects"];
    int last = -1;
    for (unsigned i = 0; i < kept.size(); ++i) {
        if (kept[i]) {
            last = static_cast<int>(i);
        }
    }
    // Entries on lines of their own get new lines with the same indentation.
    std::string separator = " ";
    if (!objects.empty()) {
        // The layout is copied from the last entry that stays, or from the first one when all are
        // removed.
        const std::size_t first = start(objects[last >= 0 ? static_cast<unsigned>(last) : 0]);
        std::size_t lineStart = first;
        while (lineStart > mBase && (mText[lineStart - 1] == ' ' || mText[lineStart - 1] == '\t')) {
            --lineStart;
        }
        if (lineStart > mBase && mText[lineStart - 1] == '\n') {
            const bool crlf = lineStart > mBase + 1 && mText[lineStart - 2] == '\r';
            // With the model entry indented by four spaces, the separator is a line break and four
            // spaces, and each new entry starts with it.
            separator = (crlf ? "\r\n" : "\n") + mText.substr(lineStart, first - lineStart);
        }
    }
    std::string text;
    for (const std::string& entry : mAppended) {
        text += (text.empty() ? "" : ",") + separator + entry;
    }
    if (last < 0) {
        // The closing space matches the leading one: [] with one new entry {} becomes [ {} ].
        splices.push_back({start(objects) + 1, 0, text + (objects.empty() ? " " : "")});
        return;
    }
    const auto lastIndex = static_cast<unsigned>(last);
    const std::size_t end = limit(objects[lastIndex]);
    // The comma after the last entry that stays: a trailing one stays; one that parted it from
    // entries taken out goes with them.
    const std::size_t after = skipSpaceAndComments(end);
    const bool trailingComma =
        lastIndex + 1 == objects.size() && after < mText.size() && mText[after] == ',';
    // On lines of their own, the new entries go after the end of the last one's line, so that a
    // comment closing that line stays there.
    std::size_t lineEnd = std::string::npos;
    // Looks for the end of the last entry's line. If anything but blanks, commas and a line
    // comment follows there, lineEnd stays unset and the entries go directly behind the last one.
    if (separator != " ") {
        std::size_t p = end;
        while (p < mText.size() && (mText[p] == ' ' || mText[p] == '\t' || mText[p] == ',')) {
            ++p;
        }
        if (mText.compare(p, 2, "//") == 0) {
            p = std::min(mText.find('\n', p), mText.size());
        }
        if (p < mText.size() && mText[p] == '\n') {
            // Inserting before the carriage return lets the new text bring its own line break and
            // leaves the old one to end the last new line.
            lineEnd = p > 0 && mText[p - 1] == '\r' ? p - 1 : p;
        }
    }
    if (lineEnd == std::string::npos) {
        // A trailing comma then follows the last new entry.
        splices.push_back({end, 0, "," + text});
        return;
    }
    // Splices at one place are made in the order given: the entries, then the comma before them.
    splices.push_back({lineEnd, 0, text});
    if (!trailingComma) {
        splices.push_back({end, 0, ","});
    }
}
