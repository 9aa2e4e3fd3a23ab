// Runs the built support tool toris-dbf on copies of the CDX fixtures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "toris/dbf/cdx_index.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(BRANTEL_FIXTURES_DIR) / "cdx";

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// The tool's output with Windows line ends read as "\n".
std::string ReadText(const fs::path& path) {
  std::vector<uint8_t> bytes = ReadAll(path);
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(static_cast<char>(bytes[i]));
  }
  return text;
}

// Command-line text: Windows hands the tool its arguments in the ANSI code page, elsewhere they are UTF-8.
#ifdef _WIN32
const std::string kUUmlautCapital = "\xDC";  // Ü
const std::string kYAcuteCapital = "\xDD";   // Ý
#else
const std::string kUUmlautCapital = "\xC3\x9C";
const std::string kYAcuteCapital = "\xC3\x9D";
#endif

struct ToolResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& arg) {
#ifdef _WIN32
  return "\"" + arg + "\"";
#else
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

ToolResult RunTool(const testsupport::TempDir& dir, const std::vector<std::string>& args) {
  std::string command = Quote(std::string(BRANTEL_BIN_DIR) + "/toris-dbf");
  for (const std::string& arg : args) command += " " + Quote(arg);
  fs::path outFile = dir / "tool.out";
  fs::path errFile = dir / "tool.err";
  command += " >" + Quote(outFile.string()) + " 2>" + Quote(errFile.string());
#ifdef _WIN32
  command = "\"" + command + "\"";
#endif
  int status = std::system(command.c_str());
  ToolResult result;
#ifdef _WIN32
  result.exitCode = status;
#else
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  result.out = ReadText(outFile);
  result.err = ReadText(errFile);
  return result;
}

// Copies the four fixture tables (and the two indexes) into `dir`.
void CopyFixtures(const testsupport::TempDir& dir) {
  for (const char* name : {"791841011VAPR.DBF", "791841011VAPR.CDX", "791841011VAFA.DBF", "791841011VAFA.CDX",
                           "791841011PF.DBF"}) {
    fs::copy_file(kFixtures / name, dir / name);
  }
}

// The raw table, read independently of the engine: records and the field positions.
struct RawTable {
  std::vector<std::vector<uint8_t>> records;
  std::map<std::string, std::pair<size_t, size_t>> fields;  // name -> offset, length

  explicit RawTable(const fs::path& path) {
    std::vector<uint8_t> data = ReadAll(path);
    uint32_t count = data[4] | (data[5] << 8) | (data[6] << 16) | (static_cast<uint32_t>(data[7]) << 24);
    size_t headerLength = data[8] | (data[9] << 8);
    size_t recordLength = data[10] | (data[11] << 8);
    size_t offset = 1;
    for (size_t pos = 32; data[pos] != 0x0D; pos += 32) {
      std::string name(reinterpret_cast<const char*>(&data[pos]),
                       strnlen(reinterpret_cast<const char*>(&data[pos]), 11));
      fields[name] = {offset, data[pos + 16]};
      offset += data[pos + 16];
    }
    for (uint32_t i = 0; i < count; ++i) {
      auto begin = data.begin() + static_cast<std::ptrdiff_t>(headerLength + i * recordLength);
      records.emplace_back(begin, begin + static_cast<std::ptrdiff_t>(recordLength));
    }
  }
  std::string Field(size_t index, const std::string& name) const {
    auto [offset, length] = fields.at(name);
    return std::string(records[index].begin() + static_cast<std::ptrdiff_t>(offset),
                       records[index].begin() + static_cast<std::ptrdiff_t>(offset + length));
  }
};

// Record numbers printed by "walk", one per line at the start.
std::vector<uint32_t> WalkedRecords(const std::string& output) {
  std::vector<uint32_t> recnos;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) recnos.push_back(static_cast<uint32_t>(std::stoul(line)));
  return recnos;
}

TEST(TorisDbfTool, InfoListsFieldsAndTags) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  ToolResult r = RunTool(dir, {"info", (dir / "791841011VAPR.DBF").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Version:          0x03"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Datens\xC3\xA4tze:       122 (davon 4 gel\xC3\xB6scht)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PSTARTNAM   C"), std::string::npos);
  EXPECT_NE(r.out.find("7 Tags"), std::string::npos);
  const char* expressions[] = {"PRNUM+ABTEILUNG+PSTARTNAM",
                               "KOPFNR",
                               "RPNR+PRNUM",
                               "UPPER(PFNAM)",
                               "PRNUM+ABTEILUNG+STR(STARTNUM,4)",
                               "PRNUM+ABTEILUNG+KOPFNR",
                               "PRNUM+ABTEILUNG+STR(PLATZ,3)"};
  const char* tags[] = {"STARTFOLGE", "KOPFNR", "RPNR", "PFNAM", "STARTNUM", "BEREIT", "PLATZAB"};
  size_t last = 0;
  for (int i = 0; i < 7; ++i) {
    // Tags in creation order, each followed by its key expression.
    size_t at = r.out.find(std::to_string(i + 1) + "  " + tags[i] + "\n", last);
    ASSERT_NE(at, std::string::npos) << tags[i] << "\n" << r.out;
    EXPECT_EQ(r.out.find(std::string("Schl\xC3\xBCssel:  ") + expressions[i] + "\n", at),
              r.out.find("Schl\xC3\xBCssel:", at))
        << tags[i];
    last = at;
  }
  EXPECT_NE(r.out.find("FOR:        SBEREIT <> \"-\""), std::string::npos);
  EXPECT_NE(r.out.find("Merkmale:   DESCENDING"), std::string::npos);
  EXPECT_NE(r.out.find("Typ C, L\xC3\xA4nge 37"), std::string::npos);

  ToolResult pf = RunTool(dir, {"info", (dir / "791841011PF.DBF").string()});
  EXPECT_EQ(pf.exitCode, 0);
  EXPECT_NE(pf.out.find("Kein Strukturindex"), std::string::npos) << pf.out;
}

