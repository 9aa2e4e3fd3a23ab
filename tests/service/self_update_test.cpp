// The self-update: entry-name checks of the unpacker, and the whole download against the simulator with
// archives signed by a key pair made for the test. A refused archive changes nothing in the program
// folder and says why.

#include "service/self_update.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "service/update_archive.h"
#include "support/recording_host.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "update_test_key.h"

namespace {
namespace fs = std::filesystem;
using service::UpdateOutcome;

// Reads in binary, so archive bytes and CRLF pass unchanged. A file that cannot be opened yields
// an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Parent folders are made first, so fixtures can name nested paths such as lib/a.dll in one call.
void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// A zip archive with the given entries (names as they stand, "../" included).
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // The archive is built in a temporary file and returned as its bytes once it is complete.
  testsupport::TempDir temp;
  const fs::path file = temp / "a.zip";
  int error = 0;
  zip_t* archive = zip_open(file.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open");
  for (const auto& [name, data] : entries) {
    // With freep 0, libzip neither copies nor frees the buffer and reads it at zip_close. The
    // entries vector outlives that call, so the data stays valid.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    // Names are added as UTF-8 exactly as given, so "../" and backslashes reach the unpacker
    // unchanged.
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // Stored, so that the archive's size follows the entry's and a changed byte changes the entry.
    if (source == nullptr || index < 0 || zip_set_file_compression(archive, index, ZIP_CM_STORE, 0) < 0)
      throw std::runtime_error("zip_file_add " + name);
  }
  // zip_close writes the archive; the file is complete only after it succeeds.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  return ReadFile(file);
}

// Every file below a folder with its content, for "nothing changed" comparisons.
std::string Snapshot(const fs::path& folder) {
  // One line per entry: the path relative to the folder, then "=" and the content for a regular
  // file, or "/" for anything else. Any changed byte or added file therefore changes the string.
  std::string out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    out += fs::relative(entry.path(), folder).generic_string() +
           (entry.is_regular_file() ? "=" + ReadFile(entry.path()) : "/") + "\n";
  return out;
}

// Backslashes count as separators, and "." and empty parts drop out, while "..x" stays an ordinary
// name. Any ".." part is refused, even one that would stay inside, as in "lib\..\x". Absolute
// paths, drive letters, colons and empty names are refused too.
TEST(UpdateArchive, EntryNamesOutsideTheFolderAreRefused) {
  const struct {
    const char* name;
    const char* path;  // nullptr: refused
  } cases[] = {
      {"Strelio", "Strelio"},
      {"lib/x.dll", "lib/x.dll"},
      {"lib\\x.dll", "lib/x.dll"},
      {"./a//b", "a/b"},
      {"..x", "..x"},
      {"../Strelio", nullptr},
      {"lib/../../x", nullptr},
      {"lib\\..\\x", nullptr},
      {"..", nullptr},
      {"/etc/passwd", nullptr},
      {"\\Windows\\x.dll", nullptr},
      {"C:\\Windows\\x.dll", nullptr},
      {"C:x.dll", nullptr},
      {"x.exe:stream", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // nullopt marks a refused name.
    const std::optional<fs::path> path = service::SafeEntryPath(c.name);
    if (c.path == nullptr) {
      EXPECT_FALSE(path.has_value()) << c.name;
    } else {
      ASSERT_TRUE(path.has_value()) << c.name;
      EXPECT_EQ(path->generic_string(), c.path) << c.name;
    }
  }
}

TEST(UpdateArchive, UnpacksFilesAndFoldersAndRefusesWholeArchivesBeforeWriting) {
  testsupport::TempDir temp;
  const fs::path folder = temp / "prog";
  WriteFile(folder / "Strelio", "old");
  WriteFile(folder / "keep.txt", "keep");
  // "lib/" is a folder entry. keep.txt is not in the archive and must survive the unpacking.
  service::UnpackUpdateArchive(MakeZip({{"Strelio", "new"}, {"lib/", ""}, {"lib/a.dll", "A"}}), folder);
  EXPECT_EQ(ReadFile(folder / "Strelio"), "new");
  EXPECT_EQ(ReadFile(folder / "lib" / "a.dll"), "A");
  EXPECT_EQ(ReadFile(folder / "keep.txt"), "keep");

  // The bad name comes last: nothing before it may have been written.
  const std::string before = Snapshot(temp.Path());
  try {
    service::UnpackUpdateArchive(MakeZip({{"Strelio", "evil"}, {"../escaped", "x"}}), folder);
    FAIL() << "an archive with ../ was unpacked";
  } catch (const service::UpdateArchiveError& e) {
    // The message must quote the refused name.
    EXPECT_NE(std::string(e.what()).find("\"../escaped\""), std::string::npos) << e.what();
  }
  EXPECT_EQ(Snapshot(temp.Path()), before);

  // Bytes that are not a zip raise the same error type and also leave every file as it was.
  EXPECT_THROW(service::UnpackUpdateArchive("not a zip archive", folder), service::UpdateArchiveError);
  EXPECT_EQ(Snapshot(temp.Path()), before);
}

#ifndef _WIN32
// Without its execute bit the new program could not be started after the update.
TEST(UpdateArchive, EntriesPackedAsExecutableAreWrittenExecutable) {
  testsupport::TempDir temp;
  const fs::path made = temp / "modes.zip";
  int error = 0;
  zip_t* archive = zip_open(made.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  // The modes are Unix st_mode values in octal, regular file plus permission bits. With
  // ZIP_OPSYS_UNIX they sit in the upper 16 bits of the external attributes, hence mode << 16.
  const std::pair<const char*, zip_uint32_t> entries[] = {{"Strelio", 0100755}, {"notes.txt", 0100644}};
  for (const auto& [name, mode] : entries) {
    zip_source_t* source = zip_source_buffer(archive, "x", 1, 0);
    const zip_int64_t index = zip_file_add(archive, name, source, 0);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                               mode << 16),
              0);
  }
  ASSERT_EQ(zip_close(archive), 0);
  service::UnpackUpdateArchive(ReadFile(made), temp / "prog");
  const auto executable = [&](const char* name) {
    // Only the owner execute bit is tested: 0755 sets it and 0644 does not.
    return (fs::status(temp / "prog" / name).permissions() & fs::perms::owner_exec) != fs::perms::none;
  };
  EXPECT_TRUE(executable("Strelio"));
  EXPECT_FALSE(executable("notes.txt"));
}
#endif

// Only the host and port of the given address remain. Its path, with or without a trailing slash,
// is replaced by /download/ and the archive name.
TEST(UpdateDownloadUrl, TheAdministrationHostWithoutItsPath) {
  EXPECT_EQ(service::UpdateDownloadUrl("admin.velkaro.de/ajax"),
            "http://admin.velkaro.de/download/Strelio.zip");
  EXPECT_EQ(service::UpdateDownloadUrl("127.0.0.1:8085/ajax/"), "http://127.0.0.1:8085/download/Strelio.zip");
  EXPECT_EQ(service::UpdateDownloadUrl("host"), "http://host/download/Strelio.zip");
}

// A program folder with the running program, and the simulator serving what the test publishes.
class SelfUpdateTest : public ::testing::Test {
 protected:
  // proxy.txt is never in an archive, and it shows that unpacking leaves unrelated files alone.
  void SetUp() override {
    WriteFile(temp_ / "prog" / "Strelio", "old program");
    WriteFile(temp_ / "prog" / "proxy.txt", "proxy\n8080\n");
    fs::create_directories(temp_ / "sim");
    ASSERT_EQ(sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path()), "");
  }
  void TearDown() override { EXPECT_TRUE(sim_.Stop()); }

