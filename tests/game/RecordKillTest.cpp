// A records write cut short at any instant: a child process writes new records without pause and
// is killed at a random moment, many times over. Every time, the file must be the old or the new
// complete file, and no record won before may be lost.

#include "config/Config.h"
#include "game/Record.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kLevels = 30;
constexpr int kRounds = 200;

std::string levelName(int level) {
    return "level" + std::to_string(level);
}

// Sets new records, each a little faster than the last, until killed. A byte on `ready` tells
// the parent that writing begins, so a busy machine's slow fork does not eat the delay.
[[noreturn]] void writeForever(int start, int ready) {
    Record& record = Record::instance();
    const char byte = 1;
    (void)!write(ready, &byte, 1);
    for (long n = start;; ++n) {
        record.submit(levelName(static_cast<int>(n % kLevels)), 100.0f - 0.001f * float(n));
    }
}

// A working folder in memory where there is one: a kill cuts a write the same way there, and
// without waiting for the disk to sync the rounds take a fraction of the time.
std::unique_ptr<TempWorkdir> workdirInMemory() {
    const char* previous = std::getenv("TMPDIR");
    const std::string kept = previous ? previous : "";
    if (access("/dev/shm", W_OK) == 0) {
        setenv("TMPDIR", "/dev/shm", 1);
    }
    auto dir = std::make_unique<TempWorkdir>();
    if (previous) {
        setenv("TMPDIR", kept.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    return dir;
}

TEST(RecordKillTest, AKilledWriteLeavesTheOldOrTheNewCompleteFile) {
    const std::unique_ptr<TempWorkdir> workdir = workdirInMemory();
    const TempWorkdir& dir = *workdir;
    ConsoleCapture console; // the child's messages too
    {
        std::ostringstream initial;
        initial << "{";
        for (int level = 0; level < kLevels; ++level) {
            initial << (level ? ", " : "") << '"' << levelName(level) << "\": 101";
        }
        initial << "}";
        dir.write("records.json", initial.str());
    }

    // The cuts are spread over a few writes' time, however fast this disk syncs.
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < 10; ++n) {
        Record::instance().submit(levelName(n), 100.5f);
    }
    const auto perWrite = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count() /
                          10;
    std::mt19937 random(15);
    std::uniform_int_distribution<long> delay(0, 4 * perWrite + 500); // microseconds
    std::map<std::string, double> best;
    int changed = 0;
    long written = 0;
    int round = 0;
    // On a loaded machine more rounds may be needed before enough cuts fall after a write.
    for (; round < kRounds || (changed <= 10 && round < 10 * kRounds); ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            writeForever(static_cast<int>(written), ready[1]);
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        usleep(static_cast<useconds_t>(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        const std::string text = dir.read("records.json");
        Json::CharReaderBuilder builder;
        Json::Value root;
        std::string errors;
        std::istringstream in(text);
        ASSERT_TRUE(Json::parseFromStream(builder, in, &root, &errors))
            << "round " << round << ": " << errors << text;
        ASSERT_TRUE(root.isObject());
        ASSERT_EQ(root.size(), unsigned(kLevels)) << "round " << round << ": " << text;
        bool roundChanged = false;
        for (int level = 0; level < kLevels; ++level) {
            const Json::Value& time = root[levelName(level)];
            ASSERT_TRUE(time.isNumeric()) << text;
            auto previous = best.find(levelName(level));
            if (previous != best.end()) {
                // A record once on disk is never lost to a later cut.
                ASSERT_LE(time.asDouble(), previous->second) << "round " << round;
                roundChanged = roundChanged || time.asDouble() < previous->second;
            }
            best[levelName(level)] = time.asDouble();
        }
        changed += roundChanged ? 1 : 0;
        // The next child goes on where this one's file stands, so its first write is new.
        written += 997;
    }
    // The cuts fell both before and after completed writes.
    EXPECT_GT(changed, 10);
    EXPECT_LT(changed, round);
}

} // namespace
