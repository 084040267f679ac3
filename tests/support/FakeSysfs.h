#pragma once

// A fake sysfs tty tree for the tests of port discovery and port listing.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pst::test {

namespace fs = std::filesystem;

// How a tty hangs in sysfs.
enum class Kind {
    kUsbSerial,  // ttyUSB: the interface string sits one level above the port device
    kUsbAcm,     // ttyACM: the port device is the USB interface itself
    kPlatform,   // a UART without a USB interface
    kNoUart,     // a serial line whose UART was never found (type 0)
    kVirtual,    // no device behind it: consoles, pseudo-terminals
};

struct Port {
    std::string name;
    Kind kind;
    std::string description;  // written as the interface string when not empty
    std::string driver = {};  // the driver bound to the port's device, when not empty
};

// Keeps one environment variable set for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = ::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A fake sysfs tree in a temporary folder, with PST_SYSFS_ROOT and PST_DEV_ROOT moved to it.
class FakeSysfs {
public:
    static constexpr const char* kDevRoot = "/devroot";

    explicit FakeSysfs(const std::string& devRoot = kDevRoot)
        : m_root(MakeRoot()),
          m_sysfsEnv("PST_SYSFS_ROOT", m_root),
          m_devEnv("PST_DEV_ROOT", devRoot) {
        fs::create_directories(ClassDir());
    }
    ~FakeSysfs() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    void Add(const Port& port) {
        const fs::path entry = ClassDir() / port.name;
        fs::create_directories(entry);
        const std::string usb = "devices/pci0000:00/usb1/1-1/1-1:1." + std::to_string(m_next++);
        switch (port.kind) {
            case Kind::kUsbSerial:
                LinkDevice(entry, usb + "/" + port.name, usb, port.description);
                break;
            case Kind::kUsbAcm:
                LinkDevice(entry, usb, usb, port.description);
                break;
            case Kind::kPlatform:
                LinkDevice(entry, "devices/platform/serial8250", "", "");
                Write(entry / "type", "4\n");
                break;
            case Kind::kNoUart:
                LinkDevice(entry, "devices/platform/serial8250", "", "");
                Write(entry / "type", "0\n");
                break;
            case Kind::kVirtual:
                Write(entry / "dev", "4:0\n");
                break;
        }
        if (!port.driver.empty() && port.kind != Kind::kVirtual) {
            const fs::path driver = fs::path(m_root) / "bus/usb-serial/drivers" / port.driver;
            fs::create_directories(driver);
            fs::create_directory_symlink(driver, entry / "device" / "driver");
        }
    }
    void Add(const std::vector<Port>& ports) {
        for (const Port& port : ports) Add(port);
    }
    void RemoveClassDir() { fs::remove_all(ClassDir()); }
    fs::path ClassDir() const { return fs::path(m_root) / "class/tty"; }
    static std::string Dev(const std::string& name) { return std::string(kDevRoot) + "/" + name; }

private:
    static std::string MakeRoot() {
        std::string pattern = (fs::temp_directory_path() / "cardport.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        return pattern;
    }
    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The entry's `device` link points at <root>/<device>; <root>/<interfaceDir> gets the
    // interface string.
    void LinkDevice(const fs::path& entry, const std::string& device,
                    const std::string& interfaceDir, const std::string& description) {
        const fs::path target = fs::path(m_root) / device;
        fs::create_directories(target);
        // Relative like the kernel's links, so "device/.." has to go through the link.
        fs::create_directory_symlink(fs::relative(target, entry), entry / "device");
        if (!description.empty())
            Write(fs::path(m_root) / interfaceDir / "interface", description + "\n");
    }

    std::string m_root;
    ScopedEnv m_sysfsEnv;
    ScopedEnv m_devEnv;
    int m_next = 0;
};

}  // namespace pst::test
