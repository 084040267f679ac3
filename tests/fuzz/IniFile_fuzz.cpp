// INI text of any content, read as the profile functions read it, then written back.
#include "fuzz/FuzzFile.h"
#include "logging/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pst::fuzz::FuzzFile file(data, size, ".ini");
    pst::IniFile ini(file.Path());
    std::string value;
    int32_t number = 0;
    uint8_t byte = 0;
    for (const char* section : {"PORTSET", "LOGGERS", "DOWNLOADER", "MAIN", ""}) {
        for (const char* key : {"PORT_TYPE", "LOG_DIR", "DLOAD_FILE_LIST1", "10000", ""}) {
            ini.ReadString(section, key, value);
            ini.ReadInt(section, key, number);
            ini.ReadByte(section, key, byte);
            ini.ReadProfileInt(section, key, 7);
        }
    }
    ini.WriteString("PORTSET", "PORT_TYPE", "1");
    ini.ReadString("PORTSET", "PORT_TYPE", value);
    return 0;
}
