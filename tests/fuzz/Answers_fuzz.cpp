// Any answer the terminal may give to each request the core parses: status, versions, NV
// replies through both forms, SPC, PRL fragments, the mode query.
#include <cstring>

#include "CoreCode/MainControl.h"
#include "support/FakePort.h"

namespace {

using Packet = std::vector<uint8_t>;

// Answers every request from the fuzzer's bytes: a chunk is a length byte and that many bytes.
// A length with its top bit set first sends the chunk as it is (an error response, a foreign
// or broken answer); every request then gets the chunk behind its own first bytes, so each wait
// ends at once instead of running into its time-out.
struct Answerer {
    const uint8_t* data;
    size_t size;
    size_t used = 0;
    Packet Chunk(bool& raw) {
        raw = false;
        if (used >= size) return {};
        raw = (data[used] & 0x80) != 0;
        const size_t n = std::min<size_t>(data[used] & 0x7F, size - used - 1);
        Packet chunk(data + used + 1, data + used + 1 + n);
        used += n + 1;
        return chunk;
    }
    std::vector<Packet> operator()(const Packet& request) {
        std::vector<Packet> answers;
        bool raw = false;
        Packet chunk = Chunk(raw);
        if (raw) {
            answers.push_back(chunk);
            chunk = Chunk(raw);
        }
        // NV requests keep command and item; others their header.
        const size_t echo = (request[0] == 0x26 || request[0] == 0x27) ? 3 : 4;
        Packet answer(request.begin(), request.begin() + std::min(echo, request.size()));
        answer.insert(answer.end(), chunk.begin(), chunk.end());
        answers.push_back(answer);
        return answers;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto shared = std::make_shared<pst::test::FakePort::Shared>();
    auto answerer = std::make_shared<Answerer>(Answerer{data, size});
    shared->handler = [answerer](const Packet& r) { return (*answerer)(r); };
    pst::MainControl control;
    pst::MainControlTiming fast;
    fast.modeChangeFirstMs = fast.modeChangeSecondMs = fast.offlineRoundMs = fast.nvRetryMs = 0;
    control.SetTiming(fast);
    control.Link().Open(std::make_unique<pst::test::FakePort>(shared));
    int result = 0;
    uint8_t status[pst::diag::kStatusBodySize];
    control.DIAG_QueryStatus(status);
    std::string sw, hw;
    control.DIAG_QueryVersion(sw, hw, &result);
    uint32_t esn = 0;
    control.NV_ReadESN(esn, &result);
    control.DIAG_UnlockSPC("000000", &result);
    uint8_t prl[512];
    uint32_t bytes = 0, bits = 0;
    control.PRL_Read(prl, sizeof prl, bytes, bits, &result);
    uint8_t value[16];
    const uint8_t prefix[1] = {0};
    pst::NvTransferItem item{value, prefix, 178, sizeof value, 1};
    try {
        control.NV_Transfer(item, true);
    } catch (uint32_t) {
    }
    pst::TerminalStateMonitor monitor;
    monitor.Attach(&control.Link());
    monitor.QueryMode();
    return 0;
}
