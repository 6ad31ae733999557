/*
 * Computes an MD5 digest through OpenSSL's EVP interface and writes it as lower-case hexadecimal
 * text, returning an empty string if creating the context or any digest step fails.
 */
#include "brisa/firmware/ImageDigest.h"

#include <memory>
#include <openssl/evp.h>

namespace brisa::firmware {

std::string md5Hex(std::span<const uint8_t> data) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // Each digest byte becomes two digits, high nibble first, so 0x3A gives "3a" and the 16
        // bytes of an MD5 digest give 32 characters.
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0F]);
    }
    return text;
}

} // namespace brisa::firmware
