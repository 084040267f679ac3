#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "download/ImageFileWriter.h"
#include "logging/IniFile.h"
#include "logging/TextTable.h"
#include "servpara/MipPageModel.h"
#include "servpara/NamPageModel.h"
#include "servpara/OthersPageModel.h"
#include "servpara/PrlFile.h"
#include "support/TempDir.h"

namespace pst::test {

inline constexpr const char* kHardware = "MV215_HW_A";

// A home folder whose [DOWNLOADER] lists boot.bin and amss.bin for type 2, a job folder with
// those images and valid NAM, MIP, Others and PRL files, and a job that uses them all.
class JobFixture : public ::testing::Test {
public:
    void SetUp() override {
        // The download's checks explain themselves in the shipped texts.
        TextTable::Instance().SetFiles(PST_SOURCE_DIR "/res/ResoueID.dat",
                                       PST_SOURCE_DIR "/res/Resouce.dat");
        home = dir.File("home");
        jobs = dir.File("job");
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(jobs + "/images");
        WriteFile(home + "/ToolCfg.ini",
                  "[DOWNLOADER]\nDLOAD_TYPE=2\nDLOAD_FILE_LIST2=|1|boot.bin|5|amss.bin|\n"
                  "DLOAD_FILE_LIST3=|1|boot.bin|\nDLOAD_MODE_WAIT_TIME=5\nDLOAD_RESET_WAIT_TIME=5\n"
                  "[LOGGERS]\nRACE_LOG_FILTER=0\n");
        MakeImage("boot.bin", 2000, "OTHER_V2");
        MakeImage("amss.bin", imageSize, "APP_V2");
        NamPageModel nam;
        ASSERT_TRUE(nam.Page(0).EnterText(NamFields::Text::kImsiMcc, "310"));
        ASSERT_TRUE(nam.ExportFile(jobs + "/nam.hcp"));
        ASSERT_TRUE(MipPageModel().ExportFile(jobs + "/mip.hcp"));
        ASSERT_TRUE(OthersPageModel().ExportFile(jobs + "/others.hcp"));
        std::vector<uint8_t> prl = {0x00, 0x10, 0x20, 0x30, 0x40};
        const uint16_t crc = Crc16Genibus(prl);
        prl.push_back(static_cast<uint8_t>(crc >> 8));
        prl.push_back(static_cast<uint8_t>(crc));
        WriteFile(jobs + "/roam.prl", std::string(prl.begin(), prl.end()));
        WriteJob(kWholeJob);
    }

    void MakeImage(const std::string& name, size_t size, const std::string& version,
                   const std::string& hardware = kHardware) {
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + size);
        ASSERT_TRUE(ImageFileWriter({hardware, version, 0}).Write(jobs + "/images/" + name, data));
    }
    void WriteJob(const std::string& text) { WriteFile(JobPath(), text); }
    std::string JobPath() const { return jobs + "/line.job"; }
    std::string ConfigPath() const { return home + "/ToolCfg.ini"; }

    static constexpr const char* kWholeJob =
        "[JOB]\nNAME=line 3\n[DOWNLOAD]\nTYPE=2\nFOLDER=images\nFORCE=0\nBACKUP=1\n"
        "[PARAMS]\nNAM=nam.hcp\nMIP=mip.hcp\nOTHERS=others.hcp\nPRL=roam.prl\n"
        "[VERIFY]\nREAD_BACK=1\n";

    size_t imageSize = 70000;
    TempDir dir;
    std::string home;
    std::string jobs;
};

}  // namespace pst::test
