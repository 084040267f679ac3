/*
 * Keeps the page's fields and its OthersRecord in step and moves the settings to and from
 * parameter files. Edits mostly stay in the fields until Collect stores them, and Show goes the
 * other way. Values the page cannot display are held beside the fields as raw text, and
 * m_notActive tells which settings have no value in the terminal. Import collects first, changes
 * the record, then shows it; export collects and writes from both record and fields.
 */
#include "servpara/OthersPageModel.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "servpara/FixedText.h"
#include "servpara/ServParaChoices.h"
#include "servpara/ServParaCodes.h"
#include "servpara/ServParaEncoding.h"
#include "servpara/TransferTrail.h"

namespace pst {
namespace {

using Text = OthersPageModel::Text;
using Choice = OthersPageModel::Choice;
using Check = OthersPageModel::Check;

// Entries follow the order of Text. The A-KEY starts with the decimal rule, matching the initial
// m_akeyTextForm; ConvertAKey replaces it when the form changes.
constexpr std::array<EntryRule, static_cast<size_t>(Text::kCount)> kRules = {
    entry::kAuthText,    entry::kAuthText, entry::kAuthText, entry::kAuthText,
    entry::kAKeyDecimal, entry::kSci,      entry::kDsCode,   entry::kPath};

constexpr std::string_view kSection = "SERVICE_PARA";
constexpr std::string_view kEmergencyKey = "EMERGENCY_CODES";

// The one-byte keys, in the order they are written: a choice's key holds one of its entries,
// a flag's key 0 or 1.
struct ByteKey {
    std::string_view key;
    uint8_t OthersRecord::*field;
    // Empty for a flag, which import and export then limit to 0 or 1.
    std::optional<Choice> choice;
};
constexpr ByteKey kByteKeys[] = {
    {"SCP_RELEASE0", &OthersRecord::scpRelease0, std::nullopt},
    {"HYBRID_PREF", &OthersRecord::hybridPreference, std::nullopt},
    {"VOICE_PRIV", &OthersRecord::voicePrivacy, Choice::kVoicePriv},
    {"USE_PRL_FILE", &OthersRecord::usePrlFile, std::nullopt},
    {"AKEY_FORMAT", &OthersRecord::akeyFormat, std::nullopt},
    {"HDR_RX_CTRL", &OthersRecord::hdrRxDiversity, Choice::kHdrRx},
};

size_t Index(auto e) { return static_cast<size_t>(e); }

// The single-byte and single-word settings by their NV item, as the page shows them.
struct SettingItem {
    uint16_t item;
    // Offset and length let NotSet compare the raw record bytes of any setting, whether it takes
    // one byte or two.
    size_t offset;
    size_t length;
    std::string_view key;
};
#define PST_SETTING(item, field, key) \
    SettingItem { item, offsetof(OthersRecord, field), sizeof(OthersRecord::field), key }
// Keys missing here, such as DS_CODE or USE_PRL_FILE, are reported as set by NotSet.
constexpr SettingItem kSettingItems[] = {
    PST_SETTING(562, hybridPreference, "HYBRID_PREF"),
    PST_SETTING(4204, scpRelease0, "SCP_RELEASE0"),
    PST_SETTING(179, voicePrivacy, "VOICE_PRIV"),
    PST_SETTING(818, hdrRxDiversity, "HDR_RX_CTRL"),
    PST_SETTING(1018, cdmaRxDiversity, "CDMA_RX_CTRL"),
    PST_SETTING(5, sci, "SCI"),
};
#undef PST_SETTING

// A larger stored SCI shows as an empty field and is kept as text in m_rawSci.
constexpr uint8_t kMaxSci = 7;

// The flag each box shows and edits.
uint8_t& CheckByte(OthersRecord& r, Check check) {
    switch (check) {
        case Check::kScpRelease0:
            return r.scpRelease0;
        case Check::kHybridPref:
            return r.hybridPreference;
        case Check::kEnableEcc:
            return r.emergencyCodesEnabled;
        default:
            return r.usePrlFile;
    }
}

// The numbers of a list in order, without its empty entries.
std::vector<std::string> Numbers(std::span<const std::string> rows) {
    // Gaps vanish: rows "911", "", "112" give "911", "112".
    std::vector<std::string> numbers;
    for (const auto& row : rows)
        if (!row.empty()) numbers.push_back(row);
    return numbers;
}

std::span<uint8_t, 5> EmergencyEntry(OthersRecord& record, size_t row) {
    return std::span<uint8_t, 5>(record.emergencyCodes[row], 5);
}

}  // namespace

// The choice fields must stand in the order of Choice, since Index turns the enumerator straight
// into the array position. Show then fills all fields from the fresh record.
OthersPageModel::OthersPageModel()
    : m_record(FreshOthersRecord()),
      m_texts(kRules),
      m_choices{ChoiceField(kRxCtrlChoices), ChoiceField(kRxCtrlChoices),
                ChoiceField(kVoicePrivChoices)} {
    Show();
}

const ChoiceField& OthersPageModel::GetChoice(Choice choice) const {
    return m_choices.at(Index(choice));
}

bool OthersPageModel::Select(Choice choice, int index) {
    // A refused index returns before Give, so an unset item stays unset.
    if (!m_choices.at(Index(choice)).Select(index)) return false;
    // A setting chosen is set, whatever its value.
    constexpr uint16_t kItems[] = {1018, 818, 179};  // in the order of Choice
    m_notActive.Give(kItems[Index(choice)]);
    return true;
}

bool OthersPageModel::EnterText(Text field, std::string_view text) {
    if (!m_texts.Enter(field, text)) return false;
    // Only these two text fields have an NV item to mark here; the text itself reaches the record
    // at Collect.
    if (field == Text::kSci) m_notActive.Give(5);
    if (field == Text::kDsCode) m_notActive.Give(930);
    return true;
}

void OthersPageModel::SetChecked(Check check, bool checked) {
    m_checks.at(Index(check)) = checked;
    // With the raw text gone, Collect may change the stored byte again: unchecking a box over a
    // stored 2 then stores 0.
    m_rawChecks.at(Index(check)).clear();
    if (check == Check::kScpRelease0) m_notActive.Give(4204);
    if (check == Check::kHybridPref) m_notActive.Give(562);
    if (check == Check::kUsePrlFile) m_record.usePrlFile = checked ? 1 : 0;
    if (check == Check::kEnableEcc) m_record.emergencyCodesEnabled = checked ? 1 : 0;
}

bool OthersPageModel::EnterEmergencyRow(size_t row, std::string_view text) {
    if (row >= kEmergencyRows) return false;
    // The row takes the fitted text, not necessarily the text as typed; the packed code follows at
    // Collect.
    auto fitted = FitEntry(EmergencyRule(), text);
    if (!fitted) return false;
    m_emergency[row] = std::move(*fitted);
    return true;
}

// Parses the text in its present form and formats the same number in the new one, so decimal 255
// becomes hexadecimal FF in value. Rule, text and form change only after parsing succeeds, so a
// false return leaves all three as they were.
bool OthersPageModel::ConvertAKey(AKeyFormat format) {
    std::string text = GetText(Text::kAKey);
    if (!text.empty()) {
        auto value = ParseAKeyText(text, m_akeyTextForm);
        if (!value) return false;
        text = FormatAKeyText(*value, format);
    }
    m_texts.SetRule(Text::kAKey, AKeyRule(format));
    m_texts.Show(Text::kAKey, text);
    m_akeyTextForm = format;
    return true;
}

void OthersPageModel::SetAKeyFormat(AKeyFormat format) {
    if (format == GetAKeyFormat()) return;
    // The record's format is set only after the text has converted, so a throw leaves field and
    // record in agreement.
    if (!ConvertAKey(format)) throw kErrAKeyTooLarge;
    m_record.akeyFormat = static_cast<uint8_t>(format);
}

void OthersPageModel::Show() {
    for (size_t i = 0; i < m_checks.size(); ++i) {
        const uint8_t flag = CheckByte(m_record, static_cast<Check>(i));
        m_checks[i] = flag != 0;
        // A flag of 2 shows as checked and leaves "2" here, which tells Collect to keep the byte.
        m_rawChecks[i] = flag > 1 ? std::to_string(flag) : std::string();
    }
    m_choices[Index(Choice::kVoicePriv)].Show(m_record.voicePrivacy);
    // Any stored format other than 1 is shown as decimal.
    AKeyFormat format = m_record.akeyFormat == 1 ? AKeyFormat::kHex : AKeyFormat::kDecimal;
    // The record's format can change without the text, as an import does, so the text is brought
    // into line here. If the value does not fit, the field is emptied first; the second call then
    // succeeds, because empty text skips parsing.
    if (format != m_akeyTextForm && !ConvertAKey(format)) {
        m_texts.Show(Text::kAKey, std::string());
        ConvertAKey(format);
    }
    m_texts.Show(Text::kEvdoUser, FixedText(m_record.evdoUser));
    m_texts.Show(Text::kPppUser, FixedText(m_record.pppUser));
    m_choices[Index(Choice::kCdmaRx)].Show(m_record.cdmaRxDiversity);
    m_choices[Index(Choice::kHdrRx)].Show(m_record.hdrRxDiversity);
    m_texts.Show(Text::kSci,
                 m_record.sci <= kMaxSci ? std::to_string(m_record.sci) : std::string());
    // An SCI of 9 gives an empty field and "9" here; an SCI of 5 gives "5" in the field and
    // nothing here.
    m_rawSci = m_record.sci <= kMaxSci ? std::string() : std::to_string(m_record.sci);
    m_texts.Show(Text::kDsCode, FixedText(m_record.dsCode));
    for (size_t row = 0; row < kEmergencyRows; ++row)
        m_emergency[row] = UnpackEmergencyCode(EmergencyEntry(m_record, row));
    // A setting the terminal holds no value for shows none.
    if (NotSet("SCI")) m_texts.Show(Text::kSci, std::string());
    // These run after the fields are filled, so they overrule whatever the leftover record bytes
    // put there.
    if (NotSet("HYBRID_PREF")) m_checks[Index(Check::kHybridPref)] = false;
    if (NotSet("SCP_RELEASE0")) m_checks[Index(Check::kScpRelease0)] = false;
    if (NotSet("VOICE_PRIV")) m_choices[Index(Choice::kVoicePriv)].Unselect();
    if (NotSet("HDR_RX_CTRL")) m_choices[Index(Choice::kHdrRx)].Unselect();
    if (NotSet("CDMA_RX_CTRL")) m_choices[Index(Choice::kCdmaRx)].Unselect();
}

bool OthersPageModel::NotSet(std::string_view key) const {
    for (const SettingItem& setting : kSettingItems) {
        if (setting.key != key) continue;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&m_record) + setting.offset;
        // The prefix is empty because these settings are not kept per NAM or profile.
        return m_notActive.IsNotSet(setting.item, {}, std::span(bytes, setting.length));
    }
    // A key outside the table counts as set, which lets the export ask about any of its keys.
    return false;
}

