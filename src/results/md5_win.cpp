// MD5 from Windows' own cryptography (CNG): no third-party library in the Windows program.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <limits>
#include <stdexcept>

#include "results/md5.h"

namespace results {

namespace {

[[noreturn]] void Fail() {
  throw std::runtime_error(
      "MD5-Pr\xFC"
      "fsumme kann nicht gebildet werden.");
}

bool Succeeded(NTSTATUS status) {
  return status >= 0;
}

}  // namespace

std::string Md5Hex(std::string_view text) {
  // The pseudo-handle of the MD5 provider (Windows 10 and later) would save the open; Windows 7 and 8
  // need the provider opened.
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!Succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) Fail();
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char digest[16];
  bool ok = Succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  // BCryptHashData takes at most 4 GiB at once.
  std::string_view rest = text;
  while (ok && !rest.empty()) {
    const std::size_t chunk =
        rest.size() < std::numeric_limits<ULONG>::max() ? rest.size() : std::numeric_limits<ULONG>::max();
    ok = Succeeded(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(rest.data())),
                                  static_cast<ULONG>(chunk), 0));
    rest.remove_prefix(chunk);
  }
  ok = ok && Succeeded(BCryptFinishHash(hash, digest, sizeof digest, 0));
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) Fail();
  return detail::LowerHex(digest, sizeof digest);
}

}  // namespace results
