/*
 * Pins the byte layouts of the diagnostic packets. Requests are built and compared with literal
 * bytes, and replies are put together by hand and given to the parsers, which answer with fields,
 * a flag or an empty optional when the reply does not fit. Most parsers here take the body after
 * the command byte, but ParseNvReply and ParseModeChange take the command byte as well, which
 * shifts their offsets by one. Numbers of several bytes lie low byte first in these packets.
 */
#include "CoreCode/DiagPackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CoreCode/ByteOrder.h"
#include "support/PacketBytes.h"

namespace pst::diag {
namespace {

using test::Bytes;
using test::ToBytes;

// The first `n` bytes of a packet, to check a layout's head without spelling out its padding.
template <size_t N>
Bytes Head(const std::array<uint8_t, N>& a, size_t n) {
    // The cast gives the signed type that iterator arithmetic uses. `n` must not exceed N, since
    // nothing here checks it.
    return Bytes(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n));
}

// The odd offsets show that no alignment is needed, and the zeros left at bytes 0 and 7 show that
// each write keeps to its own width.
TEST(ByteOrderTest, BothOrdersAtAnOffset) {
    uint8_t bytes[8] = {};
    PutLe16(bytes, 1, 0x1234);
    PutLe32(bytes, 3, 0xA1B2C3D4);
    EXPECT_EQ(Bytes(bytes, bytes + 8), (Bytes{0, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0}));
    EXPECT_EQ(GetLe16(bytes, 1), 0x1234);
    EXPECT_EQ(GetLe32(bytes, 3), 0xA1B2C3D4u);
    PutBe16(bytes, 0, 0x0102);
    PutBe32(bytes, 2, 0x0A0B0C0D);
    EXPECT_EQ(Bytes(bytes, bytes + 6), (Bytes{0x01, 0x02, 0x0A, 0x0B, 0x0C, 0x0D}));
    EXPECT_EQ(GetBe16(bytes, 0), 0x0102);
    EXPECT_EQ(GetBe32(bytes, 2), 0x0A0B0C0Du);
}

TEST(DiagPacketsTest, StatusReplyCarriesTheEsnAndTheEntryReason) {
    EXPECT_EQ(ToBytes(kStatusRequest), Bytes{0x0C});
    Bytes body(kStatusBodySize, 0);
    // The ESN fills bytes 3 to 6 low byte first, so B2 A1 00 8F reads as 0x8F00A1B2. Byte 31
    // carries the reason: 2 means offline and 0 does not.
    body[3] = 0xB2;
    body[4] = 0xA1;
    body[5] = 0x00;
    body[6] = 0x8F;
    body[31] = 2;
    const auto status = ParseStatus(body);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->esn, 0x8F00A1B2u);
    EXPECT_TRUE(status->Offline());
    body[31] = 0;
    EXPECT_FALSE(ParseStatus(body)->Offline());
    body.pop_back();
    EXPECT_FALSE(ParseStatus(body)) << "a reply of another length is no status";
}

