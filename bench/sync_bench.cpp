// The two documents the program builds from the whole big demo show: the master list (riders, horses,
// entries) and the full online-entries database (riders, horses, entries, carriages, competitions), each
// from the fresh cache to the exact bytes that are zipped and sent. Zipping and sending are left out on
// both sides.
//
// Floor: building the same bytes from memory. Each document is read back once, before timing, into
// plain records (per object its members' names and unescaped values, in document order); the floor
// writes those records out as the document: escaping every value and laying out objects, sections and
// line ends. It is checked to give the very bytes of the real build. The real build does on top of that
// what cannot be had from memory: opening the tables, walking their records and reading the fields.
//
// The ratios of the medians (CPU time) are printed at the end, one line each.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/xc_core.h"
#include "big_show_cache.h"
#include "entries/entries_sync.h"
#include "service/master_list.h"
#include "toris/table_cache.h"

namespace {

constexpr char kProject[] = "BENCH1";
constexpr int kYear = 2024;

// The big show and its fresh cache, made once for all benchmarks and removed at the end.
struct BigShow : bench::BigShowCache {
  BigShow() : BigShowCache("brantel-sync-bench-") {}

  service::MasterListSource MasterListSource() const { return {cache, vnr, kProject, kYear}; }

  entries::EntriesDocumentInput EntriesInput() const {
    entries::EntriesDocumentInput input;
    input.tablesFolder = cache;
    input.vnr = vnr;
    input.projectId = kProject;
    input.fileAge = "2024-6-14 8:0:0";
    input.user = "SHOWOFFICE";
    input.currentYear = kYear;
    input.full = true;
    return input;
  }
};

BigShow& Show() {
  static BigShow show;
  return show;
}

std::string MasterListBytes(const BigShow& show) {
  return service::MasterListFileText(service::BuildMasterList(show.MasterListSource()));
}

std::string EntriesSyncBytes(const BigShow& show) {
  return entries::EntriesDocumentFileBytes(entries::BuildEntriesDocument(show.EntriesInput()).text);
}

// ---- The documents as plain records in memory ----

struct Member {
  std::string name;
  std::string value;  // unescaped
  bool quoted = true;
};

using Record = std::vector<Member>;

// A member of the document's outer object: a value or a section of records.
struct TopMember {
  std::string separator;  // what stands before it: ", " or "," ("" for the first)
  Member member;
  bool isSection = false;
  std::vector<Record> records;
};

struct DocumentRecords {
  std::vector<TopMember> members;
};

// Reads a document of the program's own layout back (never timed).
class DocumentParser {
 public:
  explicit DocumentParser(std::string_view text) : text_(text) {}

  DocumentRecords Parse() {
    DocumentRecords document;
    Expect("{ ");
    while (true) {
      TopMember top;
      if (!document.members.empty()) {
        if (Peek("}")) break;
        top.separator = Peek(", ") ? ", " : ",";
        Expect(top.separator);
      }
      top.member.name = Quoted();
      Expect(" : ");
      if (Peek("[")) {
        Expect("[");
        top.isSection = true;
        while (!Peek("]")) {
          if (!top.records.empty()) Expect(",");
          top.records.push_back(Object());
          Expect("\r\n");
        }
        Expect("]");
      } else {
        ValueInto(top.member);
      }
      document.members.push_back(std::move(top));
    }
    Expect("}\r\n");
    if (at_ != text_.size()) Fail("text after the document");
    return document;
  }

 private:
  Record Object() {
    Record record;
    Expect("{ ");
    while (!Peek("}")) {
      if (!record.empty()) Expect(",");
      Member member;
      member.name = Quoted();
      Expect(" : ");
      ValueInto(member);
      record.push_back(std::move(member));
    }
    Expect("}");
    return record;
  }

  void ValueInto(Member& member) {
    if (Peek("\"")) {
      member.value = Quoted();
      return;
    }
    member.quoted = false;
    const std::size_t end = text_.find_first_of(",}", at_);
    if (end == std::string_view::npos) Fail("bare value without end");
    member.value = std::string(text_.substr(at_, end - at_));
    at_ = end;
  }

