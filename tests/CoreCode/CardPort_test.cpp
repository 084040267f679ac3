/*
 * Checks how the card's serial port is picked out of the system's tty lines and how the remaining
 * ports are listed. Most tests fill a FakeSysfs and then call FindCardPort or ListOtherComPorts,
 * which get no root passed in, so the fake tree must be set up before the call. The two-walk cases
 * hand FindCardPort a TtyLister instead, which lets the port list change between its two listings.
 * The last test goes a level lower and calls ListTtys with the fake's roots.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CoreCode/HOST_CardPort.h"
#include "CoreCode/platform/TtyEnumerator.h"
#include "support/FakeSysfs.h"

namespace pst {
namespace {

namespace fs = std::filesystem;
using test::FakeSysfs;
using test::Kind;
using test::Port;

// Held as std::string so that cases can append to the names, as in kApp + " 2".
const std::string kApp(kCardAppInterfaceName);
const std::string kPcUi(kCardPcUiInterfaceName);

struct FindCase {
    // Becomes part of the test's name through the lambda that ends the suite, so it must be unique
    // there and hold only letters, digits and underscores.
    const char* title;
    std::vector<Port> ports;
    int expectedCode;
    std::string expectedPath;  // checked when the card is found
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FindCase. A failing case is then shown by its title and not by the raw bytes of the struct.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.title; }

class FindCardPortTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindCardPortTest, WalksTheFakeTree) {
    const FindCase& c = GetParam();
    FakeSysfs sysfs;
    sysfs.Add(c.ports);

    // The marker proves that a failed search leaves the caller's string untouched; an empty start
    // value could not tell that from a cleared one.
    std::string path = "unchanged";
    EXPECT_EQ(FindCardPort(&path), c.expectedCode);
    EXPECT_EQ(path, c.expectedCode == kCardPortFound ? c.expectedPath : "unchanged");
    // The path may be left out, and the code must be the same without it.
    EXPECT_EQ(FindCardPort(), c.expectedCode);
}

// Two cases pin the order of the search. ttyUSB2 must win over ttyUSB10, which a plain text
// comparison would put first. ttyACM1 must win over ttyUSB3 although it is added later, while
// ttyACM0 is passed over because it carries the PC UI name.
INSTANTIATE_TEST_SUITE_P(
    CardPort, FindCardPortTest,
    ::testing::Values(
        FindCase{"AppInterfaceAtUsb12",
                 {{"ttyS0", Kind::kPlatform, ""},
                  {"ttyUSB11", Kind::kUsbSerial, kPcUi},
                  {"ttyUSB12", Kind::kUsbSerial, kApp},
                  {"tty0", Kind::kVirtual, ""}},
                 kCardPortFound,
                 FakeSysfs::Dev("ttyUSB12")},
        FindCase{"AppInterfaceOnAcmPort",
                 {{"ttyACM0", Kind::kUsbAcm, kApp}},
                 kCardPortFound,
                 FakeSysfs::Dev("ttyACM0")},
        FindCase{"LongerNameIsNoExactMatch",
                 {{"ttyUSB0", Kind::kUsbSerial, kApp + " 2"}},
                 kCardPortNotFound,
                 ""},
        FindCase{"NameComparedWithCase",
                 {{"ttyUSB0", Kind::kUsbSerial, "KORVAN Velmora - 3G application interface"}},
                 kCardPortNotFound,
                 ""},
        FindCase{"NoCard",
                 {{"ttyS0", Kind::kPlatform, ""},
                  {"ttyUSB0", Kind::kUsbSerial, "Generic Serial"},
                  {"tty0", Kind::kVirtual, ""}},
                 kCardPortNotFound,
                 ""},
        FindCase{"PcUiPortOnly", {{"ttyUSB0", Kind::kUsbSerial, kPcUi}}, kCardPortNotFound, ""},
        FindCase{"NumbersOrderedAsNumbers",
                 {{"ttyUSB10", Kind::kUsbSerial, kApp}, {"ttyUSB2", Kind::kUsbSerial, kApp}},
                 kCardPortFound,
                 FakeSysfs::Dev("ttyUSB2")},
        FindCase{"FirstOfSeveralCardsWins",
                 {{"ttyUSB3", Kind::kUsbSerial, kApp},
                  {"ttyACM1", Kind::kUsbAcm, kApp},
                  {"ttyACM0", Kind::kUsbAcm, kPcUi}},
                 kCardPortFound,
                 FakeSysfs::Dev("ttyACM1")}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.title); });

// A failed listing has its own code, apart from a listing that holds no card. The vector starts
// with an entry to show that it is cleared on failure too.
TEST(CardPort, MissingTtyClassIsAListFailure) {
    FakeSysfs sysfs;
    sysfs.RemoveClassDir();
    std::string path = "unchanged";
    EXPECT_EQ(FindCardPort(&path), kCardPortListFailed);
    EXPECT_EQ(path, "unchanged");
    std::vector<std::string> ports{"stale"};
    EXPECT_FALSE(ListOtherComPorts(ports));
    EXPECT_TRUE(ports.empty());
}

TtyEntry Tty(const std::string& name, const std::string& description) {
    return {name, FakeSysfs::Dev(name), description, true};
}

struct TwoWalkCase {
    const char* title;
    // An empty optional stands for a listing that failed; an empty vector would be a listing that
    // worked and found no ports.
    std::optional<std::vector<TtyEntry>> first;
    std::optional<std::vector<TtyEntry>> second;
    int expectedCode;
    std::string expectedPath;
};

void PrintTo(const TwoWalkCase& c, std::ostream* os) { *os << c.title; }

class FindCardPortWalksTest : public ::testing::TestWithParam<TwoWalkCase> {};

// The second walk lists the ports again, so what changed in between decides the result.
TEST_P(FindCardPortWalksTest, SecondWalkUsesAFreshList) {
    const TwoWalkCase& c = GetParam();
    int calls = 0;
    // Call 1 gives the first list and any later call the second. The counter is captured by
    // reference so the test can read it afterwards.
    const TtyLister lister = [&]() { return ++calls == 1 ? c.first : c.second; };

    std::string path;
    EXPECT_EQ(FindCardPort(&path, lister), c.expectedCode);
    EXPECT_EQ(path, c.expectedPath);
    // A second listing is made only after the first one succeeded and held the card:
    // SecondListFails counts 2 calls, FirstListFails 1.
    EXPECT_EQ(calls, c.first && c.expectedCode != kCardPortNotFound ? 2 : 1);
}

// The two walks match differently. In SecondWalkTakesFirstContainingName the exact name on ttyUSB1
// satisfies the first walk, but the second takes the first description that contains the name, so
// the result is ttyUSB0 with its " 2" suffix.
INSTANTIATE_TEST_SUITE_P(
    CardPort, FindCardPortWalksTest,
    ::testing::Values(
        TwoWalkCase{"CardUnpluggedBetweenWalks", std::vector{Tty("ttyUSB1", kApp)},
                    std::vector{Tty("ttyS0", "")}, kCardPortVanished, ""},
        TwoWalkCase{"SecondListFails", std::vector{Tty("ttyUSB1", kApp)}, std::nullopt,
                    kCardPortListFailed, ""},
        TwoWalkCase{"SecondWalkTakesFirstContainingName",
                    std::vector{Tty("ttyUSB0", kApp + " 2"), Tty("ttyUSB1", kApp)},
                    std::vector{Tty("ttyUSB0", kApp + " 2"), Tty("ttyUSB1", kApp)}, kCardPortFound,
                    FakeSysfs::Dev("ttyUSB0")},
        TwoWalkCase{"CardMovedToAnotherPort", std::vector{Tty("ttyUSB1", kApp)},
                    std::vector{Tty("ttyUSB4", kApp)}, kCardPortFound, FakeSysfs::Dev("ttyUSB4")},
        TwoWalkCase{"FirstListFails", std::nullopt, std::nullopt, kCardPortListFailed, ""}),
    [](const ::testing::TestParamInfo<TwoWalkCase>& info) {
        return std::string(info.param.title);
    });

// Nine lines go in and three come out. ttyUSB5 is left out although its description only contains
// the card's name, so the match here is looser than the one that finds the card. The result is in
// listing order, not in the order of adding, and replaces what the vector held.
TEST(CardPort, OtherPortsLeaveOutCardPrinterAndAbsentLines) {
    FakeSysfs sysfs;
    sysfs.Add({{"ttyUSB1", Kind::kUsbSerial, kApp},
               {"ttyS2", Kind::kPlatform, ""},
               {"ttyUSB0", Kind::kUsbSerial, kPcUi},
               {"ttyUSB5", Kind::kUsbSerial, kApp + " 2"},
               {"ttyUSB3", Kind::kUsbSerial, "Generic Serial"},
               {"lp0", Kind::kUsbSerial, "USB Printer"},
               {"ttyS1", Kind::kNoUart, ""},
               {"tty0", Kind::kVirtual, ""},
               {"ttyS0", Kind::kPlatform, ""}});

    std::vector<std::string> ports{"stale"};
    ASSERT_TRUE(ListOtherComPorts(ports));
    EXPECT_EQ(ports, (std::vector<std::string>{FakeSysfs::Dev("ttyS0"), FakeSysfs::Dev("ttyS2"),
                                               FakeSysfs::Dev("ttyUSB3")}));
}

TEST(CardPort, OtherPortsHaveNoCountLimit) {
    FakeSysfs sysfs;
    std::vector<std::string> expected;
    // Added from 19 down to 0 while the expected list counts up, so the order has to come from the
    // listing, with ttyS2 ahead of ttyS10.
    for (int i = 19; i >= 0; --i) sysfs.Add({"ttyS" + std::to_string(i), Kind::kPlatform, ""});
    for (int i = 0; i < 20; ++i) expected.push_back(FakeSysfs::Dev("ttyS" + std::to_string(i)));

    std::vector<std::string> ports;
    ASSERT_TRUE(ListOtherComPorts(ports));
    EXPECT_EQ(ports, expected);
}

// False also means that the listing worked but left no port, so the return value alone does not
// tell this from a failed listing.
TEST(CardPort, OnlyCardPortsGiveNoOtherPorts) {
    FakeSysfs sysfs;
    sysfs.Add({{"ttyUSB0", Kind::kUsbSerial, kPcUi}, {"ttyUSB1", Kind::kUsbSerial, kApp}});
    std::vector<std::string> ports;
    EXPECT_FALSE(ListOtherComPorts(ports));
    EXPECT_TRUE(ports.empty());
}

TEST(TtyEnumerator, DescriptionIsCutToTheReadBuffer) {
    FakeSysfs sysfs;
    // Longer than the 255 characters that are kept, with the card's name at the front so that the
    // cut falls in the padding.
    const std::string longText = kApp + std::string(400, 'x');
    sysfs.Add({{"ttyUSB0", Kind::kUsbSerial, longText}, {"ttyACM0", Kind::kUsbAcm, kApp}});

    const auto ttys = ListTtys(SysfsRoot(), FakeSysfs::kDevRoot);
    ASSERT_TRUE(ttys);
    ASSERT_EQ(ttys->size(), 2u);
    EXPECT_EQ((*ttys)[0].name, "ttyACM0");
    EXPECT_EQ((*ttys)[0].description, kApp);
    EXPECT_EQ((*ttys)[1].description, longText.substr(0, 255));
}

}  // namespace
}  // namespace pst
