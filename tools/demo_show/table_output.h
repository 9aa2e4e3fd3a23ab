#pragma once
// Turns the show model into Toris's tables: one DbfWriter per table, records laid out byte by byte in
// Toris's style (OEM text, blank-padded texts, right-aligned numbers), and the structural CDX of VAPR and
// VAFA with the tags Toris uses.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "demo_show/show_model.h"
#include "toris/dbf/cdx_index.h"
#include "toris/dbf/dbf_table.h"

namespace demo_show {

struct BuiltTable {
  std::string table;     // plain table name: "VA", "VAPR"
  std::string fileName;  // "VA.DBF", "312405017VAPR.DBF"
  toris::dbf::DbfWriter writer;
  std::vector<toris::dbf::CdxTagSpec> tags;  // empty: no index
};

// The tags of VAPR.CDX and VAFA.CDX, in creation order.
const std::vector<toris::dbf::CdxTagSpec>& VaprTags();
const std::vector<toris::dbf::CdxTagSpec>& VafaTags();

// Every table of the data folder, in writing order. VAA holds the active event only.
std::vector<BuiltTable> BuildTables(const Show& show);

// Writes a table (and its CDX) under `fileName` into `folder`; returns the files written.
std::vector<std::filesystem::path> WriteTable(const BuiltTable& table, const std::filesystem::path& folder,
                                              const std::string& fileName, bool withIndex);

}  // namespace demo_show
