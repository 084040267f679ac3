#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pst::station {

// One "KEY=value" line of an INI file, under the section it stands in.
struct IniEntry {
    std::string section;
    std::string key;
    std::string value;
    int line = 0;
};

struct IniSection {
    std::string name;
    int line = 0;
};

// Every section header and key of a small INI file, in file order, repeats included. IniFile
// reads a key it is asked for; this lists what the file holds, so that names nobody asks for
// can be refused.
struct IniListing {
    std::vector<IniSection> sections;
    std::vector<IniEntry> entries;
    // The file starts with a UTF-8 byte order mark; IniFile reads past it, and so does this.
    bool byteOrderMark = false;
};

// Nothing when the file is not a regular file, cannot be read or is larger than `maxSize`;
// `problem` then says why, as it does for a line that is neither a section, a key, a comment nor
// empty.
std::optional<IniListing> ListIni(const std::string& path, std::string& problem,
                                  size_t maxSize = 1 << 20);

// Upper-case copy, for names that compare without regard to case.
std::string UpperName(std::string text);

}  // namespace pst::station
