/*
 * Builds one terminal state with nearly every field set, sends it through JSON text and through a
 * file, and expects an equal state back. The same state's JSON then serves as the good base for a
 * table of broken copies, each spoiled in one place, which the parser must refuse with
 * std::runtime_error. The table reaches into the NV list by position, so the builder and the table
 * have to change together.
 */
#include "sim/TerminalState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/TempDir.h"

namespace pst::sim {
namespace {

TerminalState FullState() {
    TerminalState s;
    s.esn = 0xDEADBEEF;
    s.spc = "135790";
    s.softwareVersion = "APP";
    s.hardwareId = "HW";
    s.otherVersion = "OTHER";
    s.nextAppVersion = "APP2";
    NvData nam2{};
    nam2[0] = 1;
    nam2[5] = 0x7E;
    // The key pairs an item with its NAM index, and -1 marks an item that has none. The rejection
    // table counts on this entry being first in the JSON list and item 562 second.
    s.nv.Put({176, 1}, nam2);
    NvData plain{};
    plain[127] = 0xFF;  // a last byte that is not zero survives the trimming
    s.nv.Put({562, -1}, plain);
    s.nv.SetReadOnly(4204);
    s.prl = {{0xAA, 0x80}, 9};
    s.backup = NvBackup{2, s.nv.Items(), s.prl};
    // 70000 does not fit in 16 bits, where it would wrap to 4464, so the length check on the saved
    // file would show any narrowing.
    s.images = {{8, 70000, std::string(64, 'A')}, {1, 0, std::string(64, '0')}};
    return s;
}

TEST(TerminalStateTest, RoundTripsThroughJsonAndTheFile) {
    const TerminalState s = FullState();
    EXPECT_EQ(TerminalState::FromJson(s.ToJson()), s);
    EXPECT_EQ(TerminalState::FromJson(TerminalState{}.ToJson()), TerminalState{});

    test::TempDir dir;
    const std::string path = dir.File("state.json");
    s.Save(path);
    EXPECT_EQ(TerminalState::Load(path), s);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    const auto j = nlohmann::json::parse(test::ReadFile(path));
    EXPECT_EQ(j["esn"], "DEADBEEF");
    EXPECT_EQ(j["images"][0]["length"], 70000);
}

TEST(TerminalStateTest, RejectsStatesThatAreNotValid) {
    const auto good = nlohmann::json::parse(FullState().ToJson());
    // Some limits are missed by the least possible step: 258 hex digits are 129 bytes where an
    // item holds 128, and 17 bits exceed the 16 that the two PRL bytes offer.
    const std::pair<const char*, std::function<void(nlohmann::json&)>> cases[] = {
        {"spc of 5 digits", [](auto& j) { j["spc"] = "12345"; }},
        {"spc with a letter", [](auto& j) { j["spc"] = "12345A"; }},
        {"esn too long", [](auto& j) { j["esn"] = "0102030405"; }},
        {"esn not hex", [](auto& j) { j["esn"] = "XYZ12345"; }},
        {"version too long", [](auto& j) { j["softwareVersion"] = std::string(31, 'V'); }},
        {"NAM index past the last NAM", [](auto& j) { j["nv"][0]["index"] = 2; }},
        {"index on a plain item", [](auto& j) { j["nv"][1]["index"] = 0; }},
        {"an item the terminal does not hold", [](auto& j) { j["nv"][1]["item"] = 60000; }},
        {"a per-NAM item without its NAM", [](auto& j) { j["nv"][1]["item"] = 178; }},
        {"item data too long", [](auto& j) { j["nv"][1]["data"] = std::string(258, '0'); }},
        {"odd hex", [](auto& j) { j["prl"]["data"] = "ABC"; }},
        {"prl bits beyond its data", [](auto& j) { j["prl"]["bits"] = 17; }},
        {"image digest short", [](auto& j) { j["images"][0]["sha256"] = "00"; }},
        {"missing field", [](auto& j) { j.erase("hardwareId"); }},
        {"wrong type", [](auto& j) { j["readOnly"] = "4204"; }},
    };
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        auto j = good;
        spoil(j);
        EXPECT_THROW(TerminalState::FromJson(j.dump()), std::runtime_error);
    }
    // The JSON library's own exceptions do not derive from std::runtime_error, so FromJson has to
    // translate a parse failure for this to pass.
    EXPECT_THROW(TerminalState::FromJson("{not json"), std::runtime_error);
    EXPECT_THROW(TerminalState::Load("/nonexistent/state.json"), std::runtime_error);
}

TEST(TerminalStateTest, SaveFailsClearlyWhereItCannotWrite) {
    EXPECT_THROW(TerminalState{}.Save("/nonexistent/folder/state.json"), std::runtime_error);
}

}  // namespace
}  // namespace pst::sim
