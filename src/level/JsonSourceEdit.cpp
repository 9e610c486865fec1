#include "level/JsonSourceEdit.h"

#include <json/reader.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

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
    mValid = mValid && mRoot.isObject() && mRoot.isMember("objects") && mRoot["objects"].isArray();
}

std::size_t JsonSourceEdit::start(const Json::Value& value) const {
    return mBase + static_cast<std::size_t>(value.getOffsetStart());
}

std::size_t JsonSourceEdit::limit(const Json::Value& value) const {
    return mBase + static_cast<std::size_t>(value.getOffsetLimit());
}

bool JsonSourceEdit::setVector(unsigned entry, const std::string& key,
                               const std::array<std::string, 3>& values,
                               const std::array<bool, 3>& keep) {
    if (!mValid) {
        return false;
    }
    const Json::Value& objects = mRoot["objects"];
    if (entry >= objects.size() || !objects[entry].isObject()) {
        return false;
    }
    for (Change& change : mChanges) {
        if (change.entry == entry && change.key == key) {
            change.values = values;
            change.keep = keep;
            return true;
        }
    }
    mChanges.push_back({entry, key, values, keep});
    return true;
}

std::string JsonSourceEdit::result() const {
    if (!mValid) {
        return mText;
    }
    const Json::Value& objects = mRoot["objects"];
    std::vector<Splice> splices;
    // Entries in the order their first change was asked for; members to add keep that order too.
    std::vector<unsigned> entries;
    for (const Change& change : mChanges) {
        if (std::find(entries.begin(), entries.end(), change.entry) == entries.end()) {
            entries.push_back(change.entry);
        }
    }
    for (const unsigned index : entries) {
        const Json::Value& entry = objects[index];
        std::vector<std::string> added;
        for (const Change& change : mChanges) {
            if (change.entry != index) {
                continue;
            }
            const Json::Value* value =
                entry.find(change.key.data(), change.key.data() + change.key.size());
            if (value) {
                replaceValue(*value, change, splices);
            } else {
                added.push_back("\"" + change.key + "\": " + arrayText(change.values));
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
    for (const Splice& splice : splices) {
        text.replace(splice.position, splice.length, splice.text);
    }
    return text;
}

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
        if (change.keep[i] && (element.isNumeric() || element.isBool() || element.isNull())) {
            continue;
        }
        splices.push_back({start(element), limit(element) - start(element), values[i]});
    }
    // A short array (missing elements read as 0) gets the rest after its last element.
    std::string rest;
    for (Json::ArrayIndex i = count; i < 3; ++i) {
        rest += ", " + values[i];
    }
    if (!rest.empty()) {
        splices.push_back({limit(value[count - 1]), 0, rest});
    }
}

void JsonSourceEdit::addMembers(const Json::Value& entry, const std::vector<std::string>& members,
                                std::vector<Splice>& splices) const {
    const Json::Value* last = nullptr;
    for (const std::string& name : entry.getMemberNames()) {
        const Json::Value& member = entry[name];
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
    const bool multiline = lineStart != std::string::npos && lineStart > start(entry);
    std::string separator = " ";
    if (multiline) {
        std::size_t indentEnd = lineStart + 1;
        while (indentEnd < mText.size() && (mText[indentEnd] == ' ' || mText[indentEnd] == '\t')) {
            ++indentEnd;
        }
        const bool crlf = lineStart > 0 && mText[lineStart - 1] == '\r';
        separator = (crlf ? "\r\n" : "\n") + mText.substr(lineStart + 1, indentEnd - lineStart - 1);
    }
    std::string text;
    for (const std::string& member : members) {
        text += (text.empty() ? "" : ",") + separator + member;
    }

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
                --at;
            }
        }
    }
    if (at == end) {
        splices.push_back({end, 0, "," + text});
    } else {
        splices.push_back({end, 0, ","});
        splices.push_back({at, 0, text});
    }
}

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
