/*
 * These tests cover the competition settings dialog's service side: the judging layouts, the
 * summer-time rule, start times converted between local time and Unix seconds, and the reading,
 * comparing and saving of settings. ReadSettingsReply turns a JSON reply into LoadedSettings. It
 * holds the dialog values and a snapshot of what the service holds. CollectSettingsChanges sends
 * only the fields where the two differ, plus the five fixed target fields, and it also lists the
 * new document files. SaveCompetitionSettings zips those files, posts the form and reports the
 * outcome to the host's message box and log, all against a fake HTTP service.
 */
#include "service/competition_settings.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/xc_core.h"
#include "support/fake_http_client.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace service {
namespace {

using base::EncodeDate;
using base::EncodeTime;

// Flattens form fields into name/value pairs so that order, names and values can be checked in one
// comparison.
std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<FormField>& fields) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const FormField& field : fields) pairs.emplace_back(field.name, field.value);
  return pairs;
}

// Keeps only the field names, for tests that check which fields are sent and in which order.
std::vector<std::string> Names(const std::vector<FormField>& fields) {
  std::vector<std::string> names;
  for (const FormField& field : fields) names.push_back(field.name);
  return names;
}

// The target fields, in the order the form sends them: user, passwd, database, class, abt. The
// user name holds a byte above 0x7F, so the load address must show it percent-encoded while the
// save form carries it raw.
const SettingsTarget kTarget{"M\xFCller", "geheim", "DEMO1", "12S", "2"};

TEST(JudgingLayoutTest, RepliesSelectOnlyTheLayoutWhosePairMatchesExactly) {
  struct Case {
    const char* results;
    const char* colnames;
    const char* display;
  };
  // Each case gives a results text, a colnames text and the display expected. The last three are
  // near misses (a trailing blank, lower case, empty texts), and each falls back to the automatic
  // display.
  const Case cases[] = {
      {"r1", "Fehler", " Nur Fehler"},
      {"r1", "Dressur", " Vielseitigkeit - Dressur"},
      {"r1", "Gesamt", " Automatische Anzeige"},
      {"r1", "Wertnote", " Wertnote"},
      {"r1,t1", "Punkte,Zeit", " Punktespringen"},
      {"r1,t1,r2,t2", "Umlauf<BR>Fehler,&nbsp;<BR>Zeit,Siegerrunde<BR>Fehler,&nbsp;<BR>Zeit",
       " Fehler/Zeit mit Siegerrunde"},
      {"r1,t1,r3", "Dressur,Gel\xE4nde,Gesamt", " Vielseitigkeit - Dressur / Gel\xE4nde"},
      {"t1,t2,t1+t2", "Umlauf 1<BR>Zeit,Umlauf 2<BR>Zeit,Gesamt", " Fahren (2 Uml\xE4ufe Zeitwertung)"},
      {"r1 ", "Fehler", " Automatische Anzeige"},  // exact texts only
      {"r1", "fehler", " Automatische Anzeige"},
      {"", "", " Automatische Anzeige"},
  };
  for (const Case& c : cases) {
    // MatchJudgingLayout returns an index into JudgingLayouts(), so a wrong match shows up as the
    // wrong display text.
    EXPECT_EQ(JudgingLayouts()[MatchJudgingLayout(c.results, c.colnames)].display, std::string(c.display))
        << c.results << " / " << c.colnames;
  }
  // Every layout but the first is found again by its own pair, and every text starts with a blank.
  for (int i = 0; i < kJudgingLayoutCount; ++i) {
    EXPECT_EQ(JudgingLayouts()[i].display[0], ' ');
    // Index 0 is the automatic layout, which the empty-pair case already covers, so only the later
    // entries must find themselves again by their own pair.
    if (i > 0) {
      EXPECT_EQ(MatchJudgingLayout(JudgingLayouts()[i].results, JudgingLayouts()[i].colnames), i);
    }
  }
  // These pin the table order at indices 18 and 11. The literals are split after each hex escape
  // because a following hex digit such as 'c' or 'f' would otherwise be read as part of the
  // escape.
  EXPECT_EQ(std::string(JudgingLayouts()[18].display),
            " Barriere- / M\xE4"
            "chtigkeitsspringen");
  EXPECT_EQ(std::string(JudgingLayouts()[11].display),
            " 2 Phasenspringpr\xFC"
            "fung");
}

