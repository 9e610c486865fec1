// The folders of src/ form layers in the order the README gives: a file includes only from its own
// folder and the folders below it. An include against the order fails, naming file and include.
#include "base/RegularFile.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders named in backticks after "Bottom to top: " in `readme`, up to the sentence's end.
std::vector<std::string> layerOrder(const std::string& readme) {
    const std::string lead = "Bottom to top: ";
    const std::size_t start = readme.find(lead);
    if (start == std::string::npos) {
        // With no lead the result is empty. The README test asserts against that, since without an
        // order every folder would count as unknown.
        return {};
    }
    // The search starts at the lead, so full stops before it don't matter. With none after it, end
    // is npos and substr clamps the oversized count to the rest of the text.
    const std::size_t end = readme.find('.', start);
    const std::string list = readme.substr(start + lead.size(), end - start - lead.size());
    std::vector<std::string> order;
    // A name is lowercase letters between two backticks, which leaves out plain words and paths
    // with a slash or dot.
    const std::regex name("`([a-z]+)`");
    for (std::sregex_iterator it(list.begin(), list.end(), name), last; it != last; ++it) {
        order.push_back((*it)[1]);
    }
    return order;
}

// The console log's headers, which every folder may include whatever its layer (the README says
// so beside the order).
const char* const kAnywhere[] = {"core/Log.h", "core/ConsoleSink.h"};

bool includableAnywhere(const std::string& target) {
    return std::find(std::begin(kAnywhere), std::end(kAnywhere), target) != std::end(kAnywhere);
}

std::string readText(const fs::path& path) {
    std::string text;
    // ASSERT_EQ can't be used in a function that returns a value, so a failed read is recorded and
    // the caller goes on with whatever text holds.
    EXPECT_EQ(RegularFile::read(path.string(), text), RegularFile::Status::Ok) << path;
    return text;
}

// One line per include against `order` in the sources under `root`/src, and per folder the order
// lacks. Files directly in src/ (the entry point) stand above every layer.
std::vector<std::string> violations(const fs::path& root, const std::vector<std::string>& order) {
    // The folder's index in order: 0 is the bottom layer and a larger rank is a higher one. An
    // unlisted folder gets order.size(), the value kept in none.
    const auto rank = [&](const std::string& folder) {
        return std::find(order.begin(), order.end(), folder) - order.begin();
    };
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "src")) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no set order; sorting keeps the report the same from run to run.
    std::sort(files.begin(), files.end());
    // Blanks may surround the #. An include in angle brackets or behind // does not match.
    const std::regex include(R"(^\s*#\s*include\s*"([^"]*)\")");
    const std::ptrdiff_t none = std::ptrdiff_t(order.size());
    std::vector<std::string> found;
    for (const fs::path& file : files) {
        const fs::path relative = fs::relative(file, root);
        const fs::path inSrc = fs::relative(file, root / "src");
        if (std::distance(inSrc.begin(), inSrc.end()) < 2) {
            continue;
        }
        const std::string folder = inSrc.begin()->string();
        // Such a file gives one line and its includes are not read, because without a rank there
        // is nothing to compare them with.
        if (rank(folder) == none) {
            found.push_back(relative.string() + ": the folder " + folder + " is not a layer");
            continue;
        }
        std::istringstream lines(readText(file));
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            // Counted before the match test, so that lines without an include move the number on
            // too.
            ++number;
            std::smatch match;
            if (!std::regex_search(line, match, include)) {
                continue;
            }
            const std::string target = match[1];
            const std::size_t slash = target.find('/');
            if (slash == std::string::npos || includableAnywhere(target)) {
                continue; // beside the file itself, or the console log
            }
            const std::string used = target.substr(0, slash);
            const std::string where = relative.string() + ":" + std::to_string(number) +
                                      ": #include \"" + target + "\": ";
            // Tested before the comparison, because none exceeds the rank of a listed folder and
            // would be reported as a higher layer. Equal ranks pass both branches: a folder may
            // include from itself.
            if (rank(used) == none) {
                found.push_back(where + used + " is not a layer");
            } else if (rank(used) > rank(folder)) {
                found.push_back(where + folder + " is below " + used);
            }
        }
    }
    return found;
}

// An empty list gives an empty string, so a comparison with "" passes on no violations and
// otherwise prints them in full.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(LayerOrder, EveryIncludeOfTheGameFollowsTheReadmesOrder) {
    const std::vector<std::string> order = layerOrder(readText(sourceDir() / "README.md"));
    ASSERT_FALSE(order.empty()) << "the README's Development section gives no order of layers";
    std::vector<std::string> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(sourceDir() / "src")) {
        if (entry.is_directory()) {
            folders.push_back(entry.path().filename().string());
        }
    }
    // A sorted copy, because order itself must keep its sequence for the ranks. Comparing sorted
    // lists, not sets, also catches a folder named twice.
    std::vector<std::string> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(sorted, folders) << "every folder of src/ is a layer, named once";
    EXPECT_EQ(joined(violations(sourceDir(), order)), "");
}

TEST(LayerOrder, AnIncludeAgainstTheOrderIsNamedWithItsFileAndLine) {
    struct Case {
        const char* file;
        const char* text;
        const char* expected; // the violations, one a line
    };
    const Case cases[] = {
        {"src/low/A.h", "#include \"low/B.h\"\n#include <vector>\n#include \"Beside.h\"\n", ""},
        {"src/high/A.cpp", "#include \"low/B.h\"\n  #  include \"high/C.h\"\n", ""},
        {"src/main.cpp", "#include \"high/A.h\"\n", ""},
        {"src/low/A.cpp", "// why\n#include \"low/A.h\"\n#include \"high/C.h\"\n",
         "src/low/A.cpp:3: #include \"high/C.h\": low is below high\n"},
        {"src/low/deeper/A.cpp", "#include \"high/C.h\"\n",
         "src/low/deeper/A.cpp:1: #include \"high/C.h\": low is below high\n"},
        {"src/high/A.cpp", "#include \"other/C.h\"\n",
         "src/high/A.cpp:1: #include \"other/C.h\": other is not a layer\n"},
        {"src/other/A.cpp", "#include \"low/C.h\"\n",
         "src/other/A.cpp: the folder other is not a layer\n"},
        {"src/low/A.cpp", "#include \"core/Log.h\"\n#include \"core/ConsoleSink.h\"\n", ""},
        {"src/low/A.cpp", "#include \"core/Game.h\"\n",
         "src/low/A.cpp:1: #include \"core/Game.h\": low is below core\n"},
    };
    for (const Case& c : cases) {
        TempWorkdir dir;
        dir.write(c.file, c.text);
        EXPECT_EQ(joined(violations(dir.path(), {"low", "high", "core"})), c.expected)
            << c.file << c.text;
    }
}

TEST(LayerOrder, TheOrderIsReadFromTheSentenceThatGivesIt) {
    // The first full stop after the lead is the one in main.cpp. It cuts the list inside that
    // path, whose backtick is left unclosed, so the three complete names remain. The x lies before
    // the lead and the y after the stop.
    EXPECT_EQ(layerOrder("Text `x`. Bottom to top: `core`, `config` and `app` (`src/main.cpp` "
                         "above). More `y`."),
              (std::vector<std::string>{"core", "config", "app"}));
    EXPECT_TRUE(layerOrder("No order here: `core`.").empty());
}

} // namespace