TEST(DiagPacketsTest, VersionInformationOfAnyCdmaTerminal) {
    EXPECT_EQ(ToBytes(kVersionInfoRequest), Bytes{0x00});
    // As a terminal sends it after the command byte: stamps filling their fields, a version
    // directory padded with spaces, then the classes and revisions.
    const std::string stamps = "Mar 21 200714:20:33Apr 02 200709:05:00Q6085   ";
    Bytes body(stamps.begin(), stamps.end());
    // These 8 bytes follow 46 characters of text (11 + 8 + 11 + 8 + 8). All are single-byte fields
    // except the firmware revision, where 34 12 reads as 0x1234.
    const Bytes classes{0x2A, 0x06, 0x91, 0x34, 0x12, 0x02, 0x03, 0x01};
    body.insert(body.end(), classes.begin(), classes.end());
    ASSERT_EQ(body.size(), kVersionInfoBodySize);
    const auto info = ParseVersionInfo(body);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->compileDate, "Mar 21 2007");
    EXPECT_EQ(info->compileTime, "14:20:33");
    EXPECT_EQ(info->releaseDate, "Apr 02 2007");
    EXPECT_EQ(info->releaseTime, "09:05:00");
    EXPECT_EQ(info->versionDirectory, "Q6085   ");
    EXPECT_EQ(info->stationClassMark, 0x2A);
    EXPECT_EQ(info->caiRevision, 6);
    EXPECT_EQ(info->mobileModel, 0x91);
    EXPECT_EQ(info->firmwareRevision, 0x1234);
    EXPECT_EQ(info->slotCycleIndex, 2);
    EXPECT_EQ(info->msmMajor, 3);
    EXPECT_EQ(info->msmMinor, 1);

    // A shorter text ends at its zero; bytes past the layout are left alone.
    body[2 * (11 + 8)] = 'X';
    // The version directory starts at 2 * (11 + 8) = 38, behind two pairs of date and time. The
    // old characters after this zero must not show up in the result.
    body[2 * (11 + 8) + 1] = 0;
    body.push_back(0x77);
    EXPECT_EQ(ParseVersionInfo(body)->versionDirectory, "X");
    // Takes off the extra byte and the last byte of the layout. Longer bodies are accepted,
    // shorter ones are not.
    body.resize(kVersionInfoBodySize - 1);
    EXPECT_FALSE(ParseVersionInfo(body)) << "a short answer is no version information";
}

// The answer must be exactly four bytes; unlike the version information, it is refused when a byte
// follows.
TEST(DiagPacketsTest, EsnRequestAndItsAnswer) {
    EXPECT_EQ(ToBytes(kEsnRequest), Bytes{0x01});
    EXPECT_EQ(ParseEsn(Bytes{0xB2, 0xA1, 0x00, 0x8F}), 0x8F00A1B2u);
    EXPECT_FALSE(ParseEsn(Bytes{0xB2, 0xA1, 0x00}));
    EXPECT_FALSE(ParseEsn(Bytes{0xB2, 0xA1, 0x00, 0x8F, 0x00}));
}

// An item body is 2 bytes of item number, 128 of value and 2 of status, 132 in all. The request
// form puts the command byte in front and so has 133.
TEST(DiagPacketsTest, NvItemsInBothForms) {
    const Bytes value{0x11, 0x22, 0x33};
    const NvBody body = BuildNvBody(0x01A5, value);
    EXPECT_EQ(Head(body, 6), (Bytes{0xA5, 0x01, 0x11, 0x22, 0x33, 0x00}));
    EXPECT_EQ(Bytes(body.end() - 2, body.end()), (Bytes{0, 0})) << "the status goes out as 0";

    const NvRequest plain = BuildNvRequest(kNvWriteCode, 0x0019, value);
    EXPECT_EQ(plain.size(), 133u);
    EXPECT_EQ(Head(plain, 5), (Bytes{0x27, 0x19, 0x00, 0x11, 0x22}));

    // A value longer than an item is cut to its 128 bytes, never past the status.
    const Bytes huge(200, 0xEE);
    // Byte 129 is the last of the value (2 + 128 - 1) and byte 130 the first of the status, so the
    // cut must fall exactly between them.
    const NvBody cut = BuildNvBody(1, huge);
    EXPECT_EQ(cut[129], 0xEE);
    EXPECT_EQ(cut[130], 0);

    NvRequest reply = plain;
    // Behind the command byte the status starts at 1 + 2 + 128 = 131.
    reply[131] = 0x07;  // read-only
    const NvReply parsed = ParseNvReply(reply);
    EXPECT_EQ(parsed.item, 0x0019);
    EXPECT_EQ(parsed.data[0], 0x11);
    EXPECT_EQ(parsed.status, 7);
}

