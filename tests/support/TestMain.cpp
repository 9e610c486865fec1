#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t gXvfb = 0;

void stopXvfb() {
    if (gXvfb > 0) {
        kill(gXvfb, SIGTERM);
        waitpid(gXvfb, nullptr, 0);
    }
}

// Tests run without a screen: start a private Xvfb when no display is given.
void ensureDisplay() {
    if (std::getenv("DISPLAY") != nullptr) {
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    const pid_t parentPid = getpid();
    gXvfb = fork();
    if (gXvfb == 0) {
        close(fds[0]);
        // The server goes with the tests, also when they crash or are killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parentPid) {
            _exit(127);
        }
        const std::string fd = std::to_string(fds[1]);
        freopen("/dev/null", "w", stderr);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The number may arrive in pieces and ends with a line feed; closing the pipe earlier makes
    // Xvfb give up.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) {
        setenv("DISPLAY", (":" + number).c_str(), 1);
        std::atexit(stopXvfb);
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Whatever reaches the audio device, here or in a game the tests start, plays into OpenAL's
    // silent output rather than the machine's sound card (or none); a test may choose another.
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (!::testing::GTEST_FLAG(list_tests)) {
        ensureDisplay();
    }
    return RUN_ALL_TESTS();
}
