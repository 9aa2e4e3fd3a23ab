#pragma once
// Layouts of Toris's tables, read from toris-schema-extended.json (compiled into the program, one source
// of truth). The shared tables are listed under their own names (VA, VAA, PR, PR1, NOTIFY), the tables
// of an event under the fixture show's number followed by the table name (791841011VAPR), as in the
// fixture schema this file extends.

#include <string>
#include <vector>

#include "toris/dbf/dbf_table.h"

namespace demo_show {

inline constexpr const char* kSchemaEventPrefix = "791841011";

// The JSON text as compiled in.
std::string SchemaJson();
// Field specs of a table by its plain name ("VAPR", "VA"); throws std::runtime_error for an unknown one.
const std::vector<toris::dbf::FieldSpec>& TableLayout(const std::string& table);
// The shared tables and the event's tables by plain name, in the schema's order.
const std::vector<std::string>& SharedTables();
const std::vector<std::string>& EventTables();

}  // namespace demo_show
