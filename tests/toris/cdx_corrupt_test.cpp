// Damaged indexes: every fault is a DbfError naming the file, never a crash, a hang or a read outside the
// buffer.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "cdx_test_util.h"
#include "toris/dbf/cdx_index.h"

namespace {

using namespace toris::dbf;
using cdxtest::FixturePath;

const char* const kName = "791841011VAPR.CDX";

// Offsets in the fixture (see TAGS.md): STARTFOLGE header 0x600 with root branch 0xE00 over leaves
// 0xA00, 0xC00, 0x1000, 0x1200; KOPFNR header 0x1400 with root leaf 0x1800.
constexpr uint32_t kStartfolgeHeader = 0x600;
constexpr uint32_t kStartfolgeRoot = 0xE00;
constexpr uint32_t kStartfolgeLeaf = 0xA00;
constexpr uint32_t kKopfnrLeaf = 0x1800;

void OpenAndWalkAll(const std::vector<uint8_t>& bytes) {
  const CdxIndex index = CdxIndex::FromBytes(bytes, kName);
  for (const CdxTagInfo& tag : index.Tags()) index.Walk(tag);
}

void PutLe32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutBe32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> apply;
};

TEST(CdxCorrupt, EveryDamageIsAnErrorNamingTheFile) {
  const std::vector<uint8_t> good = cdxtest::ReadFile(FixturePath(kName));
  ASSERT_NO_THROW(OpenAndWalkAll(good));
  const uint32_t childOfRoot = kStartfolgeRoot + 12 + 37 + 4;  // first child pointer of STARTFOLGE's root
  const std::vector<Damage> cases = {
      {"empty file", [](auto& f) { f.clear(); }},
      {"cut inside the directory header", [](auto& f) { f.resize(100); }},
      {"cut after the directory header", [](auto& f) { f.resize(1024); }},
      {"cut before the last page", [](auto& f) { f.resize(f.size() - 512); }},
      {"cut by one byte", [](auto& f) { f.resize(f.size() - 1); }},
      {"directory root outside the file", [](auto& f) { PutLe32(f, 0, 0x40000000); }},
      {"root pointer outside the file", [](auto& f) { PutLe32(f, kStartfolgeHeader, 0x7FFFFE00); }},
      {"root pointer off the page grid", [](auto& f) { PutLe32(f, kStartfolgeHeader, kStartfolgeRoot + 3); }},
      {"root pointer into the directory header", [](auto& f) { PutLe32(f, kStartfolgeHeader, 0); }},
      {"node pointing to itself", [&](auto& f) { PutBe32(f, childOfRoot, kStartfolgeRoot); }},
      {"two entries pointing to one page", [&](auto& f) { PutBe32(f, childOfRoot + 45, kStartfolgeLeaf); }},
      {"leaf key count too large", [](auto& f) { f[kKopfnrLeaf + 2] = 0xFF, f[kKopfnrLeaf + 3] = 0x7F; }},
      {"branch key count too large", [](auto& f) { f[kStartfolgeRoot + 2] = 12; }},
      {"branch without keys", [](auto& f) { f[kStartfolgeRoot + 2] = 0; }},
      {"record mask not matching its bits", [](auto& f) { f[kKopfnrLeaf + 20] = 17; }},
      {"bit widths wider than the entry", [](auto& f) { f[kKopfnrLeaf + 23] = 2; }},
      {"unknown page attributes", [](auto& f) { f[kKopfnrLeaf] = 7; }},
      {"root not marked as root", [](auto& f) { f[kKopfnrLeaf] = 2; }},
      {"broken sibling chain", [](auto& f) { PutLe32(f, kStartfolgeLeaf + 8, 0x1200); }},
      {"key length zero", [](auto& f) { f[kStartfolgeHeader + 12] = 0, f[kStartfolgeHeader + 13] = 0; }},
      {"key length beyond 240", [](auto& f) { f[kStartfolgeHeader + 12] = 250; }},
      {"expression beyond the header", [](auto& f) { f[kStartfolgeHeader + 511] = 0x02; }},
      {"unknown sort direction", [](auto& f) { f[kStartfolgeHeader + 502] = 2; }},
      {"first key of a leaf claiming shared bytes",
       [](auto& f) { f[kKopfnrLeaf + 24 + 2] |= 0x04; }},  // duplicate bits of entry 0 (18 record bits)
      {"parent key not the last key of its child", [&](auto& f) { f[kStartfolgeRoot + 12] ^= 0x01; }},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bytes = good;
    d.apply(bytes);
    try {
      OpenAndWalkAll(bytes);
      ADD_FAILURE() << "no error";
    } catch (const DbfError& e) {
      EXPECT_NE(std::string(e.what()).find(kName), std::string::npos) << e.what();
    }
  }
}

TEST(CdxCorrupt, RandomDamageNeverEscapesAsAnythingButDbfError) {
  const std::vector<uint8_t> good = cdxtest::ReadFile(FixturePath(kName));
  std::mt19937 rng(1234);
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> bytes = good;
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    if (round % 10 == 0) bytes.resize(rng() % bytes.size());
    try {
      OpenAndWalkAll(bytes);
    } catch (const DbfError&) {
    }
  }
}

}  // namespace
