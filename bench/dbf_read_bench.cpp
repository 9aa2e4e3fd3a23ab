// Reading an entries table: the file's bytes alone against opening it with DbfTable and reading every
// field of every record. The table is a generated 20,000-record table with the VAPR layout of Toris.
//
//   dbf_read_bench --make-table <path>   writes the table and exits (for bench/dbf_read_compare.sh)
//   DBF_BENCH_TABLE=<path> dbf_read_bench  benchmarks that file; without it a temporary one is made

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/os/shared_file.h"
#include "toris/dbf/dbf_table.h"

namespace {

using toris::dbf::DbfTable;
using toris::dbf::DbfWriter;
using toris::dbf::FieldSpec;

// Record count of the generated table; the items-processed figures below multiply this constant by
// the layout's field count rather than counting the records actually read.
constexpr uint32_t kRecords = 20000;

// The entries table's layout as Toris has it (791841011VAPR.DBF).
const std::vector<FieldSpec> kVaprLayout = {
    {"PRNUM", 'C', 4, 0},     {"ABTEILUNG", 'C', 2, 0}, {"KOPFNR", 'C', 4, 0},     {"RPNR", 'C', 6, 0},
    {"NAME", 'C', 30, 0},     {"PFNAM", 'C', 30, 0},    {"PFSCHL", 'C', 10, 0},    {"PFWECHSEL", 'C', 10, 0},
    {"GRKLAPON", 'C', 1, 0},  {"GRCMPON", 'C', 3, 0},   {"PSTARTNAM", 'C', 31, 0}, {"RESERVE1", 'C', 10, 0},
    {"SBEREIT", 'C', 1, 0},   {"RUENUM", 'C', 4, 0},    {"PLATZ", 'N', 3, 0},      {"AUSGRUND", 'C', 1, 0},
    {"AUSNUM", 'C', 3, 0},    {"STARTNUM", 'N', 4, 0},  {"STARTDS", 'C', 5, 0},    {"STARTZEIT", 'C', 8, 0},
    {"TEAM", 'C', 3, 0},      {"VNAME", 'C', 30, 0},    {"VSCHL", 'C', 7, 0},      {"STEXT", 'C', 20, 0},
    {"MANUM", 'C', 3, 0},     {"GEWINN", 'N', 8, 2},    {"ZUSATZPL", 'N', 3, 0},   {"TEILABT", 'C', 2, 0},
    {"TLPLATZ", 'N', 3, 0},   {"MEISTER", 'C', 1, 0},   {"DRE_E", 'N', 8, 3},      {"DRE_H", 'N', 8, 3},
    {"DRE_C", 'N', 8, 3},     {"DRE_M", 'N', 8, 3},     {"DRE_B", 'N', 8, 3},      {"FEHLER", 'N', 6, 2},
    {"FEHLER2", 'N', 6, 2},   {"FEHLER3", 'N', 6, 2},   {"FEHLER4", 'N', 6, 2},    {"FEHLER5", 'N', 6, 2},
    {"ZEIT1", 'N', 8, 3},     {"ZEIT2", 'N', 8, 3},     {"ZEIT3", 'N', 8, 3},      {"ZEIT4", 'N', 8, 3},
    {"ZEIT5", 'N', 8, 3},     {"ZEITFEHL1", 'N', 8, 3}, {"ZEITFEHL2", 'N', 8, 3},  {"ZEITFEHL3", 'N', 8, 3},
    {"ZEITFEHL4", 'N', 8, 3}, {"ZEITFEHL5", 'N', 8, 3}, {"STECHEN", 'C', 1, 0},    {"ZEITQS", 'N', 8, 3},
    {"ZEITFQS", 'N', 6, 2},   {"ERGSPEZ", 'N', 7, 2}};

// Left-pads with zeros to the width, then keeps only the last width characters, so longer values
// lose their leading digits: Digits(7, 4) gives "0007", and Digits(700, 2) gives "00".
std::string Digits(uint32_t value, size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text.substr(text.size() - width);
}

// Each record gets one string per field in layout order: numeric fields are derived from i by type
// and decimals, named character fields get their own patterns, and the rest get a short run of one
// letter.
void MakeTable(const std::filesystem::path& path) {
  DbfWriter writer(kVaprLayout);
  writer.SetStructuralIndex(false);
  static const char* const kNames[] = {"Becker, Anna",
                                       "Schr\x94"
                                       "der, J\x81rgen",
                                       "Schulz, Lena", "M\x81ller, Thomas", "Wei\xE1, Clara"};
  static const char* const kHorses[] = {"Abendstern", "Bella Luna", "Chico's Boy", "D\x84nenk\x94nig",
                                        "Erlk\x94nig"};
  for (uint32_t i = 0; i < kRecords; ++i) {
    std::vector<std::string> values;
    values.reserve(kVaprLayout.size());
    for (const FieldSpec& field : kVaprLayout) {
      const std::string name = field.name;
      // Numeric values stay short enough for their widths: with no decimals the largest is "96",
      // and otherwise it is at most "89." plus the decimal digits.
      if (field.type == 'N') {
        if (field.decimals == 0) {
          values.push_back(std::to_string(i % 97));
        } else {
          // For i = 123 and GEWINN (two decimals) this gives 123 % 90 = 33 and Digits(861, 2) =
          // "61", so "33.61".
          values.push_back(std::to_string(i % 90) + "." + Digits(i * 7, field.decimals));
        }
      } else if (name == "PRNUM") {
        // Competition numbers cycle through 1..40, so each appears in 500 of the 20,000 records.
        values.push_back(std::to_string(1 + i % 40));
      } else if (name == "ABTEILUNG") {
        // Every third record leaves the field empty, so blank fields are part of what the reads
        // handle.
        values.push_back(i % 3 == 0 ? "" : std::to_string(i % 3));
      } else if (name == "KOPFNR") {
        values.push_back(Digits(100 + i % 900, 4));
      } else if (name == "RPNR") {
        // The largest value, at i = 19999, is 359987, still six digits, so Digits never cuts this
        // one.
        values.push_back(Digits(100000 + i * 13, 6));
      } else if (name == "NAME" || name == "VNAME") {
        values.push_back(kNames[i % 5]);
      } else if (name == "PFNAM" || name == "PSTARTNAM") {
        values.push_back(kHorses[i % 5]);
      } else if (name == "STARTDS") {
        values.push_back(Digits(8 + i % 10, 2) + ":" + Digits(i % 60, 2));
      } else if (name == "SBEREIT") {
        values.push_back(i % 7 == 0 ? "-" : "\x11");
      } else {
        // Short fields take as many letters as they have room for: a one-character field at i = 27
        // gets "B".
        values.push_back(std::string(field.length < 3 ? field.length : 3, 'A' + static_cast<char>(i % 26)));
      }
    }
    // The second argument is true for i = 49, 99, 149 and so on, which is 400 of the 20,000
    // records.
    writer.AppendRecord(values, i % 50 == 49);
  }
  // remove returns false without throwing when no file exists, so a first run works; an existing
  // file at the path is gone before writing.
  std::filesystem::remove(path);
  writer.WriteFile(path);
}

// The static is initialised once per process, so every benchmark reads the same file and the table
// is made at most once; a path from DBF_BENCH_TABLE is used as given and nothing is generated.
std::filesystem::path TablePath() {
  static std::filesystem::path path = [] {
    if (const char* given = std::getenv("DBF_BENCH_TABLE")) return std::filesystem::path(given);
    std::filesystem::path made = std::filesystem::temp_directory_path() / "brantel_dbf_read_bench";
    std::filesystem::create_directories(made);
    made /= "791841011VAPR.DBF";
    MakeTable(made);
    return made;
  }();
  return path;
}

// (a) The file's bytes into memory, nothing else.
void BM_RawRead(benchmark::State& state) {
  // The path is fetched before the timed loop, so generating the table on first use is never
  // timed.
  const std::filesystem::path path = TablePath();
  size_t bytes = 0;
  for (auto _ : state) {
    // Opening the file is part of each iteration, and every iteration reads the same file, so the
    // last size times the iteration count gives the total bytes.
    base::os::SharedFile file = base::os::SharedFile::Open(path, base::os::SharedFile::Access::Read);
    std::vector<uint8_t> data = file.ReadAll();
    bytes = data.size();
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

// Opening alone: the one read, the header checks and the walk order.
void BM_DbfTableOpen(benchmark::State& state) {
  const std::filesystem::path path = TablePath();
  for (auto _ : state) {
    DbfTable table;
    // Open takes the folder and the file name separately, so the path is split.
    table.Open(path.parent_path(), path.filename().string());
    benchmark::DoNotOptimize(table.RecordCount());
  }
}

// (b) Open with DbfTable, then every field of every record as field text and as value, by handle, with
// the in-place reads the export uses.
void BM_DbfTableReadAll(benchmark::State& state) {
  const std::filesystem::path path = TablePath();
  // The registered Arg value: 0 reads without OEM translation, 1 with it.
  const bool translate = state.range(0) != 0;
  for (auto _ : state) {
    toris::dbf::DbfOpenOptions options;
    options.translateOem = translate;
    DbfTable table;
    table.Open(path.parent_path(), path.filename().string(), options);
    std::vector<toris::dbf::FieldHandle> handles;
    // Handles are looked up once per open, outside the record walk, and come from the table's own
    // layout, so the timed reads never look fields up by name.
    for (const auto& field : table.Layout().fields) handles.push_back(table.Field(field.name));
    size_t total = 0;
    double sum = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      for (const auto& handle : handles) {
        total += table.FieldView(handle).size();
        const toris::dbf::FieldValueView value = table.ValueView(handle);
        total += value.Text().size();
        // AsDouble is summed for character fields too, so the sum only keeps the call from being
        // optimised away.
        sum += value.AsDouble();
      }
    }
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(sum);
  }
  // Two reads per field per record: 20,000 × 54 × 2 = 2,160,000 items per iteration.
  state.SetItemsProcessed(static_cast<int64_t>(kRecords) * static_cast<int64_t>(kVaprLayout.size()) * 2 *
                          state.iterations());
}

// The same with the reads that return owning strings (FieldText, Value), for comparison.
void BM_DbfTableReadAllStrings(benchmark::State& state) {
  const std::filesystem::path path = TablePath();
  const bool translate = state.range(0) != 0;
  for (auto _ : state) {
    toris::dbf::DbfOpenOptions options;
    options.translateOem = translate;
    DbfTable table;
    table.Open(path.parent_path(), path.filename().string(), options);
    std::vector<toris::dbf::FieldHandle> handles;
    for (const auto& field : table.Layout().fields) handles.push_back(table.Field(field.name));
    size_t total = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      for (const auto& handle : handles) {
        // These calls return owning strings, so each read makes its own copy, which is the cost
        // compared with the views above.
        total += table.FieldText(handle).size();
        total += table.Value(handle).Text().size();
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(kRecords) * static_cast<int64_t>(kVaprLayout.size()) * 2 *
                          state.iterations());
}

// The in-place reads by field name, as most export code reads.
void BM_DbfTableReadAllByName(benchmark::State& state) {
  const std::filesystem::path path = TablePath();
  for (auto _ : state) {
    DbfTable table;
    table.Open(path.parent_path(), path.filename().string());
    size_t total = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      // The names come from the constant layout, not from the opened table, so a table passed in
      // through DBF_BENCH_TABLE must have these fields.
      for (const FieldSpec& field : kVaprLayout) {
        total += table.FieldView(field.name).size();
        total += table.ValueView(field.name).Text().size();
      }
    }
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbfTableOpen)->Unit(benchmark::kMillisecond);
// Each Arg registers a separate run, so these benchmarks appear twice, without and with OEM
// translation.
BENCHMARK(BM_DbfTableReadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbfTableReadAllStrings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbfTableReadAllByName)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The --make-table mode only writes the table and exits without running any benchmark; an
  // exception becomes a message and exit code 1.
  if (argc == 3 && std::strcmp(argv[1], "--make-table") == 0) {
    try {
      MakeTable(argv[2]);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  // Returns true when arguments remain that the library did not consume, so typos end the run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
