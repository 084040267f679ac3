// Terminal debug messages and boot traces of any content, and formats from files.
#include <string_view>

#include "CoreCode/PrintMessage.h"
#include "logging/SafeFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> frame(data, size);
    pst::RenderDiagPrintMessage(frame);
    pst::RenderBootPrintMessage(frame);
    const std::string_view format(reinterpret_cast<const char*>(data), size);
    pst::SafeFormat(format, {});
    pst::SafeFormat(format, {1, "text", 4294967295u, -7});
    return 0;
}
