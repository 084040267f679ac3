// The boot loader's and the maker subsystem's answers of any content: Nak reasons, version
// texts, the backup answer.
#include <algorithm>
#include <array>

#include "download/DownloadPackets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    pst::dload::NakErrorCode(pst::dload::ParseNakReason(bytes));
    pst::diag::FieldText(bytes);

    // Fixed-size answers, as ReceivePacket delivers them: zero-filled past a short answer.
    auto fixed = [&](auto& buffer) {
        std::fill(buffer.begin(), buffer.end(), uint8_t{0});
        std::copy_n(data, std::min(size, buffer.size()), buffer.begin());
    };
    std::array<uint8_t, pst::diag::kVersionBodySize> app;
    fixed(app);
    pst::diag::ParseVersion(app);
    std::array<uint8_t, pst::diag::kOtherVersionSize> other;
    fixed(other);
    pst::diag::ParseOtherVersion(other);
    std::array<uint8_t, pst::diag::kNvBackupSize> backup;
    fixed(backup);
    pst::diag::ParseNvBackupAnswer(backup);
    return 0;
}
