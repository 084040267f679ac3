#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CoreCode/MainControl.h"

namespace pst {

// One NV item a transfer moved: its number, and its prefix and value bytes as sent or read.
struct TrailItem {
    uint16_t item = 0;
    bool write = false;
    std::vector<uint8_t> prefix;
    std::vector<uint8_t> value;
};

// How an SPC unlock failed: rejected, sent without an answer, refused or failed otherwise, or
// never sent since the command probe before it got no answer.
enum class SpcFailure { kRejected, kNoAnswer, kFailed, kProbeNoAnswer };

// Records the NV items this thread's transfers move while it lives, the item at which one of
// them failed, whether the terminal was asked to go offline and how an SPC unlock failed.
// Trails nest: each one in scope records.
class TransferTrail {
public:
    TransferTrail();
    ~TransferTrail();
    TransferTrail(const TransferTrail&) = delete;
    TransferTrail& operator=(const TransferTrail&) = delete;

    const std::vector<TrailItem>& Moved() const { return m_moved; }
    // The item whose transfer raised, and whether it was to be written.
    const std::optional<TrailItem>& Failed() const { return m_failed; }
    // The items written, each once, in the order of their first write.
    std::vector<uint16_t> Written() const;

    bool OfflineSent() const { return m_offlineSent; }
    const std::optional<SpcFailure>& SpcFailed() const { return m_spcFailed; }

private:
    friend class TrailRecorder;

    TransferTrail* m_outer;
    std::vector<TrailItem> m_moved;
    std::optional<TrailItem> m_failed;
    bool m_offlineSent = false;
    std::optional<SpcFailure> m_spcFailed;
};

// Tell every trail of this thread.
class TrailRecorder {
public:
    static void Moved(const TrailItem& item);
    static void Failed(const TrailItem& item);
    // Before a request that takes the terminal offline goes out.
    static void OfflineSent();
    static void SpcFailed(SpcFailure failure);

private:
    template <class Change>
    static void EachTrail(const Change& change);
};

// An item's number with the file keys whose values it carries: "33 (IMSI_MSIN)".
std::string NvItemName(uint16_t item);
// Names of items, "176 (IMSI_MCC), 177 (IMSI_MNC)"; "none" for no item.
std::string NvItemNames(const std::vector<uint16_t>& items);

// Where a transfer that raised `code` stopped, for the user: the item, what the terminal said
// of it and the items written before it; or the SPC's refusal or silence and that nothing was
// written, with whether the terminal was taken offline. Empty when neither happened.
std::string StoppedAtText(const TransferTrail& trail, uint32_t code);

// Reads back every item the trail wrote that the terminal lets be read (not the shared
// secrets and passwords) with the prefix it was written with, and returns those whose value
// differs from what was written. Raises what the reads raise.
std::vector<uint16_t> VerifyWritten(MainControl& control, const TransferTrail& trail);

}  // namespace pst
