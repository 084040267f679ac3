/*
 * Converts between the texts a user sees and the coded values a terminal stores: IMSI parts,
 * directory numbers, emergency codes and dotted addresses. The functions keep no state, and most
 * come as an encoder with its decoder. The codings treat the digit 0 differently: IMSI groups and
 * directory numbers count it as ten, while emergency codes are packed with a plain 0.
 */
#include "servpara/ServParaEncoding.h"

#include <algorithm>
#include <charconv>

namespace pst {
namespace {

// True for an empty text as well, so EncodeImsi checks the lengths first.
bool AllDecimal(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits of an IMSI group value: each digit 0 stands for a ten that was taken off.
std::string ImsiDigits(uint32_t value, size_t width) {
    std::string out;
    while (value != 0) {
        uint32_t digit = value % 10;
        value /= 10;
        // A digit 0 was added as ten, so it took one from the next place, which is given back
        // here. 1110 yields 0 and leaves 110, then 0 and 10, then 0 and 0: "000". The decrement
        // cannot wrap, since a nonzero value ending in 0 is at least 10.
        if (digit == 0) --value;
        out.insert(out.begin(), static_cast<char>('0' + digit));
    }
    // A value of 0 never enters the loop, so a seventh-digit field of 0 becomes "0" here, the same
    // text as the field value 10.
    if (out.size() < width) out.insert(0, width - out.size(), '0');
    return out;
}

}  // namespace

uint32_t DigitValue(std::string_view digits) {
    uint32_t value = 0;
    // "000" gives 1110 and "123" gives 123. The smallest three-digit result is 111 and the
    // smallest two-digit one is 11, so the offsets EncodeImsi subtracts never go below zero.
    for (char c : digits) value = value * 10 + (c == '0' ? 10u : static_cast<uint32_t>(c - '0'));
    return value;
}

std::optional<ImsiCode> EncodeImsi(std::string_view mcc, std::string_view mnc,
                                   std::string_view msin) {
    if (mcc.size() != 3 || mnc.size() != 2 || msin.size() != 10 || !AllDecimal(mcc) ||
        !AllDecimal(mnc) || !AllDecimal(msin)) {
        return std::nullopt;
    }
    ImsiCode code;
    code.mcc = static_cast<uint16_t>(DigitValue(mcc) - 111);
    code.mnc = static_cast<uint8_t>(DigitValue(mnc) - 11);
    code.min2 = static_cast<uint16_t>(DigitValue(msin.substr(0, 3)) - 111);
    // Three digits in bits 14 to 23, one in bits 10 to 13, three in bits 0 to 9. For the MSIN
    // "2125551234", min2 is 212 - 111 = 101 and min1 is made of 555 - 111 = 444, the digit 1 and
    // 234 - 111 = 123.
    code.min1 = ((DigitValue(msin.substr(3, 3)) - 111) << 14) |
                (DigitValue(msin.substr(6, 1)) << 10) | (DigitValue(msin.substr(7, 3)) - 111);
    return code;
}

// Does not check ranges: an MCC field of 1000 gives the four digits "1111". DecodeImsiParts leaves
// such parts out.
ImsiText DecodeImsi(const ImsiCode& code) {
    ImsiText text;
    text.mcc = ImsiDigits(code.mcc + 111u, 3);
    text.mnc = ImsiDigits(code.mnc + 11u, 2);
    text.msin = ImsiDigits(code.min2 + 111u, 3) + ImsiDigits(((code.min1 >> 14) & 0x3FF) + 111, 3) +
                ImsiDigits((code.min1 >> 10) & 0xF, 1) + ImsiDigits((code.min1 & 0x3FF) + 111, 3);
    return text;
}

ImsiParts DecodeImsiParts(const ImsiCode& code) {
    // The largest field value that digits encode: 3 digits "000" are 1110 - 111, and so on.
    constexpr uint32_t kMaxThreeDigits = 999;
    // "00" is 110 - 11 = 99.
    constexpr uint32_t kMaxTwoDigits = 99;
    const ImsiText text = DecodeImsi(code);
    // This digit is stored without an offset and 0 is stored as 10, so a valid field is 1 to 10.
    const uint32_t digit7 = (code.min1 >> 10) & 0xF;
    // The MSIN spans two fields and is shown whole or not at all. The top eight bits of min1 must
    // be tested here because DecodeImsi masks them away.
    const bool msinValid = code.min2 <= kMaxThreeDigits && (code.min1 >> 24) == 0 &&
                           ((code.min1 >> 14) & 0x3FF) <= kMaxThreeDigits && digit7 >= 1 &&
                           digit7 <= 10 && (code.min1 & 0x3FF) <= kMaxThreeDigits;
    ImsiParts parts;
    if (code.mcc <= kMaxThreeDigits) parts.mcc = text.mcc;
    if (code.mnc <= kMaxTwoDigits) parts.mnc = text.mnc;
    if (msinValid) parts.msin = text.msin;
    return parts;
}

DirNumber EncodeDirNumber(std::string_view text) {
    DirNumber number;
    // Counts every character kept, also those that get code 0. "12*0" gives count 4 and the codes
    // 1, 2, 11, 10.
    number.count = static_cast<uint8_t>(std::min(text.size(), number.digits.size()));
    for (size_t i = 0; i < number.count; ++i) {
        char c = text[i];
        if (c >= '1' && c <= '9')
            number.digits[i] = static_cast<uint8_t>(c - '0');
        else if (c == '0')
            number.digits[i] = 10;
        else if (c == '*')
            number.digits[i] = 11;
        else if (c == '#')
            number.digits[i] = 12;
    }
    return number;
}

std::string DecodeDirNumber(uint8_t count, std::span<const uint8_t, 15> digits) {
    static constexpr std::string_view kChars = "1234567890*#";
    std::string text;
    for (size_t i = 0; i < std::min<size_t>(count, digits.size()); ++i) {
        uint8_t code = digits[i];
        // A code outside 1 to 12 ends the text even when the count promises more, and keeps the
        // index below within kChars.
        if (code == 0 || code > 12) break;
        text += kChars[code - 1];
    }
    return text;
}

bool PackEmergencyCode(std::string_view text, std::span<uint8_t, 5> code) {
    if (text.size() > 10) return false;
    // Half bytes left unset stay 15, which UnpackEmergencyCode takes as the end. "911" becomes
    // 0x19 0xF1 0xFF 0xFF 0xFF.
    std::fill(code.begin(), code.end(), 0xFF);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        uint8_t nibble;
        if (c >= '0' && c <= '9')
            nibble = static_cast<uint8_t>(c - '0');
        else if (c == '*')
            nibble = 11;
        else if (c == '#')
            nibble = 12;
        else
            continue;
        uint8_t& byte = code[i / 2];
        byte = (i % 2 == 0) ? static_cast<uint8_t>((byte & 0xF0) | nibble)
                            : static_cast<uint8_t>((byte & 0x0F) | (nibble << 4));
    }
    return true;
}

std::string UnpackEmergencyCode(std::span<const uint8_t, 5> code) {
    // '0' stands at index 0 and again at 10, so both values read as 0. The list ends at index 12,
    // so 13, 14 and 15 must be dealt with before the lookup.
    static constexpr std::string_view kChars = "01234567890*#";
    std::string text;
    for (size_t i = 0; i < 2 * code.size(); ++i) {
        uint8_t nibble = (i % 2 == 0) ? (code[i / 2] & 0x0F) : (code[i / 2] >> 4);
        if (nibble == 13 || nibble == 15) break;
        if (nibble == 14) continue;
        text += kChars[nibble];
    }
    return text;
}

std::string FormatDottedAddress(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<uint32_t> ParseDottedAddress(std::string_view text) {
    uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        size_t digits = 0;
        // Counts up to four digits, so that a fourth one is seen and refused instead of being left
        // for the next part.
        while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        unsigned value = 0;
        if (digits == 0 || digits > 3) return std::nullopt;
        std::from_chars(text.data(), text.data() + digits, value);
        if (value > 255) return std::nullopt;
        address = (address << 8) | value;
        text.remove_prefix(digits);
    }
    if (!text.empty()) return std::nullopt;
    return address;
}

}  // namespace pst