TEST(SummerTimeTest, SwitchDaysAndTheOldSeptemberRule) {
  struct Case {
    int year, month, day, hour;
    bool summer;
  };
  const Case cases[] = {
      {2026, 3, 28, 23, false}, {2026, 3, 29, 0, true},    // last Sunday of March counts from 00:00
      {2026, 10, 24, 23, true}, {2026, 10, 25, 0, false},  // last Sunday of October is winter from 00:00
      {2026, 7, 1, 10, true},   {2026, 12, 1, 10, false}, {2026, 1, 15, 12, false},
      {1979, 7, 1, 12, false},  // no summer time before 1980
      {1980, 7, 1, 12, true},   {1995, 9, 23, 12, true},  {1995, 9, 24, 0, false},  // up to 1995: September
      {1995, 10, 1, 12, false}, {1996, 10, 1, 12, true},
  };
  for (const Case& c : cases) {
    // Dates are day counts with the time as a fraction, so adding EncodeTime gives the hour within
    // that day.
    const base::DateTime date = EncodeDate(c.year, c.month, c.day) + EncodeTime(c.hour, 0, 0);
    EXPECT_EQ(IsSummerTime(date), c.summer) << c.year << "-" << c.month << "-" << c.day << " " << c.hour;
  }
}

TEST(StartTimeTest, LocalStartTravelsAsUtcAndBack) {
  struct Case {
    int month, day;
    int utcHour;
  };
  // 10:00 local is 08:00 UTC in summer, 09:00 UTC in winter.
  const Case cases[] = {{7, 1, 8}, {12, 1, 9}, {3, 29, 8}, {10, 25, 9}};
  for (const Case& c : cases) {
    const base::DateTime local = EncodeDate(2026, c.month, c.day) + EncodeTime(10, 0, 0);
    // The expected value is the UTC wall-clock time converted to Unix seconds. For 1 July, 10:00
    // local becomes 08:00 UTC.
    const std::int64_t expected =
        base::DateTimeToUnix(EncodeDate(2026, c.month, c.day) + EncodeTime(c.utcHour, 0, 0));
    EXPECT_EQ(LocalToStartTime(local), expected) << c.month << "-" << c.day;
    // A tolerance of 1e-8 day is about 0.86 ms, well under the one-second resolution of the Unix
    // value.
    EXPECT_NEAR(StartTimeToLocal(static_cast<std::uint32_t>(expected)), local, 1e-8)
        << c.month << "-" << c.day;
  }
}

// A complete get_settings reply. Its starttime 1782892800 is 2026-07-01 08:00 UTC, and its flag
// keys from "continue" to "show_marks" appear in the same order as the flags array.
constexpr char kFullReply[] =
    R"({"pdf_start":"start.pdf","pdf_result":"","link1":"","link2":"","link3":"","link4":"x.pdf",)"
    R"("parcour":"","parcour2":"","placed":"","currency":"CHF","results":"r1","colnames":"Fehler",)"
    R"("starttime":1782892800,"continue":"1","newtime":"0","ca":1,"dprocent":"1","team":"true",)"
    R"("finished":"0","invisible":"0","nostartlist":"0","live":"1","show_marks":"0"})";

TEST(SettingsReplyTest, FillsWhatTheReplyHoldsAndKeepsTheRest) {
  SettingsValues shown;
  // These values stand for what the dialog shows before loading, so the test can see which of them
  // the reply leaves alone.
  shown.start = EncodeDate(2026, 5, 5);
  shown.documents[1] = "alt.pdf";
  const auto loaded = ReadSettingsReply(kFullReply, shown);
  ASSERT_TRUE(loaded);
  const SettingsValues& values = loaded->values;
  EXPECT_EQ(values.placed, "0");  // empty in the reply: the edit keeps its text
  EXPECT_EQ(values.currency, "CHF");
  EXPECT_EQ(std::string(JudgingLayouts()[values.layout].display), " Nur Fehler");
  // 2026-07-01 08:00 UTC is 10:00 local summer time.
  EXPECT_NEAR(values.start, EncodeDate(2026, 7, 1) + EncodeTime(10, 0, 0), 1e-8);
  // Flag order follows the reply keys continue, newtime, ca, dprocent, team, finished, invisible,
  // nostartlist, live, show_marks. Team's "true" gives false.
  const std::array<bool, kSettingsFlagCount> flags = {true,  false, true,  true, false,
                                                      false, false, false, true, false};
  EXPECT_EQ(values.flags, flags);  // "1" and 1 tick a box, "true" does not
  EXPECT_EQ(values.documents[0], "start.pdf");
  EXPECT_EQ(values.documents[1], "alt.pdf");
  EXPECT_EQ(values.documents[5], "x.pdf");

  // The snapshot records what the service held. CollectSettingsChanges compares the edited values
  // against it later.
  const SettingsSnapshot& snapshot = loaded->snapshot;
  EXPECT_EQ(snapshot.placed, "0");
  EXPECT_EQ(snapshot.currency, "CHF");
  EXPECT_EQ(snapshot.results, "r1");
  EXPECT_EQ(snapshot.colnames, "Fehler");
  EXPECT_EQ(snapshot.starttime, 1782892800);
  EXPECT_EQ(snapshot.flags, flags);
  // pdf_result was empty in the reply, so the snapshot takes the kept "alt.pdf" as well.
  EXPECT_EQ(snapshot.documents, values.documents);
}