  std::string Quoted() {
    Expect("\"");
    std::string value;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c == '\\') {
        if (at_ >= text_.size()) Fail("escape at the end");
        const char e = text_[at_++];
        switch (e) {
          case 'n':
            c = '\n';
            break;
          case 'r':
            c = '\r';
            break;
          case 't':
            c = '\t';
            break;
          case 'b':
            c = '\b';
            break;
          case 'f':
            c = '\f';
            break;
          case 'u':
            if (at_ + 4 > text_.size()) Fail("short \\u escape");
            c = static_cast<char>(std::stoi(std::string(text_.substr(at_ + 2, 2)), nullptr, 16));
            at_ += 4;
            break;
          default:
            c = e;
        }
      }
      value += c;
    }
    Expect("\"");
    return value;
  }

  bool Peek(std::string_view what) const { return text_.substr(at_, what.size()) == what; }
  void Expect(std::string_view what) {
    if (!Peek(what)) Fail("expected \"" + std::string(what) + "\"");
    at_ += what.size();
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("document not understood at byte " + std::to_string(at_) + ": " + what);
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

void AppendMember(std::string& out, const Member& member) {
  out += '"';
  out += member.name;
  out += "\" : ";
  if (member.quoted) {
    out += '"';
    base::AppendJsonEscaped(out, member.value);  // the program's escaping, so that only the reads differ
    out += '"';
  } else {
    out += member.value;
  }
}

std::string FormatFromMemory(const DocumentRecords& document) {
  std::string out = "{ ";
  for (const TopMember& top : document.members) {
    out += top.separator;
    if (!top.isSection) {
      AppendMember(out, top.member);
      continue;
    }
    out += '"';
    out += top.member.name;
    out += "\" : [";
    bool first = true;
    for (const Record& record : top.records) {
      if (!first) out += ',';
      first = false;
      out += "{ ";
      bool firstMember = true;
      for (const Member& member : record) {
        if (!firstMember) out += ',';
        firstMember = false;
        AppendMember(out, member);
      }
      out += "}\r\n";
    }
    out += ']';
  }
  out += "}\r\n";
  return out;
}

// The records of a document, checked to give its bytes back.
DocumentRecords RecordsOf(const std::string& bytes) {
  DocumentRecords records = DocumentParser(bytes).Parse();
  if (FormatFromMemory(records) != bytes) throw std::runtime_error("the floor does not give the same bytes");
  return records;
}

std::size_t CountRecords(const DocumentRecords& document) {
  std::size_t count = 0;
  for (const TopMember& top : document.members) count += top.records.size();
  return count;
}

// Times building one document's bytes, the real way or from memory.
template <typename Build>
void TimeBuild(benchmark::State& state, Build build) {
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string bytes = build();
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void TimeFromMemory(benchmark::State& state, const std::string& realBytes) {
  const DocumentRecords records = RecordsOf(realBytes);
  TimeBuild(state, [&records] { return FormatFromMemory(records); });
  state.counters["records"] = static_cast<double>(CountRecords(records));
}

void BM_MasterList(benchmark::State& state) {
  TimeBuild(state, [] { return MasterListBytes(Show()); });
}

void BM_MasterListMemory(benchmark::State& state) {
  TimeFromMemory(state, MasterListBytes(Show()));
}

void BM_EntriesSync(benchmark::State& state) {
  TimeBuild(state, [] { return EntriesSyncBytes(Show()); });
}

void BM_EntriesSyncMemory(benchmark::State& state) {
  TimeFromMemory(state, EntriesSyncBytes(Show()));
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_MasterList)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(kRepetitions);
BENCHMARK(BM_MasterListMemory)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(kRepetitions);
BENCHMARK(BM_EntriesSync)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(kRepetitions);
BENCHMARK(BM_EntriesSyncMemory)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(kRepetitions);

// Keeps the median CPU time of every benchmark, to print the ratios after the console report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Without colour: its escape codes would stand in front of the ratio lines that scripts look for.
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      else if (run.run_type == Run::RT_Iteration && !medians_.count(run.run_name.function_name))
        single_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    PrintRatio("master-list/memory", "BM_MasterList", "BM_MasterListMemory");
    PrintRatio("entries-sync/memory", "BM_EntriesSync", "BM_EntriesSyncMemory");
  }

 private:
  double TimeOf(const std::string& name) const {
    if (const auto it = medians_.find(name); it != medians_.end()) return it->second;
    if (const auto it = single_.find(name); it != single_.end()) return it->second;
    return 0;
  }
  void PrintRatio(const char* label, const std::string& work, const std::string& floor) const {
    const double workTime = TimeOf(work), floorTime = TimeOf(floor);
    if (workTime <= 0 || floorTime <= 0) return;
    // One decimal, the same on every locale.
    const long tenths = std::lround(workTime / floorTime * 10);
    std::cout << "ratio " << label << " " << tenths / 10 << "." << tenths % 10 << " (target <= 3)"
              << std::endl;
  }
  std::map<std::string, double> medians_;
  std::map<std::string, double> single_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
