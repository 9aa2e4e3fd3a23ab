#pragma once
// The page arithmetic of a record change, shared by the file and the in-memory form. Internal.

#include <cstdint>
#include <string>
#include <vector>

#include "toris/dbf/cdx_index.h"

namespace toris::dbf::cdx {

struct UpdatePlan {
  std::vector<uint8_t> image;          // the whole file after the change
  std::vector<uint32_t> changedPages;  // offsets of 512-byte pages that differ or are new, ascending
  size_t originalSize = 0;
};

// Validates the whole index (structure, free bytes, disjoint pages, MACHINE collation, known options,
// evaluable expressions, the record's present entry in every tag) and computes the changed file image.
// Throws DbfError naming the file and the reason; `file` itself is never changed.
UpdatePlan PlanCdxUpdate(const std::vector<uint8_t>& file, const std::string& fileName,
                         const RecordLayout& layout, uint32_t recno, RecordBytes before, RecordBytes after);

}  // namespace toris::dbf::cdx
