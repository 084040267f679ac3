#pragma once

#include <cstdio>
#include <memory>

namespace pst {

struct StdioFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An open stdio stream, closed when the owner goes.
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

}  // namespace pst
