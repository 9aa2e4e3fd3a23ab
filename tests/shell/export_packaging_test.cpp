/*
 * Checks how an export run becomes an upload: the competition code and keys built from number,
 * phase letter and section; whether the operator is asked to mark a start list as preliminary; and
 * the packaging into one deflated zip plus a .job file in the upload folder, with copies to XML
 * channel folders and partner folders. The fixture wires a PackagingContext to a temp program
 * folder, a cache/upload place, a two-row grid, a fixed clock and counters for the worker and
 * watcher hooks. Run builds a document for three competitors of whom none has ridden, and Expected
 * serializes it with SaveToFile so tests can compare the packaged bytes exactly.
 */
#include "shell/export_packaging.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <sstream>

#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Binary mode, so CRLF line ends and Latin-1 bytes compare exactly with what the code under test
// wrote.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before the caller goes on.
  std::ofstream(path, std::ios::binary) << text;
}

// Not recursive, and in directory order; callers only count the result or take element 0 after
// asserting there is exactly one.
std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) found.push_back(entry.path());
  return found;
}

// Rows start off automatic; the preliminary tests switch row 0 ("12/1") to automatic where a case
// needs it.
toris::GridRow Row(const std::string& key) {
  toris::GridRow row;
  row.cells[toris::kKeyColumn] = key;
  toris::SetRowAutomatic(row, false);
  return row;
}

struct PackagingTest : ::testing::Test {
  testsupport::TempDir temp;
  testsupport::RecordingHost host;
  MainState state;
  toris::CompetitionGrid grid;
  PackagingContext context;
  // Counts calls of context.jobHooks.startWorker and switchWatcherOn, so tests can check that
  // packaging started the worker once and switched the watcher on.
  int workerStarts = 0;
  int watcherOn = 0;

  PackagingTest() {
    fs::create_directories(temp / "program");
    state.ProjectId = "p17";
    // Row 0 has the key "12/1", the one Run("12", "1") refers to; row 1 is "14".
    grid.rows = {Row("12/1"), Row("14")};
    context.state = &state;
    context.grid = &grid;
    context.host = &host;
    context.programFolder = temp / "program";
    // Cache folder, upload folder inside it, and the admin base that ArchiveJobAndCleanUp passes
    // again to UploadJobText for the expected job text.
    context.jobPlace = {temp / "cache", temp / "cache" / "upload", "sim/ajax"};
    context.jobHooks.startWorker = [this] { ++workerStarts; };
    context.jobHooks.switchWatcherOn = [this] { ++watcherOn; };
    // A fixed now, so every packaging call in a test sees the same time.
    context.now = [] { return 46024.5; };
  }

  // A start list of three of whom nobody has ridden yet.
  results::ExportRun Run(const std::string& number, const std::string& section, bool headerOnly = false) {
    results::ExportRun run;
    run.headerOnly = headerOnly;
    run.document = std::make_unique<results::TResultsProvider>();
    // The literal is split because a \x escape takes every hex digit after it, and "f" would
    // otherwise join the byte escape.
    run.document->name =
        "Springpferdepr\xFC"
        "fung Kl. L";
    for (int i = 0; i < 3; ++i) run.document->Competitors.Add();
    // total equal to remains is what "nobody has ridden yet" means to AskPreliminary;
    // NoQuestionOnceSomebodyHasRidden lowers remains to 2.
    run.document->total = 3;
    run.document->remains = 3;
    run.state.Number = number;
    run.state.Section = section;
    run.state.ScoringKind = "A";
    // For number "12", section "1" and no phase letter this is "12_1", the name the job file gets.
    run.document->clabb = CompetitionCode(run.state);
    return run;
  }

  // The bytes SaveToFile writes for the document.
  std::string Expected(const results::ExportRun& run) {
    // Written beside the program folder, so the reference file never counts as an XML left behind
    // by packaging.
    const fs::path reference = temp / "reference.xml";
    run.document->SaveToFile(reference);
    return ReadFile(reference);
  }

  fs::path UploadFolder() const { return temp / "cache" / "upload"; }
};

