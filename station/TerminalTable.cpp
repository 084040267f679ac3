/*
 * Loads a CSV table of terminals into rows keyed by ESN, each holding the keys to set on the NAM
 * and MIP pages. Load takes the first line with text as the header, then for each later one splits
 * the cells, checks them, has ValueCheck try them on the page models and files the row. The first
 * fault throws TableError with its line, so a table is either wholly usable or not loaded. Find
 * looks rows up by ESN in either letter case.
 */
#include "station/TerminalTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

#include "logging/TempFile.h"
#include "servpara/MipPageModel.h"
#include "servpara/NamPageModel.h"
#include "servpara/ParamFile.h"
#include "station/IniEntries.h"

namespace pst::station {
namespace {

// 16 times 2^20, or 16777216 bytes.
constexpr size_t kMaxTableSize = 16u << 20;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

enum class Column { kEsn, kImsi, kMdn, kNamName, kNai };

struct ColumnName {
    Column column;
    std::string_view name;
};

constexpr std::array<ColumnName, 5> kColumns = {{{Column::kEsn, "ESN"},
                                                 {Column::kImsi, "IMSI"},
                                                 {Column::kMdn, "MDN"},
                                                 {Column::kNamName, "NAM_NAME"},
                                                 {Column::kNai, "NAI"}}};

std::string_view NameOf(Column column) {
    for (const auto& c : kColumns)
        if (c.column == column) return c.name;
    return {};
}

// Strips blanks and tabs only; text of nothing else becomes empty, which Load uses to skip blank
// lines.
std::string Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The cells of one CSV line; a cell in double quotes may hold commas and "" for a quote.
std::optional<std::vector<std::string>> Cells(std::string_view line) {
    // The line is walked once, one cell a turn, with `at` on the next unread byte. Nothing comes
    // back when a quote is misplaced. A quoted cell cannot run over a line end, since Load splits
    // the lines first.
    std::vector<std::string> cells;
    size_t at = 0;
    for (;;) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        std::string cell;
        if (at < line.size() && line[at] == '"') {
            for (++at;; ++at) {
                if (at >= line.size()) return std::nullopt;
                if (line[at] == '"') {
                    // Two quotes inside a quoted cell are one quote of its text: "a""b" reads as
                    // a"b. A single one closes the cell.
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        cell += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                cell += line[at];
            }
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
            // After the closing quote only blanks may come before the comma. Blanks inside the
            // quotes belong to the cell and are kept.
            if (at < line.size() && line[at] != ',') return std::nullopt;
        } else {
            // The last cell has no comma, so find gives npos and the line's length is taken
            // instead.
            const size_t end = std::min(line.find(',', at), line.size());
            cell = Trim(line.substr(at, end - at));
            if (cell.find('"') != std::string::npos) return std::nullopt;
            at = end;
        }
        cells.push_back(std::move(cell));
        // The end is tested after a cell is stored, so a line ending in a comma gets one more,
        // empty cell: "1234abcd," has two.
        if (at >= line.size()) return cells;
        ++at;  // the comma
    }
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values, which a plain char can hold; hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsEsn(const std::string& text) {
    return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// The keys a column's value sets, and on which page.
struct ColumnKeys {
    bool mip = false;
    PageKeys keys;
};

// An IMSI must be checked for its 15 digits before it comes here, as substr throws when the start
// lies past the end. 001019876543210 splits into 001, 01 and 9876543210.
ColumnKeys KeysOf(Column column, const std::string& value) {
    switch (column) {
        case Column::kImsi:
            return {false,
                    {{"IMSI_MCC", value.substr(0, 3)},
                     {"IMSI_MNC", value.substr(3, 2)},
                     {"IMSI_MSIN", value.substr(5)}}};
        case Column::kMdn:
            return {false, {{"DIREC_NUMBER", value}}};
        case Column::kNamName:
            return {false, {{"NAM_NAME", value}}};
        case Column::kNai:
            return {true, {{"MIP_NAI", value}}};
        case Column::kEsn:
            break;
    }
    return {};
}

// One cell of a row: its text and the keys it sets.
struct CellValue {
    Column column;
    std::string text;
    ColumnKeys keys;
};

// Checks a row's values as the pages check a file's: each goes into a parameter file that the
// NAM and MIP pages load. Returns the first cell refused.
class ValueCheck {
public:
    ValueCheck() : m_file("mv215pst-table", ".hcp") {}

    // Null when the pages take the row. Otherwise the pointer leads into `values` and is good only
    // as long as that vector.
    const CellValue* Refused(const std::vector<CellValue>& values) {
        if (!m_file.IsMade()) throw TableError("no temporary file can be made to check the table");
        // The same file serves row after row, so it is begun with kEmpty: values of an earlier row
        // must not be judged with this one.
        ParamWriter writer(m_file.Path(), ParamFileStart::kEmpty);
        for (const auto& cell : values)
            for (const auto& [key, value] : cell.keys.keys)
                writer.Text(cell.keys.mip ? "SERVICE_PARA" : "NAM_0", key, value);
        if (!writer.Commit())
            throw TableError("the table's values cannot be checked in " + m_file.Path());
        // Both pages read the one file, and their refusals are put together.
        std::vector<std::string> refused = NamPageModel().ImportFile(m_file.Path()).refused;
        const auto mip = MipPageModel().ImportFile(m_file.Path()).refused;
        refused.insert(refused.end(), mip.begin(), mip.end());
        // Goes through the cells in column order, so the leftmost refused one is reported. The
        // slash before the key makes the match cover the whole key and not just the tail of a
        // longer one. Refusals of keys the row did not set are passed over.
        for (const auto& cell : values)
            for (const auto& [key, value] : cell.keys.keys)
                for (const auto& name : refused)
                    if (name.ends_with("/" + key)) return &cell;
        return nullptr;
    }

private:
    TempFile m_file;
};

}  // namespace

TerminalTable TerminalTable::Load(const std::string& file, const std::string& name) {
    // When a name is given, messages and Path() show it, while the data still comes from `file`.
    const std::string& path = name.empty() ? file : name;
    TerminalTable table;
    table.m_path = path;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw TableError(path + ": no such file");
    if (std::filesystem::file_size(file, ec) > kMaxTableSize || ec)
        throw TableError(path + ": larger than " + std::to_string(kMaxTableSize) + " bytes");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw TableError(path + ": cannot be read");
    // Always throws, so the code after a failed check can rely on what was checked, such as
    // `cells` holding a value.
    const auto fail = [&](int line, const std::string& what) {
        throw TableError(path + ": line " + std::to_string(line) + ": " + what);
    };

    std::vector<Column> header;
    ValueCheck check;
    std::string raw;
    // Blank lines are counted too, so the numbers match what an editor shows.
    for (int number = 1; std::getline(in, raw); ++number) {
        if (number == 1 && raw.starts_with(kBom)) raw.erase(0, kBom.size());
        // getline takes off only the line feed; a carriage return left on the line would end up in
        // the last cell.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (Trim(raw).empty()) continue;
        const auto cells = Cells(raw);
        if (!cells) fail(number, "a double quote that does not open or close a cell");
        // Still empty until the first line with text was read, which is therefore the header.
        if (header.empty()) {
            for (size_t i = 0; i < cells->size(); ++i) {
                // The converted name is what is compared; the message for an unknown column shows
                // the cell as it was written.
                const std::string name = UpperName((*cells)[i]);
                const auto known = std::find_if(kColumns.begin(), kColumns.end(),
                                                [&](const auto& c) { return c.name == name; });
                const std::string where = "column " + std::to_string(i + 1) + ": ";
                if (known == kColumns.end())
                    fail(number, where + "unknown column \"" + (*cells)[i] +
                                     "\" (the columns are ESN, IMSI, MDN, NAM_NAME and NAI)");
                if (std::find(header.begin(), header.end(), known->column) != header.end())
                    fail(number, where + "column " + name + " is named twice");
                header.push_back(known->column);
            }
            if (std::find(header.begin(), header.end(), Column::kEsn) == header.end())
                fail(number, "the header names no ESN column");
            if (header.size() < 2)
                fail(number, "the header names no column beside ESN (IMSI, MDN, NAM_NAME, NAI)");
            continue;
        }
        // With equal counts, one index serves both the header and the cells below.
        if (cells->size() != header.size())
            fail(number, std::to_string(cells->size()) + " cells where the header names " +
                             std::to_string(header.size()));
        std::string esn;
        std::vector<CellValue> values;
        for (size_t i = 0; i < header.size(); ++i) {
            const std::string& value = (*cells)[i];
            const std::string where = "column " + std::string(NameOf(header[i])) + ": ";
            if (value.empty()) fail(number, where + "empty");
            if (header[i] == Column::kEsn) {
                if (!IsEsn(value))
                    fail(number, where + "\"" + value + "\" is not an ESN of 8 hex digits");
                // Stored in lower case, as Find lowers what it is asked for. This also makes
                // 1234ABCD and 1234abcd the same terminal in the duplicate check.
                esn = Lower(value);
                continue;
            }
            // Must come before KeysOf, which cuts the value at fixed places.
            if (header[i] == Column::kImsi &&
                (value.size() != 15 || value.find_first_not_of("0123456789") != std::string::npos))
                fail(number, where + "\"" + value +
                                 "\" is not an IMSI of 15 digits (MCC 3, MNC 2, MSIN 10)");
            values.push_back({header[i], value, KeysOf(header[i], value)});
        }
        if (const CellValue* refused = check.Refused(values))
            fail(number, "column " + std::string(NameOf(refused->column)) + ": the " +
                             (refused->keys.mip ? "MIP" : "NAM") + " page refuses \"" +
                             refused->text + "\"");
        TerminalRow row;
        row.line = number;
        // Sorts the keys by page: with the columns ESN, IMSI and NAI a row gets three NAM keys and
        // one MIP key.
        for (const auto& cell : values) {
            PageKeys& to = cell.keys.mip ? row.mip : row.nam;
            to.insert(to.end(), cell.keys.keys.begin(), cell.keys.keys.end());
        }
        // Names the earlier line as well, which is why a row keeps its number.
        if (const auto seen = table.m_rows.find(esn); seen != table.m_rows.end())
            fail(number, "column ESN: " + esn + " is on line " + std::to_string(seen->second.line) +
                             " too");
        // Read before the row is moved into the map. An empty cell is refused, so the rows of a
        // table all set the same columns and these flags hold for each of them.
        table.m_setsNam = table.m_setsNam || !row.nam.empty();
        table.m_setsMip = table.m_setsMip || !row.mip.empty();
        table.m_rows.emplace(esn, std::move(row));
    }
    if (header.empty()) throw TableError(path + ": holds no header");
    // A header alone is refused too.
    if (table.m_rows.empty()) throw TableError(path + ": holds no terminal");
    return table;
}

// Null when the ESN has no row. The pointer leads into the map and is good while the table lives.
const TerminalRow* TerminalTable::Find(const std::string& esn) const {
    const auto found = m_rows.find(Lower(esn));
    return found == m_rows.end() ? nullptr : &found->second;
}

}  // namespace pst::station
