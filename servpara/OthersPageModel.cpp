#include "servpara/OthersPageModel.h"

#include <optional>

#include "servpara/FixedText.h"
#include "servpara/ServParaChoices.h"
#include "servpara/ServParaCodes.h"
#include "servpara/ServParaEncoding.h"

namespace pst {
namespace {

using Text = OthersPageModel::Text;
using Choice = OthersPageModel::Choice;
using Check = OthersPageModel::Check;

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

std::span<uint8_t, 5> EmergencyEntry(OthersRecord& record, size_t row) {
    return std::span<uint8_t, 5>(record.emergencyCodes[row], 5);
}

}  // namespace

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
    return m_choices.at(Index(choice)).Select(index);
}

void OthersPageModel::SetChecked(Check check, bool checked) {
    m_checks.at(Index(check)) = checked;
    if (check == Check::kUsePrlFile) m_record.usePrlFile = checked ? 1 : 0;
    if (check == Check::kEnableEcc) m_record.emergencyCodesEnabled = checked ? 1 : 0;
}

bool OthersPageModel::EnterEmergencyRow(size_t row, std::string_view text) {
    if (row >= kEmergencyRows) return false;
    auto fitted = FitEntry(EmergencyRule(), text);
    if (!fitted) return false;
    m_emergency[row] = std::move(*fitted);
    return true;
}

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
    if (!ConvertAKey(format)) throw kErrAKeyTooLarge;
    m_record.akeyFormat = static_cast<uint8_t>(format);
}

void OthersPageModel::Show() {
    m_checks[Index(Check::kScpRelease0)] = m_record.scpRelease0 != 0;
    m_checks[Index(Check::kHybridPref)] = m_record.hybridPreference != 0;
    m_checks[Index(Check::kUsePrlFile)] = m_record.usePrlFile != 0;
    m_checks[Index(Check::kEnableEcc)] = m_record.emergencyCodesEnabled != 0;
    m_choices[Index(Choice::kVoicePriv)].Show(m_record.voicePrivacy);
    AKeyFormat format = m_record.akeyFormat == 1 ? AKeyFormat::kHex : AKeyFormat::kDecimal;
    if (format != m_akeyTextForm && !ConvertAKey(format)) {
        m_texts.Show(Text::kAKey, std::string());
        ConvertAKey(format);
    }
    m_texts.Show(Text::kEvdoUser, FixedText(m_record.evdoUser));
    m_texts.Show(Text::kPppUser, FixedText(m_record.pppUser));
    m_choices[Index(Choice::kCdmaRx)].Show(m_record.cdmaRxDiversity);
    m_choices[Index(Choice::kHdrRx)].Show(m_record.hdrRxDiversity);
    m_texts.Show(Text::kSci, std::to_string(m_record.sci));
    m_texts.Show(Text::kDsCode, FixedText(m_record.dsCode));
    for (size_t row = 0; row < kEmergencyRows; ++row)
        m_emergency[row] = UnpackEmergencyCode(EmergencyEntry(m_record, row));
}

void OthersPageModel::Collect() {
    m_record.scpRelease0 = IsChecked(Check::kScpRelease0) ? 1 : 0;
    m_record.hybridPreference = IsChecked(Check::kHybridPref) ? 1 : 0;
    m_record.emergencyCodesEnabled = IsChecked(Check::kEnableEcc) ? 1 : 0;
    m_record.usePrlFile = IsChecked(Check::kUsePrlFile) ? 1 : 0;
    m_record.voicePrivacy = static_cast<uint8_t>(m_choices[Index(Choice::kVoicePriv)].Value());
    StoreFixedText(m_record.evdoUser, GetText(Text::kEvdoUser));
    StoreFixedText(m_record.evdoPassword, GetText(Text::kEvdoPassword));
    StoreFixedText(m_record.pppUser, GetText(Text::kPppUser));
    StoreFixedText(m_record.pppPassword, GetText(Text::kPppPassword));
    m_record.cdmaRxDiversity = static_cast<uint16_t>(m_choices[Index(Choice::kCdmaRx)].Value());
    m_record.hdrRxDiversity = static_cast<uint8_t>(m_choices[Index(Choice::kHdrRx)].Value());
    m_record.sci = static_cast<uint8_t>(DecimalOf(GetText(Text::kSci)));
    if (!GetText(Text::kDsCode).empty()) StoreFixedText(m_record.dsCode, GetText(Text::kDsCode));
    for (size_t row = 0; row < kEmergencyRows; ++row) {
        auto code = EmergencyEntry(m_record, row);
        if (m_emergency[row].empty())
            std::fill(code.begin(), code.end(), 0xFF);
        else
            PackEmergencyCode(m_emergency[row], code);
    }
}

ImportResult OthersPageModel::ImportFile(const std::string& path) {
    ParamReader reader(path);
    if (!reader.IsOpen()) return reader.TakeResult();
    Collect();  // a missing key leaves its field as it is now
    for (const auto& b : kByteKeys) {
        auto value = b.choice
                         ? reader.Choice(kSection, b.key, m_choices[Index(*b.choice)].Entries())
                         : reader.Number(kSection, b.key, 1);
        if (value) m_record.*b.field = static_cast<uint8_t>(*value);
    }
    if (auto value = reader.Number(kSection, "USE_EMERGENCY_CODE", 1))
        m_record.emergencyCodesEnabled = static_cast<uint8_t>(*value);
    if (auto value = reader.Choice(kSection, "CDMA_RX_CTRL", kRxCtrlChoices))
        m_record.cdmaRxDiversity = static_cast<uint16_t>(*value);
    if (auto value = reader.Number(kSection, "SCI", 7)) m_record.sci = static_cast<uint8_t>(*value);
    if (auto ds = reader.Entry(kSection, "DS_CODE", entry::kDsCode); ds && !ds->empty())
        StoreFixedText(m_record.dsCode, *ds);
    if (auto list = reader.Text(kSection, kEmergencyKey)) {
        size_t next = 0;
        bool refused = false;
        for (const std::string& number : ListItems(*list)) {
            if (number.empty()) continue;
            if (next == kEmergencyRows || !IsValidEntry(EmergencyRule(), number)) {
                refused = true;
                continue;
            }
            PackEmergencyCode(number, EmergencyEntry(m_record, next++));
        }
        if (refused) reader.Refuse(kSection, kEmergencyKey);
    }
    Show();
    return reader.TakeResult();
}

bool OthersPageModel::ExportFile(const std::string& path, ParamFileStart start) {
    Collect();
    if (path.empty()) return false;
    ParamWriter writer(path, start);
    for (const auto& b : kByteKeys) {
        if (b.choice)
            writer.Choice(kSection, b.key, m_choices[Index(*b.choice)]);
        else
            writer.Int(kSection, b.key, m_record.*b.field);
    }
    writer.Choice(kSection, "CDMA_RX_CTRL", m_choices[Index(Choice::kCdmaRx)]);
    writer.Int(kSection, "SCI", m_record.sci);
    writer.Text(kSection, "DS_CODE", FixedText(m_record.dsCode));
    std::vector<std::string> numbers;
    for (const auto& number : m_emergency) {
        if (!number.empty()) numbers.push_back(number);
    }
    writer.Text(kSection, kEmergencyKey, ListValue(numbers));
    writer.Int(kSection, "USE_EMERGENCY_CODE", IsChecked(Check::kEnableEcc));
    return writer.Commit();
}

}  // namespace pst