// The code joins number and phase letter, then "_" and the section; the channel key uses "/"
// instead; the state key drops the phase letter; an empty section drops the separator too.
TEST_F(PackagingTest, Keys) {
  results::ExportState s;
  s.Number = "12";
  s.PhaseLetter = "S";
  s.Section = "2";
  EXPECT_EQ(CompetitionCode(s), "12S_2");
  EXPECT_EQ(ChannelKey(s), "12S/2");
  EXPECT_EQ(StateKey(s), "12/2");
  s.Section.clear();
  EXPECT_EQ(CompetitionCode(s), "12S");
  EXPECT_EQ(StateKey(s), "12");
}

TEST_F(PackagingTest, PreliminaryQuestion) {
  struct Case {
    const char* name;
    bool automatic;
    std::vector<std::string>* list;  // where the service reports 12/1
    bool answer;
    bool asked;
    bool preliminary;
  };
  // Manual rows ask unless the service already lists 12/1 as V, R or L, while S still asks;
  // automatic rows never ask and are marked preliminary unless listed as V.
  const Case cases[] = {
      {"manual, unknown, yes", false, nullptr, true, true, true},
      {"manual, unknown, no", false, nullptr, false, true, false},
      {"manual, state V", false, &state.StateListV, true, false, false},
      {"manual, state R", false, &state.StateListR, true, false, false},
      {"manual, state L", false, &state.StateListL, true, false, false},
      {"manual, state S", false, &state.StateListS, true, true, true},
      {"automatic, unknown", true, nullptr, false, false, true},
      {"automatic, state R", true, &state.StateListR, false, false, true},
      {"automatic, state V", true, &state.StateListV, true, false, false},
  };
  state.PreliminaryStartlists = true;
  for (const Case& c : cases) {
    state.StateListR.clear();
    state.StateListL.clear();
    state.StateListV.clear();
    state.StateListS.clear();
    // Only the list named by the case holds 12/1, the other three were just cleared.
    if (c.list) c.list->push_back("12/1");
    toris::SetRowAutomatic(grid.rows[0], c.automatic);
    host.ClearRecords();
    host.QueueAnswer(c.answer);
    results::ExportRun run = Run("12", "1");
    AskPreliminary(run, context);
    EXPECT_EQ(run.document->Preliminary, c.preliminary) << c.name;
    // The split keeps \xFC from taking the "f" as a hex digit.
    EXPECT_EQ(host.Questions(), c.asked ? Lines{"Soll die Startliste der Pr\xFC"
                                                "fung 12/1 als \"vorl\xE4ufig\" gekennzeichnet werden?"}
                                        : Lines{})
        << c.name;
    // A case that asks nothing leaves its queued answer unused; it is drained here so it cannot
    // answer the next case's question.
    while (!c.asked && host.AskYesNo("")) {  // drain the unused answer
    }
  }
}

TEST_F(PackagingTest, NoQuestionOnceSomebodyHasRiddenOrWithTheSettingOff) {
  state.PreliminaryStartlists = true;
  // Any question asked would be answered yes, so a false Preliminary on all three runs proves that
  // none was asked.
  host.SetDefaultAnswer(true);
  results::ExportRun ridden = Run("12", "1");
  ridden.document->remains = 2;
  AskPreliminary(ridden, context);
  results::ExportRun header = Run("12", "1", true);
  AskPreliminary(header, context);
  state.PreliminaryStartlists = false;
  results::ExportRun off = Run("12", "1");
  AskPreliminary(off, context);
  EXPECT_TRUE(host.Questions().empty());
  EXPECT_FALSE(ridden.document->Preliminary || header.document->Preliminary || off.document->Preliminary);
}

