#pragma once
// Ed25519 signatures of update archives: the archive is published with a detached signature beside it
// (archive name + ".sig", the 64 signature bytes), made with the release key; the program holds the
// public half and installs nothing that does not verify.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

using UpdatePublicKey = std::array<std::uint8_t, 32>;

inline constexpr std::size_t kUpdateSignatureSize = 64;

// A key written as 64 hexadecimal digits (either case, blanks around allowed); empty when malformed.
std::optional<UpdatePublicKey> ParseUpdatePublicKey(std::string_view hex);

// True when `signature` is a valid Ed25519 signature of `data` by one of `keys`.
bool VerifyUpdateSignature(std::string_view data, std::string_view signature,
                           const std::vector<UpdatePublicKey>& keys);

}  // namespace service
