#include "core/Log.h"

#include "base/PrintableText.h"

#include <algorithm>
#include <iostream>

namespace {

// Records the text and tells whether it was new.
bool remember(std::vector<std::string>& list, const std::string& text) {
    if (std::find(list.begin(), list.end(), text) != list.end()) {
        return false;
    }
    list.push_back(text);
    return true;
}

// Texts carry names from files players share: a control character in one is spelt out, so
// that none can steer the terminal. Line breaks and tabs are the texts' own.
void write(std::ostream& out, const char* prefix, const std::string& text) {
    out << prefix << PrintableText::spelt(text, true) << '\n';
    out.flush();
}

} // namespace

Log& Log::instance() {
    static Log log;
    return log;
}

void Log::error(std::string text) {
    remember(instance().mErrors, text);
    write(std::cerr, "Error: ", text);
}

void Log::errorOnce(std::string text) {
    if (remember(instance().mErrors, text)) {
        write(std::cerr, "Error: ", text);
    }
}

void Log::message(std::string text) {
    remember(instance().mMessages, text);
    write(std::cout, "Message: ", text);
}

void Log::messageOnce(std::string text) {
    if (remember(instance().mMessages, text)) {
        write(std::cout, "Message: ", text);
    }
}

void Log::rememberError(const std::string& text) {
    remember(instance().mErrors, text);
}

void Log::rememberMessage(const std::string& text) {
    remember(instance().mMessages, text);
}