std::vector<std::string> OthersPageModel::NotSetKeys() const {
    std::vector<std::string> keys;
    for (const SettingItem& setting : kSettingItems)
        if (NotSet(setting.key)) keys.emplace_back(setting.key);
    return keys;
}

void OthersPageModel::Collect() {
    // A field that shows what the record holds leaves its bytes, so that a value the page
    // cannot show (a flag of 2, an SCI of 9, a number packed another way) stays.
    for (size_t i = 0; i < m_checks.size(); ++i) {
        uint8_t& flag = CheckByte(m_record, static_cast<Check>(i));
        // The byte changes only when the box disagrees with it: checked over 0 stores 1, while
        // checked over 1 writes nothing.
        if (m_rawChecks[i].empty() && m_checks[i] != (flag != 0)) flag = m_checks[i] ? 1 : 0;
    }
    m_record.voicePrivacy = static_cast<uint8_t>(m_choices[Index(Choice::kVoicePriv)].Value());
    auto storeText = [](std::span<char> field, const std::string& text) {
        // Storing only on a difference leaves the field's padding bytes as they were when the text
        // is the same.
        if (text != FixedText(field)) StoreFixedText(field, text);
    };
    storeText(m_record.evdoUser, GetText(Text::kEvdoUser));
    storeText(m_record.evdoPassword, GetText(Text::kEvdoPassword));
    storeText(m_record.pppUser, GetText(Text::kPppUser));
    storeText(m_record.pppPassword, GetText(Text::kPppPassword));
    m_record.cdmaRxDiversity = static_cast<uint16_t>(m_choices[Index(Choice::kCdmaRx)].Value());
    m_record.hdrRxDiversity = static_cast<uint8_t>(m_choices[Index(Choice::kHdrRx)].Value());
    // Empty text keeps the stored byte, which covers both an unset SCI and one too large to show.
    if (const std::string& sci = GetText(Text::kSci);
        !sci.empty() && (sci != std::to_string(m_record.sci)))
        m_record.sci = static_cast<uint8_t>(DecimalOf(sci));
    // An emptied DS code is not stored; the record keeps its former one.
    if (!GetText(Text::kDsCode).empty()) storeText(m_record.dsCode, GetText(Text::kDsCode));
    for (size_t row = 0; row < kEmergencyRows; ++row) {
        auto code = EmergencyEntry(m_record, row);
        // Compared as unpacked text, so a number packed in another way keeps its exact bytes.
        if (m_emergency[row] == UnpackEmergencyCode(code)) continue;
        if (m_emergency[row].empty())
            std::fill(code.begin(), code.end(), 0xFF);
        else
            PackEmergencyCode(m_emergency[row], code);
    }
}

