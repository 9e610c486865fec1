// Level content that players send each other, played in the real game. Each case is one level
// with something hostile in it (a model, an image, an objects file, an animation, a parent chain,
// a settings file that is no file) and runs `pebblerun` as a child process on a private display,
// bounded in time and memory: the game must load the level, play it to its win (the marble drops
// onto the goal), move on to the next level and quit on Escape with status 0, saying what it made
// of the content. A child that takes longer is reported as a hang of that case, one that grows
// past the memory bound as exhausting it.
#include "support/PrivateDisplay.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A case takes a few seconds on an idle machine (under the sanitizers some more): the bound is
// there to tell a hang from a slow start, not to time the game.
constexpr auto kCaseTime = 120s;
// The game with its window and the software renderer stays well under both. The address space
// bound makes a huge allocation fail at once; the sanitizers reserve terabytes of it, so there
// only the resident size is watched.
constexpr unsigned long long kAddressSpace = 4ull << 30;
constexpr unsigned long long kResident = 2ull << 30;

// The game as a child process in a process group of its own, its standard output and error in
// one stream (in the order it wrote them: the game writes from one thread). Every wait ends at
// the case's deadline or when the child grows past the resident bound; the child is killed then.
class BoundedGame {
  public:
    enum class Outcome { Found, Exited, Hung, Exhausted };

