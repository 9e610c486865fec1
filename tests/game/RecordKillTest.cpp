// A records write cut short at any instant: a child process writes new records without pause and
// is killed at a random moment, many times over. Every time, the file must be the old or the new
// complete file, no record won before may be lost, and every write the child reported complete
// must be on disk. The cuts are placed by the child's own reports, so the test means the same on
// a fast, a slow or a loaded machine.

#include "config/Config.h"
#include "game/Record.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <algorithm>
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

float timeOfWrite(long n) {
    return 100.0f - 0.001f * static_cast<float>(n);
}

// Sets new records, each a little faster than the last, until killed: write n sets level
// n % kLevels. A byte on `report` says that writing begins, then one after each write: 1 when it
// is complete on disk, 0 when it failed.
[[noreturn]] void writeForever(long start, int report) {
    Record& record = Record::instance();
    const char begins = 1;
    (void)!write(report, &begins, 1);
    for (long n = start;; ++n) {
        const char written =
            record.submit(levelName(static_cast<int>(n % kLevels)), timeOfWrite(n)) ? 1 : 0;
        (void)!write(report, &written, 1);
    }
}

// Waits for the child's next `count` reports; false when one is a failed write or the child is
// gone first.
bool completedWrites(int fd, int count) {
    char byte = 0;
    for (int i = 0; i < count; ++i) {
        if (read(fd, &byte, 1) != 1 || byte != 1) {
            return false;
        }
    }
    return true;
}

// The number of reports left in `fd` once the child is gone.
long remainingReports(int fd) {
    char buffer[4096];
    long total = 0;
    for (ssize_t got = read(fd, buffer, sizeof buffer); got > 0;
         got = read(fd, buffer, sizeof buffer)) {
        total += got;
    }
    return total;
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

    // Each cut comes after a chosen number of writes the child reported complete (0 to 3), plus
    // a random delay of up to about one write's time, as the child's own reports measure it; so
    // the cuts fall before, during and between writes on any machine.
    std::mt19937 random(15);
    std::uniform_int_distribution<int> completed(0, 3);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    double perWrite = 200.0; // microseconds, until measured
    std::map<std::string, double> best;
    int changed = 0;
    int waited = 0;
    long start = 0;
    for (int round = 0; round < kRounds; ++round) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            writeForever(start, report[1]);
        }
        close(report[1]);
        const int writes = completed(random);
        ASSERT_TRUE(completedWrites(report[0], 1)) << "round " << round << ": no start";
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_TRUE(completedWrites(report[0], writes)) << "round " << round << ": a write failed";
        if (writes > 0) {
            const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - begin);
            perWrite = 0.8 * perWrite + 0.2 * static_cast<double>(took.count()) / writes;
        }
        usleep(static_cast<useconds_t>(fraction(random) * std::min(perWrite, 20000.0)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Every write reported, and at most one more that was complete but not yet reported.
        const long reported = writes + remainingReports(report[0]);
        close(report[0]);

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
        // The writes reported complete before the cut are all on disk.
        for (long n = start; n < start + writes; ++n) {
            const std::string name = levelName(static_cast<int>(n % kLevels));
            ASSERT_LE(root[name].asDouble(), static_cast<double>(timeOfWrite(n)))
                << "round " << round << ": write " << n - start << " of " << writes;
        }
        changed += roundChanged ? 1 : 0;
        waited += round > 0 && writes > 0 ? 1 : 0;
        // The next child goes on past every write this one may have completed, so its first
        // write is new.
        start += reported + 1;
    }
    // Every round that waited for a completed write found the file changed.
    EXPECT_GT(waited, 0);
    EXPECT_GE(changed, waited);
}

} // namespace
