#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pst {

// A digit text read as a decimal number in which each '0' counts as ten.
uint32_t DigitValue(std::string_view digits);

// The coded fields of one IMSI.
struct ImsiCode {
    uint16_t mcc = 0;
    uint8_t mnc = 0;  // the 11_12 field
    uint32_t min1 = 0;
    uint16_t min2 = 0;
};

struct ImsiText {
    std::string mcc;
    std::string mnc;
    std::string msin;
};

// Nothing unless the texts are 3, 2 and 10 decimal digits.
std::optional<ImsiCode> EncodeImsi(std::string_view mcc, std::string_view mnc,
                                   std::string_view msin);
ImsiText DecodeImsi(const ImsiCode& code);

// The parts of an IMSI that its fields can show: nothing for a part whose field holds a value
// that no digits encode (an erased item, an MCC field of 1000).
struct ImsiParts {
    std::optional<std::string> mcc;
    std::optional<std::string> mnc;
    std::optional<std::string> msin;
};
ImsiParts DecodeImsiParts(const ImsiCode& code);

struct DirNumber {
    uint8_t count = 0;
    std::array<uint8_t, 15> digits{};
};

// Digit codes 1..9, 10 for '0', 11 for '*', 12 for '#', 0 for any other character; a text
// longer than 15 is cut.
DirNumber EncodeDirNumber(std::string_view text);
std::string DecodeDirNumber(uint8_t count, std::span<const uint8_t, 15> digits);

// Two digits a byte, low half first; false and the bytes unchanged for a text above 10.
bool PackEmergencyCode(std::string_view text, std::span<uint8_t, 5> code);
std::string UnpackEmergencyCode(std::span<const uint8_t, 5> code);

// IPv4 addresses as 32-bit numbers whose most significant byte is the first dotted part.
std::string FormatDottedAddress(uint32_t address);
std::optional<uint32_t> ParseDottedAddress(std::string_view text);

}  // namespace pst