  // The old .sig is removed first, so a case published without a signature cannot pick up the
  // previous case's file.
  void Publish(const std::string& archive, const std::optional<std::string>& signature) {
    WriteFile(temp_ / "sim" / "download" / "Strelio.zip", archive);
    fs::remove(temp_ / "sim" / "download" / "Strelio.zip.sig");
    if (signature) WriteFile(temp_ / "sim" / "download" / "Strelio.zip.sig", *signature);
  }

  // Each call builds a fresh environment. The callbacks record into the fixture fields instead of
  // starting or ending anything real.
  service::UpdateEnvironment Environment() {
    service::UpdateEnvironment environment;
    environment.programFile = temp_ / "prog" / "Strelio";
    environment.downloadUrl =
        service::UpdateDownloadUrl("127.0.0.1:" + std::to_string(sim_.Port()) + "/ajax");
    environment.trustedKeys = {key_.Public()};
    environment.newClient = [] { return service::NewHttpClient({"1.0.0.1", "", 0}); };
    environment.showProgress = [this](std::int64_t maximum, std::int64_t position) {
      progress_.emplace_back(maximum, position);
    };
    // The content of the started file is stored, so a test can tell whether the new program or the
    // old one was started.
    environment.startProgram = [this](const fs::path& program) { started_.push_back(ReadFile(program)); };
    environment.endProgram = [this] { ++ended_; };
    return environment;
  }

