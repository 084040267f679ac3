// bash completion written from the command definitions themselves, so it cannot drift from them.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace pst::cli {
namespace {

// What one command line level offers: its words, the options that take a value, and the values
// of those that take one of a list.
struct Level {
    std::string path;  // " params read" for that level, "" at the top
    std::vector<std::string> words;
    std::vector<std::string> valueOptions;
    std::vector<std::pair<std::string, std::string>> choices;  // option, "a b c"
};

// The words between the braces of a list check ("TEXT:{nam,mip,others}"), spaced apart.
std::string ChoicesOf(const std::string& typeName) {
    const size_t open = typeName.find('{');
    const size_t close = typeName.find('}', open);
    if (open == std::string::npos || close == std::string::npos) return {};
    std::string list = typeName.substr(open + 1, close - open - 1);
    for (char& c : list)
        if (c == ',') c = ' ';
    return list;
}

bool Hidden(const CLI::App* app) { return app->get_group().empty(); }

// Options of `app` and of the levels above it: global options may stand after the command.
void AddOptions(const CLI::App* app, Level& level) {
    for (const CLI::App* at = app; at; at = at->get_parent())
        for (const CLI::Option* option : at->get_options()) {
            if (option->get_positional()) continue;
            for (const std::string& name : option->get_lnames()) {
                const std::string word = "--" + name;
                // --help stands at every level.
                if (std::find(level.words.begin(), level.words.end(), word) != level.words.end())
                    continue;
                level.words.push_back(word);
                if (option->get_expected_min() == 0) continue;
                level.valueOptions.push_back(word);
                if (std::string list = ChoicesOf(option->get_type_name()); !list.empty())
                    level.choices.emplace_back(word, std::move(list));
            }
        }
}

void Collect(const CLI::App* app, const std::string& path, std::vector<Level>& levels) {
    Level level{path, {}, {}, {}};
    const auto subs = app->get_subcommands([](const CLI::App* sub) { return !Hidden(sub); });
    for (const CLI::App* sub : subs) level.words.push_back(sub->get_name());
    AddOptions(app, level);
    levels.push_back(std::move(level));
    for (const CLI::App* sub : subs) Collect(sub, path + " " + sub->get_name(), levels);
}

std::string Joined(const std::vector<std::string>& words, const char* between) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
    return text;
}

void PrintBashCompletion(const CLI::App& root, std::ostream& out) {
    std::vector<Level> levels;
    Collect(&root, "", levels);
    out << "# bash completion for mv215pst-cli, written by `mv215pst-cli completion bash`\n"
           "_mv215pst_cli() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local path=\"\" i words=\"\"\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case \"$path ${COMP_WORDS[i]}\" in\n";
    std::vector<std::string> paths;
    for (const Level& level : levels)
        if (!level.path.empty()) paths.push_back("\"" + level.path + "\"");
    out << "            " << Joined(paths, "|")
        << ") path=\"$path ${COMP_WORDS[i]}\" ;;\n"
           "        esac\n"
           "    done\n"
           "    case \"$path\" in\n";
    for (const Level& level : levels) {
        out << "        \"" << level.path << "\")\n";
        if (!level.valueOptions.empty()) {
            out << "            case \"$prev\" in\n";
            for (const auto& [option, list] : level.choices)
                out << "                " << option << ") words=\"" << list << "\" ;;\n";
            // A value of any other kind: the shell's own completion (files).
            out << "                " << Joined(level.valueOptions, "|") << ") ;;\n";
            out << "                *) words=\"" << Joined(level.words, " ") << "\" ;;\n"
                << "            esac ;;\n";
        } else {
            out << "            words=\"" << Joined(level.words, " ") << "\" ;;\n";
        }
    }
    out << "    esac\n"
           "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
           "    return 0\n"
           "}\n"
           "complete -o default -F _mv215pst_cli mv215pst-cli\n";
}

}  // namespace

void AddCompletionCommand(CLI::App& app, int& exitCode) {
    // Hidden: for the package's build and for a user's ~/.bashrc, not for the help.
    auto* cmd = app.add_subcommand("completion", "Print the bash completion of this program");
    cmd->group("");
    // The callback keeps the option's value alive: CLI11 writes to it after this returns.
    auto shell = std::make_shared<std::string>("bash");
    cmd->add_option("shell", *shell, "The shell (bash)")->check(CLI::IsMember({"bash"}));
    cmd->callback([&app, &exitCode, shell] {
        PrintBashCompletion(app, std::cout);
        exitCode = kExitOk;
    });
}

}  // namespace pst::cli
