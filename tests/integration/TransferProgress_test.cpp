// The item count of the page transfers against the virtual terminal, and a stop at an item
// boundary that leaves the items after it unwritten.
#include "servpara/TransferProgress.h"

#include <gtest/gtest.h>

#include <optional>

#include "integration/SimFixture.h"
#include "servpara/MipTransfer.h"
#include "servpara/NamTransfer.h"
#include "servpara/OthersTransfer.h"
#include "servpara/ServParaTestSupport.h"
#include "servpara/TableTransfer.h"
#include "sim/FactoryNv.h"

namespace pst {
namespace {

constexpr const char* kSpc = "123456";
constexpr uint32_t kStopCode = 0xC0DE;
constexpr uint16_t kAocItem = 37;  // the 12th NAM item

// Records each item as announced; raises before the item `stopAt` when it is set.
class RecordingCounter : public TransferItemCounter {
public:
    std::vector<std::pair<size_t, size_t>> seen;  // (item, expected) per item
    std::optional<size_t> stopAt;

protected:
    void OnItem(size_t item, size_t expected) override {
        seen.emplace_back(item, expected);
        if (stopAt && item == *stopAt) throw kStopCode;
    }
};

class TransferProgressTest : public test::SimFixture {
protected:
    void SetUp() override {
        sim::SimOptions options;
        options.state.spc = kSpc;
        options.state.nv.ReplaceValues(sim::FactoryNvItems());
        options.statePath = dir.File("terminal.json");
        options.state.Save(options.statePath);
        options.spcLock = true;
        StartSim(std::move(options));
        OpenLinkOnly();
    }
    sim::NvData Item(uint16_t item, int index) const {
        const auto items = sim::TerminalState::Load(dir.File("terminal.json")).nv.Items();
        const auto it = items.find({item, index});
        return it == items.end() ? sim::NvData{} : it->second;
    }
    TableTransfer table{control};
};

// The whole count is known before the first item, and every item is counted once.
TEST_F(TransferProgressTest, EachPageCountsItsItemsUpFront) {
    struct Case {
        const char* page;
        std::function<void()> read;
        size_t items;
    };
    NamPageModel nam;
    NamTransfer namTransfer(control, nam);
    namTransfer.SetSpc(kSpc);
    OthersPageModel others;
    OthersTransfer othersTransfer(control, others);
    const Case cases[] = {
        {"NAM", [&] { table.ReadCurrentTable(kSpc, namTransfer); }, 20},
        // The passwords are never read, the emergency codes only when enabled.
        {"Others", [&] { table.ReadCurrentTable(kSpc, othersTransfer); }, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        RecordingCounter counter;
        const TransferProgressScope scope(counter);
        ASSERT_EQ(test::ThrownCode(c.read), 0u);
        ASSERT_EQ(counter.seen.size(), c.items);
        for (size_t i = 0; i < c.items; ++i)
            EXPECT_EQ(counter.seen[i], std::make_pair(i + 1, c.items));
    }
}

// A write knows before its first item how many it sends: what it announces is what goes out,
// a MIP profile's secret only when one was typed.
TEST_F(TransferProgressTest, WritesAnnounceWhatTheySend) {
    MipPageModel mip;
    MipTransfer mipTransfer(control, mip);
    ASSERT_EQ(test::ThrownCode([&] { mipTransfer.ReadMip(); }), 0u);
    OthersPageModel others;
    OthersTransfer othersTransfer(control, others);
    othersTransfer.SetSpc(kSpc);
    ASSERT_TRUE(others.EnterText(OthersPageModel::Text::kPppUser, "user"));
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"MIP", [&] { table.WriteCurrentTable(kSpc, mipTransfer); }},
        {"Others", [&] { table.WriteCurrentTable(kSpc, othersTransfer); }},
    };
    for (const auto& [page, write] : writes) {
        SCOPED_TRACE(page);
        RecordingCounter counter;
        const TransferProgressScope scope(counter);
        ASSERT_EQ(test::ThrownCode(write), 0u);
        ASSERT_FALSE(counter.seen.empty());
        for (const auto& [item, expected] : counter.seen) EXPECT_EQ(expected, counter.seen.size());
    }
}

// A read of the profiles learns their number on the way: the count grows once, never shrinks.
TEST_F(TransferProgressTest, MipReadCountGrowsByTheProfiles) {
    MipPageModel mip;
    MipTransfer transfer(control, mip);
    RecordingCounter counter;
    const TransferProgressScope scope(counter);
    ASSERT_EQ(test::ThrownCode([&] { transfer.ReadMip(); }), 0u);
    const size_t profiles = mip.Settings().profileCount;
    ASSERT_GT(profiles, 0u);
    ASSERT_EQ(counter.Expected(), 9 + profiles);
    EXPECT_EQ(counter.seen.front().second, 9u);
    EXPECT_EQ(counter.seen.back(), std::make_pair(9 + profiles, 9 + profiles));
}

// Stopped before its 12th item (the AOC), a NAM write leaves that item and the ones after it
// (the NAM name) unwritten; the same write without the stop writes them.
TEST_F(TransferProgressTest, StopAtAnItemBoundaryWritesOnlyTheItemsBefore) {
    constexpr uint16_t kNamNameItem = 43;  // the 14th
    NamPageModel nam;
    ASSERT_TRUE(nam.Page(0).EnterText(NamFields::Text::kAoc, "9"));
    ASSERT_TRUE(nam.Page(0).EnterText(NamFields::Text::kNamName, "Stopped"));
    NamTransfer transfer(control, nam);
    transfer.SetSpc(kSpc);
    const sim::NvData aocBefore = Item(kAocItem, 0);
    const sim::NvData nameBefore = Item(kNamNameItem, 0);
    {
        RecordingCounter counter;
        counter.stopAt = 12;
        const TransferProgressScope scope(counter);
        EXPECT_EQ(test::ThrownCode([&] { table.WriteCurrentTable(kSpc, transfer); }), kStopCode);
        EXPECT_EQ(counter.Current(), 12u);
        EXPECT_EQ(counter.Expected(), 20u);
    }
    EXPECT_EQ(Item(kAocItem, 0), aocBefore);
    EXPECT_EQ(Item(kNamNameItem, 0), nameBefore);

    ASSERT_EQ(test::ThrownCode([&] { table.WriteCurrentTable(kSpc, transfer); }), 0u);
    EXPECT_NE(Item(kAocItem, 0), aocBefore);
    EXPECT_NE(Item(kNamNameItem, 0), nameBefore);
}

// Without a watcher on the thread the transfers run as ever.
TEST_F(TransferProgressTest, NoWatcherNoCount) {
    RecordingCounter counter;
    NamPageModel nam;
    NamTransfer transfer(control, nam);
    transfer.SetSpc(kSpc);
    EXPECT_EQ(test::ThrownCode([&] { table.ReadCurrentTable(kSpc, transfer); }), 0u);
    EXPECT_TRUE(counter.seen.empty());
}

}  // namespace
}  // namespace pst
