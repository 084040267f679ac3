/*
 * Reads an INI file line by line into a flat listing of headers and entries, each with its line
 * number. ListIni first tests the file's type and size, then trims and sorts each line, and gives
 * up at the first malformed one, so a caller gets a whole listing or none.
 */
#include "station/IniEntries.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace pst::station {
namespace {

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    // Counts the last kept character in: for " ab " first is 1 and last is 2, so 2 - 1 + 1 = 2
    // characters are taken.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string UpperName(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::optional<IniListing> ListIni(const std::string& path, std::string& problem, size_t maxSize) {
    std::error_code ec;
    const auto type = std::filesystem::status(path, ec).type();
    if (type != std::filesystem::file_type::regular) {
        // A pipe or a device would be read without end, or not at all.
        problem =
            path + (type == std::filesystem::file_type::not_found   ? ": no such file"
                    : type == std::filesystem::file_type::directory ? ": is a folder, not a file"
                                                                    : ": is not a regular file");
        return std::nullopt;
    }
    if (std::filesystem::file_size(path, ec) > maxSize || ec) {
        problem = path + ": larger than " + std::to_string(maxSize) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(path);
    if (!in) {
        problem = path + ": cannot be read";
        return std::nullopt;
    }
    IniListing listing;
    std::string section;
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        if (number == 1 && raw.starts_with(kByteOrderMark)) {
            listing.byteOrderMark = true;
            raw.erase(0, kByteOrderMark.size());
        }
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            // "[ nam_0 ]" is stored as NAM_0. "[]" gives an empty name, so a key below it is
            // refused as standing before any section.
            section = UpperName(Trim(line.substr(1, line.size() - 2)));
            listing.sections.push_back({section, number});
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0 || section.empty()) {
            problem = path + ": line " + std::to_string(number) +
                      (section.empty() ? " stands before any section" : " is not KEY=value");
            return std::nullopt;
        }
        // Only the first '=' splits the line: "key = a=b" becomes KEY with the value "a=b", its
        // case kept. "KEY=" is accepted with an empty value.
        listing.entries.push_back({section, UpperName(Trim(line.substr(0, equals))),
                                   Trim(line.substr(equals + 1)), number});
    }
    return listing;
}

}  // namespace pst::station
