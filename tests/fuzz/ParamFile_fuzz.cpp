// Parameter files of any content, imported into each page and collected back into its records.
#include "fuzz/FuzzFile.h"
#include "servpara/MipPageModel.h"
#include "servpara/NamPageModel.h"
#include "servpara/OthersPageModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pst::fuzz::FuzzFile file(data, size, ".hcp");
    pst::NamPageModel nam;
    nam.ImportFile(file.Path());
    nam.SelectTab(1);
    pst::MipPageModel mip;
    mip.ImportFile(file.Path());
    mip.CollectSettings();
    pst::OthersPageModel others;
    others.ImportFile(file.Path());
    others.Collect();
    return 0;
}
