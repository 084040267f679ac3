#include "logging/TextTable.h"

#include <memory>

#include "logging/IniFile.h"

namespace pst {
namespace {

constexpr std::string_view kSection = "MAIN";

std::mutex& InstanceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<TextTable>& InstanceSlot() {
    static std::unique_ptr<TextTable> instance;
    return instance;
}

}  // namespace

TextTable& TextTable::Instance() {
    std::lock_guard lock(InstanceMutex());
    auto& slot = InstanceSlot();
    if (!slot) slot.reset(new TextTable());
    return *slot;
}

void TextTable::Release() {
    std::lock_guard lock(InstanceMutex());
    InstanceSlot().reset();
}

void TextTable::SetFiles(std::string idFilePath, std::string textFilePath) {
    std::lock_guard lock(m_mutex);
    m_idFile = std::move(idFilePath);
    m_textFile = std::move(textFilePath);
    m_loaded = true;
}

bool TextTable::GetText(int64_t number, std::string& text) const {
    std::string idFile;
    std::string textFile;
    {
        std::lock_guard lock(m_mutex);
        if (!m_loaded) return false;
        idFile = m_idFile;
        textFile = m_textFile;
    }
    // Both files are read on every lookup, so an edited table takes effect at once.
    const std::string key =
        IniFile(std::move(idFile))
            .ReadProfileString(kSection, std::to_string(number), "", kBufferSize);
    if (key.empty()) return false;
    text = IniFile(std::move(textFile)).ReadProfileString(kSection, key, "", kBufferSize);
    return true;
}

std::string TextTable::Text(int64_t number) const {
    std::string text;
    GetText(number, text);
    return text;
}

}  // namespace pst
