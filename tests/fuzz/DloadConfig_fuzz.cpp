// The download section of ToolCfg.ini and the file lists in it, of any content.
#include <string_view>

#include "download/DloadConfig.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pst::DloadConfig list;
    list.ParseFileList(std::string_view(reinterpret_cast<const char*>(data), size));
    pst::fuzz::FuzzFile file(data, size, ".ini");
    pst::DloadConfig config;
    config.Load(file.Path(), false);
    config.Load(file.Path(), true);
    return 0;
}
