/*
 * Checks how a station job is loaded, validated, hashed and copied, using files that the fixture
 * lays out in a temporary folder. LoadJob reads the job file and its table of terminals and throws
 * JobError when either is unusable; CheckJob then looks into the images and parameter files the
 * loaded job points to and returns its findings as a list. Tests change files on disk and load
 * again, because a loaded job keeps the table it read. JobSnapshot is tested last, for its copy of
 * the job and for the old copies it clears away when constructed.
 */
#include "station/StationJob.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "logging/IniFile.h"
#include "station/JobCheck.h"
#include "station/JobSnapshot.h"
#include "tests/station/JobFixture.h"

namespace pst::station {
namespace {

using test::JobFixture;

TEST_F(JobFixture, WholeJobReadsWithPathsBesideTheJobFile) {
    const StationJob job = LoadJob(JobPath());
    EXPECT_EQ(job.name, "line 3");
    // An assertion, because the lines below dereference it; a job without a download section
    // leaves it empty.
    ASSERT_TRUE(job.download);
    EXPECT_EQ(job.download->type, 2);
    EXPECT_EQ(job.download->folder, jobs + "/images");
    EXPECT_FALSE(job.download->force);
    EXPECT_TRUE(job.download->backup);
    EXPECT_EQ(job.nam, jobs + "/nam.hcp");
    EXPECT_EQ(job.prl, jobs + "/roam.prl");
    EXPECT_TRUE(job.readBack);
    // The untouched fixture job has no problems. The test of bad files below depends on this when
    // it expects exactly one problem per damaged file.
    EXPECT_TRUE(CheckJob(job, ConfigPath()).empty());
}

// The manual's example job reads as it stands there.
// A records file named in the job lies beside the job, wherever the station is started from; a
// server's address stays as it is.
TEST_F(JobFixture, RecordsFilesAreRelativeToTheJob) {
    struct Case {
        std::string results;
        std::string read;
    };
    // One case per rule: a relative path is joined to the job's folder, an absolute path is kept,
    // and a server address is kept although it does not begin with a slash.
    const Case cases[] = {
        {"records/line3.db", jobs + "/records/line3.db"},
        {"/srv/line3.db", "/srv/line3.db"},
        {"postgresql://line@db1/records", "postgresql://line@db1/records"},
    };
    for (const Case& c : cases) {
        // The NAM line is needed even though only the records file is of interest: a job that
        // names no step is refused.
        WriteJob("[JOB]\nNAME=x\n[PARAMS]\nNAM=nam.hcp\n[STATION]\nRESULTS=" + c.results +
                 "\nOPERATOR=k.lee\n");
        const StationJob job = LoadJob(JobPath());
        EXPECT_EQ(job.results, c.read) << c.results;
        EXPECT_EQ(job.operatorId, "k.lee");
    }
}

TEST_F(JobFixture, TheManualsJobReads) {
    // The text comes from the manual in the source tree, so an edit there that breaks the example
    // fails this test.
    const std::string manual =
        test::ReadFile(std::string(PST_SOURCE_DIR) + "/docs/manual/index.html");
    const size_t start = manual.find("<pre>\n[JOB]\n");
    ASSERT_NE(start, std::string::npos);
    const size_t end = manual.find("</pre>", start);
    // The 6 skips "<pre>" and its newline, so the job starts exactly at "[JOB]". The same 6 comes
    // off the length, which would otherwise run past the closing tag.
    WriteJob(manual.substr(start + 6, end - start - 6));
    const size_t table = manual.find("<pre>\nESN,");
    ASSERT_NE(table, std::string::npos);
    // The table must be on disk before LoadJob, which reads it along with the job.
    test::WriteFile(jobs + "/terminals.csv",
                    manual.substr(table + 6, manual.find("</pre>", table) - table - 6));
    const StationJob job = LoadJob(JobPath());
    EXPECT_EQ(job.name, "line 3 release 2");
    ASSERT_TRUE(job.download);
    EXPECT_EQ(job.download->type, 2);
    EXPECT_EQ(job.nam, jobs + "/nam.hcp");
    EXPECT_TRUE(job.readBack);
    EXPECT_EQ(job.stationName, "bench-1");
    EXPECT_EQ(job.results, "/srv/line3/results.db");
    ASSERT_TRUE(job.table);
    EXPECT_EQ(job.table->Size(), 2u);
}

TEST_F(JobFixture, MissingSectionsAreStepsLeftOut) {
    // Section and key are in lower case on purpose: names are matched without regard to case.
    WriteJob("[params]\nnam=nam.hcp\n");
    const StationJob job = LoadJob(JobPath());
    EXPECT_EQ(job.name, "line");  // the file's name stands in
    EXPECT_FALSE(job.download);
    EXPECT_TRUE(job.mip.empty());
    EXPECT_FALSE(job.readBack);
    EXPECT_EQ(DescribeJob(job, ConfigPath()).size(), 1u);
}

TEST_F(JobFixture, BadJobFilesAreRefusedByName) {
    struct Case {
        std::string text;
        std::string said;
    };
    const Case cases[] = {
        {"[JOB]\nNAME=x\n[FLASH]\nTYPE=2\n", "unknown section [FLASH]"},
        {"[DOWNLOAD]\nTYPE=2\nFOLDER=images\nSPEED=9\n", "unknown key SPEED in [DOWNLOAD]"},
        {"[PARAMS]\nSPC=000000\n", "unknown key SPC in [PARAMS]"},
        {"[DOWNLOAD]\nTYPE=2\nFOLDER=images\nFORCE=yes\n", "FORCE must be 0 or 1"},
        {"[DOWNLOAD]\nTYPE=two\nFOLDER=images\n", "TYPE must be a download type number"},
        {"[DOWNLOAD]\nTYPE=2\n", "FOLDER is missing"},
        {"[VERIFY]\nREAD_BACK=1\n", "names no NAM, MIP or OTHERS file"},
        {"NAME=x\n", "line 1 stands before any section"},
        {"[JOB]\njust words\n", "line 2 is not KEY=value"},
        // IniFile would read past the mark, or take the first of two values, without a word.
        {"\xEF\xBB\xBF[PARAMS]\nNAM=nam.hcp\n", "starts with a byte order mark"},
        {"[PARAMS]\nNAM=nam.hcp\nnam=other.hcp\n",
         "line 3: NAM in [PARAMS] again (first on line 2)"},
        {"[PARAMS]\nNAM=nam.hcp\n[JOB]\nNAME=x\n[params]\nMIP=mip.hcp\n",
         "line 5: section [PARAMS] again (first on line 1)"},
        {"", "names no step"},
        {"; nothing\n[JOB]\nNAME=x\n[STATION]\nNAME=bench 2\n", "names no step"},
    };
    for (const auto& c : cases) {
        WriteJob(c.text);
        try {
            LoadJob(JobPath());
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const JobError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(JobPath()), std::string::npos) << e.what();
        }
    }
    // Only a regular file is read: a pipe would hold the station up for good.
    const auto refusedAs = [this](const std::string& said) {
        // Compares the whole message, path included, where the loop above only looks for parts of
        // it.
        try {
            LoadJob(JobPath());
            ADD_FAILURE() << "accepted: " << said;
        } catch (const JobError& e) {
            EXPECT_EQ(std::string(e.what()), JobPath() + ": " + said);
        }
    };
    // One path takes on each kind in turn, so whatever is there must be removed before the next is
    // made; mkfifo fails if the name exists.
    std::filesystem::remove(JobPath());
    refusedAs("no such file");
    std::filesystem::create_directory(JobPath());
    refusedAs("is a folder, not a file");
    std::filesystem::remove(JobPath());
    // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test
    // here instead of failing it.
    ASSERT_EQ(::mkfifo(JobPath().c_str(), 0600), 0);
    refusedAs("is not a regular file");
}

// Each kind of bad file the job uses is found, and named, before any terminal is touched.
TEST_F(JobFixture, CheckFindsEachKindOfBadFile) {
    struct Case {
        const char* name;
        // Takes the fixture as an argument, so that a case can damage files or call MakeImage
        // without capturing the test itself.
        std::function<void(JobFixture&)> spoil;
        std::string said;
    };
    // Changes one key in an existing INI-style file, be it the job, the tool configuration or a
    // parameter file. The assertion leaves only this lambda, not the test.
    auto set = [](const std::string& path, const char* section, const char* key,
                  const char* value) {
        ASSERT_TRUE(IniFile(path).WriteString(section, key, value));
    };
    const Case cases[] = {
        {"image missing",
         [](JobFixture& f) { std::filesystem::remove(f.jobs + "/images/amss.bin"); },
         "amss.bin does not exist"},
        {"image damaged",
         [](JobFixture& f) {
             // XOR with a nonzero value changes the byte whatever it was, so the damage does not
             // depend on the image's content.
             std::string data = test::ReadFile(f.jobs + "/images/boot.bin");
             data[20] ^= 0x55;
             test::WriteFile(f.jobs + "/images/boot.bin", data);
         },
         "boot.bin cannot be used: header CRC mismatch"},
        {"image cut short",
         [](JobFixture& f) { std::filesystem::resize_file(f.jobs + "/images/amss.bin", 1000); },
         "amss.bin cannot be used"},
        {"type without a file list",
         [&](JobFixture& f) { set(f.JobPath(), "DOWNLOAD", "TYPE", "7"); },
         "names no image for download type 7"},
        // The checks every terminal's download would fail with 1207.
        {"images of two hardware identities",
         [](JobFixture& f) { f.MakeImage("boot.bin", 2000, "OTHER_V2", "MV215_HW_B"); },
         "The images do not belong together: amss.bin is made for hardware MV215_HW_A, but "
         "boot.bin for MV215_HW_B. (code 1207)"},
        {"other images of two versions",
         [&](JobFixture& f) {
             // Making the image is not enough: the configuration's list for type 2 decides which
             // images belong to the download, so efs.bin has to be entered there before its
             // version is compared.
             f.MakeImage("efs.bin", 3000, "OTHER_V1");
             set(f.ConfigPath(), "DOWNLOADER", "DLOAD_FILE_LIST2",
                 "|1|boot.bin|3|efs.bin|5|amss.bin|");
         },
         "efs.bin carries version OTHER_V1, but boot.bin carries OTHER_V2"},
        {"download settings unusable",
         [&](JobFixture& f) { set(f.ConfigPath(), "DOWNLOADER", "DLOAD_TRANS_RETRY_TIMES", "0"); },
         "ToolCfg.ini: DLOAD_TRANS_RETRY_TIMES is 0"},
        {"image folder missing",
         [&](JobFixture& f) { set(f.JobPath(), "DOWNLOAD", "FOLDER", "gone"); },
         "gone does not exist"},
        {"NAM value refused",
         [&](JobFixture& f) { set(f.jobs + "/nam.hcp", "NAM_0", "IMSI_MCC", "31x"); },
         "the NAM page refuses NAM_0/IMSI_MCC"},
        {"NAM file without a NAM",
         [](JobFixture& f) { test::WriteFile(f.jobs + "/nam.hcp", "; nothing\n"); },
         "no NAM_0 or NAM_1 section and no SERVICE_PARA CURR_NAM"},
        {"MIP file without its settings",
         [](JobFixture& f) {
             // CURR_NAM alone would do for a NAM file, as the message of the case before shows,
             // but it gives the MIP page nothing to write.
             test::WriteFile(f.jobs + "/mip.hcp", "[SERVICE_PARA]\nCURR_NAM=0\n");
         },
         "no MIP settings"},
        {"Others value refused",
         [&](JobFixture& f) { set(f.jobs + "/others.hcp", "SERVICE_PARA", "SCI", "99"); },
         "the Others page refuses SERVICE_PARA/SCI"},
        {"parameter file missing",
         [](JobFixture& f) { std::filesystem::remove(f.jobs + "/mip.hcp"); },
         "mip.hcp: no such file"},
        {"not a parameter file",
         [&](JobFixture& f) { set(f.JobPath(), "PARAMS", "OTHERS", "roam.prl"); },
         "must be a .hcp parameter file"},
        {"PRL with a wrong CRC",
         [](JobFixture& f) {
             // Flipping one bit keeps the length as it was, so the file is wrong by its CRC and
             // not by being cut short.
             std::string data = test::ReadFile(f.jobs + "/roam.prl");
             data.back() ^= 1;
             test::WriteFile(f.jobs + "/roam.prl", data);
         },
         "roam.prl: "},
    };
    for (const auto& c : cases) {
        // Called by hand to lay the fixture's files out anew; otherwise the damage of one case
        // would still be there in the next and add to its problems.
        SetUp();
        c.spoil(*this);
        const auto problems = CheckJob(LoadJob(JobPath()), ConfigPath());
        // Exactly one, so a fault that is reported twice or drags further messages along fails
        // too. It also guards the access to problems[0]; a mismatch ends the test and skips the
        // remaining cases.
        ASSERT_EQ(problems.size(), 1u) << c.name;
        EXPECT_NE(problems[0].find(c.said), std::string::npos) << c.name << ": " << problems[0];
    }
}

TEST_F(JobFixture, HashFollowsEveryFileTheJobUses) {
    const std::string first = JobHash(LoadJob(JobPath()), ConfigPath());
    EXPECT_EQ(first.size(), 64u);
    // Loading again without a change must give the same hash, or the differences below would prove
    // nothing.
    EXPECT_EQ(JobHash(LoadJob(JobPath()), ConfigPath()), first);
    // One file of each sort: an image, a parameter file, the roaming list and the job file itself.
    for (const char* file : {"/images/amss.bin", "/nam.hcp", "/roam.prl", "/line.job"}) {
        const std::string path = jobs + file;
        const std::string kept = test::ReadFile(path);
        // An extra line end changes no setting in the job or parameter file, yet the hash must
        // differ: it follows the bytes and not their meaning.
        test::WriteFile(path, kept + "\n");
        EXPECT_NE(JobHash(LoadJob(JobPath()), ConfigPath()), first) << file;
        // Put back at once, so that the next round differs from the first hash by one file only.
        test::WriteFile(path, kept);
    }
}

// A job with a table of terminals beside it: the job as the fixture's, with TABLE.
class TableJob : public JobFixture {
public:
    // The base class has to run first, since it makes the files the job names. Replacing zero
    // characters inserts the TABLE line just before PRL, which keeps it inside [PARAMS]. No table
    // is written here, so a test must call WriteTable before it loads the job.
    void SetUp() override {
        JobFixture::SetUp();
        std::string job = kWholeJob;
        job.replace(job.find("PRL="), 0, "TABLE=terminals.csv\n");
        WriteJob(job);
    }
    void WriteTable(const std::string& text) { test::WriteFile(TablePath(), text); }
    std::string TablePath() const { return jobs + "/terminals.csv"; }
};

// A spreadsheet's export reads: a BOM, CRLF, names in any case, spaces, a quoted cell.
TEST_F(TableJob, TerminalsAreFoundByTheirEsn) {
    // The byte order mark is a literal of its own because a hex escape takes in as many hex digits
    // as follow: joined to "esn", the last byte would swallow the "e".
    WriteTable(
        "\xEF\xBB\xBF"
        "esn, Imsi ,MDN,nam_name,NAI\r\n"
        "5a000010,310030912345678,8585550100,\"Line, 3\",unit10@carrier.com\r\n"
        "\r\n"
        "5A0000FF , 310030912345679 ,8585550101,\"say \"\"hi\"\"\",unit11@carrier.com\r\n");
    const StationJob job = LoadJob(JobPath());
    ASSERT_TRUE(job.table);
    EXPECT_EQ(job.table->Size(), 2u);
    EXPECT_EQ(job.table->Path(), TablePath());
    EXPECT_EQ(job.table->Find("12345678"), nullptr);
    // Asked for in lower case although the file has it in upper case; the lookup of 5A000010 below
    // goes the other way.
    const TerminalRow* row = job.table->Find("5a0000ff");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->line, 4);
    // The 15 digits of the IMSI are split 3, 2 and 10: 310030912345679 becomes 310, 03 and
    // 0912345679. In the name, doubled quotes inside a quoted cell become single ones.
    EXPECT_EQ(row->nam, (PageKeys{{"IMSI_MCC", "310"},
                                  {"IMSI_MNC", "03"},
                                  {"IMSI_MSIN", "0912345679"},
                                  {"DIREC_NUMBER", "8585550101"},
                                  {"NAM_NAME", "say \"hi\""}}));
    // The NAI is kept apart from the other columns because it is set on the MIP page and they are
    // set on the NAM page.
    EXPECT_EQ(row->mip, (PageKeys{{"MIP_NAI", "unit11@carrier.com"}}));
    ASSERT_NE(job.table->Find("5A000010"), nullptr);
    // The last NAM key is the name; its comma is inside quotes and so does not end the cell.
    EXPECT_EQ(job.table->Find("5A000010")->nam.back().second, "Line, 3");
    EXPECT_TRUE(CheckJob(job, ConfigPath()).empty());
    const auto said = DescribeJob(job, ConfigPath());
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& line) {
        return line.find(TablePath() + " (2 terminals)") != std::string::npos;
    })) << testing::PrintToString(said);
    // Another table is another job.
    const std::string hash = JobHash(job, ConfigPath());
    // The job has to be loaded again for the second hash, since the one in hand still holds the
    // two terminals it read before.
    test::WriteFile(TablePath(), test::ReadFile(TablePath()) + "5a000011,310030912345670,1,a,b\n");
    EXPECT_NE(JobHash(LoadJob(JobPath()), ConfigPath()), hash);
}

