#include "servpara/NamFields.h"

#include "servpara/FixedText.h"
#include "servpara/ServParaChoices.h"
#include "servpara/ServParaEncoding.h"

namespace pst {
namespace {

using Text = NamFields::Text;
using Choice = NamFields::Choice;
using Check = NamFields::Check;

constexpr std::array<EntryRule, static_cast<size_t>(Text::kCount)> kRules = {
    entry::kImsiMcc,  entry::kImsiMnc, entry::kImsiMsin, entry::kImsiMcc, entry::kImsiMnc,
    entry::kImsiMsin, entry::kChannel, entry::kChannel,  entry::kChannel, entry::kChannel,
    entry::kAoc,      entry::kMdn,     entry::kNamName};

// The IMSI group (0) and the IMSI_T group (1): MCC, MNC and MSIN fields and keys.
constexpr Text kImsiFields[2][3] = {{Text::kImsiMcc, Text::kImsiMnc, Text::kImsiMsin},
                                    {Text::kTimsiMcc, Text::kTimsiMnc, Text::kTimsiMsin}};
constexpr std::string_view kImsiKeys[2][3] = {{"IMSI_MCC", "IMSI_MNC", "IMSI_MSIN"},
                                              {"TIMSI_MCC", "TIMSI_MNC", "TIMSI_MSIN"}};
constexpr std::string_view kImsiZeros[3] = {"000", "00", "0000000000"};

constexpr Text kChannelFields[4] = {Text::kPriChA, Text::kPriChB, Text::kSecChA, Text::kSecChB};
constexpr std::string_view kChannelKeys[4] = {"PRI_CH_A", "PRI_CH_B", "SEC_CH_A", "SEC_CH_B"};
constexpr uint16_t kChannelNotGiven = 1023;

constexpr std::string_view kServiceOptionKeys[3] = {"HOME_PAGE", "HOME_ORIG", "ROAM_ORIG"};
constexpr Choice kServiceOptions[3] = {Choice::kHomePage, Choice::kHomeOrig, Choice::kRoamOrig};
constexpr std::string_view kRegistrationKeys[3] = {"HOME_SID", "FOREIGN_SID", "FOREIGN_NID"};
constexpr Check kRegistrations[3] = {Check::kHomeSid, Check::kForeignSid, Check::kForeignNid};
constexpr std::string_view kSidNidListKey = "HOME_SID_NID_LIST";

size_t Index(auto e) { return static_cast<size_t>(e); }

ImsiCode ImsiOf(const NamRecord& r, size_t group) {
    return group == 0 ? ImsiCode{r.imsiMcc, r.imsi1112, r.min1[1], r.min2[1]}
                      : ImsiCode{r.trueImsiMcc, r.trueImsi1112, r.trueMin1[1], r.trueMin2[1]};
}

void StoreImsi(NamRecord& r, size_t group, const ImsiCode& code) {
    if (group == 0) {
        r.imsiMcc = code.mcc;
        r.imsi1112 = code.mnc;
        r.min1[0] = r.min1[1] = code.min1;
        r.min2[0] = r.min2[1] = code.min2;
    } else {
        r.trueImsiMcc = code.mcc;
        r.trueImsi1112 = code.mnc;
        r.trueMin1[0] = r.trueMin1[1] = code.min1;
        r.trueMin2[0] = r.trueMin2[1] = code.min2;
    }
}

uint16_t ChannelOf(const NamRecord& r, size_t i) {
    switch (i) {
        case 0:
            return r.primaryChannelA;
        case 1:
            return r.primaryChannelB;
        case 2:
            return r.secondaryChannelA;
        default:
            return r.secondaryChannelB;
    }
}

void SetChannel(NamRecord& r, size_t i, uint16_t value) {
    switch (i) {
        case 0:
            r.primaryChannelA = value;
            break;
        case 1:
            r.primaryChannelB = value;
            break;
        case 2:
            r.secondaryChannelA = value;
            break;
        default:
            r.secondaryChannelB = value;
            break;
    }
}

uint16_t ServiceOptionOf(const NamRecord& r, size_t i) {
    switch (i) {
        case 0:
            return r.homePageServiceOption;
        case 1:
            return r.homeOrigServiceOption;
        default:
            return r.roamOrigServiceOption;
    }
}

void SetServiceOption(NamRecord& r, size_t i, uint16_t value) {
    switch (i) {
        case 0:
            r.homePageServiceOption = value;
            break;
        case 1:
            r.homeOrigServiceOption = value;
            break;
        default:
            r.roamOrigServiceOption = value;
            break;
    }
}

// The shown entry of a box: entry 2 of a registration flag, or the EVRC flag.
template <class Record>
auto& CheckByte(Record& r, Check check) {
    switch (check) {
        case Check::kHomeSid:
            return r.homeSidRegistration[1];
        case Check::kForeignSid:
            return r.foreignSidRegistration[1];
        case Check::kForeignNid:
            return r.foreignNidRegistration[1];
        default:
            return r.evrcEnabled;
    }
}

void LoadImsiGroup(ParamReader& reader, std::string_view section, NamRecord& record, size_t group) {
    static constexpr const EntryRule* kGroupRules[3] = {&entry::kImsiMcc, &entry::kImsiMnc,
                                                        &entry::kImsiMsin};
    ImsiText shown = DecodeImsi(ImsiOf(record, group));
    std::string* texts[3] = {&shown.mcc, &shown.mnc, &shown.msin};
    bool given[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        auto text = reader.Entry(section, kImsiKeys[group][i], *kGroupRules[i]);
        if (!text) continue;
        *texts[i] = text->empty() ? std::string(kImsiZeros[i]) : *text;
        given[i] = true;
    }
    if (!given[0] && !given[1] && !given[2]) return;
    if (auto code = EncodeImsi(shown.mcc, shown.mnc, shown.msin)) {
        StoreImsi(record, group, *code);
        return;
    }
    // An incomplete IMSI is refused, naming the keys that are short; the group stays.
    for (size_t i = 0; i < 3; ++i)
        if (given[i] && texts[i]->size() != kImsiZeros[i].size())
            reader.Refuse(section, kImsiKeys[group][i]);
}

void LoadSidNidList(ParamReader& reader, std::string_view section, NamRecord& record) {
    auto value = reader.Text(section, kSidNidListKey);
    if (!value) return;
    std::vector<std::string> items = ListItems(*value);
    size_t next = 0;
    bool refused = false;
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        const std::string& sid = items[i];
        const std::string& nid = items[i + 1];
        if (sid.empty() || nid.empty()) continue;  // an incomplete pair is dropped
        if (next == NamRecord::kSidNidPairs || !IsValidEntry(entry::kSid, sid) ||
            !IsValidEntry(entry::kNid, nid)) {
            refused = true;
            continue;
        }
        record.homeSidNid[next].sid = static_cast<uint16_t>(DecimalOf(sid));
        record.homeSidNid[next].nid = static_cast<uint16_t>(DecimalOf(nid));
        ++next;
    }
    if (refused) reader.Refuse(section, kSidNidListKey);
}

}  // namespace

