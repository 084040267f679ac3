/*
 * Checks how two kinds of binary print message are rendered as one line of text. The builders lay
 * out well-formed frames byte by byte, and the cases then shorten or alter them. A frame that is
 * cut short or claims more text than it holds must render as an empty string.
 */
#include "CoreCode/PrintMessage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pst {
namespace {

using Bytes = std::vector<uint8_t>;

// Fills a full-size frame: 13 bytes of file name from offset 12, the line number low byte first at
// 25, 40 bytes of format from 27. Only the low byte of `a` is stored, so keep it below 256; the
// other two numbers stay zero.
Bytes DiagMessage(const char* file, uint16_t line, const char* format, uint32_t a) {
    Bytes m(kDiagPrintMessageSize, 0);
    m[0] = 0x1F;
    m[1] = 1;
    m[11] = 2;
    std::memcpy(&m[12], file, std::min<size_t>(std::strlen(file), 13));
    m[25] = static_cast<uint8_t>(line);
    m[26] = static_cast<uint8_t>(line >> 8);
    std::memcpy(&m[27], format, std::min<size_t>(std::strlen(format), 40));
    m[67] = static_cast<uint8_t>(a);
    return m;
}

// In the second case the 1 never shows: the unsupported specifiers use up the first number, the
// two zeros fill two %d, and the last two find none left.
TEST(PrintMessageTest, DiagMessages) {
    EXPECT_EQ(RenderDiagPrintMessage(DiagMessage("main.c", 120, "rssi %d dBm", 85)),
              "main.c(120) L2: rssi 85 dBm");
    // Formats that ask for more than the three numbers, or for pointers, stay text.
    EXPECT_EQ(RenderDiagPrintMessage(DiagMessage("a.c", 1, "%s %n %d %d %d %d", 1)),
              "a.c(1) L2: %s %n 0 0 %d %d");
    Bytes noCount = DiagMessage("a.c", 1, "x", 0);
    noCount[1] = 0;
    EXPECT_EQ(RenderDiagPrintMessage(noCount), "");
    Bytes shortFrame = DiagMessage("a.c", 1, "x", 0);
    shortFrame.pop_back();
    EXPECT_EQ(RenderDiagPrintMessage(shortFrame), "");
    // Text fields without a terminating zero end at their field.
    Bytes full = DiagMessage("abcdefghijklmnop", 3, std::string(60, 'f').c_str(), 0);
    EXPECT_EQ(RenderDiagPrintMessage(full), "abcdefghijklm(3) L2: " + std::string(40, 'f'));
}

TEST(PrintMessageTest, BootTraces) {
    auto trace = [](const std::string& format, size_t extra) {
        // The extra byte is the zero that ends the text; the length byte does not count it.
        Bytes m(2 + format.size() + 1, 0);
        m[0] = 0xFE;
        m[1] = static_cast<uint8_t>(format.size());
        std::memcpy(&m[2], format.data(), format.size());
        // Numbers go high byte first here, unlike the line number of a diag frame.
        for (uint32_t v : {1u, 2u, 0x10u}) {
            m.push_back(static_cast<uint8_t>(v >> 24));
            m.push_back(static_cast<uint8_t>(v >> 16));
            m.push_back(static_cast<uint8_t>(v >> 8));
            m.push_back(static_cast<uint8_t>(v));
        }
        m.resize(m.size() + extra);
        return m;
    };
    EXPECT_EQ(RenderBootPrintMessage(trace("blk %d of %d at %x", 0)),
              "Boot-DownLoad Trace Info: blk 1 of 2 at 10");
    Bytes cut = trace("blk %d", 0);
    // The lost byte belongs to the third number, which this format never prints, yet the whole
    // frame is refused.
    cut.pop_back();
    EXPECT_EQ(RenderBootPrintMessage(cut), "");
    EXPECT_EQ(RenderBootPrintMessage(Bytes{0xFE}), "");
    Bytes lying = {0xFE, 200, 'a', 'b'};  // names more text than the frame holds
    EXPECT_EQ(RenderBootPrintMessage(lying), "");
}

}  // namespace
}  // namespace pst
