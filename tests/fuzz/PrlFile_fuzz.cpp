// PRL files of any content: the size and CRC check end in a verdict.
#include "fuzz/FuzzFile.h"
#include "servpara/PrlFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pst::fuzz::FuzzFile file(data, size, ".prl");
    try {
        pst::LoadPrlFile(file.Path());
    } catch (uint32_t) {
    }
    return 0;
}
