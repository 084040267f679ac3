#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pst::soak {

// A value that the tool must never write in the clear, in every form it could take: as text,
// and as the bytes a trace dump would show.
struct Secret {
    std::string name;
    std::vector<std::string> texts;
    std::vector<std::vector<uint8_t>> bytes;
};

// A text secret: its characters, and their bytes.
Secret TextSecret(std::string name, std::string_view text);
// An A-KEY: decimal (plain and padded to 20 digits) and hexadecimal text in both cases, and its
// eight bytes in both orders.
Secret AKeySecret(std::string name, uint64_t akey);

struct SecretHit {
    std::string file;
    std::string secret;
    std::string form;  // the text or the dump bytes found
};

// Looks for secrets in files: the texts anywhere in a file, the bytes in the dumps of a trace
// log whatever separators or line ends fall between them (and, as a frame carries them, with
// 0x7D and 0x7E escaped). A text of digits only counts where no digit adjoins it.
class SecretScan {
public:
    void Add(Secret secret) { m_secrets.push_back(std::move(secret)); }

    std::vector<SecretHit> ScanText(std::string_view content, const std::string& file) const;
    std::vector<SecretHit> ScanFile(const std::string& path) const;
    // Every regular file under the folder, at any depth.
    std::vector<SecretHit> ScanFolder(const std::string& folder) const;

private:
    std::vector<Secret> m_secrets;
};

}  // namespace pst::soak
