#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "logging/IniFile.h"
#include "ui/MessageBoxes.h"

namespace pst::test {

// An INI text from sections of key/value pairs, in the order given.
using IniSections = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

inline QByteArray IniText(const IniSections& sections) {
    std::string text;
    for (const auto& [section, keys] : sections) {
        text += "[" + section + "]\n";
        for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
    }
    return QByteArray::fromStdString(text);
}

// A key as the file holds it now; nothing when it is missing.
inline std::optional<std::string> StoredKey(const std::string& path, const char* section,
                                            const char* key) {
    return IniFile(path).Lookup(section, key);
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Answers the boxes the helpers show, through a function of the request, and records them.
// A box shown while another is answered is recorded and answered too.
class BoxAnswerer : public MessageBoxPresenter {
public:
    using Answer = std::function<int(const MessageBoxRequest&)>;

    explicit BoxAnswerer(Answer answer = {}) : m_answer(std::move(answer)) {
        m_previous = SetMessageBoxPresenter(this);
    }
    ~BoxAnswerer() override { SetMessageBoxPresenter(m_previous); }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    void SetAnswer(Answer answer) { m_answer = std::move(answer); }
    int Present(const MessageBoxRequest& request) override {
        m_texts << QString::fromStdString(request.text);
        m_requests.push_back(request);
        return m_answer ? m_answer(request) : kIdOk;
    }
    const QStringList& Texts() const { return m_texts; }
    const std::vector<MessageBoxRequest>& Requests() const { return m_requests; }
    void Clear() {
        m_texts.clear();
        m_requests.clear();
    }

private:
    Answer m_answer;
    MessageBoxPresenter* m_previous = nullptr;
    QStringList m_texts;
    std::vector<MessageBoxRequest> m_requests;
};

// Present ttys under a fake sysfs tree: each a USB serial port with an interface string,
// its device below `devRoot`. PST_SYSFS_ROOT and PST_DEV_ROOT point there.
class FakeTtyTree {
public:
    FakeTtyTree(const QString& sysfsRoot, const QString& devRoot)
        : m_root(sysfsRoot.toStdString()), m_dev(devRoot.toStdString()) {
        std::filesystem::create_directories(m_root + "/class/tty");
        std::filesystem::create_directories(m_dev);
    }

    void Add(const std::string& name, const std::string& interfaceName) {
        namespace fs = std::filesystem;
        const fs::path entry = fs::path(m_root) / "class/tty" / name;
        const std::string usb = "devices/usb1/1-1/1-1:1." + std::to_string(m_next++);
        const fs::path device = fs::path(m_root) / usb / name;
        fs::create_directories(entry);
        fs::create_directories(device);
        fs::create_directory_symlink(fs::relative(device, entry), entry / "device");
        WriteBytes((fs::path(m_root) / usb / "interface").string(), interfaceName + "\n");
    }
    std::string Device(const std::string& name) const { return m_dev + "/" + name; }

private:
    std::string m_root;
    std::string m_dev;
    int m_next = 0;
};

}  // namespace pst::test