// Checks the whole list before touching the record, so one bad number leaves every stored code in
// place.
void OthersPageModel::LoadEmergencyList(ParamReader& reader) {
    auto list = reader.Text(kSection, kEmergencyKey);
    // A missing or empty key keeps the present list and is not reported as refused.
    if (!list || list->empty()) return;
    std::vector<std::string> numbers;
    // The list has to begin with the separator.
    bool refused = list->front() != '|';
    for (const std::string& number : ListItems(*list)) {
        if (number.empty()) continue;
        // An eleventh number refuses the list just as an invalid one does.
        if (numbers.size() == kEmergencyRows || !IsValidEntry(EmergencyRule(), number))
            refused = true;
        else
            numbers.push_back(number);
    }
    if (refused) {
        reader.Refuse(kSection, kEmergencyKey);
        return;
    }
    // The same numbers in the same order keep where they stand; any other list replaces the
    // whole one, the rows after it emptied as Delete empties them.
    std::array<std::string, kEmergencyRows> rows;
    for (size_t row = 0; row < kEmergencyRows; ++row)
        rows[row] = UnpackEmergencyCode(EmergencyEntry(m_record, row));
    // Compared without gaps: stored rows "911", "", "112" match a file's 911 and 112, so the empty
    // row between them survives.
    if (Numbers(rows) == numbers) return;
    for (size_t row = 0; row < kEmergencyRows; ++row) {
        auto code = EmergencyEntry(m_record, row);
        // A new list is packed from the first row without gaps; with two numbers, rows 2 to 9
        // become empty.
        if (row < numbers.size())
            PackEmergencyCode(numbers[row], code);
        else
            std::fill(code.begin(), code.end(), 0xFF);
    }
}

