#pragma once
// Copying one Toris table into the cache while Toris may hold it open.

#include <filesystem>

namespace base {

// Copies source to destination in 8192-byte blocks. False when the source cannot be opened for
// reading (with full sharing); throws std::runtime_error("Error: Can't create file!") when the
// destination cannot be created; a read or write failure part-way throws std::runtime_error too.
bool CopyTableFile(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace base
