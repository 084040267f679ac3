/*
 * Turns a job file into a StationJob, or throws JobError. LoadJob first lists the file's sections
 * and entries and refuses unknown or repeated names; only then does it look values up through
 * JobReader, which keeps the path, its folder and the section list for the lookups. Checks that
 * span two sections or keys come after the values they compare, and the last one refuses a job
 * with nothing to do.
 */
#include "station/StationJob.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "logging/IniFile.h"
#include "station/IniEntries.h"
#include "station/ResultsStore.h"

namespace pst::station {
namespace {

struct SectionKeys {
    std::string_view section;
    std::vector<std::string_view> keys;
};

// A key that LoadJob is to read must stand here too, or RefuseWhatNoJobHolds turns down the files
// that use it.
const std::array<SectionKeys, 5> kKnown = {{
    {"JOB", {"NAME"}},
    {"DOWNLOAD", {"TYPE", "FOLDER", "FORCE", "BACKUP"}},
    {"PARAMS", {"NAM", "MIP", "OTHERS", "PRL", "TABLE"}},
    {"VERIFY", {"READ_BACK"}},
    {"STATION", {"NAME", "RESULTS", "OPERATOR"}},
}};

// Compares the name exactly. The result points into kKnown and stays valid; null means the section
// is not one of a job's.
const SectionKeys* Known(const std::string& section) {
    for (const auto& known : kKnown)
        if (known.section == section) return &known;
    return nullptr;
}

class JobReader {
public:
    explicit JobReader(const std::string& path)
        : m_path(path), m_folder(std::filesystem::path(path).parent_path()), m_ini(path) {}

    // Goes by the listed sections, not by keys: a [DOWNLOAD] listed without a TYPE is an error in
    // LoadJob, not a step left out. False for any name until SetSections was called.
    bool Has(std::string_view section) const {
        return std::any_of(m_sections.begin(), m_sections.end(),
                           [section](const IniSection& s) { return s.name == section; });
    }
    void SetSections(std::vector<IniSection> sections) { m_sections = std::move(sections); }

    // A missing key and an empty value both come back as "", so callers treat them alike.
    std::string Text(std::string_view section, std::string_view key) const {
        return m_ini.Lookup(section, key).value_or("");
    }
    // Left out or empty means off. Anything but 0 and 1 ends the load, so "yes" is refused rather
    // than read as off.
    bool Flag(std::string_view section, std::string_view key) const {
        const std::string value = Text(section, key);
        if (value.empty() || value == "0") return false;
        if (value == "1") return true;
        Fail("[" + std::string(section) + "] " + std::string(key) + " must be 0 or 1, not \"" +
             value + "\"");
    }
    // With the job in /jobs/a, "../img" becomes /jobs/a/../img and then /jobs/img. An absolute
    // value replaces the folder. Only the text is worked on, so the file need not exist; no value
    // gives an empty path, not the folder.
    std::string File(std::string_view section, std::string_view key) const {
        const std::string value = Text(section, key);
        if (value.empty()) return {};
        return (m_folder / value).lexically_normal().string();
    }
    [[noreturn]] void Fail(const std::string& what) const { throw JobError(m_path + ": " + what); }

private:
    std::string m_path;
    std::filesystem::path m_folder;
    IniFile m_ini;
    std::vector<IniSection> m_sections;
};

// A job says each thing once, in names the station knows, so that what it does is what its
// reader sees. IniFile would read past a byte order mark and take the first of two values.
void RefuseWhatNoJobHolds(const IniListing& listing, const JobReader& reader) {
    if (listing.byteOrderMark)
        reader.Fail("starts with a byte order mark; save it as plain text without one");
    for (size_t i = 0; i < listing.sections.size(); ++i) {
        const auto& section = listing.sections[i];
        if (!Known(section.name)) reader.Fail("unknown section [" + section.name + "]");
        for (size_t j = 0; j < i; ++j)
            if (listing.sections[j].name == section.name)
                reader.Fail("line " + std::to_string(section.line) + ": section [" + section.name +
                            "] again (first on line " + std::to_string(listing.sections[j].line) +
                            "); give each section once");
    }
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        const auto& entry = listing.entries[i];
        // Known gives no null here as long as the entry's section is also in listing.sections: the
        // loop above has refused the unknown ones.
        const auto& keys = Known(entry.section)->keys;
        if (std::find(keys.begin(), keys.end(), entry.key) == keys.end())
            reader.Fail("line " + std::to_string(entry.line) + ": unknown key " + entry.key +
                        " in [" + entry.section + "]");
        // Section and key must both match, so NAME in [JOB] and NAME in [STATION] do not clash.
        for (size_t j = 0; j < i; ++j)
            if (listing.entries[j].section == entry.section && listing.entries[j].key == entry.key)
                reader.Fail("line " + std::to_string(entry.line) + ": " + entry.key + " in [" +
                            entry.section + "] again (first on line " +
                            std::to_string(listing.entries[j].line) + "); give each key once");
    }
}

std::string HostName() {
    char name[256] = {};
    // The last byte is held back and stays zero, so a name cut to fit still ends.
    if (::gethostname(name, sizeof name - 1) != 0) return "station";
    return name;
}

}  // namespace

