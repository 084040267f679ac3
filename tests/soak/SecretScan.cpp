/*
 * Searches text and logged hex dumps for known secrets. A Secret carries its written forms and its
 * byte sequences; ScanText looks for the former in the content as it stands and for the latter in
 * the bytes decoded from its dump lines. ScanFile and ScanFolder read files and pass them to
 * ScanText, so a hit means the same whichever way the scan was started.
 */
#include "soak/SecretScan.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pst::soak {
namespace {

// A dump byte that was written as "**", and the end of a record's dump; neither is a byte.
constexpr char16_t kMasked = 0x100;
// Both marks lie above 0xFF, which is why the runs use char16_t: no byte of a secret can equal
// them, so a match cannot run across one.
constexpr char16_t kBreak = 0x200;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// The bytes of a dump line (two digits or "**" per byte, '-' or ' ' between bytes), or false
// when the line is not one.
bool DecodeDumpLine(std::string_view line, std::u16string& out) {
    // An empty line adds nothing and counts as a dump line, so it puts no break into the run.
    if (line.empty()) return true;
    // Bytes are gathered apart and appended once the whole line has passed, so a line that fails
    // halfway leaves nothing in the output.
    std::u16string bytes;
    for (size_t i = 0;; i += 3) {
        if (i + 2 > line.size()) return false;
        const char a = line[i];
        const char b = line[i + 1];
        if (a == '*' && b == '*')
            bytes.push_back(kMasked);
        else if (IsHexDigit(a) && IsHexDigit(b))
            bytes.push_back(static_cast<char16_t>(HexValue(a) * 16 + HexValue(b)));
        else
            return false;
        if (i + 2 == line.size()) break;
        if (line[i + 2] != '-' && line[i + 2] != ' ') return false;
    }
    out += bytes;
    return true;
}

// Every dump of the content as one run of bytes, the records apart.
std::u16string DumpBytes(std::string_view content) {
    std::u16string out;
    while (!content.empty()) {
        size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Successive dump lines join without a gap, so a secret split over two lines is still
        // found. A line that is no dump, such as a record's header, sets the break.
        if (!DecodeDumpLine(line, out)) out.push_back(kBreak);
    }
    return out;
}

std::u16string Wide(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The bytes as a frame carries them: 0x7D and 0x7E escaped.
std::vector<uint8_t> Stuffed(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    for (uint8_t b : bytes) {
        // 0x7E becomes 7D 5E and 0x7D becomes 7D 5D.
        if (b == 0x7D || b == 0x7E) {
            out.push_back(0x7D);
            out.push_back(b ^ 0x20);
        } else {
            out.push_back(b);
        }
    }
    return out;
}

std::string DumpText(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t b : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", b);
        if (!text.empty()) text += '-';
        text += digits;
    }
    return text;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

bool ContainsText(std::string_view content, std::string_view text) {
    const bool digits = AllDigits(text);
    // Goes on one character after each rejected place, so a later or overlapping occurrence still
    // counts.
    for (size_t at = content.find(text); at != std::string_view::npos;
         at = content.find(text, at + 1)) {
        if (!digits) return true;
        const size_t after = at + text.size();
        const bool digitBefore =
            at > 0 && std::isdigit(static_cast<unsigned char>(content[at - 1]));
        const bool digitAfter =
            after < content.size() && std::isdigit(static_cast<unsigned char>(content[after]));
        // A secret made of digits must stand alone: "1234" is found in "id 1234," but not in
        // "912345", where it is a chance part of a longer number.
        if (!digitBefore && !digitAfter) return true;
    }
    return false;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

Secret TextSecret(std::string name, std::string_view text) {
    return {std::move(name), {std::string(text)}, {std::vector<uint8_t>(text.begin(), text.end())}};
}

Secret AKeySecret(std::string name, uint64_t akey) {
    Secret s{std::move(name), {}, {}};
    char text[32];
    // The plain and the padded decimal are both needed: for 255, ContainsText would not accept
    // "255" inside "00000000000000000255", as a digit stands before it. Twenty digits hold the
    // largest 64-bit value.
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(akey));
    s.texts.emplace_back(text);
    std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(akey));
    s.texts.emplace_back(text);
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(akey));
    s.texts.emplace_back(text);
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(akey));
    s.texts.emplace_back(text);
    std::vector<uint8_t> little;
    // Least significant byte first; the reversed copy below covers dumps with the opposite order.
    for (int i = 0; i < 8; ++i) little.push_back(static_cast<uint8_t>(akey >> (8 * i)));
    s.bytes.push_back(little);
    s.bytes.emplace_back(little.rbegin(), little.rend());
    return s;
}

std::vector<SecretHit> SecretScan::ScanText(std::string_view content,
                                            const std::string& file) const {
    std::vector<SecretHit> hits;
    const std::u16string dumps = DumpBytes(content);
    for (const Secret& secret : m_secrets) {
        for (const std::string& text : secret.texts)
            if (ContainsText(content, text)) hits.push_back({file, secret.name, text});
        for (const auto& bytes : secret.bytes) {
            // Tries the plain bytes, then the escaped ones, and stops at the first form found, so
            // each byte sequence gives at most one hit. Bytes masked as "**" match neither.
            for (const auto& form : {bytes, Stuffed(bytes)}) {
                if (dumps.find(Wide(form)) == std::u16string::npos) continue;
                hits.push_back({file, secret.name, DumpText(form)});
                break;
            }
        }
    }
    return hits;
}

std::vector<SecretHit> SecretScan::ScanFile(const std::string& path) const {
    // The path serves both to read the file and to name it in the hits.
    return ScanText(ReadWhole(path), path);
}

std::vector<SecretHit> SecretScan::ScanFolder(const std::string& folder) const {
    std::vector<SecretHit> hits;
    // Goes into subfolders as well; entries that are not regular files are passed over.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        auto found = ScanFile(entry.path().string());
        hits.insert(hits.end(), std::make_move_iterator(found.begin()),
                    std::make_move_iterator(found.end()));
    }
    return hits;
}

}  // namespace pst::soak
