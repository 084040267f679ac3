// Bytes from the terminal: cut into frames, checked, handed to the dispatcher and queued, then
// looked up by key as a waiting caller would.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "CoreCode/HOST_HDLC.h"
#include "CoreCode/MainControl.h"

namespace {

// Frames without a valid check are dropped before anything else sees them; so that the fuzzer
// reaches the dispatcher too, every frame is also offered as if its check had passed.
void Offer(pst::MainControl& control, pst::ResponseQueue& queue, std::span<uint8_t> packet) {
    if (packet.empty()) return;
    control.OnReceive(0, static_cast<int>(packet.size()), packet.data());
    queue.Put(packet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static pst::MainControl control;
    static auto assembler = std::make_unique<pst::HdlcFrameAssembler>();
    assembler->Reset();
    pst::ResponseQueue queue;
    for (size_t i = 0; i < size; ++i) {
        if (assembler->Push(data[i]) != pst::HdlcFrameAssembler::Result::kFrame) continue;
        std::span<uint8_t> frame = assembler->Frame();
        std::span<uint8_t> checked = pst::CheckedPacket(frame);
        if (!checked.empty())
            Offer(control, queue, checked);
        else if (frame.size() > 2)
            Offer(control, queue, frame.first(frame.size() - 2));
    }
    uint8_t buffer[256];
    int length = 0;
    const uint8_t commands[] = {0x0C, 0x26, 0x27, 0x29, 0x41, 0x4B, 0x76};
    for (uint8_t command : commands)
        queue.Wait(buffer, sizeof buffer, length, pst::MakeMatchKey(command), 0);
    queue.Wait(buffer, sizeof buffer, length, pst::MakeMatchKey(0x4B, 0xC9, 0xFF84), 0);
    return 0;
}