  UpdateOutcome Run() { return service::DownloadUpdate(Environment(), host_); }

  // Refused or failed: the program folder is as it was, but for the removed download, and one message.
  void ExpectNothingChanged(const std::string& before, const std::string& messagePart) {
    EXPECT_EQ(Snapshot(temp_ / "prog"), before);
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(ended_, 0);
    ASSERT_EQ(host_.Messages().size(), 1u);
    EXPECT_NE(host_.Messages()[0].find(messagePart), std::string::npos) << host_.Messages()[0];
  }

  testsupport::TempDir temp_;
  testsupport::SimProcess sim_;
  testsupport::TestUpdateKey key_;
  testsupport::RecordingHost host_;
  // Pairs of (maximum, position) in the order showProgress was called.
  std::vector<std::pair<std::int64_t, std::int64_t>> progress_;
  std::vector<std::string> started_;
  int ended_ = 0;
};

// After success the new program is in place, the old one remains under the same name with
// "_updated" appended, and the downloaded archive is kept as update.zip.
TEST_F(SelfUpdateTest, SignedArchiveReplacesTheProgramAndLeavesTheOldOneBeside) {
  // Big enough for the progress bar to count (three steps of 10000 bytes).
  const std::string program = "new program " + std::string(30000, 'x');
  const std::string archive = MakeZip({{"Strelio", program}, {"lib/extra.dll", "extra"}});
  Publish(archive, key_.Sign(archive));

  EXPECT_EQ(Run(), UpdateOutcome::Started);
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_EQ(ReadFile(temp_ / "prog" / "Strelio"), program);
  EXPECT_EQ(ReadFile(temp_ / "prog" / "Strelio_updated"), "old program");
  EXPECT_EQ(ReadFile(temp_ / "prog" / "lib" / "extra.dll"), "extra");
  EXPECT_EQ(ReadFile(temp_ / "prog" / "proxy.txt"), "proxy\n8080\n");
  EXPECT_EQ(ReadFile(temp_ / "prog" / "update.zip"), archive);
  EXPECT_EQ(started_, std::vector<std::string>{program});
  EXPECT_EQ(ended_, 1);
  // Bar at 0, the transfer in steps of 10000 bytes up to the announced size, then full.
  ASSERT_GE(progress_.size(), 2u);
  EXPECT_EQ(progress_.front(), std::make_pair(std::int64_t{0}, std::int64_t{0}));
  EXPECT_EQ(progress_.back(), std::make_pair(std::int64_t{100}, std::int64_t{100}));
  // The announced size is divided by 10000 in integer division. A 30150-byte archive gives 3, and
  // the test looks for the pair (3, 3).
  const auto announcedMax = static_cast<std::int64_t>(archive.size()) / 10000;
  EXPECT_NE(std::find(progress_.begin(), progress_.end(), std::make_pair(announcedMax, announcedMax)),
            progress_.end());
}

