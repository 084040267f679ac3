#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pst::station {

// A table that cannot be used; the text names the file, the line and the column.
class TableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parameter-file keys and their values, as a page file holds them.
using PageKeys = std::vector<std::pair<std::string, std::string>>;

// One terminal's values: the NAM keys (IMSI, MDN, NAM name) and the MIP keys (the NAI) that
// stand over the job's page files for it.
struct TerminalRow {
    int line = 0;
    PageKeys nam;
    PageKeys mip;
};

// A job's table of terminals, a CSV file: a header naming ESN and some of IMSI, MDN, NAM_NAME
// and NAI, then a row per terminal by its ESN as the tool shows it (8 hex digits).
class TerminalTable {
public:
    // Every row read and its values checked by the pages; throws TableError. The texts and
    // Path() give `name` (default the path).
    static TerminalTable Load(const std::string& path, const std::string& name = {});

    const std::string& Path() const { return m_path; }
    size_t Size() const { return m_rows.size(); }
    // The row of the ESN (8 hex digits, either case); nothing when it has none.
    const TerminalRow* Find(const std::string& esn) const;
    bool SetsNam() const { return m_setsNam; }
    bool SetsMip() const { return m_setsMip; }

private:
    std::string m_path;
    std::map<std::string, TerminalRow> m_rows;  // by ESN in lower case
    bool m_setsNam = false;
    bool m_setsMip = false;
};

}  // namespace pst::station