NamFields::NamFields()
    : m_texts(kRules),
      m_choices{ChoiceField(kPrefModeChoices), ChoiceField(kHomePageChoices),
                ChoiceField(kOrigChoices), ChoiceField(kOrigChoices)} {
    Show(NamRecord{});
}

bool NamFields::EnterText(Text field, std::string_view text) {
    if (!m_texts.Enter(field, text)) return false;
    for (size_t i = 0; i < 3; ++i) {
        if (field == kImsiFields[0][i]) m_texts.Show(kImsiFields[1][i], m_texts.Get(field));
    }
    return true;
}

const ChoiceField& NamFields::GetChoice(Choice choice) const { return m_choices.at(Index(choice)); }

bool NamFields::Select(Choice choice, int index) {
    return m_choices.at(Index(choice)).Select(index);
}

bool NamFields::IsChecked(Check check) const { return m_checks.at(Index(check)); }

void NamFields::SetChecked(Check check, bool checked) { m_checks.at(Index(check)) = checked; }

const EntryRule& NamFields::CellRule(size_t column) {
    return column == kSidColumn ? entry::kSid : entry::kNid;
}

const std::string& NamFields::Cell(size_t row, size_t column) const {
    return m_cells.at(row).at(column);
}

bool NamFields::EnterCell(size_t row, size_t column, std::string_view text) {
    if (row >= kRows || column > kNidColumn) return false;
    auto fitted = FitEntry(CellRule(column), text);
    if (!fitted) return false;
    m_cells[row][column] = std::move(*fitted);
    return true;
}

