#pragma once
// Copying one Toris table into the cache while Toris may hold it open.

#include <filesystem>

#include "base/os/file_access.h"

namespace base {

// Copies source to destination in 8192-byte blocks. False when the source cannot be opened for
// reading (with full sharing); throws std::runtime_error("Error: Can't create file!") when the
// destination cannot be created; a read or write failure part-way throws std::runtime_error too.
bool CopyTableFile(const std::filesystem::path& source, const std::filesystem::path& destination);

// The block loop of CopyTableFile: reads up to 8192 bytes, writes what was read, and stops after
// the first block shorter than 8192 bytes. False when a read fails; throws std::runtime_error
// when a write fails.
bool CopyBlocks(os::SharedReadFile& input, os::ExclusiveWriteFile& output);

}  // namespace base