    BoundedGame(const std::string& binary, const std::vector<std::string>& arguments,
                const std::string& display)
        : mDeadline(Clock::now() + kCaseTime) {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        mPid = fork();
        if (mPid == 0) {
            setpgid(0, 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(out[0]);
            close(out[1]);
            if (!kSanitized) {
                const rlimit limit{kAddressSpace, kAddressSpace};
                setrlimit(RLIMIT_AS, &limit);
            }
            setenv("DISPLAY", display.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        mFd = out[0];
        fcntl(mFd, F_SETFL, O_NONBLOCK);
    }
    ~BoundedGame() {
        stop();
        if (mFd >= 0) {
            close(mFd);
        }
    }
    BoundedGame(const BoundedGame&) = delete;
    BoundedGame& operator=(const BoundedGame&) = delete;

    // Waits until the output holds `text`.
    Outcome waitFor(const std::string& text) {
        for (;;) {
            pump(100);
            if (mOut.find(text) != std::string::npos) {
                return Outcome::Found;
            }
            if (const auto ended = check()) {
                pump(0);
                return mOut.find(text) != std::string::npos ? Outcome::Found : *ended;
            }
        }
    }
    // Waits until the child ends.
    Outcome waitExit() {
        for (;;) {
            pump(100);
            if (const auto ended = check()) {
                pump(0);
                return *ended;
            }
        }
    }

    const std::string& out() const { return mOut; }
    // How the child ended, or why it was stopped, for the failure messages.
    std::string describe() const {
        std::ostringstream text;
        if (mHung) {
            text << "no end within " << kCaseTime.count() << " s: it hangs";
        } else if (mExhausted) {
            text << "more than " << (kResident >> 20) << " MiB resident: it exhausts memory";
        } else if (WIFEXITED(mStatus)) {
            text << "exit status " << WEXITSTATUS(mStatus);
        } else if (WIFSIGNALED(mStatus)) {
            text << "ended by signal " << WTERMSIG(mStatus) << " (" << strsignal(WTERMSIG(mStatus))
                 << ")";
        } else {
            text << "still running";
        }
        text << "; at most " << (mPeakKb >> 10) << " MiB resident";
        return text.str();
    }
    bool exitedNormally() const {
        return mPid > 0 && !mHung && !mExhausted && mReaped && WIFEXITED(mStatus) &&
               WEXITSTATUS(mStatus) == 0;
    }

  private:
    void pump(int milliseconds) {
        pollfd wait{mFd, POLLIN, 0};
        poll(&wait, 1, milliseconds);
        char buffer[4096];
        ssize_t n;
        while ((n = read(mFd, buffer, sizeof buffer)) > 0) {
            mOut.append(buffer, static_cast<size_t>(n));
        }
    }
    // The outcome once the child has ended or was stopped at a bound; nothing while it runs.
    std::optional<Outcome> check() {
        if (mPid <= 0) {
            return Outcome::Exited;
        }
        if (!mReaped) {
            rusage usage{};
            if (wait4(mPid, &mStatus, WNOHANG, &usage) == mPid) {
                mReaped = true;
                mPeakKb = std::max(mPeakKb, static_cast<unsigned long long>(usage.ru_maxrss));
                return Outcome::Exited;
            }
        } else {
            return Outcome::Exited;
        }
        const unsigned long long resident = residentKb();
        mPeakKb = std::max(mPeakKb, resident);
        if (resident << 10 > kResident) {
            mExhausted = true;
            stop();
            return Outcome::Exhausted;
        }
        if (Clock::now() > mDeadline) {
            mHung = true;
            stop();
            return Outcome::Hung;
        }
        return std::nullopt;
    }
    unsigned long long residentKb() const {
        std::ifstream status("/proc/" + std::to_string(mPid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::strtoull(line.c_str() + 6, nullptr, 10);
            }
        }
        return 0;
    }
    void stop() {
        if (mPid > 0 && !mReaped) {
            kill(-mPid, SIGKILL);
            rusage usage{};
            wait4(mPid, &mStatus, 0, &usage);
            mReaped = true;
            mPeakKb = std::max(mPeakKb, static_cast<unsigned long long>(usage.ru_maxrss));
        }
    }

    Clock::time_point mDeadline;
    pid_t mPid = -1;
    int mFd = -1;
    int mStatus = 0;
    bool mReaped = false;
    bool mHung = false;
    bool mExhausted = false;
    unsigned long long mPeakKb = 0;
    std::string mOut;
};

// Output of a shell command on `display`, bounded in time.
std::string onDisplay(const std::string& display, const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(("timeout 60 env DISPLAY=" + display + " " + command).c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        pclose(pipe);
    }
    return output;
}

// What the settings file of a case is.
enum class Settings { Written, Fifo, Folder };

struct HostileCase {
    const char* name;
    // Files of tests/fixtures/hostile/ put beside the game's models.
    std::vector<const char*> models;
    // The level's entries after its floor and goal, as JSON array elements with a leading comma.
    std::string (*entries)();
    Settings settings;
    // Texts the console must hold, each at the start of a line: whole lines end in a line feed,
    // consecutive ones in one text.
    std::vector<std::string> expected;
};

// The case's name stands for it in the test's output.
void PrintTo(const HostileCase& hostile, std::ostream* out) {
    *out << hostile.name;
}

std::string text(const char* entries) {
    return entries;
}

// An object whose position animation has `keyframes` keyframes of 1 s, tuned by `tuning`.
std::string longAnimation(int keyframes, const std::string& tuning) {
    std::ostringstream out;
    out << R"(, {"name": "mover", "posanimation": [)";
    for (int i = 0; i < keyframes; ++i) {
        out << (i ? ", " : "") << R"({"position": [0, 0, )" << i % 7 << R"(], "duration": 1})";
    }
    out << "], " << tuning << "}";
    return out.str();
}

// `length` objects, each the parent of the next.
std::string parentChain(int length) {
    std::ostringstream out;
    for (int i = 0; i < length; ++i) {
        out << R"(, {"name": "link)" << i << '"';
        if (i > 0) {
            out << R"(, "parent": "link)" << i - 1 << '"';
        }
        out << R"(, "position": [0, 0.001, 0]})";
    }
    return out.str();
}

// The first link of a chain that would hang below 64 others (the floor and the goal come first).
const char* const kFirstTooDeep =
    "Error: Level loader: Object entry 67 (\"link65\") would be more than 64 parents deep; it is "
    "placed without its parent \"link64\" in: res/levels/hostile.json\n";

const HostileCase kCases[] = {
    // Material libraries whose lines before the first material name a texture, in a file that
    // does not end in ".mtl": the model itself, and a text file.
    {"MaterialLibraryIsTheModel",
     {"selfmtl.obj"},
     [] { return text(R"(, {"model": "selfmtl.obj", "position": [0, 1, -3]})"); },
     Settings::Written,
     {"Error: Assimp (res/models/selfmtl.obj): Validation failed: aiScene::mNumMeshes is 0. At "
      "least one mesh must be there\n"}},
    {"MaterialLibraryIsATextFile",
     {"libtxt.obj", "lib.txt"},
     [] { return text(R"(, {"model": "libtxt.obj", "position": [0, 1, -3]})"); },
     Settings::Written,
     {"Processing model res/models/libtxt.obj\n"}},
    // An accessor longer than its buffer.
    {"GltfAccessorPastItsBuffer",
     {"overread.gltf"},
     [] { return text(R"(, {"model": "overread.gltf", "position": [0, 1, -3]})"); },
     Settings::Written,
     {"Error: Assimp (res/models/overread.gltf): Accessor 2 reaches byte 120 of buffer view 0, "
      "which holds 108 bytes\n"}},
    // Moving hulls with a corner at no finite place, or at one so far out that the collision
    // tests overflow on them.
    {"ModelVertexIsNotANumber",
     {"nanvertex.off"},
     [] {
         return text(R"(, {"model": "nanvertex.off", "position": [0, 1, -3], "mass": 1,)"
                     R"( "collision": "convex"})");
     },
     Settings::Written,
     {"Error: Assimp (res/models/nanvertex.off): Vertex 0 of mesh 0 is not at a finite "
      "position\n"}},
    {"ModelVertexIsFarOut",
     {"farvertex.off"},
     [] {
         return text(R"(, {"model": "farvertex.off", "position": [0, 1, -3], "mass": 1,)"
                     R"( "collision": "convex"})");
     },
     Settings::Written,
     {"Error: Assimp (res/models/farvertex.off): Vertex 0 of mesh 0 lies more than 1000000 "
      "from the model's origin\n"}},
    // Files that open but fail as they are read.
    {"ObjectsFileIsProcSelfMem",
     {},
     [] { return text(R"(, {"object": "/proc/self/mem"})"); },
     Settings::Written,
     {"Error: Level loader: Could not open objects file: /proc/self/mem\n"}},
    {"ObjectsFileIsProcSelfPagemap",
     {},
     [] { return text(R"(, {"object": "/proc/self/pagemap"})"); },
     Settings::Written,
     {"Error: Level loader: Could not open objects file: /proc/self/pagemap\n"}},
    // A 1 KB PNG that declares 100,000 x 100,000 pixels, as a model's texture.
    {"TextureDeclaresTenGigapixels",
     {"bomb100k.obj", "bomb100k.mtl", "bomb_truncated_100000.png"},
     [] {
         return text(
             R"(, {"model": "bomb100k.obj", "position": [0, 0.1, -3], "scale": [3, 3, 3]})");
     },
     Settings::Written,
     // The largest side a texture may have is the driver's.
     {"Error: FreeImage: Could not load res/models/bomb_truncated_100000.png: 100000 x 100000 "
      "pixels is more than the ",
      "Error: Texture: res/models/bomb_truncated_100000.png not loaded\n"}},
    // Animations that start or run so far into their keyframes that stepping through them one by
    // one would never end.
    {"AnimationStartsFarIntoItsKeyframes",
     {},
     [] { return longAnimation(20000, R"("posanioffset": 5e7)"); },
     Settings::Written,
     {}},
    {"AnimationRunsThroughItsKeyframesAtOnce",
     {},
     [] { return longAnimation(20000, R"("posanispeed": 3e9)"); },
     Settings::Written,
     {}},
    // Parent chains far deeper than any level needs.
    {"ParentChainOf20000",
     {},
     [] { return parentChain(20000); },
     Settings::Written,
     {kFirstTooDeep}},
    {"ParentChainOf100000",
     {},
     [] { return parentChain(100000); },
     Settings::Written,
     {kFirstTooDeep}},
    // An objects file that is a FIFO (opening it would wait for a writer) or a folder.
    {"ObjectsFileIsAFifo",
     {},
     [] { return text(R"(, {"object": "res/levels/fifo.json"})"); },
     Settings::Written,
     {"Error: Level loader: Could not open objects file: res/levels/fifo.json\n"}},
    {"ObjectsFileIsAFolder",
     {},
     [] { return text(R"(, {"object": "res/levels/folder.json"})"); },
     Settings::Written,
     {"Error: Level loader: Could not open objects file: res/levels/folder.json\n"}},
    // The settings file is a FIFO or a folder: the built-in settings hold.
    {"ConfigIsAFifo",
     {},
     [] { return text(""); },
     Settings::Fifo,
     {"Error: Config: Could not load config: config.json\n"
      "Error: Config: config.json is not a regular file\n"}},
    {"ConfigIsAFolder",
     {},
     [] { return text(""); },
     Settings::Folder,
     {"Error: Config: Could not load config: config.json\n"
      "Error: Config: config.json is a folder, not a file\n"}},
};

class HostileContent : public ::testing::TestWithParam<HostileCase> {
  protected:
    void SetUp() override {
        const char* binary = std::getenv("PEBBLERUN_BINARY");
        mBinary = binary != nullptr ? binary : PEBBLERUN_BINARY_DEFAULT;
        ASSERT_TRUE(fs::exists(mBinary)) << mBinary;
        ASSERT_TRUE(fs::exists(sourceDir() / "res/models/marble.obj"))
            << "the generated assets are missing; build first";
        ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
        ASSERT_TRUE(mDisplay.waitReady()) << "Xvfb takes no connections on " << mDisplay.name();

        // A portable copy of the game: its shaders and assets, with the case's models beside
        // the shipped ones and the case's level first.
        fs::create_directory_symlink(sourceDir() / "shader", "shader");
        for (const char* folder : {"textures", "sounds", "music", "fonts"}) {
            if (fs::exists(sourceDir() / "res" / folder)) {
                fs::create_directories("res");
                fs::create_directory_symlink(sourceDir() / "res" / folder,
                                             fs::path("res") / folder);
            }
        }
        fs::create_directories("res/models");
        for (const auto& model : fs::directory_iterator(sourceDir() / "res/models")) {
            fs::create_symlink(model.path(), fs::path("res/models") / model.path().filename());
        }
        const HostileCase& hostile = GetParam();
        for (const char* model : hostile.models) {
            fs::copy_file(sourceDir() / "tests/fixtures/hostile" / model,
                          fs::path("res/models") / model);
        }
        // Named as objects files by the cases that are about them.
        fs::create_directories("res/levels/folder.json");
        ASSERT_EQ(mkfifo("res/levels/fifo.json", 0644), 0);
        dir.write("res/levels/levels.json", R"(["hostile.json", "end.json"])");
        // The marble drops onto the goal by itself; the next level has nothing in it.
        dir.write(
            "res/levels/hostile.json",
            R"({"player": {"spawn": [0, 3, 0]}, "objects": [)"
            R"({"model": "platform_20x20.obj", "position": [0, -0.5, 0], "collision": "box"},)"
            R"({"model": "goal.obj", "position": [0, 0.5, 0], "win": true, "collision": "box"})" +
                hostile.entries() + "]}");
        dir.write("res/levels/end.json", R"({"objects": []})");
        switch (hostile.settings) {
        case Settings::Written:
            dir.write("config.json", R"({
                "system": {"vsync": false, "win-delay": 0.5, "msaa-samples": 1,
                           "shadow-size": 512},
                "sounds": [], "music": []
            })");
            break;
        case Settings::Fifo:
            ASSERT_EQ(mkfifo("config.json", 0644), 0);
            break;
        case Settings::Folder:
            fs::create_directories("config.json");
            break;
        }
    }

