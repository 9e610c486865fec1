#include "support/PrivateDisplay.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

PrivateDisplay::PrivateDisplay(bool resetting, const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    const pid_t parentPid = getpid();
    mPid = fork();
    if (mPid == 0) {
        close(fds[0]);
        // The server goes with the tests, also when they crash or are killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parentPid) {
            _exit(127);
        }
        const std::string fd = std::to_string(fds[1]);
        freopen("/dev/null", "w", stderr);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", resetting ? "-reset" : "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The number may arrive in pieces; it ends with a line feed. Closing the pipe before that
    // makes Xvfb give up.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) {
        mName = ":" + number;
    }
}

PrivateDisplay::~PrivateDisplay() {
    if (mPid <= 0) {
        return;
    }
    // A server asked to end normally is gone at once; one that has not ended after a few
    // seconds (seen on a heavily loaded machine, where a test binary then waited minutes at its
    // exit) is killed, so the tests' own end never waits on the server.
    kill(mPid, SIGTERM);
    for (int tick = 0; tick < 500; ++tick) {
        if (waitpid(mPid, nullptr, WNOHANG) != 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
}

bool PrivateDisplay::waitReady() const {
    if (mName.empty()) {
        return false;
    }
    const std::string probe =
        "env DISPLAY=" + mName + " xdotool getdisplaygeometry >/dev/null 2>&1";
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (std::system(probe.c_str()) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