std::vector<std::string> StationJob::ParamFiles() const {
    std::vector<std::string> files;
    for (const std::string* file : {&nam, &mip, &others, &prl})
        if (!file->empty()) files.push_back(*file);
    if (table) files.push_back(table->Path());
    return files;
}

StationJob LoadJob(const std::string& given) {
    // Made absolute before anything else, since the other files are resolved against this path's
    // folder.
    const std::string path = std::filesystem::absolute(given).lexically_normal().string();
    std::string problem;
    const auto listing = ListIni(path, problem);
    if (!listing) throw JobError(problem);
    JobReader reader(path);
    // Comes before the first lookup, so the values read below belong to known keys given once.
    RefuseWhatNoJobHolds(*listing, reader);
    reader.SetSections(listing->sections);

    StationJob job;
    job.path = path;
    job.name = reader.Text("JOB", "NAME");
    // /jobs/west.ini without a NAME is called "west".
    if (job.name.empty()) job.name = std::filesystem::path(path).stem().string();
    if (reader.Has("DOWNLOAD")) {
        DownloadStep step;
        const std::string type = reader.Text("DOWNLOAD", "TYPE");
        // Digits only, and at most nine of them: 999999999 fits an int, while ten digits could
        // make stoi throw something other than a JobError.
        if (type.empty() || type.size() > 9 ||
            type.find_first_not_of("0123456789") != std::string::npos)
            reader.Fail("[DOWNLOAD] TYPE must be a download type number, not \"" + type + "\"");
        step.type = std::stoi(type);
        step.folder = reader.File("DOWNLOAD", "FOLDER");
        if (step.folder.empty()) reader.Fail("[DOWNLOAD] FOLDER is missing");
        step.force = reader.Flag("DOWNLOAD", "FORCE");
        step.backup = reader.Flag("DOWNLOAD", "BACKUP");
        job.download = step;
    }
    job.nam = reader.File("PARAMS", "NAM");
    job.mip = reader.File("PARAMS", "MIP");
    job.others = reader.File("PARAMS", "OTHERS");
    job.prl = reader.File("PARAMS", "PRL");
    // The table is loaded with the job, so a bad row stops the station before a terminal is
    // touched. Copies of the job share the one table, which is const.
    if (const std::string table = reader.File("PARAMS", "TABLE"); !table.empty()) {
        try {
            job.table = std::make_shared<const TerminalTable>(TerminalTable::Load(table));
        } catch (const TableError& e) {
            reader.Fail(std::string("[PARAMS] TABLE: ") + e.what());
        }
        // A row's values are written over a copy of the page file, so without that file they would
        // have nowhere to go.
        if (job.table->SetsNam() && job.nam.empty())
            reader.Fail(
                "[PARAMS] TABLE sets NAM keys (IMSI, MDN, NAM_NAME) but [PARAMS] names no "
                "NAM file");
        if (job.table->SetsMip() && job.mip.empty())
            reader.Fail("[PARAMS] TABLE sets the NAI but [PARAMS] names no MIP file");
    }
    job.readBack = reader.Flag("VERIFY", "READ_BACK");
    // A PRL does not count as a page: a job with only a PRL and READ_BACK=1 is refused.
    if (job.readBack && !job.WritesPages())
        reader.Fail("[VERIFY] READ_BACK=1 but [PARAMS] names no NAM, MIP or OTHERS file");
    job.stationName = reader.Text("STATION", "NAME");
    if (job.stationName.empty()) job.stationName = HostName();
    // A file of records lies beside the job, wherever the station is started from.
    job.results = reader.Text("STATION", "RESULTS");
    // A server location is kept as written; joined to the folder it would turn into a file path.
    if (!job.results.empty() && !IsServerLocation(job.results))
        job.results = reader.File("STATION", "RESULTS");
    job.operatorId = reader.Text("STATION", "OPERATOR");
    // A job of only [JOB] and [STATION] ends here.
    if (!job.download && !job.WritesPages() && job.prl.empty())
        reader.Fail("names no step: give it a [DOWNLOAD] section or files in [PARAMS]");
    return job;
}

}  // namespace pst::station
