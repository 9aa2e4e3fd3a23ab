#pragma once
// Small test tables written row by row, each row giving its values by column name.

#include <map>
#include <string>
#include <vector>

#include "toris/dbf/dbf_table.h"

namespace testsupport {

using NamedRow = std::map<std::string, std::string>;

// The row's values in the layout's column order; a column the row does not name stays empty.
inline std::vector<std::string> ValuesInLayout(const std::vector<toris::dbf::FieldSpec>& layout,
                                               const NamedRow& row) {
  std::vector<std::string> values;
  values.reserve(layout.size());
  for (const toris::dbf::FieldSpec& field : layout) {
    const auto found = row.find(field.name);
    values.push_back(found == row.end() ? std::string() : found->second);
  }
  return values;
}

}  // namespace testsupport
