/*
 * Checks the log files of a soak run line by line and gathers readable complaints instead of
 * stopping at the first fault. LogFolderProblems picks a checker by file name and hands it the
 * whole file as one string. Both checkers cut lines off the front of a string_view, number them
 * from 1 and collect what they find in a Problems list. The operation log is judged one line at a
 * time, while the trace log needs a walk that switches between record headers and dump lines.
 */
#include "soak/LogShape.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pst::soak {
namespace {

constexpr size_t kBytesPerLine = 24;
constexpr size_t kMaxProblems = 20;  // enough to see what happened

// Each '9' of the shape stands for a decimal digit, every other character for itself.
bool HasShape(std::string_view text, std::string_view shape) {
    // The sizes must match first: the loop indexes both views with one counter, and a stamp cut
    // short by the end of a line fails here.
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

bool IsDumpDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The count of bytes of a well-formed dump line, or -1.
int DumpLineBytes(std::string_view line) {
    // An empty line is valid and holds 0 bytes; it closes a record whose data filled the line
    // before exactly.
    if (line.empty()) return 0;
    // n bytes take 3n - 1 characters, the last having no separator: 24 bytes make 71, and (71 + 1)
    // / 3 gives 24 back.
    if ((line.size() + 1) % 3 != 0) return -1;
    const size_t count = (line.size() + 1) / 3;
    if (count > kBytesPerLine) return -1;
    for (size_t k = 0; k < count; ++k) {
        const char a = line[3 * k];
        const char b = line[3 * k + 1];
        if (!((a == '*' && b == '*') || (IsDumpDigit(a) && IsDumpDigit(b)))) return -1;
        if (k + 1 == count) break;
        // For the eighth byte k is 7, so k + 1 = 8 asks for a space, as does 16.
        const char separator = (k + 1) % 8 == 0 ? ' ' : '-';
        if (line[3 * k + 2] != separator) return -1;
    }
    return static_cast<int>(count);
}

class Problems {
public:
    // Problems beyond kMaxProblems are dropped without a mark, so a list of 20 may stand for more.
    void Add(size_t line, const std::string& what) {
        if (m_list.size() < kMaxProblems)
            m_list.push_back("line " + std::to_string(line) + ": " + what);
    }
    std::vector<std::string> Take() { return std::move(m_list); }

private:
    std::vector<std::string> m_list;
};

std::string Quoted(std::string_view text) {
    return "'" + std::string(text.substr(0, 80)) + (text.size() > 80 ? "...'" : "'");
}

std::string ReadWhole(const std::filesystem::path& path) {
    // Binary mode keeps each CR LF as it is in the file, which the checkers depend on.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::vector<std::string> OperationLogProblems(std::string_view text) {
    static constexpr std::string_view kStamp = "[99:99:99] ";
    Problems problems;
    for (size_t number = 1; !text.empty(); ++number) {
        const size_t end = text.find("\r\n");
        if (end == std::string_view::npos) {
            problems.Add(number, "no CR LF at its end: " + Quoted(text));
            break;
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 2);
        if (line.size() < kStamp.size() || !HasShape(line.substr(0, kStamp.size()), kStamp)) {
            problems.Add(number, "no time stamp: " + Quoted(line));
            continue;
        }
        const std::string_view rest = line.substr(kStamp.size());
        // The line was cut at the first CR LF, so a CR or LF found here stands alone.
        if (rest.find_first_of("\r\n") != std::string_view::npos)
            problems.Add(number, "a line break inside: " + Quoted(line));
        for (size_t at = rest.find('['); at != std::string_view::npos; at = rest.find('[', at + 1))
            if (HasShape(rest.substr(at, kStamp.size()), kStamp))
                problems.Add(number, "a second time stamp inside: " + Quoted(line));
    }
    return problems.Take();
}

std::vector<std::string> TraceLogProblems(std::string_view text) {
    static constexpr std::string_view kStamp = "[9999-99-99 99:99:99]";
    Problems problems;
    size_t number = 0;
    bool inRecord = false;  // the last dump line was full: the record goes on
    while (!text.empty()) {
        ++number;
        const size_t lf = text.find('\n');
        if (lf == std::string_view::npos) {
            problems.Add(number, "no line end: " + Quoted(text));
            break;
        }
        std::string_view line = text.substr(0, lf);
        text.remove_prefix(lf + 1);
        if (!inRecord) {
            std::string_view stamp;
            if (line.starts_with("Send Data:"))
                stamp = line.substr(10);
            else if (line.starts_with("Receive Data:"))
                stamp = line.substr(13);
            else {
                problems.Add(number, "not a record header: " + Quoted(line));
                continue;
            }
            // A header ends in LF alone: a CR before it would stay in the stamp and break the
            // shape. A bad stamp still opens a record, so its dump is judged as usual.
            if (!HasShape(stamp, kStamp)) problems.Add(number, "bad header: " + Quoted(line));
            // The dump follows.
            inRecord = true;
            // Peeks at the next line without consuming it; the loop then reads it as a dump line.
            const size_t next = text.find('\n');
            const std::string_view first = text.substr(0, next);
            if (first.empty() || first == "\r") {
                problems.Add(number + 1, "a record without bytes");
            }
            continue;
        }
        if (line.empty() || line.back() != '\r') {
            problems.Add(number, "dump line without CR LF: " + Quoted(line));
            // The walk now expects a header, so further dump lines of this record are reported
            // too.
            inRecord = false;
            continue;
        }
        line.remove_suffix(1);
        const int bytes = DumpLineBytes(line);
        if (bytes < 0) {
            problems.Add(number, "bad dump line: " + Quoted(line));
            inRecord = false;
            continue;
        }
        // 30 bytes make lines of 24 and 6, and the 6 ends the record; 48 make two full lines and
        // need an empty third.
        inRecord = static_cast<size_t>(bytes) == kBytesPerLine;
    }
    if (inRecord) problems.Add(number, "the last record has no end");
    return problems.Take();
}

std::vector<std::string> LogFolderProblems(const std::string& folder) {
    std::vector<std::string> all;
    // Subfolders are not entered, and the limit on problems counts for each file separately.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !name.ends_with(".log")) continue;
        std::vector<std::string> found;
        if (name.starts_with("Opr"))
            found = OperationLogProblems(ReadWhole(entry.path()));
        else if (name.starts_with("Trace"))
            found = TraceLogProblems(ReadWhole(entry.path()));
        for (auto& p : found) all.push_back(name + " " + p);
    }
    return all;
}

}  // namespace pst::soak
