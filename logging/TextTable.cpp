/*
 * Turns a number into its text in two steps, number to key and key to text, reading the INI files
 * again for each lookup. One instance, created on first use, holds the file paths under its own
 * mutex; a separate mutex covers creating and releasing that instance. GetText finds nothing until
 * SetFiles has run.
 */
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
    // The constructor is private, so std::make_unique could not call it.
    if (!slot) slot.reset(new TextTable());
    return *slot;
}

// References from earlier Instance() calls dangle after this; the next call builds an unloaded
// table that needs its paths again.
void TextTable::Release() {
    std::lock_guard lock(InstanceMutex());
    InstanceSlot().reset();
}

void TextTable::SetFiles(std::string idFilePath, std::string textFilePath) {
    std::lock_guard lock(m_mutex);
    m_files = {std::move(idFilePath), std::move(textFilePath)};
    m_loaded = true;
}

void TextTable::SetShippedFiles(std::string idFilePath, std::string textFilePath) {
    std::lock_guard lock(m_mutex);
    m_shipped = {std::move(idFilePath), std::move(textFilePath)};
}

bool TextTable::Lookup(const Files& files, int64_t number, std::string& text) {
    if (files.idFile.empty()) return false;
    // Both files are read on every lookup, so an edited table takes effect at once.
    const std::string key =
        IniFile(files.idFile).ReadProfileString(kSection, std::to_string(number), "", kBufferSize);
    if (key.empty()) return false;
    // A key without text still counts as found, so the shipped tables are not asked.
    text = IniFile(files.textFile).ReadProfileString(kSection, key, "", kBufferSize);
    return true;
}

bool TextTable::GetText(int64_t number, std::string& text) const {
    Files files;
    Files shipped;
    {
        // Copying the paths lets the file reads run without holding the lock.
        std::lock_guard lock(m_mutex);
        if (!m_loaded) return false;
        files = m_files;
        shipped = m_shipped;
    }
    return Lookup(files, number, text) ||
           (shipped.idFile != files.idFile && Lookup(shipped, number, text));
}

std::string TextTable::Text(int64_t number) const {
    std::string text;
    GetText(number, text);
    return text;
}

}  // namespace pst