// Every case must end in Refused with the same signature message, and prog must stay byte for byte
// as it was.
TEST_F(SelfUpdateTest, ArchivesWithoutAValidSignatureAreRefused) {
  const std::string archive = MakeZip({{"Strelio", "new program"}});
  testsupport::TestUpdateKey stranger;
  std::string tampered = archive;
  // Because the entry is stored, its text appears verbatim. Changing one byte keeps the archive
  // readable but no longer matches the signature.
  tampered[tampered.find("new program")] = 'N';  // stored uncompressed: the entry's bytes change
  const struct {
    const char* what;
    std::string published;
    std::optional<std::string> signature;
  } cases[] = {
      {"tampered after signing", tampered, key_.Sign(archive)},
      {"signed by another key", archive, stranger.Sign(archive)},
      {"no signature published", archive, std::nullopt},
      {"signature cut short", archive, key_.Sign(archive).substr(0, 63)},
  };
  // One snapshot is taken before all the cases; each case must leave prog exactly like this.
  const std::string before = Snapshot(temp_ / "prog");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Records are cleared per case, so ExpectNothingChanged sees only this case's single message.
    host_.ClearRecords();
    Publish(c.published, c.signature);
    EXPECT_EQ(Run(), UpdateOutcome::Refused);
    ExpectNothingChanged(before, "keine g\xFCltige Signatur");
  }
}

// The signature is valid here, so the refusal can only come from the entry name.
TEST_F(SelfUpdateTest, SignedArchiveWithEntriesOutsideTheProgramFolderIsRefused) {
  const std::string archive = MakeZip({{"Strelio", "new program"}, {"../outside.txt", "x"}});
  Publish(archive, key_.Sign(archive));
  const std::string before = Snapshot(temp_.Path() / "prog");
  EXPECT_EQ(Run(), UpdateOutcome::Refused);
  ExpectNothingChanged(before, "unzul\xE4ssigen Dateinamen: \"../outside.txt\"");
  // The "../" target in the temp root must never have been created.
  EXPECT_FALSE(fs::exists(temp_ / "outside.txt"));
}

// The archive lacks the program file, so the replaced startProgram throws. DownloadUpdate must
// return Failed, restore the old program from its "_updated" copy, and show the exception text
// quoted after "Fehler: ". endProgram must never be called.
TEST_F(SelfUpdateTest, FailureAfterTheMovePutsTheOldProgramBack) {
  // A signed archive without the program file: the start fails, the old file comes back.
  const std::string archive = MakeZip({{"readme.txt", "r"}});
  Publish(archive, key_.Sign(archive));
  service::UpdateEnvironment environment = Environment();
  // This replaces the recording callback and throws only when the program file is missing after
  // unpacking.
  environment.startProgram = [](const fs::path& program) {
    if (!fs::exists(program)) throw std::runtime_error("Datei nicht gefunden");
  };
  EXPECT_EQ(service::DownloadUpdate(environment, host_), UpdateOutcome::Failed);
  EXPECT_EQ(ReadFile(temp_ / "prog" / "Strelio"), "old program");
  EXPECT_FALSE(fs::exists(temp_ / "prog" / "Strelio_updated"));
  EXPECT_EQ(host_.Messages(), std::vector<std::string>{"Fehler: \"Datei nicht gefunden\""});
  EXPECT_EQ(ended_, 0);
}

// A transport failure returns TransportFailed, shows no message and changes nothing in prog.
TEST_F(SelfUpdateTest, TransportFailureEndsSilently) {
  service::UpdateEnvironment environment = Environment();
  // A URL on port 1 of the local host stands for an address that nothing serves.
  environment.downloadUrl = "http://127.0.0.1:1/download/Strelio.zip";
  const std::string before = Snapshot(temp_ / "prog");
  EXPECT_EQ(service::DownloadUpdate(environment, host_), UpdateOutcome::TransportFailed);
  EXPECT_TRUE(host_.Messages().empty());
  EXPECT_EQ(Snapshot(temp_ / "prog"), before);
}

