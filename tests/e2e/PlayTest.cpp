// The real game played from outside: the `pebblerun` binary runs on a private X display from a
// working folder of its own, gets real key presses through xdotool, is photographed with xwd, and
// its console is read.
#include "support/PrivateDisplay.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The game as a child process with its standard output and error collected.
class GameProcess {
  public:
    GameProcess(const std::string& binary, const std::string& display) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) {
            return;
        }
        mPid = fork();
        if (mPid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            setenv("DISPLAY", display.c_str(), 1);
            execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        mOutFd = out[0];
        mErrFd = err[0];
        fcntl(mOutFd, F_SETFL, O_NONBLOCK);
        fcntl(mErrFd, F_SETFL, O_NONBLOCK);
    }
    ~GameProcess() {
        if (mPid > 0 && !mExited) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        close(mOutFd);
        close(mErrFd);
    }

    // Waits until standard output holds `text` after what earlier waits consumed.
    bool waitFor(const std::string& text, std::chrono::seconds timeout = 20s) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            pump(100);
            const size_t at = mOut.find(text, mSeen);
            if (at != std::string::npos) {
                mSeen = at + text.size();
                return true;
            }
            if (exited()) {
                pump(0);
                return mOut.find(text, mSeen) != std::string::npos;
            }
        }
        return false;
    }
    // The exit status, or -1 when the process is still running after `timeout`.
    int waitExit(std::chrono::seconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            pump(50);
            if (exited()) {
                return mStatus;
            }
        }
        return -1;
    }
    const std::string& out() const { return mOut; }
    const std::string& err() const { return mErr; }

  private:
    void pump(int milliseconds) {
        pollfd fds[2] = {{mOutFd, POLLIN, 0}, {mErrFd, POLLIN, 0}};
        poll(fds, 2, milliseconds);
        char buffer[4096];
        for (auto [fd, text] : {std::pair{mOutFd, &mOut}, std::pair{mErrFd, &mErr}}) {
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                text->append(buffer, static_cast<size_t>(n));
            }
        }
    }
    bool exited() {
        if (mExited) {
            return true;
        }
        int status = 0;
        if (waitpid(mPid, &status, WNOHANG) == mPid) {
            mExited = true;
            mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return mExited;
    }

    pid_t mPid = -1;
    int mOutFd = -1;
    int mErrFd = -1;
    bool mExited = false;
    int mStatus = -1;
    std::string mOut;
    std::string mErr;
    size_t mSeen = 0;
};

// Output of a shell command, bounded in time.
std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(("timeout 15 " + command).c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        pclose(pipe);
    }
    return output;
}

class PlayTest : public ::testing::Test {
  protected:
    explicit PlayTest(bool resettingDisplay = false) : mDisplay(resettingDisplay) {}

    void SetUp() override {
        const char* binary = std::getenv("PEBBLERUN_BINARY");
        mBinary = binary != nullptr ? binary : PEBBLERUN_BINARY_DEFAULT;
        ASSERT_TRUE(fs::exists(mBinary)) << mBinary;
        ASSERT_TRUE(fs::exists(sourceDir() / "res/models/marble.obj"))
            << "the generated assets are missing; build first";
        ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
        ASSERT_TRUE(mDisplay.waitReady()) << "Xvfb takes no connections on " << mDisplay.name();

        fs::create_directory_symlink(sourceDir() / "shader", "shader");
        for (const char* folder : {"models", "textures", "sounds", "music", "fonts"}) {
            if (fs::exists(sourceDir() / "res" / folder)) {
                fs::create_directories("res");
                fs::create_directory_symlink(sourceDir() / "res" / folder,
                                             fs::path("res") / folder);
            }
        }
        dir.write("config.json", R"({
            "paths": {"levels": "e2e/"},
            "system": {"width": 160, "height": 120, "vsync": false, "win-delay": 0.5,
                       "msaa-samples": 1, "shadow-size": 512},
            "sounds": [], "music": []
        })");
        dir.write("res/e2e/levels.json", R"(["walk.json", "fall.json", "end.json"])");
        // A marble at rest on a big floor.
        dir.write("res/e2e/walk.json", R"({
            "player": {"spawn": [0, 0.5, 0]},
            "camera": {"pitch": 20},
            "objects": [{"model": "platform_20x20.obj", "position": [0, -0.5, 0],
                         "collision": "box"}]
        })");
        // The marble drops onto the goal by itself.
        dir.write("res/e2e/fall.json", R"({
            "player": {"spawn": [0, 3, 0]},
            "objects": [{"model": "platform_20x20.obj", "position": [0, -0.5, 0],
                         "collision": "box"},
                        {"model": "goal.obj", "position": [0, 0.5, 0], "win": true,
                         "collision": "box"}]
        })");
        dir.write("res/e2e/end.json", R"({"objects": []})");
    }

    std::string x(const std::string& command) {
        return run("env DISPLAY=" + mDisplay.name() + " " + command);
    }
    // Holds a key long enough for the game's update steps to see it.
    void press(const std::string& key, std::chrono::milliseconds hold = 200ms) {
        x("xdotool keydown " + key);
        std::this_thread::sleep_for(hold);
        x("xdotool keyup " + key);
        std::this_thread::sleep_for(100ms);
    }
    // The window's pixels.
    std::vector<unsigned char> screenshot() {
        const std::string file = (dir.path() / "shot.xwd").string();
        x("xwd -silent -id " + mWindow + " -out " + file);
        std::ifstream in(file, std::ios::binary);
        std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        if (data.size() < 100) {
            return {};
        }
        const auto word = [&](size_t index) {
            const unsigned char* p = &data[index * 4];
            return size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | size_t(p[3]);
        };
        const size_t pixels = word(0) + word(19) * 12; // header, then the colour map
        return pixels < data.size() ? std::vector<unsigned char>(data.begin() + pixels, data.end())
                                    : std::vector<unsigned char>{};
    }
    // The window's pixels once they have stood still for `still`: a frame may take seconds on a
    // loaded machine or under the sanitizers, so waiting for the picture beats guessing a delay.
    std::vector<unsigned char> settledScreenshot(std::chrono::milliseconds still = 3000ms,
                                                 std::chrono::seconds timeout = 90s) {
        const auto end = Clock::now() + timeout;
        auto last = screenshot();
        auto since = Clock::now();
        while (Clock::now() < end) {
            std::this_thread::sleep_for(250ms);
            auto shot = screenshot();
            if (difference(last, shot) >= 0.001) {
                last = std::move(shot);
                since = Clock::now();
            } else if (Clock::now() - since >= still) {
                return shot;
            }
        }
        return last;
    }
    // Holds a key until the picture differs from `reference` by more than `threshold` (or the
    // timeout passes) and returns that difference.
    double holdUntilChanged(const std::string& key, const std::vector<unsigned char>& reference,
                            double threshold, std::chrono::seconds timeout = 60s) {
        x("xdotool keydown " + key);
        const auto end = Clock::now() + timeout;
        double changed = difference(reference, screenshot());
        while (changed <= threshold && Clock::now() < end) {
            std::this_thread::sleep_for(100ms);
            changed = difference(reference, screenshot());
        }
        x("xdotool keyup " + key);
        return changed;
    }
    // Share of the bytes two pictures differ in.
    static double difference(const std::vector<unsigned char>& a,
                             const std::vector<unsigned char>& b) {
        if (a.empty() || a.size() != b.size()) {
            return 1.0;
        }
        size_t differing = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            differing += a[i] != b[i] ? 1 : 0;
        }
        return double(differing) / double(a.size());
    }

    TempWorkdir dir;
    PrivateDisplay mDisplay;
    std::string mBinary;
    std::string mWindow;
};

