// The bash completion that mv215pst-cli prints from its own command definitions, run in bash.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/CliRun.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using namespace std::chrono_literals;

class CliCompletionTest : public ::testing::Test {
protected:
    CliCompletionTest() {
        const test::CliRun printed = test::RunCli({"completion", "bash"});
        EXPECT_EQ(printed.exit, 0) << printed.output;
        test::WriteFile(script, printed.output);
    }
    // What bash offers for the last word of `words` (the program's name first).
    std::set<std::string> Offered(const std::vector<std::string>& words) const {
        std::string array;
        for (const std::string& word : words) array += " '" + word + "'";
        test::ChildProcess shell(
            "/bin/bash", {"-c", "source '" + script + "' && COMP_WORDS=(" + array +
                                    ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
                                    " && _mv215pst_cli && printf '%s\\n' \"${COMPREPLY[@]}\""});
        EXPECT_EQ(shell.WaitExit(30s), 0) << shell.Output();
        std::set<std::string> offered;
        std::istringstream lines(shell.Output());
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) offered.insert(line);
        return offered;
    }

    test::TempDir dir;
    const std::string script = dir.File("mv215pst-cli.bash");
};

// The commands of the help, as bash must offer them.
std::vector<std::string> HelpCommands(const std::vector<std::string>& path) {
    std::vector<std::string> args = path;
    args.push_back("--help");
    const std::string help = test::RunCli(args).output;
    std::vector<std::string> names;
    std::istringstream lines(help);
    bool inList = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Subcommands:")) {
            inList = true;
        } else if (inList && line.starts_with("  ") && line.size() > 2 && line[2] != ' ') {
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        } else if (inList && !line.starts_with(" ")) {
            inList = false;
        }
    }
    return names;
}

TEST_F(CliCompletionTest, OffersTheCommandsOfTheHelpAndNoHiddenOne) {
    for (const std::vector<std::string>& path :
         {std::vector<std::string>{}, std::vector<std::string>{"params"},
          std::vector<std::string>{"station"}, std::vector<std::string>{"image"}}) {
        SCOPED_TRACE(path.empty() ? "top" : path.front());
        const auto commands = HelpCommands(path);
        ASSERT_FALSE(commands.empty());
        std::vector<std::string> words = {"mv215pst-cli"};
        words.insert(words.end(), path.begin(), path.end());
        words.push_back("");
        const auto offered = Offered(words);
        for (const std::string& command : commands) EXPECT_TRUE(offered.count(command)) << command;
        EXPECT_FALSE(offered.count("completion"));
        // Global options stand after the command as well.
        EXPECT_TRUE(offered.count("--port"));
    }
}

TEST_F(CliCompletionTest, CompletesWordsOptionsAndTheirValues) {
    using Words = std::vector<std::string>;
    using Set = std::set<std::string>;
    struct Case {
        Words words;
        Set offered;
    };
    const Case cases[] = {
        {{"mv215pst-cli", "par"}, {"params"}},
        {{"mv215pst-cli", "params", "r"}, {"read"}},
        {{"mv215pst-cli", "--port", "/dev/ttyUSB1", "info", "--js"}, {"--json"}},
        {{"mv215pst-cli", "params", "read", "--pa"}, {"--page"}},
        {{"mv215pst-cli", "params", "read", "--page", ""}, {"nam", "mip", "others"}},
        {{"mv215pst-cli", "wait", "--state", ""}, {"application", "bootloader", "forced"}},
        // A file: nothing from the words, so bash completes file names.
        {{"mv215pst-cli", "params", "read", "--out", ""}, {}},
        {{"mv215pst-cli", "--home", ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back().empty() ? c.words[c.words.size() - 2] : c.words.back());
        EXPECT_EQ(Offered(c.words), c.offered);
    }
}

}  // namespace
}  // namespace pst
