#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace pst::test {

// A folder whose room runs out when the test says so: a small tmpfs mounted there where the
// test may mount, filled by a file and freed by removing it; elsewhere a file size limit set on
// the program that writes there, at the size its files have reached.
class SmallDisk {
public:
    explicit SmallDisk(std::string folder) : m_folder(std::move(folder)) {
        std::filesystem::create_directories(m_folder);
        m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                            "size=8m,mode=0700") == 0;
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::string& Folder() const { return m_folder; }
    bool Mounted() const { return m_mounted; }

    // No more room for `writer` (the process that writes in the folder).
    void Fill(pid_t writer) {
        if (!m_mounted) {
            uintmax_t largest = 0;
            for (const auto& entry : std::filesystem::directory_iterator(m_folder))
                largest = std::max<uintmax_t>(largest, entry.file_size());
            SetLimit(writer, static_cast<rlim_t>(largest));
            return;
        }
        const int fd = ::open((m_folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::vector<char> block(64 * 1024, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        // What is left is less than a block: fill it too.
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    void Free(pid_t writer) {
        if (!m_mounted) {
            SetLimit(writer, RLIM_INFINITY);
            return;
        }
        std::filesystem::remove(m_folder + "/filler");
    }

private:
    // The soft limit only, which may go up again without privileges.
    static void SetLimit(pid_t pid, rlim_t bytes) {
        rlimit limit{};
        ::prlimit(pid, RLIMIT_FSIZE, nullptr, &limit);
        limit.rlim_cur = std::min(bytes, limit.rlim_max);
        ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr);
    }

    std::string m_folder;
    bool m_mounted = false;
};

}  // namespace pst::test