ImportResult OthersPageModel::ImportFile(const std::string& path) {
    ParamReader reader(path);
    // Returns before Collect, so a file that cannot be opened leaves the record alone.
    if (!reader.IsOpen()) return reader.TakeResult();
    Collect();  // a missing key leaves its field as it is now
    for (const auto& b : kByteKeys) {
        // A choice is checked against its field's entries, a flag against a maximum of 1; no value
        // leaves the byte as collected.
        auto value = b.choice
                         ? reader.Choice(kSection, b.key, m_choices[Index(*b.choice)].Entries())
                         : reader.Number(kSection, b.key, 1);
        if (value) m_record.*b.field = static_cast<uint8_t>(*value);
    }
    if (auto value = reader.Number(kSection, "USE_EMERGENCY_CODE", 1))
        m_record.emergencyCodesEnabled = static_cast<uint8_t>(*value);
    // Handled apart from kByteKeys because this field is two bytes wide.
    if (auto value = reader.Choice(kSection, "CDMA_RX_CTRL", kRxCtrlChoices))
        m_record.cdmaRxDiversity = static_cast<uint16_t>(*value);
    if (auto value = reader.Number(kSection, "SCI", 7)) m_record.sci = static_cast<uint8_t>(*value);
    if (auto ds = reader.Entry(kSection, "DS_CODE", entry::kDsCode))
        StoreFixedText(m_record.dsCode, *ds);
    LoadEmergencyList(reader);
    constexpr uint16_t kItems[] = {562, 4204, 179, 818, 1018, 5, 930, 564};
    // Has to come before Show: a loaded value equal to the bytes an inactive read left would
    // otherwise still be shown as not set.
    GiveLoadedItems(m_notActive, reader, kSection, kItems, std::nullopt);
    Show();
    return reader.TakeResult();
}

bool OthersPageModel::ExportFile(const std::string& path, ParamFileStart start) {
    Collect();
    if (path.empty()) return false;
    ParamWriter writer(path, start);
    // A value the page cannot show, or one the terminal holds none for, is written empty, which
    // a load of the file keeps.
    auto number = [&](std::string_view key, uint8_t value, uint8_t max) {
        // An SCI of 9 or a flag of 2 is over its limit and goes out as empty text.
        if (value <= max && !NotSet(key))
            writer.Int(kSection, key, value);
        else
            writer.Text(kSection, key, "");
    };
    // Choices are written from their fields and flags from the record; the Collect above makes the
    // two agree.
    for (const auto& b : kByteKeys) {
        if (b.choice)
            writer.Choice(kSection, b.key, m_choices[Index(*b.choice)]);
        else
            number(b.key, m_record.*b.field, 1);
    }
    writer.Choice(kSection, "CDMA_RX_CTRL", m_choices[Index(Choice::kCdmaRx)]);
    number("SCI", m_record.sci, kMaxSci);
    writer.Text(kSection, "DS_CODE", FixedText(m_record.dsCode));
    // Empty rows are dropped, and a later load of the same numbers still leaves the stored rows
    // where they stand.
    writer.Text(kSection, kEmergencyKey, ListValue(Numbers(m_emergency)));
    number("USE_EMERGENCY_CODE", m_record.emergencyCodesEnabled, 1);
    return writer.Commit();
}

}  // namespace pst