    TempWorkdir dir;
    PrivateDisplay mDisplay;
    std::string mBinary;
};

TEST_P(HostileContent, IsPlayedThroughWithoutHangingCrashingOrExhaustingTheGame) {
    const HostileCase& hostile = GetParam();
    SCOPED_TRACE(hostile.name);
    // A small window: the frames are not what is tested.
    BoundedGame game(mBinary, {"160", "120"}, mDisplay.name());
    const auto reached = game.waitFor("Message: Level loader: Successfully loaded: "
                                      "res/levels/end.json\n");
    ASSERT_EQ(reached, BoundedGame::Outcome::Found)
        << hostile.name << ": the level was not played to its end: " << game.describe() << "\n"
        << game.out();

    std::string window;
    std::istringstream(onDisplay(mDisplay.name(), "xdotool search --name '^Pebblerun$'")) >> window;
    ASSERT_FALSE(window.empty()) << hostile.name << ": no game window\n" << game.out();
    onDisplay(mDisplay.name(), "xdotool windowfocus --sync " + window);
    // Held until the game has gone: a command key acts once per press, whenever a step sees it.
    onDisplay(mDisplay.name(), "xdotool keydown Escape");
    game.waitExit();
    onDisplay(mDisplay.name(), "xdotool keyup Escape");
    EXPECT_TRUE(game.exitedNormally()) << hostile.name << ": " << game.describe() << "\n"
                                       << game.out();

    const std::string& out = game.out();
    for (const std::string& line :
         {std::string("Message: Level loader: Successfully loaded: res/levels/hostile.json\n"),
          std::string("Level hostile.json finished after ")}) {
        EXPECT_NE(out.find(line), std::string::npos) << hostile.name << ": " << line << "\n" << out;
    }
    for (const std::string& lines : hostile.expected) {
        EXPECT_NE(("\n" + out).find("\n" + lines), std::string::npos)
            << hostile.name << ": missing \"" << lines << "\"\n"
            << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileContent, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
