/*
 * Takes the NAM, MIP and Others pages through a soak cycle. A round's constructor derives field
 * values from the cycle number, enters them in a page model of its own and exports that model to
 * ServParaPath(). Write sends the model to the terminal through a transfer, and Read fills a fresh
 * model from the terminal, so Read tells something about this round only after Write has run. Both
 * sides are exported to a file and parsed into a PageSnapshot, which lets SnapshotDifference
 * compare them key by key. Secrets are checked apart, against the items in the terminal's state.
 */
#include "soak/PageRounds.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "servpara/MipPageModel.h"
#include "servpara/MipTransfer.h"
#include "servpara/NamPageModel.h"
#include "servpara/NamTransfer.h"
#include "servpara/OthersPageModel.h"
#include "servpara/OthersTransfer.h"
#include "servpara/ParamFile.h"
#include "servpara/TableTransfer.h"

namespace pst::soak {
namespace {

constexpr const char* kSpc = SoakSecrets::kSpc;

// A value for the cycle: `count` values in turn.
uint32_t Turn(int cycle, uint32_t count, uint32_t step = 1) {
    // The result lies in 0 to count - 1, and count must not be 0. A step that shares no factor
    // with count reaches the whole range before it repeats: Turn(cycle, 100, 7) gives 0, 7, 14 and
    // so on to 98 in cycle 14, then 5 in cycle 15.
    return (static_cast<uint32_t>(cycle) * step) % count;
}

std::string Digits(uint32_t value, int width) {
    char text[16];
    // Pads with zeros on the left, so Digits(21, 4) is "0021". The width is a minimum and does not
    // cut a longer value, so callers keep the value below that many digits through the count they
    // give Turn.
    std::snprintf(text, sizeof text, "%0*u", width, value);
    return text;
}

// The keys of a parameter file by section.
std::map<std::string, std::map<std::string, std::string>> FileKeys(const std::string& path) {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("[")) {
            // For "[NAM_0]" the ']' is at 6, so five characters from position 1 give "NAM_0". Keys
            // that come before a section line are filed under the empty name.
            section = line.substr(1, line.find(']') - 1);
        } else if (auto eq = line.find('='); eq != std::string::npos) {
            // The split is at the first '=', so a value may hold further ones. A key that occurs
            // twice in a section keeps its last value.
            sections[section][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return sections;
}

// A page exported into a file of its own, which the export starts afresh.
template <class Model>
std::map<std::string, std::map<std::string, std::string>> Exported(Model& model,
                                                                   const std::string& path) {
    // The file names are the same in each cycle, so the old file goes first and no key from an
    // earlier snapshot can pass for one of this page. The error code lets a file that is not there
    // yet go by without an exception.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!model.ExportFile(path)) throw std::runtime_error("cannot export to " + path);
    return FileKeys(path);
}

// Selects entry number `turn` of a choice list, counted round.
template <class Model, class Choice>
void SelectTurn(Model& model, Choice choice, uint32_t turn) {
    // The modulo keeps the index inside the list whatever its length, but the list must have at
    // least one entry.
    const size_t count = model.GetChoice(choice).Entries().size();
    model.Select(choice, static_cast<int>(turn % count));
}

// Whether a counted text of the terminal's value (its length at `lengthAt`, the text after it)
// is the one expected; otherwise what is wrong, for the report.
std::vector<std::string> TextMismatch(const std::string& what, const sim::NvData& value,
                                      size_t lengthAt, const std::string& expected) {
    // The stored length is cut to the bytes that follow it, so a damaged length byte cannot lead
    // the comparison past the end of the value. The value must reach at least to lengthAt.
    const size_t length = std::min<size_t>(value[lengthAt], value.size() - lengthAt - 1);
    const auto text = value.begin() + static_cast<std::ptrdiff_t>(lengthAt) + 1;
    // The length is compared first because std::equal reads expected.size() bytes from the value.
    // The message below names the field but shows neither text, which keeps the secret out of the
    // report.
    if (length == expected.size() && std::equal(expected.begin(), expected.end(), text)) return {};
    return {what + " on the terminal is not the one written"};
}

// Index -1 is the key of an item asked for without an index. An entry the state lacks comes back
// as a value-initialised NvData, not as an exception.
sim::NvData Item(const sim::TerminalState& state, uint16_t item, int index = -1) {
    const auto& items = state.nv.Items();
    const auto it = items.find({item, index});
    return it == items.end() ? sim::NvData{} : it->second;
}

class NamRound : public PageRound {
public:
    // Even cycles work on NAM 0 and odd ones on NAM 1. The section name is chosen from m_nam, so
    // m_nam must stay declared before m_section: members are initialised in the order of their
    // declaration.
    NamRound(const SoakSetup& setup, int cycle)
        : m_nam(static_cast<size_t>(cycle % 2)),
          m_section(m_nam == 0 ? "NAM_0" : "NAM_1"),
          m_writtenPath(setup.HomeFile("NamWritten.hcp")),
          m_readPath(setup.HomeFile("NamRead.hcp")) {
        m_writer.SelectTab(m_nam);
        Fill(m_writer.Page(m_nam), cycle);
        // 3 * cycle and cycle have the same parity, so the current NAM is the one this round
        // fills.
        m_writer.SelectCurNam(static_cast<int>(Turn(cycle, 2, 3)));
        m_writer.ExportFile(ServParaPath());
    }

    std::string Name() const override { return "NAM"; }

    void Write(MainControl& control) override {
        NamTransfer transfer(control, m_writer);
        transfer.SetSpc(kSpc);
        TableTransfer(control).WriteCurrentTable(kSpc, transfer);
    }
    PageSnapshot Written() const override { return Snapshot(m_writer, m_writtenPath); }
    PageSnapshot Read(MainControl& control) const override {
        NamPageModel reader;
        // The same tab as in the writer, as the snapshot is taken from that NAM's section.
        reader.SelectTab(m_nam);
        NamTransfer transfer(control, reader);
        transfer.SetSpc(kSpc);
        TableTransfer(control).ReadCurrentTable(kSpc, transfer);
        return Snapshot(reader, m_readPath);
    }

private:
    static void Fill(NamFields& page, int cycle) {
        using T = NamFields::Text;
        // Counts and offsets keep each number in a fixed range: the channels run from 1 to 2047,
        // and kPriChB counts down while the others count up. In cycle 3 kPriChA is 1 + 111 = 112,
        // kPriChB is 2047 - 33 = 2014 and kMdn is "13800023151".
        const std::pair<T, std::string> texts[] = {
            {T::kImsiMcc, Turn(cycle, 2) ? "460" : "311"},
            {T::kImsiMnc, Digits(Turn(cycle, 100, 7), 2)},
            {T::kImsiMsin, Digits(Turn(cycle, 100000000, 7919), 10)},
            {T::kTimsiMcc, Turn(cycle, 2) ? "310" : "454"},
            {T::kTimsiMnc, Digits(Turn(cycle, 100, 13), 2)},
            {T::kTimsiMsin, Digits(Turn(cycle, 1000000000, 104729), 10)},
            {T::kPriChA, std::to_string(1 + Turn(cycle, 2047, 37))},
            {T::kPriChB, std::to_string(2047 - Turn(cycle, 2047, 11))},
            {T::kSecChA, std::to_string(1 + Turn(cycle, 2047, 5))},
            {T::kSecChB, std::to_string(1 + Turn(cycle, 2047, 101))},
            {T::kAoc, std::to_string(Turn(cycle, 16))},
            {T::kMdn, "138" + Digits(Turn(cycle, 100000000, 7717), 8)},
            {T::kNamName, "Soak " + std::to_string(cycle)},
        };
        // A refused text ends the round at once; otherwise the page would keep another value and
        // the comparison would test less than it seems to.
        for (const auto& [field, text] : texts)
            if (!page.EnterText(field, text))
                throw std::runtime_error("the NAM page refuses '" + text + "'");
        using C = NamFields::Choice;
        // The step is the choice's number plus one, so a choice numbered 0 moves too and the lists
        // advance at different speeds. SelectTurn then brings the turn down to the length of the
        // list.
        for (const C choice : {C::kPrefMode, C::kHomePage, C::kHomeOrig, C::kRoamOrig})
            SelectTurn(page, choice, Turn(cycle, 97, static_cast<uint32_t>(choice) + 1));
        using K = NamFields::Check;
        // The check numbered k follows bit k of the cycle and flips every 2^k cycles, which takes
        // the boxes through their combinations.
        for (const K check : {K::kEnableEvrc, K::kHomeSid, K::kForeignSid, K::kForeignNid})
            page.SetChecked(check, (cycle >> static_cast<int>(check)) & 1);
        // Row and cycle are added before the multiplication, so rows differ within a cycle and the
        // values move up by one row from cycle to cycle. Row 1 of cycle 2 gets 3 * 131 = 393 and 3
        // * 257 = 771, as does row 0 of cycle 3.
        for (size_t row = 0; row < NamFields::kRows; ++row) {
            page.EnterCell(row, NamFields::kSidColumn,
                           std::to_string(Turn(cycle + static_cast<int>(row), 32768, 131)));
            page.EnterCell(row, NamFields::kNidColumn,
                           std::to_string(Turn(cycle + static_cast<int>(row), 65536, 257)));
        }
    }
    PageSnapshot Snapshot(const NamPageModel& model, const std::string& path) const {
        auto keys = Exported(model, path);
        PageSnapshot snapshot = keys[m_section];
        // The current NAM is kept in the section common to both NAMs, so it is added by hand. The
        // other NAM's section is left out, as this round does not fill it.
        snapshot["CURR_NAM"] = keys["SERVICE_PARA"]["CURR_NAM"];
        return snapshot;
    }

    size_t m_nam;
    std::string m_section;
    std::string m_writtenPath;
    std::string m_readPath;
    NamPageModel m_writer;
};

// Add wants someone to ask; with no user in a soak run, this answers yes whatever the question.
class YesToAll : public IQuestion {
public:
    bool AskYesNo(uint32_t, uint32_t) override { return true; }
};

class MipRound : public PageRound {
public:
    // The order matters here: the plain fields are entered, the snapshot is taken, then come the
    // secrets, and Add makes a profile of it all before the export.
    MipRound(const SoakSetup& setup, int cycle)
        : m_variant(static_cast<size_t>(cycle % 2)),
          m_writtenPath(setup.HomeFile("MipWritten.hcp")),
          m_readPath(setup.HomeFile("MipRead.hcp")) {
        using C = MipPageModel::Choice;
        for (const C choice : {C::kMode, C::kRetryInterval, C::kMnHa, C::kQcDrs, C::kActive})
            SelectTurn(m_writer, choice, Turn(cycle, 89, static_cast<uint32_t>(choice) + 1));
        using T = MipPageModel::Text;
        const std::pair<T, std::string> texts[] = {
            {T::kRetryNum, std::to_string(Turn(cycle, 3))},
            {T::kRraTime, std::to_string(Turn(cycle, 64, 5))},
            {T::kNai, "soak" + std::to_string(cycle) + "@example.net"},
            {T::kHaSpi, Digits(Turn(cycle, 10000, 7), 4)},
            {T::kAaaSpi, Digits(Turn(cycle, 100000, 11), 5)},
        };
        for (const auto& [field, text] : texts)
            if (!m_writer.EnterText(field, text))
                throw std::runtime_error("the MIP page refuses '" + text + "'");
        using A = MipPageModel::Address;
        // The upper two bytes are fixed and differ among the three addresses, while the lower two
        // change with the cycle. Two addresses swapped on the way would therefore show as a
        // difference.
        m_writer.SetAddress(A::kHome, 0xC0A80000u + Turn(cycle, 65536));
        m_writer.SetAddress(A::kPriHa, 0x0A000000u + Turn(cycle, 65536, 3));
        m_writer.SetAddress(A::kSecHa, 0xAC100000u + Turn(cycle, 65536, 5));
        // The two flags together repeat after six cycles: both on in cycle 0, both off in 1, the
        // first alone in 2, the second alone in 3.
        m_writer.SetChecked(MipPageModel::Check::kProfileEnable, cycle % 2 == 0);
        m_writer.SetChecked(MipPageModel::Check::kRevTunnel, cycle % 3 == 0);
        // Taken before the secrets are entered and before Add, so the snapshot shows the fields as
        // typed and holds neither secret. Written returns this copy and does not look at the page
        // again.
        m_written = Snapshot(m_writer, m_writtenPath);
        m_writer.EnterText(T::kHaSs, SoakSecrets::kHaSecrets[m_variant]);
        m_writer.EnterText(T::kAaaSs, SoakSecrets::kAaaSecrets[m_variant]);
        YesToAll yes;
        if (m_writer.Add(yes) != MipPageModel::AddResult::kAdded)
            throw std::runtime_error("the MIP page does not take the profile");
        m_writer.ExportFile(ServParaPath());
    }

    std::string Name() const override { return "MIP"; }

    void Write(MainControl& control) override {
        MipTransfer transfer(control, m_writer);
        TableTransfer(control).WriteCurrentTable(kSpc, transfer);
    }
    PageSnapshot Written() const override { return m_written; }
    PageSnapshot Read(MainControl& control) const override {
        MipPageModel reader;
        MipTransfer transfer(control, reader);
        TableTransfer(control).ReadCurrentTable(kSpc, transfer);
        // The writer added one profile, so another count is a failure in itself. It is returned as
        // a snapshot with the single key "profiles", and row 0 is not opened in a list that may be
        // empty.
        if (reader.Rows().size() != 1) return {{"profiles", std::to_string(reader.Rows().size())}};
        // Edit brings the row's profile back into the page's fields, the same fields the writer's
        // snapshot was taken from.
        reader.SelectRow(0);
        reader.Edit();
        return Snapshot(reader, m_readPath);
    }
    std::vector<std::string> SecretMismatches(const sim::TerminalState& state) const override {
        // Slot 0: its index, then each secret's length and its 16 bytes.
        const sim::NvData value = Item(state, 466, 0);
        // Byte 0 is the index, byte 1 the first length and bytes 2 to 17 the first text, so the
        // second length is at 1 + 1 + 16 = 18.
        auto found =
            TextMismatch("the HA shared secret", value, 1, SoakSecrets::kHaSecrets[m_variant]);
        auto aaa =
            TextMismatch("the AAA shared secret", value, 18, SoakSecrets::kAaaSecrets[m_variant]);
        found.insert(found.end(), aaa.begin(), aaa.end());
        return found;
    }

private:
    static PageSnapshot Snapshot(MipPageModel& model, const std::string& path) {
        return Exported(model, path)["SERVICE_PARA"];
    }

    size_t m_variant;
    std::string m_writtenPath;
    std::string m_readPath;
    MipPageModel m_writer;
    PageSnapshot m_written;
};

class OthersRoundOnPage : public OthersRound {
public:
    // Passwords and A-KEY come from the variant of the cycle's parity, so two successive cycles
    // write different entries, and a value left over from the cycle before can be told from the
    // new one if the entries differ.
    OthersRoundOnPage(const SoakSetup& setup, int cycle)
        : m_variant(static_cast<size_t>(cycle % 2)),
          m_writtenPath(setup.HomeFile("OthersWritten.hcp")),
          m_readPath(setup.HomeFile("OthersRead.hcp")) {
        using K = OthersPageModel::Check;
        m_writer.SetChecked(K::kScpRelease0, cycle % 2 == 1);
        m_writer.SetChecked(K::kHybridPref, cycle % 3 == 1);
        m_writer.SetChecked(K::kEnableEcc, true);
        using C = OthersPageModel::Choice;
        for (const C choice : {C::kVoicePriv, C::kCdmaRx, C::kHdrRx})
            SelectTurn(m_writer, choice, Turn(cycle, 83, static_cast<uint32_t>(choice) + 1));
        using T = OthersPageModel::Text;
        const std::pair<T, std::string> texts[] = {
            {T::kSci, std::to_string(Turn(cycle, 8))},
            {T::kDsCode, cycle % 2 ? "*99#" : "#777"},
            {T::kEvdoUser, "evdo-user-" + std::to_string(cycle)},
            {T::kEvdoPassword, SoakSecrets::kEvdoPasswords[m_variant]},
            {T::kPppUser, "ppp-user-" + std::to_string(cycle)},
            {T::kPppPassword, SoakSecrets::kPppPasswords[m_variant]},
        };
        for (const auto& [field, text] : texts)
            if (!m_writer.EnterText(field, text))
                throw std::runtime_error("the Others page refuses '" + text + "'");
        m_writer.EnterEmergencyRow(0, "110");
        // Stays between 100 and 999, so the number has three digits in each cycle.
        m_writer.EnterEmergencyRow(3, std::to_string(100 + Turn(cycle, 900)));
        m_writer.SetAKeyFormat(AKeyFormat::kHex);
        char akey[24];
        // Sixteen hex digits hold the full 64 bits, with leading zeros kept; with the closing null
        // they fit the 24 characters. The format is set to hex above to agree with this text.
        std::snprintf(akey, sizeof akey, "%016llx",
                      static_cast<unsigned long long>(SoakSecrets::kAKeys[m_variant]));
        m_writer.EnterText(T::kAKey, akey);
        m_writer.ExportFile(ServParaPath());
    }

    std::string Name() const override { return "Others"; }

    void Write(MainControl& control) override {
        OthersTransfer transfer(control, m_writer);
        TableTransfer(control).WriteCurrentTable(kSpc, transfer);
    }
    void WriteAKey(MainControl& control) override {
        OthersTransfer transfer(control, m_writer);
        // No TableTransfer takes part in this action, so the code is given to the transfer
        // directly.
        transfer.SetSpc(kSpc);
        transfer.WriteAKey();
    }
    PageSnapshot Written() const override { return Snapshot(m_writer, m_writtenPath); }
    PageSnapshot Read(MainControl& control) const override {
        // The page's own flags are not the terminal's: they stay as the writer had them.
        OthersPageModel reader;
        reader.SetChecked(OthersPageModel::Check::kEnableEcc, true);
        reader.SetAKeyFormat(AKeyFormat::kHex);
        OthersTransfer transfer(control, reader);
        TableTransfer(control).ReadCurrentTable(kSpc, transfer);
        return Snapshot(reader, m_readPath);
    }
    std::vector<std::string> SecretMismatches(const sim::TerminalState& state) const override {
        // A length prefix, then the text.
        auto found = TextMismatch("the EVDO password", Item(state, 1192), 0,
                                  SoakSecrets::kEvdoPasswords[m_variant]);
        auto ppp = TextMismatch("the PPP password", Item(state, 906), 0,
                                SoakSecrets::kPppPasswords[m_variant]);
        found.insert(found.end(), ppp.begin(), ppp.end());
        return found;
    }
    std::vector<std::string> AKeyMismatches(const sim::TerminalState& state) const override {
        // The NAM index, then the A-KEY's eight bytes, least significant first.
        const sim::NvData value = Item(state, 25, 0);
        uint64_t held = 0;
        // Byte 1 goes to the lowest eight bits and byte 8 to the highest: 0x34 in byte 1 and 0x12
        // in byte 2, the rest 0, give 0x1234.
        for (int i = 0; i < 8; ++i) held |= uint64_t{value[1 + static_cast<size_t>(i)]} << (8 * i);
        if (held == SoakSecrets::kAKeys[m_variant]) return {};
        return {"the A-KEY on the terminal is not the one written"};
    }

private:
    static PageSnapshot Snapshot(const OthersPageModel& model, const std::string& path) {
        // The export works on a copy, so whatever it does to its model, the caller's page stays as
        // it was.
        OthersPageModel copy = model;
        PageSnapshot snapshot = Exported(copy, path)["SERVICE_PARA"];
        // The user names never go into a file.
        snapshot["(EVDO user)"] = model.GetText(OthersPageModel::Text::kEvdoUser);
        // Added from the page itself so that SnapshotDifference compares the user names too.
        snapshot["(PPP user)"] = model.GetText(OthersPageModel::Text::kPppUser);
        return snapshot;
    }

    size_t m_variant;
    std::string m_writtenPath;
    std::string m_readPath;
    OthersPageModel m_writer;
};

}  // namespace

std::string SnapshotDifference(const PageSnapshot& expected, const std::string& expectedName,
                               const PageSnapshot& actual, const std::string& actualName) {
    // Values are quoted and a missing key is not, so an absent key, an empty value and the value
    // "nothing" read differently.
    const auto text = [](const PageSnapshot& s, const std::string& key) {
        const auto it = s.find(key);
        return it == s.end() ? std::string("nothing") : "'" + it->second + "'";
    };
    for (const auto& [key, value] : expected)
        if (text(actual, key) != text(expected, key))
            return key + ": " + expectedName + " " + text(expected, key) + ", " + actualName + " " +
                   text(actual, key);
    // Reached when the expected keys all agree, so a key found in the actual snapshot alone is
    // reported last, even if it sorts before the others.
    for (const auto& [key, value] : actual)
        if (!expected.count(key))
            return key + ": " + expectedName + " nothing, " + actualName + " '" + value + "'";
    return {};
}

// The returned round is filled and already exported, and a page that refuses a value makes this
// throw std::runtime_error. The setup is used during construction alone and need not outlive the
// round; the caller owns the result.
std::unique_ptr<PageRound> MakeNamRound(const SoakSetup& setup, int cycle) {
    return std::make_unique<NamRound>(setup, cycle);
}

std::unique_ptr<PageRound> MakeMipRound(const SoakSetup& setup, int cycle) {
    return std::make_unique<MipRound>(setup, cycle);
}

std::unique_ptr<OthersRound> MakeOthersRound(const SoakSetup& setup, int cycle) {
    return std::make_unique<OthersRoundOnPage>(setup, cycle);
}

}  // namespace pst::soak
