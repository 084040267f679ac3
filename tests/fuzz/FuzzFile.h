#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pst::fuzz {

// The fuzzer's bytes as a file, for readers that take a path; removed with the object.
class FuzzFile {
public:
    FuzzFile(const uint8_t* data, size_t size, const char* suffix = "") {
        std::string name = std::string("/tmp/pst-fuzz-") + std::to_string(::getpid()) + suffix;
        m_path = name;
        if (FILE* f = std::fopen(m_path.c_str(), "wb")) {
            if (size) std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    }
    ~FuzzFile() { std::remove(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace pst::fuzz
