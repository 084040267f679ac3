#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace pst {

// A parameter file read line by line as the pages read it, for what they would pass over in
// silence: a key or a section given twice, a value holding a NUL. Keys compare without regard
// to case and are named "SECTION/KEY" in capitals; a byte order mark in front is skipped.
class ParamFileCheck {
public:
    // False when the file cannot be read.
    bool Load(const std::string& path);

    // Every key the file gives, each once, in the order it first stands.
    const std::vector<std::string>& Keys() const { return m_keys; }
    // What the pages would read otherwise than it stands, in words ("NAM_0/AOC is given twice
    // (lines 2 and 5)"), and the keys concerned.
    const std::vector<std::string>& Problems() const { return m_problems; }
    const std::set<std::string>& ProblemKeys() const { return m_problemKeys; }

    // The file without the given keys, the keys of the problems and a repeated section: what
    // is read when those are left out.
    std::string Without(const std::set<std::string>& keys) const;

private:
    struct Line {
        std::string text;
        std::string key;  // "SECTION/KEY" of a key line, else empty
        bool repeatedSection = false;
    };

    std::vector<Line> m_lines;
    std::vector<std::string> m_keys;
    std::vector<std::string> m_problems;
    std::set<std::string> m_problemKeys;
};

}  // namespace pst