TEST_F(PackagingTest, AnsweringYesMarksTheUploadedXml) {
  state.PreliminaryStartlists = true;
  host.QueueAnswer(true);
  results::ExportContext exportContext;
  WireExportPackaging(exportContext, context);
  results::ExportRun run = Run("12", "1");
  // The question must run before finishRun, because finishRun serializes the document and the
  // Preliminary flag has to be set by then.
  exportContext.preliminaryQuestion(run, exportContext);
  exportContext.finishRun(run, exportContext);
  const auto archives = FilesIn(UploadFolder(), ".zip");
  ASSERT_EQ(archives.size(), 1u);
  int error = 0;
  zip_t* zip = zip_open(archives[0].string().c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(zip, nullptr);
  zip_stat_t stat;
  ASSERT_EQ(zip_stat_index(zip, 0, 0, &stat), 0);
  // The buffer is sized from the entry's uncompressed size, so one zip_fread reads the whole XML.
  std::string content(stat.size, '\0');
  zip_file_t* file = zip_fopen_index(zip, 0, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zip_fread(file, content.data(), stat.size), static_cast<zip_int64_t>(stat.size));
  zip_fclose(file);
  zip_close(zip);
  EXPECT_NE(content.find("<Preliminary>1</Preliminary>"), std::string::npos);
}

TEST_F(PackagingTest, ArchiveJobAndCleanUp) {
  results::ExportRun run = Run("12", "1");
  const std::string expected = Expected(run);
  PackageExport(run, context);

  // The XML named after the project id and the temporary archive are made in the program folder;
  // both must be gone once the archive is in the upload folder.
  EXPECT_FALSE(fs::exists(temp / "program" / "p17.xml"));
  EXPECT_FALSE(fs::exists(temp / "program" / kTemporaryArchiveName));
  const auto archives = FilesIn(UploadFolder(), ".zip");
  ASSERT_EQ(archives.size(), 1u);
  int error = 0;
  zip_t* zip = zip_open(archives[0].string().c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(zip_get_num_entries(zip, 0), 1);
  zip_stat_t stat;
  ASSERT_EQ(zip_stat_index(zip, 0, 0, &stat), 0);
  EXPECT_STREQ(stat.name, "p17.xml");
  EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
  std::string content(stat.size, '\0');
  zip_file_t* file = zip_fopen_index(zip, 0, 0);
  ASSERT_NE(file, nullptr);
  zip_fread(file, content.data(), stat.size);
  zip_fclose(file);
  zip_close(zip);
  EXPECT_EQ(content, expected);

  const std::string job = ReadFile(UploadFolder() / "12_1.job");
  // The job must match UploadJobText for this archive, code 12_1, project p17, scoring kind A and
  // the counts 3 and 3 from Run.
  EXPECT_EQ(job, service::UploadJobText({archives[0], "12_1", "p17", "A", 3, 3}, archives[0], "sim/ajax"));
  EXPECT_EQ(host.Log(), Lines{"Upload Daten erstellt ..."});
  EXPECT_EQ(workerStarts, 1);
  // The watcher may be switched on more than once; the worker must start exactly once per package.
  EXPECT_GE(watcherOn, 1);
}

TEST_F(PackagingTest, HeaderOnlyJobHasNoCounts) {
  results::ExportRun run = Run("14", "", true);
  PackageExport(run, context);
  // With an empty section the job file takes the bare number, 14.job.
  const std::string job = ReadFile(UploadFolder() / "14.job");
  EXPECT_NE(job.find("class=14\r\n"), std::string::npos) << job;
  // A header-only run carries no rider counts, so neither count key is written.
  EXPECT_EQ(job.find("remain="), std::string::npos) << job;
  EXPECT_EQ(job.find("total="), std::string::npos) << job;
  EXPECT_EQ(FilesIn(UploadFolder(), ".zip").size(), 1u);
  EXPECT_FALSE(fs::exists(temp / "program" / "p17.xml"));
}

TEST_F(PackagingTest, XmlChannels) {
  const fs::path live = temp / "live";
  const fs::path other = temp / "other";
  fs::create_directories(live);
  fs::create_directories(other);
  WriteFile(live / "velkaro.xml", "old");
  WriteFile(live / "velkaro.tmp", "stale");
  // Entry 2 lists 14 among comma- and blank-separated numbers; entry 3 is quoted, so "14 15" stays
  // one item and does not match 14.
  state.ChannelCompetitions = {"3", "14", "12, 14,15", "\"14 15\""};
  // The trailing backslash of entry 2 is removed and the trimmed folder is written back into
  // state, as checked below.
  state.ChannelFolders = {other.string(), (temp / "missing").string(), live.string() + "\\", other.string()};
  results::ExportRun run = Run("14", "");
  const std::string expected = Expected(run);
  PackageExport(run, context);

  EXPECT_EQ(ReadFile(live / "velkaro.xml"), expected);
  EXPECT_FALSE(fs::exists(live / "velkaro.tmp"));
  EXPECT_FALSE(fs::exists(other / "velkaro.xml"));  // lists 3 and the single item "14 15"
  EXPECT_EQ(state.ChannelFolders[2], live.string());
  // The channel log line numbers entries from 1, so the third entry appears as "XML #3".
  EXPECT_EQ(host.Log(), (Lines{"Fehler beim L\xF6schen von velkaro.tmp", "XML #3: " + live.string(),
                               "Upload Daten erstellt ..."}));
}

// The .velkaro file lists one folder per line; folders are written in order and the first that
// fails ends the list, so "after" never gets a copy.
TEST_F(PackagingTest, ChannelFileFoldersUntilTheFirstError) {
  const fs::path out = temp / "out";
  const fs::path webLive = temp / "web" / "live";
  const fs::path after = temp / "after";
  for (const auto& folder : {out, webLive, after}) fs::create_directories(folder);
  const std::string root = temp.Path().string();
  // Windows-made lines: a trailing blank, a doubled backslash, a blank line, a folder that is not there.
  WriteFile(temp / "program" / ".velkaro", root + "\\out \r\n" + root + "\\web\\\\live\r\n\r\n" + root +
                                               "\\missing\r\n" + root + "\\after\r\n");
  results::ExportRun run = Run("12", "1");
  const std::string expected = Expected(run);
  PackageExport(run, context);

  EXPECT_EQ(ReadFile(out / "velkaro.xml"), expected);
  EXPECT_EQ(ReadFile(webLive / "velkaro.xml"), expected);
  EXPECT_FALSE(fs::exists(after / "velkaro.xml"));
  // Each folder is logged with a trailing backslash; the doubled backslash of the second line
  // appears once.
  EXPECT_EQ(host.Log(), (Lines{"Speichere XML Daten  (" + root + "\\out\\) ...",
                               "Speichere XML Daten  (" + root + "\\web\\live\\) ...",
                               "Fehler beim Speichern der XML Daten  ...", "Upload Daten erstellt ..."}));
}

TEST_F(PackagingTest, PartnerFilesAndAnUnreachableFolderNeverStopTheUpload) {
  fs::create_directories(temp / "show");
  state.KestrinShowFolder = (temp / "show").string();
  // The show folder exists and gets a file; the missing one must not keep the job from being
  // written.
  state.KestrinStaFolder = (temp / "no-such-sta").string();
  results::ExportRun run = Run("12", "1");
  PackageExport(run, context);
  EXPECT_FALSE(fs::is_empty(temp / "show"));
  EXPECT_TRUE(fs::exists(UploadFolder() / "12_1.job"));
}

TEST_F(PackagingTest, FailuresAreReportedAndLeaveNoXmlBehind) {
  // The upload folder cannot be made: the job fails in red.
  WriteFile(temp / "cache", "a file, not a folder");
  results::ExportRun run = Run("12", "1");
  PackageExport(run, context);
  ASSERT_EQ(host.Log().size(), 1u);
  EXPECT_EQ(host.Log()[0].rfind("<FONT COLOR=\"#ff0000\">Fehler: ", 0), 0u) << host.Log()[0];
  EXPECT_FALSE(fs::exists(temp / "program" / "p17.xml"));

  // A project id from the service that would leave the program folder writes nothing at all.
  host.ClearRecords();
  // "../p17" would put the XML one folder above the program folder; the check refuses before
  // anything is written.
  state.ProjectId = "../p17";
  PackageExport(run, context);
  ASSERT_EQ(host.Log().size(), 1u);
  EXPECT_NE(host.Log()[0].find("Projektkennung"), std::string::npos);
  EXPECT_FALSE(fs::exists(temp / "p17.xml"));
  EXPECT_FALSE(fs::exists(temp / "program" / kTemporaryArchiveName));
}

}  // namespace
}  // namespace shell
