#include "station/StationJob.h"

#include <gtest/gtest.h>

#include "logging/IniFile.h"
#include "station/JobCheck.h"
#include "tests/station/JobFixture.h"

namespace pst::station {
namespace {

using test::JobFixture;

TEST_F(JobFixture, WholeJobReadsWithPathsBesideTheJobFile) {
    const StationJob job = LoadJob(JobPath());
    EXPECT_EQ(job.name, "line 3");
    ASSERT_TRUE(job.download);
    EXPECT_EQ(job.download->type, 2);
    EXPECT_EQ(job.download->folder, jobs + "/images");
    EXPECT_FALSE(job.download->force);
    EXPECT_TRUE(job.download->backup);
    EXPECT_EQ(job.nam, jobs + "/nam.hcp");
    EXPECT_EQ(job.prl, jobs + "/roam.prl");
    EXPECT_TRUE(job.readBack);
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
    const Case cases[] = {
        {"records/line3.db", jobs + "/records/line3.db"},
        {"/srv/line3.db", "/srv/line3.db"},
        {"postgresql://line@db1/records", "postgresql://line@db1/records"},
    };
    for (const Case& c : cases) {
        WriteJob("[JOB]\nNAME=x\n[PARAMS]\nNAM=nam.hcp\n[STATION]\nRESULTS=" + c.results +
                 "\nOPERATOR=k.lee\n");
        const StationJob job = LoadJob(JobPath());
        EXPECT_EQ(job.results, c.read) << c.results;
        EXPECT_EQ(job.operatorId, "k.lee");
    }
}

TEST_F(JobFixture, TheManualsJobReads) {
    const std::string manual =
        test::ReadFile(std::string(PST_SOURCE_DIR) + "/docs/manual/index.html");
    const size_t start = manual.find("<pre>\n[JOB]\n");
    ASSERT_NE(start, std::string::npos);
    const size_t end = manual.find("</pre>", start);
    WriteJob(manual.substr(start + 6, end - start - 6));
    const StationJob job = LoadJob(JobPath());
    EXPECT_EQ(job.name, "line 3 release 2");
    ASSERT_TRUE(job.download);
    EXPECT_EQ(job.download->type, 2);
    EXPECT_EQ(job.nam, jobs + "/nam.hcp");
    EXPECT_TRUE(job.readBack);
    EXPECT_EQ(job.stationName, "bench-1");
    EXPECT_EQ(job.results, "/srv/line3/results.db");
}

TEST_F(JobFixture, MissingSectionsAreStepsLeftOut) {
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
    std::filesystem::remove(JobPath());
    EXPECT_THROW(LoadJob(JobPath()), JobError);
}

// Each kind of bad file the job uses is found, and named, before any terminal is touched.
TEST_F(JobFixture, CheckFindsEachKindOfBadFile) {
    struct Case {
        const char* name;
        std::function<void(JobFixture&)> spoil;
        std::string said;
    };
    auto set = [](const std::string& path, const char* section, const char* key,
                  const char* value) {
        ASSERT_TRUE(IniFile(path).WriteString(section, key, value));
    };
    const Case cases[] = {
        {"image missing",
         [](JobFixture& f) { std::filesystem::remove(f.jobs + "/images/amss.bin"); }, "amss.bin: "},
        {"image damaged",
         [](JobFixture& f) {
             std::string data = test::ReadFile(f.jobs + "/images/boot.bin");
             data[20] ^= 0x55;
             test::WriteFile(f.jobs + "/images/boot.bin", data);
         },
         "boot.bin: "},
        {"image cut short",
         [](JobFixture& f) { std::filesystem::resize_file(f.jobs + "/images/amss.bin", 1000); },
         "amss.bin: "},
        {"type without a file list",
         [&](JobFixture& f) { set(f.JobPath(), "DOWNLOAD", "TYPE", "7"); },
         "download type 7 has no file list"},
        {"image folder missing",
         [&](JobFixture& f) { set(f.JobPath(), "DOWNLOAD", "FOLDER", "gone"); },
         "gone does not exist"},
        {"NAM value refused",
         [&](JobFixture& f) { set(f.jobs + "/nam.hcp", "NAM_0", "IMSI_MCC", "31x"); },
         "the NAM page refuses NAM_0/IMSI_MCC"},
        {"NAM file without a NAM",
         [](JobFixture& f) {
             test::WriteFile(f.jobs + "/nam.hcp", "[SERVICE_PARA]\nCURR_NAM=0\n");
         },
         "no NAM_0 or NAM_1 section"},
        {"MIP file without its settings",
         [](JobFixture& f) {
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
             std::string data = test::ReadFile(f.jobs + "/roam.prl");
             data.back() ^= 1;
             test::WriteFile(f.jobs + "/roam.prl", data);
         },
         "roam.prl: "},
    };
    for (const auto& c : cases) {
        SetUp();
        c.spoil(*this);
        const auto problems = CheckJob(LoadJob(JobPath()), ConfigPath());
        ASSERT_EQ(problems.size(), 1u) << c.name;
        EXPECT_NE(problems[0].find(c.said), std::string::npos) << c.name << ": " << problems[0];
    }
}

TEST_F(JobFixture, HashFollowsEveryFileTheJobUses) {
    const std::string first = JobHash(LoadJob(JobPath()), ConfigPath());
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(JobHash(LoadJob(JobPath()), ConfigPath()), first);
    for (const char* file : {"/images/amss.bin", "/nam.hcp", "/roam.prl", "/line.job"}) {
        const std::string path = jobs + file;
        const std::string kept = test::ReadFile(path);
        test::WriteFile(path, kept + "\n");
        EXPECT_NE(JobHash(LoadJob(JobPath()), ConfigPath()), first) << file;
        test::WriteFile(path, kept);
    }
}

}  // namespace
}  // namespace pst::station
