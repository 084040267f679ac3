/*
 * Translates a NAM record into texts, choices, boxes and a SID/NID list, and back. Show fills the
 * fields and notes beside them the values they cannot express and the items that are not set;
 * entering a value removes the note. Collect shows the target record in a second NamFields and
 * stores mainly what differs, so unshowable values survive. SaveSection writes the fields to a
 * file section, while LoadSection changes a record directly, so Show has to follow before the
 * fields reflect a load.
 */
#include "servpara/NamFields.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "servpara/FixedText.h"
#include "servpara/NamItems.h"
#include "servpara/ServParaChoices.h"
#include "servpara/ServParaEncoding.h"

namespace pst {
namespace {

using Text = NamFields::Text;
using Choice = NamFields::Choice;
using Check = NamFields::Check;

// Looked up by Text, so the order must match that enum. The IMSI_T fields reuse the rules of the
// IMSI fields.
constexpr std::array<EntryRule, static_cast<size_t>(Text::kCount)> kRules = {
    entry::kImsiMcc,  entry::kImsiMnc, entry::kImsiMsin, entry::kImsiMcc, entry::kImsiMnc,
    entry::kImsiMsin, entry::kChannel, entry::kChannel,  entry::kChannel, entry::kChannel,
    entry::kAoc,      entry::kMdn,     entry::kNamName};

// The IMSI group (0) and the IMSI_T group (1): MCC, MNC and MSIN fields and keys.
constexpr Text kImsiFields[2][3] = {{Text::kImsiMcc, Text::kImsiMnc, Text::kImsiMsin},
                                    {Text::kTimsiMcc, Text::kTimsiMnc, Text::kTimsiMsin}};
constexpr std::string_view kImsiKeys[2][3] = {{"IMSI_MCC", "IMSI_MNC", "IMSI_MSIN"},
                                              {"TIMSI_MCC", "TIMSI_MNC", "TIMSI_MSIN"}};
// Serve twice: as filler for the parts not being encoded, and through their sizes 3, 2 and 10 as
// the length of a whole part.
constexpr std::string_view kImsiZeros[3] = {"000", "00", "0000000000"};

// One index runs through this table, the keys below, ChannelOf and SetChannel, so the order must
// be the same in the four of them.
constexpr Text kChannelFields[4] = {Text::kPriChA, Text::kPriChB, Text::kSecChA, Text::kSecChB};
constexpr std::string_view kChannelKeys[4] = {"PRI_CH_A", "PRI_CH_B", "SEC_CH_A", "SEC_CH_B"};

constexpr std::string_view kServiceOptionKeys[3] = {"HOME_PAGE", "HOME_ORIG", "ROAM_ORIG"};
// Index 0 to 2 means the same option here, in the keys above, and in ServiceOptionOf and
// SetServiceOption.
constexpr Choice kServiceOptions[3] = {Choice::kHomePage, Choice::kHomeOrig, Choice::kRoamOrig};
constexpr std::string_view kRegistrationKeys[3] = {"HOME_SID", "FOREIGN_SID", "FOREIGN_NID"};
constexpr Check kRegistrations[3] = {Check::kHomeSid, Check::kForeignSid, Check::kForeignNid};
constexpr std::string_view kSidNidListKey = "HOME_SID_NID_LIST";

size_t Index(auto e) { return static_cast<size_t>(e); }

constexpr uint16_t kMaxChannel = 2047;
constexpr uint8_t kMaxAoc = 15;
// What an emptied row of the list is stored as.
constexpr SidNidPair kClearedPair = {0, 65535};

// 0 and values above 2047 fail; Show then leaves the field empty and keeps the number as raw text.
bool IsValidChannel(uint16_t channel) { return channel >= 1 && channel <= kMaxChannel; }

// Used for raw texts only, hence the prefix. Ten characters and the ending zero fit the buffer.
std::string Hex(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Reads entry 1 of the MIN arrays. Entry 0 may differ in a stored record, and stays different
// until the MSIN itself is changed.
ImsiCode ImsiOf(const NamRecord& r, size_t group) {
    return group == 0 ? ImsiCode{r.imsiMcc, r.imsi1112, r.min1[1], r.min2[1]}
                      : ImsiCode{r.trueImsiMcc, r.trueImsi1112, r.trueMin1[1], r.trueMin2[1]};
}

// Stores one part of the group (0 MCC, 1 MNC, 2 MSIN in both entries of MIN1 and MIN2). The
// record is packed: its fields are set by name, never through references.
void StoreImsi(NamRecord& r, size_t group, const ImsiCode& code, size_t part) {
    // Only the named part is taken from the code. The other parts may be filler, and storing them
    // would wipe good values.
    if (group == 0) {
        if (part == 0) r.imsiMcc = code.mcc;
        if (part == 1) r.imsi1112 = code.mnc;
        if (part == 2) {
            r.min1[0] = r.min1[1] = code.min1;
            r.min2[0] = r.min2[1] = code.min2;
        }
    } else {
        if (part == 0) r.trueImsiMcc = code.mcc;
        if (part == 1) r.trueImsi1112 = code.mnc;
        if (part == 2) {
            r.trueMin1[0] = r.trueMin1[1] = code.min1;
            r.trueMin2[0] = r.trueMin2[1] = code.min2;
        }
    }
}

// Returns a copy, because a reference to a 16-bit field of a packed record could be misaligned.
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

// One part of an IMSI group (MCC, MNC or MSIN) from its complete text.
void StoreImsiPart(NamRecord& r, size_t group, size_t part, const std::string& text) {
    // The encoder works on three texts, so zeros stand in for the other two. For part 1 with "07"
    // it gets "000", "07" and "0000000000", and only the MNC of the result is stored.
    const std::string_view texts[3] = {part == 0 ? text : kImsiZeros[0],
                                       part == 1 ? text : kImsiZeros[1],
                                       part == 2 ? text : kImsiZeros[2]};
    // An incomplete part stays as stored.
    if (const auto code = EncodeImsi(texts[0], texts[1], texts[2]))
        StoreImsi(r, group, *code, part);
}

// The MDN, when its count and codes are what the field can show and give back the same bytes.
std::optional<std::string> ShownDirNumber(const NamRecord& r) {
    // Tested before decoding, since a larger count would point past the digits the record has.
    if (r.dirNumberCount > NamRecord::kDirDigits) return std::nullopt;
    std::string text = DecodeDirNumber(r.dirNumberCount, r.dirNumberDigits);
    // Encoding the text again shows whether anything would be lost. If the count or any digit byte
    // differs, also one behind the counted digits, the number is treated as not showable.
    const DirNumber again = EncodeDirNumber(text);
    if (again.count != r.dirNumberCount ||
        !std::equal(again.digits.begin(), again.digits.end(), r.dirNumberDigits))
        return std::nullopt;
    return text;
}

// Gives the count, a colon and then the whole digit array, so bytes behind the count can be seen
// too.
std::string DirNumberRaw(const NamRecord& r) {
    std::string raw = std::to_string(r.dirNumberCount) + ":";
    for (uint8_t code : r.dirNumberDigits) raw += " " + std::to_string(code);
    return raw;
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
    // A reference is possible here because these fields are single bytes and need no alignment.
    // The template covers reading from a const record and writing to a changeable one.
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

// Each part the section gives replaces that part alone; a part that is not whole is refused.
void LoadImsiGroup(ParamReader& reader, std::string_view section, NamRecord& record, size_t group) {
    static constexpr const EntryRule* kGroupRules[3] = {&entry::kImsiMcc, &entry::kImsiMnc,
                                                        &entry::kImsiMsin};
    for (size_t i = 0; i < 3; ++i) {
        auto text = reader.Entry(section, kImsiKeys[group][i], *kGroupRules[i]);
        // A key the file does not give, or whose text breaks the rule, leaves the stored part
        // alone.
        if (!text) continue;
        // The rule also lets through shorter text, as needed while typing, so the length is tested
        // here: "310" is stored as MCC, "31" is refused.
        if (text->size() == kImsiZeros[i].size())
            StoreImsiPart(record, group, i, *text);
        else
            reader.Refuse(section, kImsiKeys[group][i]);
    }
}

void LoadSidNidList(ParamReader& reader, std::string_view section, NamRecord& record) {
    auto value = reader.Text(section, kSidNidListKey);
    // Empty text means no statement about the list. A list without pairs has to be given as "|",
    // which clears the rows.
    if (!value || value->empty()) return;
    if (value->front() != '|') {
        reader.Refuse(section, kSidNidListKey);
        return;
    }
    std::vector<std::string> items = ListItems(*value);
    // Collected aside first, so that a refusal further down leaves the record's list untouched.
    SidNidPair pairs[NamRecord::kSidNidPairs] = {};
    size_t next = 0;
    bool refused = false;
    // Takes two items at a time; a single item left at the end is ignored. Five items give two
    // pairs.
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        const std::string& sid = items[i];
        const std::string& nid = items[i + 1];
        if (sid.empty() || nid.empty()) continue;  // an incomplete pair is dropped
        // A pair too many refuses the list as well, instead of cutting it off silently.
        if (next == NamRecord::kSidNidPairs || !IsValidEntry(entry::kSid, sid) ||
            !IsValidEntry(entry::kNid, nid)) {
            refused = true;
            continue;
        }
        pairs[next] = {static_cast<uint16_t>(DecimalOf(sid)),
                       static_cast<uint16_t>(DecimalOf(nid))};
        ++next;
    }
    // One bad pair refuses the whole list, because storing only the good ones would clear rows the
    // file meant to fill.
    if (refused) {
        reader.Refuse(section, kSidNidListKey);
        return;
    }
    // The list is what the file says: the pairs it does not give are cleared as Delete does.
    for (size_t i = 0; i < NamRecord::kSidNidPairs; ++i)
        record.homeSidNid[i] = i < next ? pairs[i] : kClearedPair;
}

}  // namespace

// The choice fields stand in the order of Choice. Showing an empty record gives the fields a
// defined state, such as empty channels with raw text "0".
NamFields::NamFields()
    : m_texts(kRules),
      m_choices{ChoiceField(kPrefModeChoices), ChoiceField(kHomePageChoices),
                ChoiceField(kOrigChoices), ChoiceField(kOrigChoices)} {
    Show(NamRecord{});
}

bool NamFields::EnterText(Text field, std::string_view text) {
    if (!m_texts.Enter(field, text)) return false;
    // Typed text replaces whatever was kept for the field, so both notes go and Collect will use
    // the text.
    m_raw[Index(field)].clear();
    m_notSetTexts[Index(field)] = false;
    // A change in an IMSI field is copied to the IMSI_T field of the same part, with its notes
    // removed. Typing in an IMSI_T field changes only that one. The copy uses the text as
    // accepted, not as passed in.
    for (size_t i = 0; i < 3; ++i) {
        if (field != kImsiFields[0][i]) continue;
        m_texts.Show(kImsiFields[1][i], m_texts.Get(field));
        m_raw[Index(kImsiFields[1][i])].clear();
        m_notSetTexts[Index(kImsiFields[1][i])] = false;
    }
    return true;
}

const ChoiceField& NamFields::GetChoice(Choice choice) const { return m_choices.at(Index(choice)); }

bool NamFields::Select(Choice choice, int index) {
    // A refused index keeps the not-set note, so a failed selection does not count as giving a
    // value.
    if (!m_choices.at(Index(choice)).Select(index)) return false;
    m_notSetChoices[Index(choice)] = false;
    return true;
}

bool NamFields::IsChecked(Check check) const { return m_checks.at(Index(check)); }

void NamFields::SetChecked(Check check, bool checked) {
    m_checks.at(Index(check)) = checked;
    // Setting a box counts as a decision even if its state stays the same. A stored flag of 5
    // shows unchecked; unchecking it again drops the raw text, and Collect then writes 0.
    m_rawChecks.at(Index(check)).clear();
    m_notSetChecks.at(Index(check)) = false;
}

const EntryRule& NamFields::CellRule(size_t column) {
    return column == kSidColumn ? entry::kSid : entry::kNid;
}

const std::string& NamFields::Cell(size_t row, size_t column) const {
    return m_cells.at(row).at(column);
}

bool NamFields::EnterCell(size_t row, size_t column, std::string_view text) {
    // The column test relies on the NID column being the last one. Out of range gives false here,
    // whereas Cell throws.
    if (row >= kRows || column > kNidColumn) return false;
    auto fitted = FitEntry(CellRule(column), text);
    if (!fitted) return false;
    m_cells[row][column] = std::move(*fitted);
    // One entered cell ends the not-set state of the whole list. The other rows are still empty
    // then, so Collect stores them as cleared pairs.
    m_notSetList = false;
    return true;
}

void NamFields::Show(const NamRecord& record, const NotActiveItems& notActive, size_t nam) {
    // Must come first: it resets the notes and fills the fields, and the code below then empties
    // those whose items are not set.
    Show(record);
    const uint8_t prefix[] = {static_cast<uint8_t>(nam)};
    const auto notSet = [&](uint16_t number) {
        // The numbers asked for below need an entry in kNamItems, because the entry found gives
        // the bytes to compare.
        const auto item = std::find_if(std::begin(kNamItems), std::end(kNamItems),
                                       [number](const RecordItem& i) { return i.item == number; });
        return notActive.IsNotSet(number, prefix, ItemBytes(record, *item));
    };
    const auto clearText = [this](Text field) {
        m_texts.Show(field, "");
        // Raw text goes too, so a field is reported either as not showable or as not set, not as
        // both.
        m_raw[Index(field)].clear();
        m_notSetTexts[Index(field)] = true;
    };
    const auto clearChoice = [this](Choice choice) {
        m_choices[Index(choice)].Unselect();
        m_notSetChoices[Index(choice)] = true;
    };
    const auto clearCheck = [this](Check check) {
        m_checks[Index(check)] = false;
        m_rawChecks[Index(check)].clear();
        m_notSetChecks[Index(check)] = true;
    };
    // Each group's MCC, MNC and MSIN (MIN1 with MIN2) items.
    constexpr uint16_t kImsiItems[2][3][2] = {{{176, 176}, {177, 177}, {32, 33}},
                                              {{264, 264}, {265, 265}, {262, 263}}};
    // The MSIN comes from two items, and one of them not set is enough to empty it, since half a
    // number cannot be shown. MCC and MNC name their single item twice to fit the same loop.
    for (size_t group = 0; group < 2; ++group)
        for (size_t i = 0; i < 3; ++i)
            if (notSet(kImsiItems[group][i][0]) || notSet(kImsiItems[group][i][1]))
                clearText(kImsiFields[group][i]);
    // One item holds both channels of a pair, so A and B are emptied together.
    for (size_t i = 0; i < 4; ++i)
        if (notSet(i < 2 ? 20 : 21)) clearText(kChannelFields[i]);
    if (notSet(10)) clearChoice(Choice::kPrefMode);
    if (notSet(37)) clearText(Text::kAoc);
    if (notSet(43)) clearText(Text::kNamName);
    if (notSet(215)) clearText(Text::kMdn);
    // One item carries the EVRC flag and the three service options, so they become not set
    // together.
    if (notSet(285)) {
        clearCheck(Check::kEnableEvrc);
        for (const Choice option : kServiceOptions) clearChoice(option);
    }
    constexpr uint16_t kRegistrationItems[3] = {34, 35, 36};
    for (size_t i = 0; i < 3; ++i)
        if (notSet(kRegistrationItems[i])) clearCheck(kRegistrations[i]);
    if (notSet(259)) {
        m_cells = {};
        m_notSetList = true;
    }
    // Taken last, when the notes are complete; GivenKeys later compares against this list.
    m_shownNotSet = NotSetKeys();
}

std::vector<std::string> NamFields::GivenKeys() const {
    const std::vector<std::string> now = NotSetKeys();
    std::vector<std::string> given;
    // A key is given when it was not set at the last Show and is no longer so. After PREF_MODE is
    // selected, it is missing from the present list and is returned.
    for (const std::string& key : m_shownNotSet)
        if (std::find(now.begin(), now.end(), key) == now.end()) given.push_back(key);
    return given;
}

void NamFields::Show(const NamRecord& record) {
    // Notes from the record shown before must go first, or they would protect fields of the new
    // one from Collect.
    m_raw = {};
    m_rawChecks = {};
    m_notSetTexts = {};
    m_notSetChoices = {};
    m_notSetChecks = {};
    m_notSetList = false;
    m_shownNotSet.clear();
    for (size_t group = 0; group < 2; ++group) {
        const ImsiCode code = ImsiOf(record, group);
        const ImsiParts parts = DecodeImsiParts(code);
        const std::optional<std::string>* shown[3] = {&parts.mcc, &parts.mnc, &parts.msin};
        const std::string raws[3] = {Hex(code.mcc), Hex(code.mnc),
                                     Hex(code.min2) + "/" + Hex(code.min1)};
        // Each part is judged alone: an MNC that cannot be decoded leaves MCC and MSIN shown, and
        // only the MNC keeps raw text.
        for (size_t i = 0; i < 3; ++i) ShowOrKeep(kImsiFields[group][i], *shown[i], raws[i]);
    }
    for (size_t i = 0; i < 4; ++i) {
        const uint16_t channel = ChannelOf(record, i);
        ShowOrKeep(kChannelFields[i],
                   IsValidChannel(channel) ? std::optional(std::to_string(channel)) : std::nullopt,
                   std::to_string(channel));
    }
    m_choices[Index(Choice::kPrefMode)].Show(record.preferredMode);
    const uint8_t aoc = record.accessOverloadClass[1];
    ShowOrKeep(Text::kAoc, aoc <= kMaxAoc ? std::optional(std::to_string(aoc)) : std::nullopt,
               std::to_string(aoc));
    m_texts.Show(Text::kNamName, FixedText(record.namName));
    ShowOrKeep(Text::kMdn, ShownDirNumber(record), DirNumberRaw(record));
    for (size_t i = 0; i < m_checks.size(); ++i) {
        const uint8_t flag = CheckByte(record, static_cast<Check>(i));
        // Only 1 shows as checked. 0 is plainly unchecked, while 2 and above are unchecked with
        // the number kept as raw text.
        m_checks[i] = flag == 1;
        if (flag > 1) m_rawChecks[i] = std::to_string(flag);
    }
    for (size_t i = 0; i < 3; ++i)
        m_choices[Index(kServiceOptions[i])].Show(ServiceOptionOf(record, i));
    for (size_t row = 0; row < kRows; ++row) {
        // Any 16-bit pair can be shown as numbers, so the list needs no raw text. A cleared pair
        // appears as "0" and "65535".
        m_cells[row][kSidColumn] = std::to_string(record.homeSidNid[row].sid);
        m_cells[row][kNidColumn] = std::to_string(record.homeSidNid[row].nid);
    }
}

void NamFields::ShowOrKeep(Text field, const std::optional<std::string>& shown,
                           const std::string& raw) {
    m_texts.Show(field, shown.value_or(std::string()));
    // Text and raw exclude each other: raw is filled only when there is nothing to show, and
    // callers test it for being empty.
    m_raw.at(Index(field)) = shown ? std::string() : raw;
}

std::string NamFields::IncompleteImsi() const {
    static constexpr std::string_view kGroupNames[2] = {"IMSI", "IMSI_T"};
    static constexpr std::string_view kFieldNames[3] = {"MCC", "MNC", "MSIN"};
    for (size_t group = 0; group < 2; ++group)
        for (size_t i = 0; i < 3; ++i) {
            const Text field = kImsiFields[group][i];
            // An empty field is acceptable only when a note explains it. Without one it counts as
            // incomplete, just like an MCC of two digits.
            const bool kept = m_texts.Get(field).empty() &&
                              (!RawValue(field).empty() || m_notSetTexts[Index(field)]);
            // Returns the first incomplete part by name, such as "IMSI_T MNC"; empty text means
            // that there is none.
            if (!kept && m_texts.Get(field).size() != kImsiZeros[i].size())
                return std::string(kGroupNames[group]) + " " + std::string(kFieldNames[i]);
        }
    return {};
}

void NamFields::Collect(NamRecord& record) const {
    // What the record shows now: a field that shows the same keeps the record's bytes, so that
    // a value this page cannot show, or one entry of a pair it does not show, stays.
    NamFields stored;
    stored.Show(record);
    auto changed = [&](Text field) {
        const std::string& text = m_texts.Get(field);
        // Empty text does not count as a change, so emptying a text field leaves the stored value
        // in place.
        return !text.empty() && (text != stored.GetText(field) || !stored.RawValue(field).empty());
    };
    // Unchanged parts are skipped because storing an MSIN writes both entries of MIN1 and MIN2,
    // which would overwrite an entry 0 that differs.
    for (size_t group = 0; group < 2; ++group)
        for (size_t i = 0; i < 3; ++i)
            if (changed(kImsiFields[group][i]))
                StoreImsiPart(record, group, i, m_texts.Get(kImsiFields[group][i]));
    for (size_t i = 0; i < 4; ++i)
        if (changed(kChannelFields[i]))
            SetChannel(record, i, static_cast<uint16_t>(DecimalOf(m_texts.Get(kChannelFields[i]))));
    if (m_choices[Index(Choice::kPrefMode)].Value() != record.preferredMode)
        record.preferredMode = static_cast<uint16_t>(m_choices[Index(Choice::kPrefMode)].Value());
    // Only the entry that is shown is changed; the other one stays as stored.
    if (changed(Text::kAoc))
        record.accessOverloadClass[1] = static_cast<uint8_t>(DecimalOf(m_texts.Get(Text::kAoc)));
    if (changed(Text::kNamName)) StoreFixedText(record.namName, m_texts.Get(Text::kNamName));
    if (changed(Text::kMdn)) {
        DirNumber number = EncodeDirNumber(m_texts.Get(Text::kMdn));
        record.dirNumberCount = number.count;
        // The whole digit array is replaced, so no codes of a longer earlier number remain behind
        // the count.
        std::copy(number.digits.begin(), number.digits.end(), record.dirNumberDigits);
    }
    for (size_t i = 0; i < m_checks.size(); ++i) {
        const auto check = static_cast<Check>(i);
        const bool kept = !m_rawChecks[i].empty() || m_notSetChecks[i];
        // A box with a note is left alone. Otherwise it is written if its state differs, or if the
        // stored flag was not showable and has been decided since.
        if (!kept && (m_checks[i] != stored.IsChecked(check) || !stored.RawValue(check).empty()))
            CheckByte(record, check) = m_checks[i] ? 1 : 0;
    }
    for (size_t i = 0; i < 3; ++i)
        SetServiceOption(record, i,
                         static_cast<uint16_t>(m_choices[Index(kServiceOptions[i])].Value()));
    // A list not set stays so until a cell is entered.
    for (size_t row = 0; row < kRows && !m_notSetList; ++row) {
        const auto& cells = m_cells[row];
        if (cells == stored.m_cells[row]) continue;
        // A row with only one number is no pair and is stored as cleared, the same as an emptied
        // row.
        const bool complete = !cells[kSidColumn].empty() && !cells[kNidColumn].empty();
        record.homeSidNid[row] =
            complete ? SidNidPair{static_cast<uint16_t>(DecimalOf(cells[kSidColumn])),
                                  static_cast<uint16_t>(DecimalOf(cells[kNidColumn]))}
                     : kClearedPair;
    }
}

void NamFields::SaveSection(ParamWriter& writer, std::string_view section) const {
    for (size_t group = 0; group < 2; ++group) {
        // A part kept as raw text or not set has an empty field and is saved empty, not as its raw
        // text.
        for (size_t i = 0; i < 3; ++i)
            writer.Text(section, kImsiKeys[group][i], m_texts.Get(kImsiFields[group][i]));
    }
    for (size_t i = 0; i < 4; ++i)
        writer.Text(section, kChannelKeys[i], m_texts.Get(kChannelFields[i]));
    writer.Choice(section, "PREF_MODE", m_choices[Index(Choice::kPrefMode)]);
    writer.Text(section, "AOC", m_texts.Get(Text::kAoc));
    writer.Text(section, "NAM_NAME", m_texts.Get(Text::kNamName));
    writer.Text(section, "DIREC_NUMBER", m_texts.Get(Text::kMdn));
    // A flag the box cannot show is written empty: a load of the file keeps it.
    auto flag = [&](std::string_view key, Check check) {
        if (RawValue(check).empty() && !m_notSetChecks[Index(check)])
            writer.Int(section, key, IsChecked(check));
        else
            writer.Text(section, key, "");
    };
    for (size_t i = 0; i < 3; ++i) flag(kRegistrationKeys[i], kRegistrations[i]);
    for (size_t i = 0; i < 3; ++i)
        writer.Choice(section, kServiceOptionKeys[i], m_choices[Index(kServiceOptions[i])]);
    flag("ENABLE_EVRC", Check::kEnableEvrc);
    std::vector<std::string> pairs;
    for (const auto& cells : m_cells) {
        // Incomplete rows are left out and later ones move up: rows 1/2, empty, 3/4 are saved as
        // 1, 2, 3, 4 and load into the first two rows.
        if (cells[kSidColumn].empty() || cells[kNidColumn].empty()) continue;
        pairs.push_back(cells[kSidColumn]);
        pairs.push_back(cells[kNidColumn]);
    }
    // A list not set is saved empty, which a load leaves alone; "|" would clear it.
    writer.Text(section, kSidNidListKey, m_notSetList ? std::string() : ListValue(pairs));
}

std::vector<std::pair<std::string, std::string>> NamFields::RawValues() const {
    std::vector<std::pair<std::string, std::string>> raws;
    // Reports only what cannot be shown. Choices, the name and the list keep no raw text and so do
    // not appear here.
    auto add = [&](std::string_view key, const std::string& raw) {
        if (!raw.empty()) raws.emplace_back(std::string(key), raw);
    };
    for (size_t group = 0; group < 2; ++group)
        for (size_t i = 0; i < 3; ++i) add(kImsiKeys[group][i], RawValue(kImsiFields[group][i]));
    for (size_t i = 0; i < 4; ++i) add(kChannelKeys[i], RawValue(kChannelFields[i]));
    add("AOC", RawValue(Text::kAoc));
    add("DIREC_NUMBER", RawValue(Text::kMdn));
    for (size_t i = 0; i < 3; ++i) add(kRegistrationKeys[i], RawValue(kRegistrations[i]));
    add("ENABLE_EVRC", RawValue(Check::kEnableEvrc));
    return raws;
}

// Uses the same keys as SaveSection; a setting added there needs a line here too, or GivenKeys
// could not report it.
std::vector<std::string> NamFields::NotSetKeys() const {
    std::vector<std::string> keys;
    auto add = [&](std::string_view key, bool notSet) {
        if (notSet) keys.emplace_back(key);
    };
    for (size_t group = 0; group < 2; ++group)
        for (size_t i = 0; i < 3; ++i)
            add(kImsiKeys[group][i], m_notSetTexts[Index(kImsiFields[group][i])]);
    for (size_t i = 0; i < 4; ++i) add(kChannelKeys[i], m_notSetTexts[Index(kChannelFields[i])]);
    add("PREF_MODE", m_notSetChoices[Index(Choice::kPrefMode)]);
    add("AOC", m_notSetTexts[Index(Text::kAoc)]);
    add("NAM_NAME", m_notSetTexts[Index(Text::kNamName)]);
    add("DIREC_NUMBER", m_notSetTexts[Index(Text::kMdn)]);
    for (size_t i = 0; i < 3; ++i)
        add(kRegistrationKeys[i], m_notSetChecks[Index(kRegistrations[i])]);
    for (size_t i = 0; i < 3; ++i)
        add(kServiceOptionKeys[i], m_notSetChoices[Index(kServiceOptions[i])]);
    add("ENABLE_EVRC", m_notSetChecks[Index(Check::kEnableEvrc)]);
    add(kSidNidListKey, m_notSetList);
    return keys;
}

void NamFields::LoadSection(ParamReader& reader, std::string_view section, NamRecord& record) {
    // The groups load independently. Unlike typing, an IMSI given by the file is not copied to
    // IMSI_T.
    LoadImsiGroup(reader, section, record, 0);
    LoadImsiGroup(reader, section, record, 1);
    for (size_t i = 0; i < 4; ++i) {
        // Without an accepted value the record keeps its channel; the other keys below work the
        // same way.
        if (auto text = reader.Entry(section, kChannelKeys[i], entry::kChannel))
            SetChannel(record, i, static_cast<uint16_t>(DecimalOf(*text)));
    }
    if (auto mode = reader.Choice(section, "PREF_MODE", kPrefModeChoices))
        record.preferredMode = static_cast<uint16_t>(*mode);
    if (auto aoc = reader.Entry(section, "AOC", entry::kAoc))
        record.accessOverloadClass[1] = static_cast<uint8_t>(DecimalOf(*aoc));
    if (auto name = reader.Entry(section, "NAM_NAME", entry::kNamName))
        StoreFixedText(record.namName, *name);
    if (auto mdn = reader.Entry(section, "DIREC_NUMBER", entry::kMdn)) {
        DirNumber number = EncodeDirNumber(*mdn);
        record.dirNumberCount = number.count;
        std::copy(number.digits.begin(), number.digits.end(), record.dirNumberDigits);
    }
    for (size_t i = 0; i < 3; ++i) {
        // The limit of 1 means a file can set or clear a flag, but not bring in a number the box
        // could not show.
        if (auto flag = reader.Number(section, kRegistrationKeys[i], 1))
            CheckByte(record, kRegistrations[i]) = static_cast<uint8_t>(*flag);
    }
    if (auto evrc = reader.Number(section, "ENABLE_EVRC", 1))
        record.evrcEnabled = static_cast<uint8_t>(*evrc);
    for (size_t i = 0; i < 3; ++i) {
        // The home page option has its own entries, while the two origination options share one
        // list, as in the constructor.
        const ChoiceList choices = i == 0 ? ChoiceList(kHomePageChoices) : ChoiceList(kOrigChoices);
        if (auto option = reader.Choice(section, kServiceOptionKeys[i], choices))
            SetServiceOption(record, i, static_cast<uint16_t>(*option));
    }
    LoadSidNidList(reader, section, record);
}

}  // namespace pst