TEST(SettingsReplyTest, WithoutStartTimeThePickersKeepTheirValues) {
  SettingsValues shown;
  shown.start = EncodeDate(2026, 5, 5) + EncodeTime(9, 30, 0);
  // A zero, a non-number, a negative number and a missing key each count as no stored start time.
  for (const char* reply : {R"({"starttime":0})", R"({"starttime":"abc"})", R"({"starttime":-5})", "{}"}) {
    const auto loaded = ReadSettingsReply(reply, shown);
    ASSERT_TRUE(loaded) << reply;
    EXPECT_EQ(loaded->values.start, shown.start) << reply;
    // With a snapshot start time of 0, the save later sends the picker value whatever it is.
    EXPECT_EQ(loaded->snapshot.starttime, 0) << reply;
  }
}

TEST(SettingsReplyTest, Windows1252AndUtf8RepliesBothMatchTheirLayout) {
  for (const std::string& reply :
       {std::string("{\"results\":\"r1,t1,r3\",\"colnames\":\"Dressur,Gel\xC3\xA4nde,Gesamt\"}"),
        std::string("{\"results\":\"r1,t1,r3\",\"colnames\":\"Dressur,Gel\xE4nde,Gesamt\"}")}) {
    // Both replies decode to the same layout. The snapshot keeps colnames in the single-byte form,
    // whichever encoding arrived.
    const auto loaded = ReadSettingsReply(reply, {});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->values.layout, 20);
    EXPECT_EQ(loaded->snapshot.colnames, "Dressur,Gel\xE4nde,Gesamt");
  }
}

TEST(SettingsLoadTest, FailuresShowTheMessageAndGiveNothing) {
  testsupport::FakeHttpService http;
  testsupport::RecordingHost host;
  const SettingsService service{"admin.example/ajax", "1.0.0.7", http.Factory()};
  for (std::optional<std::string> reply :
       {std::optional<std::string>(), std::optional<std::string>("<error>"),
        std::optional<std::string>("[1,2]")}) {
    // The fake service answers this script with the given body, or as a failed transport when the
    // body is nullopt.
    http.Reply(kGetSettingsScript, reply);
    // Clearing records keeps each pass's message count to that pass alone.
    host.ClearRecords();
    EXPECT_FALSE(LoadCompetitionSettings(service, kTarget, {}, host));
    // No reply, a non-JSON body and a JSON array each give no settings and exactly one failure
    // message.
    EXPECT_EQ(host.Messages(), std::vector<std::string>{kSettingsLoadFailedMessage});
  }
  http.Reply(kGetSettingsScript, std::string(kFullReply));
  host.ClearRecords();
  EXPECT_TRUE(LoadCompetitionSettings(service, kTarget, {}, host));
  EXPECT_TRUE(host.Messages().empty());
  const HttpRequest request = http.Requests().back();
  // Values from outside are encoded in the address.
  EXPECT_EQ(request.url,
            "http://admin.example/ajax/get_settings.php?user=M%FCller&database=DEMO1&class=12S&abt=2");
  // Loads go out with the program's agent, while saves use the update client's agent.
  EXPECT_EQ(request.agent, UserAgent::Program);
}

class SettingsChangesTest : public ::testing::Test {
 protected:
  // Loads the full reply into empty values and copies each document text into its choice, so the
  // unchanged fixture differs from its snapshot nowhere.
  SettingsChangesTest() {
    loaded_ = *ReadSettingsReply(kFullReply, {});
    for (int i = 0; i < kDocumentSlotCount; ++i) documents_[i].text = loaded_.values.documents[i];
  }
  SettingsChanges Collect() {
    return CollectSettingsChanges(kTarget, loaded_.snapshot, loaded_.values, documents_);
  }

  testsupport::TempDir dir_;
  LoadedSettings loaded_;
  std::array<DocumentChoice, kDocumentSlotCount> documents_;
};

