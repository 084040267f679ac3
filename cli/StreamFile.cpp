/*
 * Lets commands that work on named files also use standard input and output. For "-" the
 * constructor puts a temporary file's path into the caller's string. A reading command calls
 * FillFromInput before it uses the path, a writing one CopyToOutput afterwards.
 */
#include "cli/StreamFile.h"

#include <unistd.h>

#include <fstream>
#include <iostream>

#include "cli/Output.h"

namespace pst::cli {

StreamFile::StreamFile(std::string& path, std::string_view suffix) {
    if (path != "-") return;
    m_temp.emplace("mv215pst", suffix);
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
    // Inserting an empty buffer would set failbit on std::cout, so an empty file would look like a
    // failed write without this test.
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