TEST(TorisDbfTool, WalkFollowsTheTagOrder) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  RawTable vapr(dir / "791841011VAPR.DBF");
  struct Case {
    const char* tag;
    std::vector<const char*> keyFields;
    bool descending;
  };
  const Case cases[] = {
      {"STARTFOLGE", {"PRNUM", "ABTEILUNG", "PSTARTNAM"}, false},
      {"kopfnr", {"KOPFNR"}, false},
      {"PLATZAB", {"PRNUM", "ABTEILUNG", "PLATZ"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // Expected: (key, record number) ascending, reversed for a descending tag. PLATZ is right-aligned
    // like STR(PLATZ,3), so its stored bytes sort like the key.
    std::vector<std::pair<std::string, uint32_t>> keys;
    for (size_t i = 0; i < vapr.records.size(); ++i) {
      std::string key;
      for (const char* f : c.keyFields) key += vapr.Field(i, f);
      keys.emplace_back(key, static_cast<uint32_t>(i + 1));
    }
    std::sort(keys.begin(), keys.end());
    if (c.descending) std::reverse(keys.begin(), keys.end());
    std::vector<uint32_t> expected;
    for (const auto& k : keys) expected.push_back(k.second);

    ToolResult r = RunTool(dir, {"walk", (dir / "791841011VAPR.DBF").string(), c.tag});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(WalkedRecords(r.out), expected);
  }
  // Keys are shown; a deleted record carries its mark.
  ToolResult r = RunTool(dir, {"walk", (dir / "791841011VAPR.DBF").string(), "STARTFOLGE"});
  EXPECT_NE(r.out.find("\n     11 * \""), std::string::npos) << r.out;
  // A numeric key is decoded.
  ToolResult numeric = RunTool(dir, {"walk", (dir / "791841011VAFA.DBF").string(), "STARTNUM"});
  ASSERT_EQ(numeric.exitCode, 0) << numeric.err;
  EXPECT_EQ(WalkedRecords(numeric.out).size(), 12u);
  EXPECT_EQ(numeric.out.find('"'), std::string::npos) << numeric.out;

  ToolResult unknown = RunTool(dir, {"walk", (dir / "791841011VAPR.DBF").string(), "NOTAG"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("STARTFOLGE"), std::string::npos) << unknown.err;
}

TEST(TorisDbfTool, DumpShowsRecordsDeletionMarksAndOemText) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  ToolResult raw = RunTool(dir, {"dump", (dir / "791841011VAPR.DBF").string()});
  ASSERT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_NE(raw.out.find("Satz 11 * gel\xC3\xB6scht\n"), std::string::npos);
  EXPECT_NE(raw.out.find("Satz 12\n"), std::string::npos);
  EXPECT_NE(raw.out.find("\\x81"), std::string::npos);  // CP850 ü shown as a byte without --oem
  EXPECT_NE(raw.out.find("\\x11"), std::string::npos);  // SBEREIT chr(17)
  ToolResult oem = RunTool(dir, {"dump", (dir / "791841011VAPR.DBF").string(), "--oem"});
  ASSERT_EQ(oem.exitCode, 0) << oem.err;
  EXPECT_NE(oem.out.find("\xC3\xBC"), std::string::npos);  // ü in UTF-8
  EXPECT_EQ(oem.out.find("\\x81"), std::string::npos);
}

TEST(TorisDbfTool, SetWritesThroughTheIndexAndCheckAgrees) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  fs::path table = dir / "791841011VAPR.DBF";
  ToolResult before = RunTool(dir, {"check", table.string()});
  ASSERT_EQ(before.exitCode, 0) << before.out << before.err;
  EXPECT_NE(before.out.find("alle 7 Tags stimmen"), std::string::npos) << before.out;

  // New horse name and start number: STARTFOLGE, PFNAM and STARTNUM keys move.
  ToolResult set = RunTool(dir, {"set", table.string(), "5", "PSTARTNAM=ZZ" + kUUmlautCapital + "BERMUT",
                                 "PFNAM=" + kYAcuteCapital + "bermut", "STARTNUM=99", "--oem"});
  ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
  RawTable vapr(table);
  EXPECT_EQ(vapr.Field(4, "PSTARTNAM"), std::string("ZZ\x9A"
                                                    "BERMUT") +
                                            std::string(22, ' '));  // CP850 Ü
  EXPECT_EQ(vapr.Field(4, "STARTNUM"), "  99");

  ToolResult after = RunTool(dir, {"check", table.string()});
  EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
  ToolResult walk = RunTool(dir, {"walk", table.string(), "PFNAM"});
  EXPECT_EQ(WalkedRecords(walk.out).back(), 5u)
      << walk.out;  // "\xED..." (CP850 Ý) sorts after every other name

  // Refusals: unknown field, record out of range, a value that does not fit. Nothing changes.
  std::vector<uint8_t> dbfBefore = ReadAll(table);
  std::vector<uint8_t> cdxBefore = ReadAll(dir / "791841011VAPR.CDX");
  EXPECT_EQ(RunTool(dir, {"set", table.string(), "5", "NOFIELD=1"}).exitCode, 1);
  EXPECT_EQ(RunTool(dir, {"set", table.string(), "999", "PLATZ=1"}).exitCode, 1);
  EXPECT_EQ(RunTool(dir, {"set", table.string(), "5", "PLATZ=12345"}).exitCode, 1);
  EXPECT_EQ(ReadAll(table), dbfBefore);
  EXPECT_EQ(ReadAll(dir / "791841011VAPR.CDX"), cdxBefore);
}