TEST(DiagPacketsTest, ProbeAsksForAHeaderAndReadsTheAnswer) {
    // The argument follows the four signature bytes low byte first, so 0x5F91 goes out as 91 5F;
    // left out, it is 0.
    EXPECT_EQ(Head(BuildProbe(), 8), (Bytes{0, 0, 0x25, 0xA7, 0x00, 0x06, 0, 0}));
    EXPECT_EQ(Head(BuildProbe(0x5F91), 8), (Bytes{0, 0, 0x25, 0xA7, 0x00, 0x06, 0x91, 0x5F}));

    // The probe's own bytes stay as the start of the answer, signature included. Byte 8 then tells
    // whether a header is named, and bytes 9 to 12 hold it.
    NvBody answer = BuildProbe(0x5F91);
    answer[8] = 1;
    answer[9] = 0x4B;
    answer[10] = 0xC9;
    answer[11] = 0x26;
    answer[12] = 0xFF;
    const ProbeAnswer named = ParseProbe(answer);
    EXPECT_TRUE(named.current);
    ASSERT_TRUE(named.header);
    uint8_t header[4] = {};
    ASSERT_EQ(named.header->Write(header), 4u);
    EXPECT_EQ(Bytes(header, header + 4), (Bytes{0x4B, 0xC9, 0x26, 0xFF}));

    answer[8] = 0;
    EXPECT_TRUE(ParseProbe(answer).current);
    EXPECT_FALSE(ParseProbe(answer).header) << "a current terminal that names no header";
    const NvBody legacy{};  // the ESN in place of the signature
    EXPECT_FALSE(ParseProbe(legacy).current);
}

// The code goes out as its six characters, not as a number, and any other length builds no body.
// An empty answer counts as a refusal.
TEST(DiagPacketsTest, SpcUnlock) {
    const auto body = BuildSpcBody("012345");
    ASSERT_TRUE(body);
    EXPECT_EQ(ToBytes(*body), (Bytes{'0', '1', '2', '3', '4', '5'}));
    EXPECT_FALSE(BuildSpcBody("12345"));
    EXPECT_FALSE(BuildSpcBody("1234567"));
    EXPECT_TRUE(ParseSpcAnswer(Bytes{1}));
    EXPECT_FALSE(ParseSpcAnswer(Bytes{0}));
    EXPECT_FALSE(ParseSpcAnswer(Bytes{}));
}

TEST(DiagPacketsTest, ModeChangeAndDownloadMode) {
    EXPECT_EQ(ToBytes(BuildModeChange(kModeOffline)), (Bytes{0x29, 0x01, 0x00}));
    EXPECT_EQ(ToBytes(BuildModeChange(kModeReset)), (Bytes{0x29, 0x02, 0x00}));
    // A value with two different bytes shows the order, which the modes above with their zero high
    // byte show less plainly.
    EXPECT_EQ(ToBytes(BuildModeChange(0x0102)), (Bytes{0x29, 0x02, 0x01}));
    EXPECT_EQ(ParseModeChange(Bytes{0x29, 0x02, 0x00}), std::optional<uint16_t>(2));
    EXPECT_FALSE(ParseModeChange(Bytes{0x29, 0x02}));
    // The command byte must come first; finding it further on is not enough.
    EXPECT_FALSE(ParseModeChange(Bytes{0x13, 0x29, 0x02}));
    EXPECT_EQ(ToBytes(kDownloadModeRequest), Bytes{0x3A});
}

TEST(DiagPacketsTest, VersionFieldsEndAtTheirZeroOrTheirEnd) {
    std::array<uint8_t, kVersionBodySize> body{};
    const std::string software = "MV215_APP_V2.00";
    const std::string hardware(31, 'H');  // fills its field with no zero byte
    std::copy(software.begin(), software.end(), body.begin());
    // The hardware field begins at byte 31, right behind the software field. With all 31 bytes
    // used there is no zero to stop at, so the parser has to stop at the field's end.
    std::copy(hardware.begin(), hardware.end(), body.begin() + 31);
    const Version v = ParseVersion(body);
    EXPECT_EQ(v.software, software);
    EXPECT_EQ(v.hardware, hardware);

    std::array<uint8_t, kOtherVersionSize> other{};
    other[0] = 'O';
    other[1] = 'K';
    other[3] = 'X';  // after the zero: not part of the text
    EXPECT_EQ(ParseOtherVersion(other), "OK");
}

