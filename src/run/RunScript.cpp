/*
 * Turns a text script of driving commands into a replay by playing it while it is recorded. The
 * reader handles one command per line; some only change the held inputs, others run steps with
 * them. ScriptRun keeps those inputs, and its step() turns them into events that go to the
 * simulation and the replay alike. The level command must come first, because it creates the
 * simulation the others use. Recording succeeds only when the level is won.
 */
#include "run/RunScript.h"

#include "config/Config.h"
#include "game/Level.h"
#include "game/Player.h"
#include "game/Replay.h"
#include "level/JsonRead.h"
#include "run/Simulation.h"
#include "scene/PhysicsObject.h"

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

namespace {

// The inputs the script holds from step to step, and the recording they make.
class ScriptRun {
  public:
    ScriptRun(Replay& replay, std::ostream& report) : mReplay(replay), mReport(report) {}

    // Starts the recording afresh, dropping whatever the caller's replay held. The settings are
    // read back after the level has loaded, so the replay carries those the simulation really runs
    // with, and the step limit is worked out from them.
    bool load(const std::string& entry) {
        mSimulation = std::make_unique<Simulation>(SimulationSettings::current(), nullptr);
        mSimulation->mTakesLevelSettings = true;
        if (!mSimulation->load(entry)) {
            return fail("the level cannot be loaded: " + entry);
        }
        mReplay = Replay();
        mReplay.mLevel = entry;
        mReplay.mLevelHash = mSimulation->level()->mContentHash;
        mReplay.mSettings = mSimulation->settings();
        mMaxSteps = Replay::maxSteps(mReplay.mSettings);
        mSteps = 0;
        // Starting from the marble's own heading means no turn is recorded until the script asks
        // for one.
        mYaw = mSimulation->player()->mYaw;
        return true;
    }

    // One update step with the held inputs; false once the level is won (nothing more records)
    // or the recording has reached the longest run a replay may hold (`tooLong` then).
    bool step(bool restart = false) {
        if (mSteps >= mMaxSteps) {
            mTooLong = true;
            return false;
        }
        ++mSteps;
        mEvents.clear();
        if (restart) {
            mEvents.push_back({InputEvent::Kind::Restart});
        }
        Player& marble = *mSimulation->player();
        // Compares bits rather than values, so 0.0 and -0.0 count as different headings. On a
        // restart the marble seen here is still the old one, so its heading says nothing about the
        // new one and the yaw is sent regardless.
        if (restart || std::memcmp(&mYaw, &marble.mYaw, sizeof mYaw) != 0) {
            mEvents.push_back({InputEvent::Kind::Yaw, mYaw});
        }
        float forward = mForward;
        // A limit of 0 or below means none. With limit 5, push 1 and speed 6 this step records -1;
        // once the speed is back at 5 or less the push of 1 returns, because mForward itself is
        // left alone.
        if (mSpeedLimit > 0.0f && forward > 0.0f && speedAhead() > mSpeedLimit) {
            forward = -1.0f; // brake
        }
        if (mStrafe != 0.0f || forward != 0.0f) {
            mEvents.push_back({InputEvent::Kind::Move, mStrafe, forward});
        }
        if (mJumpPressed) {
            mEvents.push_back({InputEvent::Kind::Jump});
            mJumpPressed = false;
        }
        if (mUsePressed) {
            mEvents.push_back({InputEvent::Kind::UsePowerUp});
            mUsePressed = false;
        }
        // The first hold falls in the same step as the press: "jump 3" records a press with a
        // hold, then a hold in each of the next two steps.
        if (mJumpHold > 0) {
            mEvents.push_back({InputEvent::Kind::HoldJump});
            --mJumpHold;
        }
        // The simulation and the replay get the same list, so playing the replay repeats this run.
        mSimulation->step(mEvents);
        mReplay.addStep(mEvents);
        const Level& level = *mSimulation->level();
        if (level.mFinished) {
            mReplay.mFinished = true;
            // Stored unrounded, since ReplayCheck::verify compares it exactly.
            mReplay.mFinishTime = level.mTime;
            return false;
        }
        return true;
    }

