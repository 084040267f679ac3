#include "cli/StreamFile.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "cli/Output.h"

namespace pst::cli {

StreamFile::StreamFile(std::string& path, std::string_view suffix) {
    if (path != "-") return;
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/mv215pst-XXXXXX";
    name += suffix;
    // mkstemps makes the file 0600 and never follows a link in its place.
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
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
    if (in.peek() != std::ifstream::traits_type::eof()) std::cout << in.rdbuf();
    return static_cast<bool>(std::cout.flush());
}

std::string StreamFile::OutputRefusal(std::string_view option, bool binary) {
    const std::string name(option);
    if (Output::Json())
        return name +
               " - writes the file to standard output, where --json writes its result: "
               "name a file";
    if (binary && ::isatty(STDOUT_FILENO))
        return name +
               " - would write binary data onto the terminal screen: redirect standard "
               "output or name a file";
    return {};
}

}  // namespace pst::cli
