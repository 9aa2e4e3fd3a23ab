/*
 * Parses a public key written in hexadecimal into 32 bytes and checks detached Ed25519 signatures
 * with OpenSSL's EVP interface. VerifyUpdateSignature rejects any signature that is not 64 bytes,
 * then tries each key in turn through VerifyWithKey and accepts the first that verifies. An empty
 * key list never verifies.
 */
#include "service/update_signature.h"

#include <openssl/evp.h>

#include <memory>

namespace service {

namespace {

// Gives 0 to 15 for a hex digit and -1 for anything else, e.g. 'B' gives 11.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Builds a fresh key and context on each call; unique_ptr frees both on every return, and a
// failure to build either counts as not verified.
bool VerifyWithKey(std::string_view data, std::string_view signature, const UpdatePublicKey& key) {
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
  if (!publicKey) return false;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context) return false;
  // Ed25519 hashes internally: no digest is named, and the message goes in at once.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                          data.size()) == 1;
}

}  // namespace

std::optional<UpdatePublicKey> ParseUpdatePublicKey(std::string_view hex) {
  while (!hex.empty() && (hex.front() == ' ' || hex.front() == '\t')) hex.remove_prefix(1);
  // Only the end also drops CR and LF, so a key read together with its line end still parses.
  while (!hex.empty() &&
         (hex.back() == ' ' || hex.back() == '\t' || hex.back() == '\r' || hex.back() == '\n'))
    hex.remove_suffix(1);
  UpdatePublicKey key{};
  // Two digits per byte, so exactly 64 for the 32-byte key.
  if (hex.size() != key.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = HexDigit(hex[2 * i]);
    const int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For example, "a3" gives 10 * 16 + 3 = 163.
    key[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return key;
}

bool VerifyUpdateSignature(std::string_view data, std::string_view signature,
                           const std::vector<UpdatePublicKey>& keys) {
  if (signature.size() != kUpdateSignatureSize) return false;
  for (const UpdatePublicKey& key : keys)
    if (VerifyWithKey(data, signature, key)) return true;
  return false;
}

}  // namespace service
