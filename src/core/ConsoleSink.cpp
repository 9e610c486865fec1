/*
 * Provides two shared sinks that a load can write to without knowing whether it is watched. One
 * passes texts on to `Log` and standard output, the other only has `Log` remember them.
 */
#include "core/ConsoleSink.h"

#include "core/Log.h"

#include <iostream>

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
    void error(const std::string& text) override { Log::rememberError(text); }
    void errorOnce(const std::string& text) override { Log::rememberError(text); }
    void message(const std::string& text) override { Log::rememberMessage(text); }
    // Printed lines do not go through `Log`, so nothing is remembered here.
    void print(const std::string&) override {}
};

} // namespace

ConsoleSink& ConsoleSink::console() {
    // Built on the first call and shared by every later one.
    static GameConsole console;
    return console;
}

ConsoleSink& ConsoleSink::unwatched() {
    static UnwatchedConsole console;
    return console;
}
