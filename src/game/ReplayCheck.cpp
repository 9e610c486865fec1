/*
 * Plays a recording again and decides whether it ends as recorded. `verifyFile` reads the replay
 * and puts the path before the verdict; `verify` loads the level, compares its content hash, feeds
 * in every recorded step and then compares the finish. Only a finish at exactly the recorded time
 * gives true.
 */
#include "game/ReplayCheck.h"

#include "game/Level.h"
#include "game/Player.h"
#include "game/Replay.h"
#include "game/Simulation.h"

#include <sstream>

bool ReplayCheck::verifyFile(const std::string& path, std::string& line) {
    Replay replay;
    std::uint32_t version = 0;
    const Replay::Status status = replay.read(path, version);
    if (status != Replay::Status::Ok) {
        line = path + ": cannot be read: " + Replay::describe(status, version);
        return false;
    }
    std::string verdict;
    const bool ok = verify(replay, verdict);
    line = path + ": " + verdict;
    return ok;
}

bool ReplayCheck::verify(const Replay& replay, std::string& verdict) {
    Simulation simulation(replay.mSettings, nullptr, true);
    if (!simulation.load(replay.mLevel)) {
        verdict = replay.mLevel + " cannot be loaded";
        return false;
    }
    // Checked before any step, since the same inputs on changed content would give a different run
    // and say nothing about the recording.
    if (simulation.level()->mContentHash != replay.mLevelHash) {
        verdict = "out of date: " + replay.mLevel + " has changed since the recording";
        return false;
    }
    Replay::Cursor cursor(replay);
    bool finished = false;
    float time = 0.0f;
    while (const std::vector<InputEvent>* events = cursor.next()) {
        simulation.step(*events);
        // Fetched anew after each step, because a restart among the inputs replaces the level.
        const Level& level = *simulation.level();
        // Keeps the time of the first finish; steps after it still run but cannot change it.
        if (!finished && level.mFinished) {
            finished = true;
            time = level.mTime;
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
    // No tolerance: times that differ in the last bit fail, even if both print the same.
    if (time != replay.mFinishTime) {
        out << ", not after the recorded " << replay.mFinishTime << " s";
        verdict = out.str();
        return false;
    }
    verdict = out.str();
    return true;
}
