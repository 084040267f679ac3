#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "logging/IniFile.h"
#include "logging/ToolEnvironment.h"
#include "support/TempDir.h"

namespace pst::test {

// A fresh home folder, and the tool's environment (logger, text table) started on it for the
// life of the test once Start is called.
class ToolHome {
public:
    ToolHome() { std::filesystem::create_directories(Path()); }
    ~ToolHome() {
        if (m_started) StopToolEnvironment();
    }
    ToolHome(const ToolHome&) = delete;
    ToolHome& operator=(const ToolHome&) = delete;

    std::string Path() const { return m_dir.File("home"); }
    std::string File(const std::string& name) const { return Path() + "/" + name; }
    std::string Config() const { return File("ToolCfg.ini"); }
    // A folder beside the home folder.
    std::string Folder(const std::string& name) const {
        std::filesystem::create_directories(m_dir.File(name));
        return m_dir.File(name);
    }
    void WriteConfig(const std::string& text) const { WriteFile(Config(), text); }
    std::optional<std::string> Stored(const char* section, const char* key) const {
        return IniFile(Config()).Lookup(section, key);
    }
    // Today's operation log, line by line, without the time stamps.
    std::vector<std::string> OperationLog() const {
        std::vector<std::string> lines;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(File("log"), ec)) {
            if (!entry.path().filename().string().starts_with("Opr")) continue;
            std::istringstream text(ReadFile(entry.path().string()));
            for (std::string line; std::getline(text, line);) {
                while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                    line.pop_back();
                // "[HH:MM:SS] " precedes every entry.
                if (line.size() > 11) lines.push_back(line.substr(11));
            }
        }
        return lines;
    }
    // Fills the home folder from the shipped defaults where it lacks them and starts the logger
    // and the text table on it.
    void Start() {
        StartToolEnvironment(Path());
        m_started = true;
    }

private:
    TempDir m_dir;
    bool m_started = false;
};

// The text of INI sections, each with its keys.
using IniSections = std::map<std::string, std::map<std::string, std::string>>;
inline std::string IniText(const IniSections& sections) {
    std::string text;
    for (const auto& [section, keys] : sections) {
        text += "[" + section + "]\n";
        for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
    }
    return text;
}

}  // namespace pst::test
