#pragma once
// Result lines from judges' marks: style scores, the judges' marks with their sheets, percentages,
// the freestyle block; and the line ranks over all starters.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "results/starter_lines.h"
#include "toris/dbf/dbf_table.h"

namespace results {

// Adds the mark lines of the starter the walk stands on (the first part of the starter's result lines).
void AddMarkLines(StarterLines& starter);

// After the walk (and after the eventing rules): ranks every line through the key lists.
void RankResultLines(ExportRun& run);

// The text by which key lists order a number: zero-padded to seven integer digits, "." and two decimals.
std::string SortKey(double value);

// One table of judges' sheets (FO for riding, FOFA for driving), read once and searched many times.
// The columns follow the table: RIBEI and KOPFNR in FO, RICHTER and GESPANN in FOFA.
class JudgeSheetTable {
 public:
  // Throws toris::dbf::DbfError when the table cannot be read.
  JudgeSheetTable(const std::filesystem::path& folder, const std::string& fileName, bool driving);

  // Makes current the first row (in table order, deleted rows skipped) of the competition and section
  // whose judge column holds `letter` and whose key column holds `key`. False when there is none.
  bool Locate(const std::string& number, const std::string& section, const std::string& letter,
              const std::string& key);
  // The current row's NOTE1 to NOTE48 joined by ";" (an empty note as "0"), before any shortening;
  // `sumIsZero` tells whether the notes add up to 0.
  std::string Notes(bool& sumIsZero) const;
  // NOTE49 of the current row; null when empty or when the table has no such column. The view is
  // valid until the table moves to another row.
  toris::dbf::FieldValueView Deduction() const;

 private:
  // Where a note lies in the record; an invalid handle: the table lacks that note.
  struct NoteColumn {
    toris::dbf::FieldHandle handle;
    bool numeric = false;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };

  void BuildIndex(const std::string& number, const std::string& section);
  // The current row's notes added up, as Notes reads them.
  double SumOfNotes() const;

  toris::dbf::DbfTable table_;
  std::string judgeColumn_;
  std::string keyColumn_;
  std::vector<NoteColumn> notes_;
  std::optional<toris::dbf::FieldHandle> deduction_;
  bool indexed_ = false;
  std::string indexNumber_;
  std::string indexSection_;
  std::unordered_map<std::string, std::uint32_t> rows_;  // letter '\n' key -> record number
};

// The single marks that judge `letter` gave the starter `key`: NOTE1;...;NOTE48 with the trailing
// ";0" removed; empty when there is no sheet row, when nothing is left but "0" or when the notes sum
// to 0. The table stays on the row found, so that the caller can read its deduction.
std::string GetDressageScores(JudgeSheetTable& sheets, const std::string& number, const std::string& key,
                              const std::string& letter, const std::string& section);

// The sheets a run has opened so far (ExportRun::judgeSheets).
struct JudgeSheets {
  // Null when the table is missing or unreadable (the starter's lines then carry no sheets).
  std::unique_ptr<JudgeSheetTable> riding;
  std::unique_ptr<JudgeSheetTable> driving;
  bool ridingTried = false;
  bool drivingTried = false;
};

}  // namespace results