// A table that cannot be used stops the job when it is read, by line and column.
TEST_F(TableJob, BadTablesAreRefusedByLineAndColumn) {
    struct Case {
        std::string table;
        std::string said;
    };
    const std::string head = "ESN,IMSI,MDN,NAM_NAME,NAI\n";
    const std::string good = "5a000010,310030912345678,8585550100,Line 3,u@c.com\n";
    // Several cases sit just beside a valid value: an ESN of 7 digits, an IMSI of 14, an MDN with
    // the letter O in place of a zero. The repeated ESN differs in case from the first and is
    // still caught, which shows that ESNs are compared by value and not by spelling.
    const Case cases[] = {
        {"ESN,IMEI\n", "line 1: column 2: unknown column \"IMEI\""},
        {"IMSI,MDN\n310030912345678,1\n", "line 1: the header names no ESN column"},
        {"ESN\n5a000010\n", "line 1: the header names no column beside ESN"},
        {"ESN,MDN,mdn\n", "line 1: column 3: column MDN is named twice"},
        {"", "holds no header"},
        {head, "holds no terminal"},
        {head + "5a00001,310030912345678,1,a,b\n", "line 2: column ESN: \"5a00001\" is not an ESN"},
        {head + "0x5a00001,310030912345678,1,a,b\n", "line 2: column ESN: \"0x5a00001\""},
        {head + good + "5A000010,310030912345670,1,a,b\n",
         "line 3: column ESN: 5a000010 is on line 2 too"},
        {head + "5a000010,31003091234567,1,a,b\n", "line 2: column IMSI: \"31003091234567\""},
        {head + "5a000010,31003091234567x,1,a,b\n", "line 2: column IMSI"},
        {head + "5a000010,310030912345678,858555O100,a,b\n",
         "line 2: column MDN: the NAM page refuses \"858555O100\""},
        {head + "5a000010,310030912345678,1,Thirteen chars,b\n",
         "line 2: column NAM_NAME: the NAM page refuses"},
        {head + "5a000010,310030912345678,1,a," + std::string(73, 'n') + "\n",
         "line 2: column NAI: the MIP page refuses"},
        {head + "5a000010,310030912345678,,a,b\n", "line 2: column MDN: empty"},
        {head + good + "5a000011,310030912345678,1,a\n",
         "line 3: 4 cells where the header names 5"},
        {head + "5a000010,310030912345678,1,\"a,b\n", "line 2: a double quote"},
        {head + "5a000010,310030912345678,1,a\"b,c\n", "line 2: a double quote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        WriteTable(c.table);
        try {
            LoadJob(JobPath());
            ADD_FAILURE() << "accepted";
        } catch (const JobError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
            // The message has to lead from the job to its table, so both paths are required beside
            // the reason.
            EXPECT_NE(std::string(e.what()).find(JobPath()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(TablePath()), std::string::npos) << e.what();
        }
    }
}

// The table's columns need the pages they set.
TEST_F(TableJob, ATableNeedsThePagesItSets) {
    struct Case {
        std::string job;
        std::string table;
        std::string said;
    };
    // The last case names missing.csv while the loop writes terminals.csv, so the file the job
    // asks for is never there.
    const Case cases[] = {
        {"[PARAMS]\nMIP=mip.hcp\nTABLE=terminals.csv\n", "ESN,MDN\n5a000010,1\n",
         "names no NAM file"},
        {"[PARAMS]\nNAM=nam.hcp\nTABLE=terminals.csv\n", "ESN,NAI\n5a000010,u@c.com\n",
         "names no MIP file"},
        {"[PARAMS]\nNAM=nam.hcp\nTABLE=missing.csv\n", "", "missing.csv: no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        WriteJob(c.job);
        WriteTable(c.table);
        try {
            LoadJob(JobPath());
            ADD_FAILURE() << "accepted";
        } catch (const JobError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
    }
    // The counterpart that works: an MDN column with a NAM file loads, and the table reports that
    // it sets NAM values.
    WriteJob("[PARAMS]\nNAM=nam.hcp\nTABLE=terminals.csv\n");
    WriteTable("ESN,MDN\n5a000010,1\n");
    EXPECT_TRUE(LoadJob(JobPath()).table->SetsNam());
}

// A station killed outright leaves its copy of the job behind: the next start removes the
// copies whose station is gone, keeps those of a station that runs, and follows no link.
TEST_F(JobFixture, AStartRemovesTheJobCopiesOfStationsThatAreGone) {
    const std::string parent = dir.File("station-home");
    const std::string outside = dir.File("outside");
    std::filesystem::create_directories(parent);
    std::filesystem::create_directories(outside);
    test::WriteFile(outside + "/keep.bin", "x");
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stream buffers the child inherited from the test program.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    // Waiting matters: until it is reaped, an ended child still occupies its process number and
    // could pass for a running station.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // Makes a folder that looks like a job copy. `owner` holds a process number and a start mark;
    // an empty one leaves the file out. The link inside leads to `outside`, so a removal that
    // followed it would delete keep.bin.
    const auto copy = [&](const std::string& name, const std::string& owner) {
        std::string folder = parent + "/" + name;
        std::filesystem::create_directory(folder);
        if (!owner.empty()) test::WriteFile(folder + "/owner", owner);
        test::WriteFile(folder + "/1-nam.hcp", "x");
        std::filesystem::create_directory_symlink(outside, folder + "/images");
        return folder;
    };
    const StationJob job = LoadJob(JobPath());
    // Made before the planted folders and alive until the test ends, so its folder stands for a
    // station still running when the next snapshot cleans up.
    const JobSnapshot running(job, ConfigPath(), parent);
    const std::string runningFolder = std::filesystem::path(running.Job().nam).parent_path();
    const std::string gone = copy("station-job-gone", std::to_string(child) + " 1\n");
    // This process's number with another start: a number the system gave out again.
    const std::string reused = copy("station-job-again", std::to_string(::getpid()) + " 0\n");
    // Its time is set back only after its content is written, because adding entries to a folder
    // renews the folder's modification time. Age is what separates this copy from `young`: neither
    // names an owner.
    const std::string old = copy("station-job-old", "");
    std::filesystem::last_write_time(
        old, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    // Without its owner only for the moment it is being made.
    const std::string young = copy("station-job-young", "");
    // Carries the name of a copy but is itself a link: neither it nor the folder behind it may be
    // removed.
    std::filesystem::create_directory_symlink(outside, parent + "/station-job-link");

    // Constructing this snapshot does the cleaning, so everything planted above must be in place
    // by now.
    const JobSnapshot next(job, ConfigPath(), parent);
    for (const auto& removed : {gone, reused, old})
        EXPECT_FALSE(std::filesystem::exists(removed)) << removed;
    for (const auto& kept : {runningFolder, young})
        EXPECT_TRUE(std::filesystem::is_directory(kept)) << kept;
    EXPECT_TRUE(std::filesystem::is_symlink(parent + "/station-job-link"));
    EXPECT_EQ(test::ReadFile(outside + "/keep.bin"), "x");
    // Clearing old copies must not harm the new one: its NAM file has the same content as the
    // job's.
    EXPECT_EQ(test::ReadFile(next.Job().nam), test::ReadFile(jobs + "/nam.hcp"));
}

}  // namespace
}  // namespace pst::station
