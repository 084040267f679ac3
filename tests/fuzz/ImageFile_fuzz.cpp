// Image files of any content: verification must end with a verdict, never read past the file.
#include "download/ImageFile.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pst::fuzz::FuzzFile file(data, size, ".bin");
    static pst::ImageFile image;  // one header buffer across opens, as the download uses it
    if (image.Open(file.Path())) {
        uint8_t buffer[4096];
        image.Rewind();
        while (image.Read(buffer) > 0) {
        }
        image.Close();
    }
    return 0;
}
