#pragma once

#include <string>

// Where a load writes its console lines: the level loader, the objects and animation readers, the
// model import and the texture store take one instead of writing to the console themselves, so a
// load no one watches (a replay check, the ghost, a recording) is quiet without touching the
// process's streams. Main thread only.
class ConsoleSink {
  public:
    virtual ~ConsoleSink() = default;

    // As `Log::error`, `Log::errorOnce` and `Log::message` do.
    virtual void error(const std::string& text) = 0;
    virtual void errorOnce(const std::string& text) = 0;
    virtual void message(const std::string& text) = 0;
    // A line printed without a prefix on standard output ("Importing model ...").
    virtual void print(const std::string& line) = 0;

    // The game's console: Log's lines and printed lines, as they have always been written.
    static ConsoleSink& console();
    // Writes nothing, but Log still records the texts: a once-only text of an unwatched load
    // stays quiet later, as if it had been shown (the game has always behaved so).
    static ConsoleSink& unwatched();
};
