#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/NvStore.h"

namespace pst::sim {

// The largest PRL the terminal takes.
inline constexpr size_t kMaxPrlBytes = 16384;

// A PRL as the terminal keeps it: its bytes and how many bits of them are used.
struct Prl {
    std::vector<uint8_t> data;
    uint32_t bits = 0;
    bool operator==(const Prl&) const = default;
};

struct NvBackup {
    uint8_t type = 0;
    std::map<NvStore::Key, NvData> items;
    Prl prl;
    bool operator==(const NvBackup&) const = default;
};

// An image the boot loader took in whole: its type, length and the SHA-256 of its data.
struct ReceivedImage {
    uint16_t type = 0;
    uint32_t length = 0;
    std::string sha256;
    bool operator==(const ReceivedImage&) const = default;
};

// Longest version or identity text: the fields that carry them hold 31 bytes with the zero.
inline constexpr size_t kMaxVersionText = 30;

// Everything the terminal keeps across power cycles.
struct TerminalState {
    uint32_t esn = 0x8F00A1B2;
    std::string spc = "000000";
    std::string softwareVersion = "MV215_APP_V1.00";
    std::string hardwareId = "MV215_HW_A";
    std::string otherVersion = "MV215_OTHER_V1.00";
    // What the terminal reports after a download and a reset; none keeps the version it had.
    std::optional<std::string> nextAppVersion;
    std::optional<std::string> nextOtherVersion;
    NvStore nv;
    Prl prl;
    std::optional<NvBackup> backup;
    // The images of the latest download.
    std::vector<ReceivedImage> images;
    // An application image was begun and never completed: the terminal cannot start its
    // application and waits for a forced download after every restart, until one completes.
    bool applicationBroken = false;

    bool operator==(const TerminalState&) const = default;

    // Throws std::runtime_error naming the first field that is not valid.
    void Validate() const;

    std::string ToJson() const;
    // Throws std::runtime_error for text that is not a valid state.
    static TerminalState FromJson(const std::string& text);

    // Loads a state file; throws std::runtime_error when it cannot be read or is not valid.
    static TerminalState Load(const std::string& path);
    // Writes a temporary file beside `path` and renames it over `path`; throws on failure.
    void Save(const std::string& path) const;
};

}  // namespace pst::sim