void NamFields::Show(const NamRecord& record) {
    for (size_t group = 0; group < 2; ++group) {
        ImsiText imsi = DecodeImsi(ImsiOf(record, group));
        m_texts.Show(kImsiFields[group][0], imsi.mcc);
        m_texts.Show(kImsiFields[group][1], imsi.mnc);
        m_texts.Show(kImsiFields[group][2], imsi.msin);
    }
    for (size_t i = 0; i < 4; ++i) {
        // A channel of 0 was never entered: the field keeps what it shows.
        if (uint16_t channel = ChannelOf(record, i))
            m_texts.Show(kChannelFields[i], std::to_string(channel));
    }
    m_choices[Index(Choice::kPrefMode)].Show(record.preferredMode);
    m_texts.Show(Text::kAoc, std::to_string(record.accessOverloadClass[1]));
    m_texts.Show(Text::kNamName, FixedText(record.namName));
    m_texts.Show(Text::kMdn, DecodeDirNumber(record.dirNumberCount, record.dirNumberDigits));
    for (size_t i = 0; i < m_checks.size(); ++i)
        m_checks[i] = CheckByte(record, static_cast<Check>(i)) != 0;
    for (size_t i = 0; i < 3; ++i)
        m_choices[Index(kServiceOptions[i])].Show(ServiceOptionOf(record, i));
    for (size_t row = 0; row < kRows; ++row) {
        m_cells[row][kSidColumn] = std::to_string(record.homeSidNid[row].sid);
        m_cells[row][kNidColumn] = std::to_string(record.homeSidNid[row].nid);
    }
}

std::string NamFields::IncompleteImsi() const {
    static constexpr std::string_view kGroupNames[2] = {"IMSI", "IMSI_T"};
    static constexpr std::string_view kFieldNames[3] = {"MCC", "MNC", "MSIN"};
    for (size_t group = 0; group < 2; ++group)
        for (size_t i = 0; i < 3; ++i)
            if (m_texts.Get(kImsiFields[group][i]).size() != kImsiZeros[i].size())
                return std::string(kGroupNames[group]) + " " + std::string(kFieldNames[i]);
    return {};
}

void NamFields::Collect(NamRecord& record) const {
    for (size_t group = 0; group < 2; ++group) {
        auto code =
            EncodeImsi(m_texts.Get(kImsiFields[group][0]), m_texts.Get(kImsiFields[group][1]),
                       m_texts.Get(kImsiFields[group][2]));
        if (code) StoreImsi(record, group, *code);
    }
    for (size_t i = 0; i < 4; ++i)
        SetChannel(record, i, static_cast<uint16_t>(DecimalOf(m_texts.Get(kChannelFields[i]))));
    record.preferredMode = static_cast<uint16_t>(m_choices[Index(Choice::kPrefMode)].Value());
    record.accessOverloadClass[1] = static_cast<uint8_t>(DecimalOf(m_texts.Get(Text::kAoc)));
    if (!m_texts.Get(Text::kNamName).empty())
        StoreFixedText(record.namName, m_texts.Get(Text::kNamName));
    if (const std::string& mdn = m_texts.Get(Text::kMdn); !mdn.empty()) {
        DirNumber number = EncodeDirNumber(mdn);
        record.dirNumberCount = number.count;
        std::copy(number.digits.begin(), number.digits.end(), record.dirNumberDigits);
    }
    for (size_t i = 0; i < m_checks.size(); ++i)
        CheckByte(record, static_cast<Check>(i)) = m_checks[i] ? 1 : 0;
    for (size_t i = 0; i < 3; ++i)
        SetServiceOption(record, i,
                         static_cast<uint16_t>(m_choices[Index(kServiceOptions[i])].Value()));
    for (size_t row = 0; row < kRows; ++row) {
        const auto& cells = m_cells[row];
        bool complete = !cells[kSidColumn].empty() && !cells[kNidColumn].empty();
        record.homeSidNid[row].sid =
            complete ? static_cast<uint16_t>(DecimalOf(cells[kSidColumn])) : 0;
        record.homeSidNid[row].nid =
            complete ? static_cast<uint16_t>(DecimalOf(cells[kNidColumn])) : 65535;
    }
}

