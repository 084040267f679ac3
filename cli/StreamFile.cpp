#include "cli/StreamFile.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace pst::cli {

StreamFile::StreamFile(std::string& path) {
    if (path != "-") return;
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/mv215pst-XXXXXX.hcp";
    const int fd = ::mkstemps(name.data(), 4);
    m_ready = fd >= 0;
    if (!m_ready) return;
    ::close(fd);
    m_temp = path = name;
}

StreamFile::~StreamFile() {
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
}

bool StreamFile::FillFromInput() const {
    std::ofstream out(m_temp, std::ios::binary | std::ios::trunc);
    out << std::cin.rdbuf();
    out.clear();  // empty input is no failure: the file is then refused for what it holds
    return static_cast<bool>(out.flush());
}

bool StreamFile::CopyToOutput() const {
    std::ifstream in(m_temp, std::ios::binary);
    std::cout << in.rdbuf();
    return static_cast<bool>(std::cout.flush());
}

}  // namespace pst::cli