    void face(float x, float z) { mYaw = headingTo(x, z); }
    // Turns towards the point only when the heading is off by more than half a degree, so a
    // straight way records as a few long runs of equal steps.
    void steer(float x, float z) {
        const float heading = headingTo(x, z);
        // The remainder wraps the difference into -pi to pi, so headings of 179 and -179 degrees
        // count as 2 degrees apart, not 358.
        if (std::fabs(std::remainder(heading - mYaw, 2.0f * glm::pi<float>())) > 0.0087f) {
            mYaw = heading;
        }
    }
    float headingTo(float x, float z) const {
        const glm::vec3 p = mSimulation->player()->getPosition();
        // Yaw 0 faces -z: from the origin, a point at (0, -5) gives 0 and one at (5, 0) gives
        // -pi/2.
        return std::atan2(-(x - p.x), -(z - p.z));
    }
    // Speed along the heading the script holds, units per second.
    float speedAhead() const {
        const Player& marble = *mSimulation->player();
        const btRigidBody* body =
            marble.mPhysicsObject ? marble.mPhysicsObject->getBody() : nullptr;
        if (!body) {
            return 0.0f;
        }
        const btVector3& v = body->getLinearVelocity();
        // Projects the velocity on the heading, the same direction headingTo() measures. Vertical
        // speed is left out, so a fall does not trip the limit; rolling backwards gives a negative
        // value.
        return -std::sin(mYaw) * v.x() - std::cos(mYaw) * v.z();
    }
    // Measured on the ground plane, so a point counts as reached from any height.
    float distanceTo(float x, float z) const {
        const glm::vec3 p = mSimulation->player()->getPosition();
        return std::hypot(x - p.x, z - p.z);
    }

    // Returns false so that callers can report and give up in one statement.
    bool fail(const std::string& reason) {
        mReport << "Error: " << reason << std::endl;
        return false;
    }
    void progress(int line, const std::string& command) {
        const glm::vec3 p = mSimulation->player()->getPosition();
        mReport << "line " << line << ": " << command << ": step " << mReplay.stepCount()
                << ", marble at (" << p.x << ", " << p.y << ", " << p.z << ")";
        if (mSimulation->level()->mFinished) {
            mReport << ", finished after " << mSimulation->level()->mTime << " s";
        }
        mReport << std::endl;
    }

    bool loaded() const { return mSimulation != nullptr; }
    bool tooLong() const { return mTooLong; }
    // Steps the recording may still take.
    long room() const { return static_cast<long>(mMaxSteps) - static_cast<long>(mSteps); }
    std::string tooLongReason() const {
        return "the recording would pass an hour of play (" + std::to_string(mMaxSteps) + " steps)";
    }
    bool finished() const { return loaded() && mSimulation->level()->mFinished; }
    // Rounded up so the hold covers the whole cooldown: 0.25 s at 0.1 s a step gives 3 steps.
    int defaultJumpSteps() const {
        return static_cast<int>(
            std::ceil(mSimulation->player()->mSettings.jumpCooldown / mSimulation->stepSeconds()));
    }

    float mYaw = 0.0f;
    float mStrafe = 0.0f;
    float mForward = 0.0f;
    float mSpeedLimit = 0.0f;
    bool mJumpPressed = false;
    bool mUsePressed = false;
    long mJumpHold = 0;

  private:
    Replay& mReplay;
    std::ostream& mReport;
    std::unique_ptr<Simulation> mSimulation;
    std::vector<InputEvent> mEvents;
    std::uint32_t mMaxSteps = 0;
    std::uint32_t mSteps = 0;
    bool mTooLong = false;
};

// Reads the numbers after a command; false when one is missing or not a number, or `required`
// of them are not there.
bool numbers(std::istringstream& in, std::vector<float>& values, std::size_t required) {
    values.clear();
    std::string word;
    while (in >> word) {
        std::istringstream number(word);
        float value = 0.0f;
        // The end-of-input test refuses words with a tail, such as "3x". Extra numbers are
        // accepted, and the caller finds optional arguments by the count.
        if (!(number >> value) || !number.eof() || !std::isfinite(value)) {
            return false;
        }
        values.push_back(value);
    }
    return values.size() >= required;
}

} // namespace