void NamFields::SaveSection(ParamWriter& writer, std::string_view section) const {
    for (size_t group = 0; group < 2; ++group) {
        for (size_t i = 0; i < 3; ++i)
            writer.Text(section, kImsiKeys[group][i], m_texts.Get(kImsiFields[group][i]));
    }
    for (size_t i = 0; i < 4; ++i)
        writer.Text(section, kChannelKeys[i], m_texts.Get(kChannelFields[i]));
    writer.Choice(section, "PREF_MODE", m_choices[Index(Choice::kPrefMode)]);
    writer.Text(section, "AOC", m_texts.Get(Text::kAoc));
    writer.Text(section, "NAM_NAME", m_texts.Get(Text::kNamName));
    writer.Text(section, "DIREC_NUMBER", m_texts.Get(Text::kMdn));
    for (size_t i = 0; i < 3; ++i)
        writer.Int(section, kRegistrationKeys[i], IsChecked(kRegistrations[i]));
    for (size_t i = 0; i < 3; ++i)
        writer.Choice(section, kServiceOptionKeys[i], m_choices[Index(kServiceOptions[i])]);
    writer.Int(section, "ENABLE_EVRC", IsChecked(Check::kEnableEvrc));
    std::vector<std::string> pairs;
    for (const auto& cells : m_cells) {
        if (cells[kSidColumn].empty() || cells[kNidColumn].empty()) continue;
        pairs.push_back(cells[kSidColumn]);
        pairs.push_back(cells[kNidColumn]);
    }
    writer.Text(section, kSidNidListKey, ListValue(pairs));
}

void NamFields::LoadSection(ParamReader& reader, std::string_view section, NamRecord& record) {
    LoadImsiGroup(reader, section, record, 0);
    LoadImsiGroup(reader, section, record, 1);
    for (size_t i = 0; i < 4; ++i) {
        if (auto text = reader.Entry(section, kChannelKeys[i], entry::kChannel)) {
            SetChannel(record, i,
                       text->empty() ? kChannelNotGiven : static_cast<uint16_t>(DecimalOf(*text)));
        }
    }
    if (auto mode = reader.Choice(section, "PREF_MODE", kPrefModeChoices))
        record.preferredMode = static_cast<uint16_t>(*mode);
    if (auto aoc = reader.Entry(section, "AOC", entry::kAoc))
        record.accessOverloadClass[1] = static_cast<uint8_t>(DecimalOf(*aoc));
    if (auto name = reader.Entry(section, "NAM_NAME", entry::kNamName); name && !name->empty())
        StoreFixedText(record.namName, *name);
    if (auto mdn = reader.Entry(section, "DIREC_NUMBER", entry::kMdn); mdn && !mdn->empty()) {
        DirNumber number = EncodeDirNumber(*mdn);
        record.dirNumberCount = number.count;
        std::copy(number.digits.begin(), number.digits.end(), record.dirNumberDigits);
    }
    for (size_t i = 0; i < 3; ++i) {
        if (auto flag = reader.Number(section, kRegistrationKeys[i], 1))
            CheckByte(record, kRegistrations[i]) = static_cast<uint8_t>(*flag);
    }
    if (auto evrc = reader.Number(section, "ENABLE_EVRC", 1))
        record.evrcEnabled = static_cast<uint8_t>(*evrc);
    for (size_t i = 0; i < 3; ++i) {
        const ChoiceList choices = i == 0 ? ChoiceList(kHomePageChoices) : ChoiceList(kOrigChoices);
        if (auto option = reader.Choice(section, kServiceOptionKeys[i], choices))
            SetServiceOption(record, i, static_cast<uint16_t>(*option));
    }
    LoadSidNidList(reader, section, record);
}

}  // namespace pst
