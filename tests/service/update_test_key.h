/*
 * TestUpdateKey generates a fresh Ed25519 key pair with OpenSSL on construction and owns it,
 * throwing if generation fails. Public gives the raw public key, PublicHex the same bytes in
 * lowercase hex, and Sign an Ed25519 signature over any bytes. A test can therefore sign archives
 * and let service code check them with the public part.
 */
#pragma once
// An Ed25519 key pair made for one test run, to sign update archives the way a release is signed.

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "service/update_signature.h"

namespace testsupport {

class TestUpdateKey {
 public:
  TestUpdateKey() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
      throw std::runtime_error("Ed25519 key generation failed");
    // The context is freed by its unique_ptr, and only the key outlives the constructor.
    key_.reset(made);
  }

  service::UpdatePublicKey Public() const {
    service::UpdatePublicKey raw{};
    std::size_t size = raw.size();
    // Fails unless OpenSSL fills exactly the size of UpdatePublicKey.
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &size) != 1 || size != raw.size())
      throw std::runtime_error("Ed25519 public key not readable");
    return raw;
  }

  std::string PublicHex() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : Public()) {
      // High nibble first, so byte 0xA3 gives "a3".
      hex += kHex[byte >> 4];
      hex += kHex[byte & 15];
    }
    return hex;
  }

  // The 64 signature bytes of data.
  std::string Sign(std::string_view data) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    // Ed25519 signs the whole message in one pass, so no digest is named and the one-shot
    // EVP_DigestSign is used.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
      throw std::runtime_error("Ed25519 signing failed");
    // size holds the length OpenSSL wrote.
    signature.resize(size);
    return signature;
  }

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
};

}  // namespace testsupport
