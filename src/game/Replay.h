#pragma once

#include "game/InputEvent.h"
#include "game/SimulationSettings.h"

#include <cstdint>
#include <string>
#include <vector>

// A recorded run: the level it was played on, the settings its simulation used, and per update
// step the inputs that reached the marble. Runs of equal steps are kept once with their count, so
// a run of held keys takes a few bytes. The file form holds a format version, the hash of the
// level's content and a checksum; reading checks all of them and never trusts a count it has not
// seen the bytes for.
class Replay {
  public:
    static constexpr std::uint32_t kVersion = 1;

    // `count` equal steps in a row, each with the inputs `events`.
    struct Run {
        std::uint32_t count = 0;
        std::vector<InputEvent> events;
    };

    // Appends one step, joining it to the last run when it is equal.
    void addStep(const std::vector<InputEvent>& events);
    // Steps in all runs.
    std::uint32_t stepCount() const;

    // The file form.
    std::string encode() const;

    enum class Status {
        Ok,
        CannotOpen,   // no such file, or not readable
        NotAReplay,   // does not begin like a replay file
        WrongVersion, // another format version; `version` tells which
        Truncated,    // ends before its declared content
        Damaged,      // checksum or content inconsistent
    };
    // Reads the file form from `bytes` into this replay (replaced whole on success only).
    // `version` receives the file's format version once it could be read.
    Status decode(const std::string& bytes, std::uint32_t& version);
    // Reads the file at `path`; files above 64 MiB are refused as damaged.
    Status read(const std::string& path, std::uint32_t& version);
    // The one-phrase reason for a status, as `--verify` prints it ("truncated").
    static std::string describe(Status status, std::uint32_t version);
    // Writes the file form atomically; false when it could not be written (nothing is logged).
    bool write(const std::string& path) const;

    // Walks the steps in order.
    class Cursor {
      public:
        explicit Cursor(const Replay& replay) : mReplay(&replay) {}
        // The inputs of the next step, or null after the last one.
        const std::vector<InputEvent>* next();
        // Steps handed out so far.
        std::uint32_t position() const { return mPosition; }

      private:
        const Replay* mReplay;
        std::size_t mRun = 0;
        std::uint32_t mInRun = 0;
        std::uint32_t mPosition = 0;
    };

    std::string mLevel;           // the level file as the level index names it
    std::uint64_t mLevelHash = 0; // `Level::mContentHash` of the level it was recorded on
    SimulationSettings mSettings;
    bool mFinished = false;   // the run reached a win object...
    float mFinishTime = 0.0f; // ...with this time on the level clock, in seconds
    std::vector<Run> mRuns;
};
