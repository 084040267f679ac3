#include "cli/StreamFile.h"

#include <fstream>
#include <iostream>

namespace pst::cli {

StreamFile::StreamFile(std::string& path) {
    if (path != "-") return;
    m_temp.emplace("mv215pst", ".hcp");
    m_ready = m_temp->IsMade();
    if (m_ready) path = m_temp->Path();
}

bool StreamFile::FillFromInput() const {
    std::ofstream out(m_temp->Path(), std::ios::binary | std::ios::trunc);
    out << std::cin.rdbuf();
    out.clear();  // empty input is no failure: the file is then refused for what it holds
    return static_cast<bool>(out.flush());
}

bool StreamFile::CopyToOutput() const {
    std::ifstream in(m_temp->Path(), std::ios::binary);
    std::cout << in.rdbuf();
    return static_cast<bool>(std::cout.flush());
}

}  // namespace pst::cli
