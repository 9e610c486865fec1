#include "core/ConsoleSink.h"

#include "core/Log.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace {

class GameConsole final : public ConsoleSink {
  public:
    void error(const std::string& text) override { Log::error(text); }
    void errorOnce(const std::string& text) override { Log::errorOnce(text); }
    void message(const std::string& text) override { Log::message(text); }
    void print(const std::string& line) override { std::cout << line << std::endl; }
};

class UnwatchedConsole final : public ConsoleSink {
  public:
    void error(const std::string& text) override { remember(Log::instance().mErrors, text); }
    void errorOnce(const std::string& text) override { remember(Log::instance().mErrors, text); }
    void message(const std::string& text) override { remember(Log::instance().mMessages, text); }
    void print(const std::string&) override {}

  private:
    static void remember(std::vector<std::string>& list, const std::string& text) {
        if (std::find(list.begin(), list.end(), text) == list.end()) {
            list.push_back(text);
        }
    }
};

} // namespace

ConsoleSink& ConsoleSink::console() {
    static GameConsole console;
    return console;
}

ConsoleSink& ConsoleSink::unwatched() {
    static UnwatchedConsole console;
    return console;
}