// Stops at the first command that fails, so the replay may then hold part of a run; it is complete
// only when this returns true.
bool RunScript::record(const std::string& script, Replay& replay, std::ostream& report) {
    ScriptRun run(replay, report);
    std::istringstream lines(script);
    std::string text;
    int lineNumber = 0;
    std::vector<float> args;
    while (std::getline(lines, text)) {
        // Blank and comment lines are counted too, so reported numbers match the script's text.
        ++lineNumber;
        const std::size_t comment = text.find('#');
        if (comment != std::string::npos) {
            text.erase(comment);
        }
        std::istringstream in(text);
        std::string command;
        if (!(in >> command)) {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (command == "level") {
            std::string entry;
            if (run.loaded() || !(in >> entry)) {
                return run.fail(where + "level FILE comes first, once");
            }
            if (!run.load(entry)) {
                return false;
            }
            run.progress(lineNumber, text);
            continue;
        }
        if (!run.loaded()) {
            return run.fail(where + "the script must begin with: level FILE");
        }
        // Checked before the command is read, so anything after the win is skipped, even a line
        // that could not be read.
        if (run.finished()) {
            report << where << "the level is won already; the rest of the script is left out\n";
            return true;
        }
        // A count of steps; past what a recording may still take it needs not be exact, and a
        // float beyond the range of long would not convert.
        const auto steps = [&](float value) {
            return value > 0.0f ? static_cast<long>(std::min(value, 1e12f)) : 0L;
        };
        // Turns false when step() stops, which means either a win or a full recording; the test of
        // tooLong() after the branches tells them apart.
        bool ok = true;
        // Reading the arguments is part of each condition, so a known command with bad numbers
        // falls through to the last branch and is reported as unreadable.
        if (command == "yaw" && numbers(in, args, 1)) {
            run.mYaw = static_cast<float>(args[0] * JsonRead::kRadiansPerDegree);
        } else if (command == "face" && numbers(in, args, 2)) {
            run.face(args[0], args[1]);
        } else if (command == "limit" && numbers(in, args, 1)) {
            run.mSpeedLimit = args[0];
        } else if (command == "push" && numbers(in, args, 2)) {
            run.mStrafe = args[0];
            run.mForward = args[1];
        } else if ((command == "run" || command == "wait") && numbers(in, args, 1)) {
            // Refused before a single step is run, so a huge count fails at once instead of
            // playing up to the limit.
            if (steps(args[0]) > run.room()) {
                return run.fail(where + run.tooLongReason());
            }
            if (command == "wait") {
                run.mStrafe = run.mForward = 0.0f;
            }
            for (long i = 0; i < steps(args[0]) && ok; ++i) {
                ok = run.step();
            }
        } else if (command == "jump" && numbers(in, args, 0)) {
            // Takes no step itself: the press waits for the next command that runs steps. "jump 0"
            // gives a press without any hold.
            run.mJumpPressed = true;
            run.mJumpHold = args.empty() ? run.defaultJumpSteps() : steps(args[0]);
        } else if (command == "use" && numbers(in, args, 0) && args.empty()) {
            run.mUsePressed = true;
        } else if (command == "goto" && numbers(in, args, 2)) {
            // Optional third and fourth arguments are the radius and the step limit.
            const float radius = args.size() > 2 ? args[2] : 1.0f;
            const long limit = args.size() > 3 ? steps(args[3]) : 1200;
            // Straight ahead at the push given before, or at full push.
            run.mStrafe = 0.0f;
            // This push stays held after the command, so a following "run" keeps rolling ahead.
            run.mForward = run.mForward > 0.0f ? run.mForward : 1.0f;
            long taken = 0;
            while (ok && run.distanceTo(args[0], args[1]) > radius) {
                // Tested before stepping, so a limit of 1200 allows exactly 1200 steps, and a
                // limit of 0 succeeds only when the marble is already within the radius.
                if (taken++ >= limit) {
                    run.progress(lineNumber, text);
                    return run.fail(where + "not reached within " + std::to_string(limit) +
                                    " steps");
                }
                // The heading is taken anew before each step, because the marble drifts off the
                // straight line.
                run.steer(args[0], args[1]);
                ok = run.step();
            }
        } else if (command == "finish" && numbers(in, args, 0)) {
            const long limit = args.empty() ? 1800 : steps(args[0]);
            for (long i = 0; i < limit && ok; ++i) {
                ok = run.step();
            }
            // Still true here means every allowed step ran without a win and the recording has
            // room left.
            if (ok) {
                run.progress(lineNumber, text);
                return run.fail(where + "the level was not won within " + std::to_string(limit) +
                                " steps");
            }
        } else if (command == "restart" && numbers(in, args, 0)) {
            // Uses up one recorded step, in which the held push and any pending jump are sent as
            // well.
            ok = run.step(true);
        } else {
            return run.fail(where + "cannot read: " + text);
        }
        if (run.tooLong()) {
            run.progress(lineNumber, text);
            return run.fail(where + run.tooLongReason());
        }
        run.progress(lineNumber, text);
    }
    if (!run.loaded()) {
        return run.fail("the script names no level");
    }
    // Reached when the last command did not win; a win on the last line passes here, since the
    // check at the top of the loop never sees it.
    if (!run.finished()) {
        return run.fail("the script ends before the level is won");
    }
    return true;
}
