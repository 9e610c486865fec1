/*
 * Proves a recording by playing its inputs again and comparing the outcome. The settings, the
 * level and its content hash are checked first, in that order, since each later stage depends on
 * the one before. The steps then run until the level is won or the inputs end, and the finish is
 * compared with the recorded one. Every way out of verify() writes a verdict, which verifyFile()
 * prefixes with the path.
 */
#include "run/ReplayCheck.h"

#include "game/Level.h"
#include "game/Player.h"
#include "game/Replay.h"
#include "run/Simulation.h"

#include <sstream>

bool ReplayCheck::verifyFile(const std::string& path, std::string& line) {
    Replay replay;
    const Replay::ReadResult read = replay.read(path);
    if (!read.ok()) {
        line = path + ": cannot be read: " + read.describe();
        return false;
    }
    std::string verdict;
    const bool ok = verify(replay, verdict);
    line = path + ": " + verdict;
    return ok;
}

bool ReplayCheck::verify(const Replay& replay, std::string& verdict, std::uint32_t* played) {
    std::uint32_t ignored = 0;
    std::uint32_t& steps = played != nullptr ? *played : ignored;
    // Zeroed before the checks, so a replay refused early reports no steps played.
    steps = 0;
    // Reading refuses such settings; a replay made otherwise gets the same answer.
    std::string problem;
    if (!replay.mSettings.check(problem)) {
        verdict = "cannot be played: its setting " + problem;
        return false;
    }
    Simulation simulation(replay.mSettings, nullptr);
    if (!simulation.load(replay.mLevel)) {
        verdict = replay.mLevel + " cannot be loaded";
        return false;
    }
    // The hash can be compared only after loading, as it is taken from the loaded level.
    if (simulation.level()->mContentHash != replay.mLevelHash) {
        verdict = "out of date: " + replay.mLevel + " has changed since the recording";
        return false;
    }
    Replay::Cursor cursor(replay);
    bool finished = false;
    float time = 0.0f;
    // The check ends at the finish: nothing after it changes the verdict. The steps are at most
    // the replay's own, which reading bounded.
    while (const std::vector<InputEvent>* events = cursor.next()) {
        simulation.step(*events);
        // Counted before the level is looked at, so a step whose restart failed is included.
        steps = cursor.position();
        if (!simulation.level()) {
            verdict = replay.mLevel + " cannot be loaded";
            return false; // a restart could not build the level again
        }
        const Level& level = *simulation.level();
        if (level.mFinished) {
            finished = true;
            time = level.mTime;
            break;
        }
    }

    std::ostringstream out;
    if (!finished) {
        const glm::vec3 p = simulation.player()->getPosition();
        out << replay.mLevel << " did not finish: the marble ended at (" << p.x << ", " << p.y
            << ", " << p.z << ") after " << cursor.position() << " steps";
        verdict = out.str();
        return false;
    }
    out << replay.mLevel << " finished after " << time << " s";
    if (!replay.mFinished) {
        out << ", but the recording did not finish";
        verdict = out.str();
        return false;
    }
    // The comparison is exact, with no tolerance: replaying the same inputs must give the same
    // float, and the smallest drift fails the check.
    if (time != replay.mFinishTime) {
        out << ", not after the recorded " << replay.mFinishTime << " s";
        verdict = out.str();
        return false;
    }
    verdict = out.str();
    return true;
}
