#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct evp_md_ctx_st;

namespace pst::sim {

// A running SHA-256 over data that arrives in pieces.
class Sha256 {
public:
    Sha256();
    void Update(std::span<const uint8_t> data);
    // The digest of everything so far, as 64 upper-case hexadecimal digits.
    std::string HexDigest() const;

private:
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_ctx;
};

}  // namespace pst::sim