TEST_F(SettingsChangesTest, NothingChangedSendsTheFiveFixedFields) {
  const SettingsChanges changes = Collect();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"user", "M\xFCller"}, {"passwd", "geheim"}, {"database", "DEMO1"}, {"class", "12S"}, {"abt", "2"}};
  EXPECT_EQ(Pairs(changes.fields), expected);  // not encoded: the form carries them as they are
  EXPECT_TRUE(changes.archiveFiles.empty());
}

TEST_F(SettingsChangesTest, OnlyTheCurrencyChanged) {
  loaded_.values.currency = "EUR";
  EXPECT_EQ(Names(Collect().fields),
            (std::vector<std::string>{"user", "passwd", "database", "class", "abt", "currency"}));
}

// Without a stored start time, any picker value is sent. 10:00 local on 1 December is winter time,
// so it travels as 09:00 UTC.
TEST_F(SettingsChangesTest, WithoutAStoredStartTimeThePickersAreSent) {
  loaded_.snapshot.starttime = 0;
  loaded_.values.start = EncodeDate(2026, 12, 1) + EncodeTime(10, 0, 0);
  const auto pairs = Pairs(Collect().fields);
  ASSERT_EQ(pairs.size(), 6u);
  EXPECT_EQ(pairs[5].first, "starttime");
  EXPECT_EQ(pairs[5].second,
            std::to_string(base::DateTimeToUnix(EncodeDate(2026, 12, 1) + EncodeTime(9, 0, 0))));
}

TEST_F(SettingsChangesTest, EverythingChangedGoesInTheFixedOrder) {
  loaded_.values.placed = "5";
  loaded_.values.currency = "EUR";
  loaded_.values.layout = 6;  // " Fehler/Zeit": "r1,t1", "Fehler,Zeit"
  // Inverting every flag makes each of the ten flag fields differ from the snapshot.
  for (bool& flag : loaded_.values.flags) flag = !flag;
  // 1/24 of a day is one hour, so the sent starttime must be the snapshot's value plus 3600.
  loaded_.values.start += 1.0 / 24;
  const std::vector<std::string> expected = {
      "user",     "passwd",    "database",    "class",   "abt",        "placed",   "currency",
      "results",  "colnames",  "continue",    "newtime", "ca",         "dprocent", "team",
      "finished", "invisible", "nostartlist", "live",    "show_marks", "starttime"};
  const SettingsChanges changes = Collect();
  EXPECT_EQ(Names(changes.fields), expected);
  EXPECT_EQ(changes.fields[7].value, "r1,t1");
  EXPECT_EQ(changes.fields[8].value, "Fehler,Zeit");
  EXPECT_EQ(changes.fields[9].value, "0");  // continue was ticked
  // newtime was "0" in the reply and is now ticked.
  EXPECT_EQ(changes.fields[10].value, "1");
  EXPECT_EQ(changes.fields[19].value, std::to_string(loaded_.snapshot.starttime + 3600));
}

TEST_F(SettingsChangesTest, LayoutSendsOnlyTheTextThatDiffersAndTheAutomaticOneNothing) {
  // Layout 19 shares results "r1" with the snapshot, so only colnames differs and is the sole
  // extra field.
  loaded_.values.layout = 19;  // " Vielseitigkeit - Dressur": "r1", "Dressur"
  EXPECT_EQ(Pairs(Collect().fields).back(), (std::pair<std::string, std::string>{"colnames", "Dressur"}));
  EXPECT_EQ(Collect().fields.size(), 6u);
  // The automatic layout sends nothing, even though its pair differs from the snapshot's.
  loaded_.values.layout = 0;
  EXPECT_EQ(Collect().fields.size(), 5u);
}

TEST_F(SettingsChangesTest, DocumentsNewClearedAndMissing) {
  const auto pdf = dir_ / "Ergebnis M\xFCnchen.pdf";
  std::ofstream(pdf) << "%PDF-1.4 result";
  documents_[0].text = "";                             // pdf_start cleared
  documents_[1].text = pdf.string();                   // a new existing file
  // A path that does not exist adds no field and no archive file.
  documents_[2].text = (dir_ / "fehlt.pdf").string();  // missing: nothing
  documents_[5].text = "x.pdf";                        // unchanged
  const SettingsChanges changes = Collect();
  const auto pairs = Pairs(changes.fields);
  ASSERT_EQ(pairs.size(), 7u);
  // A cleared slot sends its name with "del" and "1". A new existing file sends its bare file name
  // under the slot's upper-case filename field and joins archiveFiles.
  EXPECT_EQ(pairs[5], (std::pair<std::string, std::string>{"pdf_startdel", "1"}));
  EXPECT_EQ(pairs[6],
            (std::pair<std::string, std::string>{"PDF_result_filename", "Ergebnis M\xFCnchen.pdf"}));
  EXPECT_EQ(changes.archiveFiles, std::vector<std::filesystem::path>{pdf});
}

