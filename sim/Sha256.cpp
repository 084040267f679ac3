/*
 * Wraps an OpenSSL digest context so that data can be hashed piece by piece and the digest read at
 * any point.
 */
#include "sim/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "sim/ByteFields.h"

namespace pst::sim {

void Sha256::Free::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new()) {
    if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

void Sha256::Update(std::span<const uint8_t> data) {
    EVP_DigestUpdate(m_ctx.get(), data.data(), data.size());
}

std::string Sha256::HexDigest() const {
    // Finalizing ends a context, so a copy is finalized and the running one can take more data.
    // Two calls with no Update between them therefore give the same digits.
    std::unique_ptr<evp_md_ctx_st, Free> copy(EVP_MD_CTX_new());
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), m_ctx.get()) != 1 ||
        EVP_DigestFinal_ex(copy.get(), digest, &length) != 1)
        throw std::runtime_error("SHA-256 failed");
    return ToHex(std::span<const uint8_t>(digest, length));
}

}  // namespace pst::sim
