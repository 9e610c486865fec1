#pragma once

#include <string>
#include <vector>

// The console log. Errors go to standard error with "Error: ", messages to standard output with
// "Message: ". Every distinct text is remembered so the "once" variants can keep per-frame
// problems from flooding the console.
class Log {
  public:
    // The process-wide log, created on first use.
    static Log& instance();

    static void error(std::string text);
    static void errorOnce(std::string text);
    static void message(std::string text);
    static void messageOnce(std::string text);
    // Records the text as logged without writing it, for what a load no one watches reports: a
    // later once-only call with it stays quiet, as if it had been shown.
    static void rememberError(const std::string& text);
    static void rememberMessage(const std::string& text);

    // Distinct texts in the order they were first logged; only ever grow.
    std::vector<std::string> mMessages;
    std::vector<std::string> mErrors;

  private:
    Log() = default;
};