TEST_F(PlayTest, PauseRollWinAndQuit) {
    GameProcess game(mBinary, mDisplay.name());
    ASSERT_TRUE(game.waitFor("Message: Level loader: Successfully loaded: res/e2e/walk.json\n"))
        << game.out() << game.err();
    std::istringstream(x("xdotool search --sync --name '^Pebblerun$'")) >> mWindow;
    ASSERT_FALSE(mWindow.empty()) << "no game window";
    x("xdotool windowfocus --sync " + mWindow);
    settledScreenshot(); // the marble settles

    // Paused, holding W changes nothing.
    press("p");
    ASSERT_TRUE(game.waitFor("Paused\n")) << game.out();
    const auto paused = settledScreenshot();
    ASSERT_FALSE(paused.empty());
    press("w", 700ms);
    EXPECT_LT(difference(paused, settledScreenshot()), 0.001);
    press("p");
    ASSERT_TRUE(game.waitFor("Unpaused\n")) << game.out();

    // Running, the picture stands still until W rolls the marble.
    const auto before = settledScreenshot();
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(difference(before, screenshot()), 0.001) << "the scene is at rest";
    EXPECT_GT(holdUntilChanged("w", before, 0.05), 0.05) << "W moves the marble and the camera";

    // Level 2 by its key: the marble falls onto the goal, the win is recorded and, after the
    // win delay, the next level follows.
    press("2");
    ASSERT_TRUE(game.waitFor("Message: Level loader: Successfully loaded: res/e2e/fall.json\n"))
        << game.out();
    ASSERT_TRUE(game.waitFor("Level fall.json finished after 0 s.\n"
                             "Congratulations! That's a new record!\n"))
        << game.out();
    ASSERT_TRUE(game.waitFor("Message: Level loader: Successfully loaded: res/e2e/end.json\n"))
        << game.out();
    EXPECT_NE(dir.read("records.json").find("\"fall.json\""), std::string::npos)
        << dir.read("records.json");

    press("Escape");
    EXPECT_EQ(game.waitExit(10s), 0) << game.err();
}

class ResettingDisplayPlayTest : public PlayTest {
  protected:
    ResettingDisplayPlayTest() : PlayTest(true) {}
};

// A server that resets when its last client leaves drops the connections that arrive while it
// does; the game used to measure the screen through a connection of its own before opening its
// window, and one start in three ended in an abort. Each start here opens the window, loads the
// first level and quits by Escape; the server resets after each.
TEST_F(ResettingDisplayPlayTest, StartsEveryTimeOnAServerThatResets) {
    for (int start = 0; start < 5; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        GameProcess game(mBinary, mDisplay.name());
        ASSERT_TRUE(game.waitFor("Message: Level loader: Successfully loaded: res/e2e/walk.json\n"))
            << game.out() << game.err();
        std::string window;
        std::istringstream(x("xdotool search --sync --name '^Pebblerun$'")) >> window;
        ASSERT_FALSE(window.empty()) << "no game window";
        x("xdotool windowfocus --sync " + window);
        press("Escape");
        EXPECT_EQ(game.waitExit(20s), 0) << game.err();
    }
}

} // namespace