TEST(DocumentArchiveTest, EveryFileUnderItsBareNameDeflated) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "a");
  std::ofstream(dir / "a" / "start.pdf") << std::string(5000, 'S');
  std::ofstream(dir / "plan.pdf") << "plan";
  const auto archive = dir / kPdfArchiveName;
  // Entries are stored under their bare names, in the order given. The 5000-byte file checks that
  // the deflated entry keeps its full uncompressed size.
  ASSERT_TRUE(WriteDocumentArchive(archive, {dir / "a" / "start.pdf", dir / "plan.pdf"}));
  int error = 0;
  zip_t* zip = zip_open(archive.string().c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(zip_get_num_entries(zip, 0), 2);
  zip_stat_t stat;
  ASSERT_EQ(zip_stat_index(zip, 0, 0, &stat), 0);
  EXPECT_STREQ(stat.name, "start.pdf");
  EXPECT_EQ(stat.size, 5000u);
  EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
  ASSERT_EQ(zip_stat_index(zip, 1, 0, &stat), 0);
  EXPECT_STREQ(stat.name, "plan.pdf");
  zip_close(zip);
  // When the target folder is missing, the write fails and leaves no partial file behind.
  EXPECT_FALSE(WriteDocumentArchive(dir / "nofolder" / "x.zip", {dir / "plan.pdf"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "nofolder" / "x.zip"));
}

TEST(SettingsSaveTest, OutcomesReachLogAndMessageBoxAndTheArchiveIsGone) {
  testsupport::FakeHttpService http;
  testsupport::RecordingHost host;
  testsupport::TempDir dir;
  const SettingsService service{"admin.example/ajax", "1.0.0.7", http.Factory()};
  LoadedSettings loaded = *ReadSettingsReply(kFullReply, {});
  std::array<DocumentChoice, kDocumentSlotCount> documents;
  for (int i = 0; i < kDocumentSlotCount; ++i) documents[i].text = loaded.values.documents[i];
  std::ofstream(dir / "plan.pdf") << "plan";
  // A new file in slot 6 differs from the loaded text, so the save packs an archive and attaches
  // it.
  documents[6].text = (dir / "plan.pdf").string();

  http.Reply(kSetSettingsScript, std::string("ok"));
  EXPECT_EQ(
      SaveCompetitionSettings(service, kTarget, loaded.snapshot, loaded.values, documents, dir.Path(), host),
      SaveOutcome::Saved);
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_TRUE(host.Log().empty());
  HttpRequest request = http.Requests().back();
  EXPECT_EQ(request.url, "http://admin.example/ajax/set_settings.php");
  EXPECT_EQ(request.agent, UserAgent::UpdateClient);
  ASSERT_TRUE(request.file);
  EXPECT_EQ(request.file->name, "pdf");
  EXPECT_EQ(request.file->sentName, kPdfArchiveName);
  // The archive is written in the given program folder and sent as the form part "pdf".
  EXPECT_EQ(request.file->path, dir / kPdfArchiveName);
  // The archive is removed once the request is done.
  EXPECT_FALSE(std::filesystem::exists(dir / kPdfArchiveName));

  // Slot 6 goes back to its loaded text, so this save packs nothing.
  documents[6].text = "";
  http.Reply(kSetSettingsScript, std::string("Fehler: kaputt"));
  EXPECT_EQ(
      SaveCompetitionSettings(service, kTarget, loaded.snapshot, loaded.values, documents, dir.Path(), host),
      SaveOutcome::Refused);
  EXPECT_FALSE(http.Requests().back().file);  // nothing packed: no file part
  EXPECT_EQ(host.Messages(), std::vector<std::string>{"Fehler: kaputt"});
  // Any other reply is a refusal. Its text goes both to the message box and, in red, to the log.
  EXPECT_EQ(host.Log(), std::vector<std::string>{"<FONT COLOR=\"#ff0000\">Fehler: kaputt</FONT>"});

  host.ClearRecords();
  http.Reply(kSetSettingsScript, std::nullopt);
  EXPECT_EQ(
      SaveCompetitionSettings(service, kTarget, loaded.snapshot, loaded.values, documents, dir.Path(), host),
      SaveOutcome::TransportFailed);
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_EQ(host.Log(),
            std::vector<std::string>{"<FONT COLOR=\"#ff0000\">Fehler: Verbindung fehlgeschlagen</FONT>"});
}

}  // namespace
}  // namespace service
