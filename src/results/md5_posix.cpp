// MD5 from OpenSSL's libcrypto off Windows.

#include <openssl/evp.h>

#include <stdexcept>

#include "results/md5.h"

namespace results {

// Computes the MD5 digest of the text's bytes in one EVP_Digest call and returns it as 32
// lower-case hex digits, throwing std::runtime_error on failure.
std::string Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A failed call or a digest length other than 16 bytes both count as failure, so LowerHex always
  // gets exactly 16 bytes.
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16) {
    throw std::runtime_error(
        "MD5-Pr\xFC"
        "fsumme kann nicht gebildet werden.");
  }
  return detail::LowerHex(digest, length);
}

}  // namespace results
