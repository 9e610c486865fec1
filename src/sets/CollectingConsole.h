#pragma once

#include "core/ConsoleSink.h"

#include <string>
#include <vector>

// A console that keeps the errors of a load instead of writing them, for a check that reports
// them as problems of the file it was checking. Messages and printed lines are dropped.
class CollectingConsole : public ConsoleSink {
  public:
    void error(const std::string& text) override;
    // Kept every time: the check asks about each file once, and a once-only text of an earlier
    // file must not hide the same fault in the next.
    void errorOnce(const std::string& text) override;
    void message(const std::string& text) override;
    void print(const std::string& line) override;

    // Gives the errors kept so far and forgets them.
    std::vector<std::string> take();

  private:
    std::vector<std::string> mErrors;
};
