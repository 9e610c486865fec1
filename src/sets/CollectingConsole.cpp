/*
 * Gathers both kinds of error in one list, in order of arrival.
 */
#include "sets/CollectingConsole.h"

#include <utility>

void CollectingConsole::error(const std::string& text) {
    mErrors.push_back(text);
}

void CollectingConsole::errorOnce(const std::string& text) {
    mErrors.push_back(text);
}

void CollectingConsole::message(const std::string&) {}

void CollectingConsole::print(const std::string&) {}

std::vector<std::string> CollectingConsole::take() {
    std::vector<std::string> errors = std::move(mErrors);
    // A moved-from vector's content is unspecified, so it is emptied explicitly.
    mErrors.clear();
    return errors;
}