TEST(DiagPacketsTest, MakerSubsystemRequests) {
    uint8_t header[4] = {};
    ASSERT_EQ(MakerHeader(kRebuildEfsCommand).Write(header), 4u);
    EXPECT_EQ(Bytes(header, header + 4), (Bytes{0x4B, 0xC9, 0x83, 0xFF}));
    EXPECT_EQ(ToBytes(BuildNvBackupBody(7)), (Bytes{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ToBytes(BuildCleanBackupBody()), (Bytes{0, 0, 0, 0}));
    std::array<uint8_t, kNvBackupSize> backup{};
    // Byte 1 may be set without harm to the result; it is byte 0 that turns the answer into a
    // failure.
    backup[1] = 2;
    EXPECT_TRUE(ParseNvBackupAnswer(backup));
    backup[0] = 1;
    EXPECT_FALSE(ParseNvBackupAnswer(backup));

    EXPECT_EQ(ToBytes(kModeQueryRequest), (Bytes{0x4B, 0xC9, 0x84, 0xFF}));
    // Only the modes 1 to 3 are known, and just the first byte counts. Other values and an empty
    // body give no mode.
    for (uint8_t mode : {1, 2, 3}) EXPECT_EQ(ParseModeQuery(Bytes{mode, 0, 0}), mode);
    for (uint8_t other : {0, 4, 0xFF}) EXPECT_FALSE(ParseModeQuery(Bytes{other})) << int(other);
    EXPECT_FALSE(ParseModeQuery(Bytes{}));
}

TEST(DiagPacketsTest, PrlFragments) {
    const Bytes data(130, 0x5A);
    // The second fragment of 1000 bits: 40 bits from the second 120-byte slot, the last one.
    const PrlWriteBody last = BuildPrlWrite(1, true, 40, std::span(data).subspan(120));
    // Byte 1 is the opposite of the `last` argument: 0 here, 1 for the first fragment. 40 bits are
    // 5 bytes, so byte 10 stays 0 although the span still has data to give.
    EXPECT_EQ(Head(last, 11), (Bytes{1, 0, 0, 40, 0, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0}));
    const PrlWriteBody first = BuildPrlWrite(0, false, 960, data);
    // 960 bits are 0x03C0, sent as C0 03. They make 120 bytes of data in bytes 5 to 124.
    EXPECT_EQ(Head(first, 5), (Bytes{0, 1, 0, 0xC0, 0x03}));
    EXPECT_EQ(first[124], 0x5A);
    const PrlWriteAnswer refused = ParsePrlWriteAnswer(std::array<uint8_t, 3>{1, 7, 0});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.nvStatus, 7);

    EXPECT_EQ(ToBytes(BuildPrlRead(3)), (Bytes{3, 0}));
    std::array<uint8_t, kPrlReadAnswerSize> answer{};
    answer[0] = 2;
    answer[3] = 3;
    answer[4] = 1;
    // The bit count comes from the terminal, so it is capped at one fragment; otherwise the data
    // would reach past the end of the answer.
    PutLe16(answer, 5, 2000);  // more than a fragment holds
    answer[7] = 0xAB;
    const PrlReadAnswer read = ParsePrlRead(answer);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.sequence, 3);
    EXPECT_TRUE(read.more);
    EXPECT_EQ(read.bits, kPrlFragmentBits);
    EXPECT_EQ(read.data.size(), kPrlFragmentBytes);
    EXPECT_EQ(read.data[0], 0xAB);
    // The first byte decides: 2 was a good read, 1 is not. The NV status is then taken from bytes
    // 1 and 2.
    answer[0] = 1;
    PutLe16(answer, 1, 5);
    const PrlReadAnswer invalid = ParsePrlRead(answer);
    EXPECT_FALSE(invalid.ok);
    EXPECT_EQ(invalid.nvStatus, 5);
}

}  // namespace
}  // namespace pst::diag
