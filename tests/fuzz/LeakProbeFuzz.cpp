// Not a fuzz target of the game: a check of the fuzz targets' leak report. It opens the targets'
// window, so the software OpenGL driver's own blocks are there at exit as they are in the others,
// and an input reading "leak" loses a block of ours. Run over a harmless input it must pass, over
// that one it must fail naming `plantLeak` (tests/fuzz/check-leak-report.sh): a check that passed
// only because leaks went unreported would show here. It also fails when the driver is gone by
// the time of the check, which on most processors leaves no block behind to show it.

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Kept out of line so that the report's stack names it.
__attribute__((noinline)) void plantLeak() {
    void* volatile lost = std::malloc(48);
    std::memset(lost, 1, 48);
    lost = nullptr;
}

// Runs at exit after the window has closed (it is registered first), before the leak check.
void expectDriverLoaded() {
    if (!GlDriver::loaded()) {
        std::fputs("Leak probe: the OpenGL driver was unloaded before the leak check\n", stderr);
        std::_Exit(3);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::enterScratchFolderQuietly();
    std::atexit(expectDriverLoaded);
    fuzzsupport::openWindow();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 4 && std::memcmp(data, "leak", 4) == 0) {
        plantLeak();
    }
    return 0;
}
