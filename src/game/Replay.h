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
        Damaged,      // checksum or content inconsistent, or content no recording makes
    };
    // What reading found.
    struct ReadResult {
        Status status = Status::Ok;
        std::uint32_t version = 0; // the file's format version, once it could be read
        std::string reason;        // why a damaged file is refused, in words
        bool ok() const { return status == Status::Ok; }
        // The verdict as `--verify` prints it: "truncated", "damaged (the checksum does not
        // match its content)".
        std::string describe() const;
    };

    // Limits of what a replay may hold; a file beyond them is damaged, whatever its checksum.
    // A run is at most `kMaxSeconds` of play: `maxSteps` steps at its update rate.
    static constexpr float kMaxSeconds = 3600.0f;
    static std::uint32_t maxSteps(const SimulationSettings& settings);
    // Restarts in one recording; each builds the level anew.
    static constexpr std::uint32_t kMaxRestarts = 100;

    // Reads the file form from `bytes` into this replay (replaced whole on success only). Every
    // value is checked: the settings against the ranges `config.json` accepts, the inputs for
    // finite numbers, the steps and restarts against the limits above, and the level name for a
    // plain name inside the levels folder.
    ReadResult decode(const std::string& bytes);
    // Reads the file at `path`; files above 64 MiB are refused as damaged.
    ReadResult read(const std::string& path);
    // Whether `name` may name a level file: not empty, relative, without a ".." part and without
    // control characters. A level in a subfolder of the levels folder is fine.
    static bool isLevelName(const std::string& name);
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