// A client that delivers a body of a given size while announcing another, as a broken proxy might.
class AnnouncingClient : public service::HttpClient {
 public:
  // Sizes are kept apart, so a test can announce one size and deliver another.
  AnnouncingClient(std::string body, std::string signature, std::int64_t announced)
      : body_(std::move(body)), signature_(std::move(signature)), announced_(announced) {}
  // Every Get returns the signature and every GetToFile writes the archive. Fetching either one
  // needs no server.
  std::string Get(const service::HttpRequest&) override { return signature_; }
  void GetToFile(const service::HttpRequest& request, const fs::path& target) override {
    // Reports progress once before writing, with the announced size as maximum and the true body
    // size as position.
    if (request.progress) request.progress(announced_, static_cast<std::int64_t>(body_.size()));
    WriteFile(target, body_);
  }
  std::string PostMultipart(const service::HttpRequest&) override { return {}; }
  std::int64_t LastBodySize() const override { return 0; }

 private:
  std::string body_, signature_;
  std::int64_t announced_;
};

// The cases show the rule: both sizes are divided by 10000 and must match. A 25xxx-byte archive
// gives 2. Announcing 29999 or 20000 also gives 2 and is accepted. Announcing 30000 gives 3 and is
// refused. Announcing 0 matches only an archive under 10000 bytes, since 0 equals 0.
TEST(SelfUpdateSize, TheDownloadMustMatchTheAnnouncedSizeInStepsOf10000Bytes) {
  testsupport::TestUpdateKey key;
  // An archive of 25,xxx bytes: whole steps of 10000 bytes decide, not the byte count.
  const std::string archive = MakeZip({{"Strelio", std::string(25000, 'p')}});
  // Refused cases announce this size plus or minus one full step.
  const auto size = static_cast<std::int64_t>(archive.size());
  const std::string small = MakeZip({{"Strelio", "p"}});
  const struct {
    const char* what;
    // A reference, which is enough because both archives outlive the loop.
    const std::string& body;
    std::int64_t announced;
    bool accepted;
  } cases[] = {
      {"exact size", archive, size, true},
      {"less than 10000 bytes more, same step", archive, 29999, true},
      {"less than 10000 bytes less, same step", archive, 20000, true},
      {"10000 bytes more", archive, size + 10000, false},
      {"10000 bytes less", archive, size - 10000, false},
      {"one byte into the next step", archive, 30000, false},
      {"no size announced, archive under 10000 bytes", small, 0, true},
      {"no size announced, archive of 25,xxx bytes", archive, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir temp;
    WriteFile(temp / "Strelio", "old");
    testsupport::RecordingHost host;
    service::UpdateEnvironment environment;
    environment.programFile = temp / "Strelio";
    environment.downloadUrl = "http://unused/download/Strelio.zip";
    environment.trustedKeys = {key.Public()};
    // Each body is signed with the trusted key, so only the size check can refuse it.
    const std::string signature = key.Sign(c.body);
    environment.newClient = [&] {
      return std::make_unique<AnnouncingClient>(c.body, signature, c.announced);
    };
    // Does nothing, so an accepted case reaches Started without any real program.
    environment.startProgram = [](const fs::path&) {};
    const UpdateOutcome outcome = service::DownloadUpdate(environment, host);
    if (c.accepted) {
      EXPECT_EQ(outcome, UpdateOutcome::Started);
      EXPECT_TRUE(host.Messages().empty());
    } else {
      EXPECT_EQ(outcome, UpdateOutcome::Refused);
      // A refusal shows exactly one message, the text DownloadSizeMessage returns, and keeps the
      // old program without an "_updated" copy.
      EXPECT_EQ(host.Messages(), std::vector<std::string>{service::DownloadSizeMessage()});
      EXPECT_EQ(ReadFile(temp / "Strelio"), "old");
      EXPECT_FALSE(fs::exists(temp / "Strelio_updated"));
    }
  }
}

}  // namespace
