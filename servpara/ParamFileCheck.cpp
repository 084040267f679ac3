/*
 * Goes through a parameter file once, keeping each line with the key it gives and gathering the
 * keys and the problems on the way. Without then builds a text from the kept lines, so it needs a
 * Load before it. Load adds to the lists without emptying them, so one object serves one file.
 */
#include "servpara/ParamFileCheck.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "logging/CheckedFile.h"
#include "servpara/ParamFile.h"

namespace pst {
namespace {

// The carriage return is in the set so that lines ending in CR LF compare like the others; the
// line feed is not needed, as the lines are split at it.
std::string_view Trim(std::string_view s) {
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Changes only a to z, whatever the locale; bytes above ASCII stay as they are.
std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    return upper;
}

}  // namespace

bool ParamFileCheck::Load(const std::string& path) {
    const CheckedFile file = ReadCheckedFile(path, kMaxParamFileSize);
    if (!file.Read()) return false;
    std::string_view content = file.content;
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the mark would stand before the "[" of a first line and hide its section.
    if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());

    std::map<std::string, size_t> sectionLines;  // where each section first stands
    std::map<std::string, size_t> keyLines;
    std::string section;
    // Holds from one section line to the next, so the keys below a repeated header are marked
    // along with it.
    bool repeated = false;
    for (size_t number = 1; !content.empty(); ++number) {
        // A last line without a line feed runs to the end of the content; the same limit below
        // keeps the removal within it.
        const size_t end = std::min(content.find('\n'), content.size());
        Line line{std::string(content.substr(0, end)), {}, false};
        content.remove_prefix(std::min(end + 1, content.size()));
        const std::string_view text = Trim(line.text);
        if (text.starts_with('[')) {
            const size_t close = text.find(']');
            // A missing "]" takes the rest of the line: "[NAM_0" and "[NAM_0]" both give the five
            // characters NAM_0.
            section = Upper(
                Trim(text.substr(1, (close == std::string_view::npos ? text.size() : close) - 1)));
            // An entry that exists keeps its line number, so a third occurrence is also reported
            // against the first.
            auto [first, added] = sectionLines.try_emplace(section, number);
            repeated = !added;
            if (repeated)
                m_problems.push_back("section " + section + " is given twice (lines " +
                                     std::to_string(first->second) + " and " +
                                     std::to_string(number) + ")");
            line.repeatedSection = repeated;
        } else if (const size_t eq = text.find('='); eq != std::string_view::npos &&
                                                     !text.starts_with(';') &&
                                                     !text.starts_with('#')) {
            // A key above the first section line has an empty section name and becomes "/KEY".
            line.key = section + "/" + Upper(Trim(text.substr(0, eq)));
            line.repeatedSection = repeated;
            // Keys in a repeated section are neither listed nor checked one by one, as the section
            // is already reported as a whole.
            if (!repeated) {
                auto [first, added] = keyLines.try_emplace(line.key, number);
                if (added) {
                    m_keys.push_back(line.key);
                } else {
                    m_problems.push_back(line.key + " is given twice (lines " +
                                         std::to_string(first->second) + " and " +
                                         std::to_string(number) + ")");
                    // Puts the name, not the line, on the list, so Without leaves out the first
                    // occurrence too.
                    m_problemKeys.insert(line.key);
                }
                if (text.substr(eq + 1).find('\0') != std::string_view::npos) {
                    m_problems.push_back(line.key + " holds a NUL (line " + std::to_string(number) +
                                         ")");
                    m_problemKeys.insert(line.key);
                }
            }
        }
        // Comments and blank lines are kept as well, so that Without can give them back in their
        // place.
        m_lines.push_back(std::move(line));
    }
    return true;
}

std::string ParamFileCheck::Without(const std::set<std::string>& keys) const {
    std::string content;
    for (const Line& line : m_lines) {
        // A repeated section loses its header together with its keys. Lines that give no key have
        // an empty one, which m_problemKeys does not hold, so they stay.
        if (line.repeatedSection || keys.count(line.key) || m_problemKeys.count(line.key)) continue;
        // The text is the untrimmed line, so a carriage return at its end survives. The last line
        // gets a line feed even if the file had none.
        content += line.text + "\n";
    }
    return content;
}

}  // namespace pst
