#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Checks a level set folder before it is played, installed or shared (`pebblerun --check DIR`),
// without a display: every JSON file reads; no file is a link out of the set, a device or a
// pipe; the set's description (set.json) names the set; every model in models/ imports and every
// image in textures/ decodes within the limits below; every level of levels.json loads without a
// loader error; and every level has a reference run, replays/<level>.replay, that finishes as
// recorded, at or under the level's par when tiers.json gives one. The shipped levels' folder is
// checked as the game's own set, with the shipped models and textures. Main thread only; the set
// in force (SetPaths) is the checked one while the check runs and the previous one afterwards.
class SetCheck {
  public:
    // What a set may hold at most, so that a hostile set cannot exhaust the machine.
    static constexpr std::uint32_t kMaxFiles = 10000;
    static constexpr std::uint64_t kMaxBytes = 512ull << 20;      // all files together
    static constexpr std::uint64_t kMaxFileBytes = 64ull << 20;   // one model or image file
    static constexpr std::uint32_t kMaxImageSide = 8192;          // pixels
    static constexpr std::uint64_t kMaxImagePixels = 16ull << 20; // width times height

    struct Result {
        // One line per problem: the file or entry, a colon and what is wrong with it.
        std::vector<std::string> problems;
        std::uint32_t levels = 0;
        std::uint32_t models = 0;
        std::uint32_t images = 0;
        std::uint32_t runs = 0;

        bool ok() const { return problems.empty(); }
        // The last line of `--check`: "Checked DIR: 20 levels, 31 models, 12 images, 20 runs,
        // no problems" (or "1 problem", "2 problems").
        std::string summary(const std::string& folder) const;
    };

    // Checks the set in `folder` as a set named `name` (its records key; the folder's own name
    // when empty).
    static Result check(const std::string& folder, const std::string& name = "");
    // `pebblerun --check DIR`: prints the problems and the summary line on standard output;
    // 0 when there is none, 1 otherwise.
    static int run(int argc, const char* const* argv);
};