// Swaps the record numbers of the first and the last entry of the KOPFNR tag's root leaf.
void SwapKopfnrRecords(const fs::path& cdxPath) {
  std::vector<uint8_t> bytes = ReadAll(cdxPath);
  toris::dbf::CdxIndex index = toris::dbf::CdxIndex::Open(cdxPath);
  const toris::dbf::CdxTagInfo* tag = index.FindTag("KOPFNR");
  ASSERT_NE(tag, nullptr);
  uint8_t* page = bytes.data() + tag->rootOffset;
  ASSERT_EQ(page[0], 3);  // a root that is a leaf
  int count = page[2] | (page[3] << 8);
  uint32_t mask = page[14] | (page[15] << 8) | (page[16] << 16) | (static_cast<uint32_t>(page[17]) << 24);
  int width = page[23];
  auto entryAt = [&](int i) { return page + 24 + i * width; };
  auto read = [&](int i) {
    uint64_t v = 0;
    for (int k = 0; k < width; ++k) v |= static_cast<uint64_t>(entryAt(i)[k]) << (8 * k);
    return v;
  };
  auto write = [&](int i, uint64_t v) {
    for (int k = 0; k < width; ++k) entryAt(i)[k] = static_cast<uint8_t>(v >> (8 * k));
  };
  uint64_t first = read(0), lastEntry = read(count - 1);
  write(0, (first & ~uint64_t{mask}) | (lastEntry & mask));
  write(count - 1, (lastEntry & ~uint64_t{mask}) | (first & mask));
  WriteAll(cdxPath, bytes);
}

TEST(TorisDbfTool, CheckFindsACorruptedIndex) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  SwapKopfnrRecords(dir / "791841011VAPR.CDX");
  ToolResult r = RunTool(dir, {"check", (dir / "791841011VAPR.DBF").string()});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("KOPFNR"), std::string::npos) << r.out;

  ToolResult pf = RunTool(dir, {"check", (dir / "791841011PF.DBF").string()});
  EXPECT_EQ(pf.exitCode, 0) << pf.out << pf.err;
}

TEST(TorisDbfTool, UsageAndFileErrors) {
  testsupport::TempDir dir;
  CopyFixtures(dir);
  std::string table = (dir / "791841011VAPR.DBF").string();
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* mentions;
  };
  const std::vector<Case> cases = {
      {{}, 2, "Aufruf:"},
      {{"list", table}, 2, "Unbekannter Befehl"},
      {{"info"}, 2, "Zu wenige"},
      {{"info", table, "extra"}, 2, "Zu viele"},
      {{"dump", table, "--utf16"}, 2, "Unbekannte Option"},
      {{"walk", table}, 2, "Zu wenige"},
      {{"set", table, "5"}, 2, "Zu wenige"},
      {{"set", table, "x", "PLATZ=1"}, 2, "Satznummer"},
      {{"set", table, "0", "PLATZ=1"}, 2, "Satznummer"},
      {{"set", table, "5", "PLATZ"}, 2, "FELD=WERT"},
      {{"info", (dir / "FEHLT.DBF").string()}, 1, "Fehler:"},
      {{"check", (dir / "FEHLT.DBF").string()}, 1, "Fehler:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    ToolResult r = RunTool(dir, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  }
  ToolResult help = RunTool(dir, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("toris-dbf check TABELLE.DBF"), std::string::npos);
}

}  // namespace
