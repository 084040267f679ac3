#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace pst {

// Texts by number from two INI data files (kTextIdFileName and kTextFileName in the home
// folder): the first maps the number to a key, the second the key to the text, both in section
// "MAIN". Nothing is cached. A home folder keeps the tables it was first given (they may be
// translated), so a number that its id file does not know is looked up in the shipped tables:
// codes added by a later release still get their words.
class TextTable {
public:
    static constexpr size_t kBufferSize = 200;  // values are cut to 199 characters

    static TextTable& Instance();
    static void Release();

    void SetFiles(std::string idFilePath, std::string textFilePath);
    // The shipped tables, asked for a number the files above have no key for. None by default.
    void SetShippedFiles(std::string idFilePath, std::string textFilePath);
    // False, text untouched: not loaded, or no key for the number. True otherwise, also when
    // the key has no text.
    bool GetText(int64_t number, std::string& text) const;
    // The text of a number, empty when there is none.
    std::string Text(int64_t number) const;

private:
    TextTable() = default;
    mutable std::mutex m_mutex;  // guards the paths and the flag, not the lookups
    struct Files {
        std::string idFile;
        std::string textFile;
    };
    static bool Lookup(const Files& files, int64_t number, std::string& text);

    Files m_files;
    Files m_shipped;
    bool m_loaded = false;
};

}  // namespace pst
