#pragma once

#include <sstream>
#include <string>

// Captures what the game writes to std::cout and std::cerr for as long as it lives.
class ConsoleCapture {
  public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string out() const { return mOut.str(); }
    std::string err() const { return mErr.str(); }
    void clear();

  private:
    std::ostringstream mOut;
    std::ostringstream mErr;
    std::streambuf* mOldOut;
    std::streambuf* mOldErr;
};
