// The entries window in the main window on the demo show, against the velkaro simulator: the fetch fills
// both grids, "JA" writes Toris and confirms, "NEIN" asks and declines, and the short sync follows three
// seconds after the last press.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/dlg_smo.h"
#include "app/text_convert.h"
#include "base/ansi_utf8.h"
#include "base/os/settings_store.h"
#include "entries/entry_answer.h"
#include "shell/settings.h"
#include "toris/dbf/dbf_table.h"
#include "window_test_env.h"

namespace {

namespace fs = std::filesystem;
using app::FromCp1252;
using apptest::kVnr;
using apptest::WindowFixture;
using nlohmann::json;

// A start slot found in the VAPR table: recno lets the test reread the same record after "JA", and
// head stays empty until HorseOf fills it from PF.
struct Place {
  std::uint32_t recno = 0;
  std::string prnum, division, rpnr, head;
};

class EntriesWindowTest : public ::testing::Test {
 protected:
  // Both settings are written to the file store before any window is opened: start_set_toris under
  // the main key, and start_online under the key for kVnr.
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the simulator is started the POSIX way";
#endif
    // An empty reply means the simulator started; any other text fails the test and is printed as
    // the difference.
    ASSERT_EQ(fixture_.StartSimulator(), "");
    auto store = base::os::OpenFileSettingsStore(fixture_.SettingsFolder());
    store->OpenKey(base::os::Hive::CurrentUser, shell::kSettingsKey, base::os::Access::Write)
        ->WriteBool("start_set_toris", true);
    store
        ->OpenKey(base::os::Hive::CurrentUser, std::string(shell::kSettingsKey) + "\\" + kVnr,
                  base::os::Access::Write)
        ->WriteBool("start_online", true);
  }

  fs::path Data() const {
    return fixture_.Folder() / "show" / "Daten";
  }

  // The file name is kVnr followed by the given name and ".DBF", so "VAPR" opens that event's VAPR
  // table in the show's Daten folder.
  toris::dbf::DbfTable Table(const std::string& name) {
    toris::dbf::DbfTable table;
    table.Open(Data(), std::string(kVnr) + name + ".DBF");
    return table;
  }

  // Record numbers run from 1 to RecordCount inclusive. Deleted records are skipped, and the
  // visitor sees the table positioned on each remaining record.
  void EachRecord(const std::string& name, const std::function<void(const toris::dbf::DbfTable&)>& visit) {
    toris::dbf::DbfTable table = Table(name);
    for (std::uint32_t recno = 1; recno <= table.RecordCount(); ++recno) {
      table.GoTo(recno);
      if (!table.IsDeleted()) visit(table);
    }
  }

  // Only the first live PF record with a matching RPNR counts, because the empty check stops later
  // matches from overwriting head. An unknown rider gives an empty string.
  std::string HorseOf(const std::string& rpnr) {
    std::string head;
    EachRecord("PF", [&](const auto& t) {
      if (head.empty() && t.TrimmedStoredText("RPNR") == rpnr) head = t.TrimmedStoredText("KOPFNR");
    });
    return head;
  }

  // A free riding start place of a rider who has a horse: where an accepted entry is written.
  Place FreeRidingPlace() {
    // Candidates are gathered in one pass over VAPR and checked against PF afterwards, so each
    // HorseOf call opens PF separately.
    std::vector<Place> places;
    EachRecord("VAPR", [&](const auto& t) {
      const std::string head = t.TrimmedStoredText("KOPFNR");
      // A slot counts as free when its KOPFNR is "XXXX" or blank and its RUENUM is empty.
      if ((head == "XXXX" || head.empty()) && t.TrimmedStoredText("RUENUM").empty())
        places.push_back({t.RecNo(), t.TrimmedStoredText("PRNUM"), t.TrimmedStoredText("ABTEILUNG"),
                          t.TrimmedStoredText("RPNR"), ""});
    });
    for (Place& place : places) {
      place.head = HorseOf(place.rpnr);
      if (!place.head.empty()) return place;
    }
    // With no usable slot, the result has an empty prnum, which the test asserts against before
    // seeding.
    return {};
  }

  // Builds one request object in the simulator's entry shape. carriage is always empty, and state
  // and info choose the heading the grid shows.
  static json Request(int id, const std::string& cls, const std::string& division, const std::string& rider,
                      const std::string& horse, const std::string& rpnr, const std::string& cnr,
                      const std::string& state, const std::string& info, const std::string& time) {
    return {{"id", id},       {"class", cls},     {"division", division}, {"rider", rider},
            {"horse", horse}, {"id_rider", rpnr}, {"carriage", ""},       {"cnr", cnr},
            {"state", state}, {"info", info},     {"time", time}};
  }

  // Three waiting requests (a real one for the demo show first) and two competitions, one closed.
  void SeedRequests(const Place& place) {
    // Request 21 points at the free slot, so "JA" has somewhere to write. Request 22 has state "N"
    // and is shown as STREICHUNG. Request 23 has division "null" and info "4". Captions are UTF-8
    // in the JSON.
    const json body = {
        {"project", "DEMO1"},
        {"entries",
         json::array({Request(21, place.prnum, place.division, "Lena Hofmann", "Filou 12", place.rpnr,
                              place.head, "Y", "P", "08:15"),
                      Request(22, "5", "1", "Jonas Berger", "Calimero", "10345678", "0456", "N", "", "08:40"),
                      Request(23, "7", "null", "Marie-Luise von Greifenstein", "Don Diego", "10456789",
                              "01234", "Y", "4", "09:02")})},
        {"classes", json::array({{{"id", 1},
                                  {"class", place.prnum},
                                  {"division", ""},
                                  {"starttime", "2030-05-03 14:30:00"},
                                  {"closing", "PRE18"},
                                  {"closing_datetime", ""},
                                  {"caption",
                                   "Springpferdepr\xC3\xBC"
                                   "fung Kl. A*"},
                                  {"closed", "N"}},
                                 {{"id", 2},
                                  {"class", "5"},
                                  {"division", "1"},
                                  {"starttime", "2030-05-03 09:00:00"},
                                  {"closing", "AUTO"},
                                  {"closing_datetime", ""},
                                  {"caption",
                                   "Dressurreiterpr\xC3\xBC"
                                   "fung Kl. L"},
                                  {"closed", "Y"}}})}};
    // The simulator answers "ok" once it has taken the seeded body.
    ASSERT_EQ(fixture_.SimPost("smo", body.dump()), "ok");
  }

  // The project id is checked right after the click, so the login must have finished by the time
  // mouseClick returns.
  Twindow_main& OpenAndLogIn() {
    Twindow_main& window = fixture_.OpenWindow();
    QTest::keyClicks(fixture_.Find<QLineEdit>("Edit_Passwd"), "velkaro");
    QTest::mouseClick(fixture_.Find<QPushButton>("Btn_Connect"), Qt::LeftButton);
    EXPECT_EQ(window.State().ProjectId, "DEMO1");
    return window;
  }

  // The requests the window sent to set_smo_execute.php, with their query.
  std::vector<json> Executions() {
    // The simulator log is parsed again on each call, so the result holds every execute call so
    // far and counts are cumulative.
    std::vector<json> found;
    for (const json& entry : json::parse(fixture_.SimGet("/_sim/log")))
      if (entry["path"] == "/set_smo_execute.php") found.push_back(entry);
    return found;
  }
  // Counts every database upload in the log, including the full one sent at connect.
  int DatabaseUploads() {
    int count = 0;
    for (const json& entry : json::parse(fixture_.SimGet("/_sim/log")))
      if (entry["path"] == "/set_smo_database.php") ++count;
    return count;
  }
  // query is an array of name/value pairs; the first matching name wins, and a missing name gives
  // an empty string.
  static std::string QueryValue(const json& logEntry, const std::string& name) {
    for (const json& pair : logEntry["query"])
      if (pair["name"] == name) return pair["value"];
    return {};
  }

  // Presses a cell button of the entries grid and waits until the press has been handled.
  void Press(Tdialog_smo& dialog, const QString& name) {
    // The entry count is taken before the click and must drop afterwards. A press that removes no
    // entry therefore fails in WaitUntil instead of passing silently.
    auto* button = dialog.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    const std::size_t before = dialog.Lists().Entries().size();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(WindowFixture::WaitUntil([&] { return dialog.Lists().Entries().size() < before; }));
  }

  WindowFixture fixture_;
};

// A cell without an item reads as an empty string, so checks on blank cells compare text instead
// of dereferencing null.
QString CellText(QTableWidget& grid, int row, int column) {
  const QTableWidgetItem* item = grid.item(row, column);
  return item != nullptr ? item->text() : QString();
}

// A cell without an item gives an invalid QColor.
QColor CellColour(QTableWidget& grid, int row, int column) {
  const QTableWidgetItem* item = grid.item(row, column);
  return item != nullptr ? item->background().color() : QColor();
}

TEST_F(EntriesWindowTest, FetchFillsBothGridsJaWritesTorisNeinAsksAndDeclinesThenTheShortSync) {
  // The slot must be found before seeding, because request 21 is built from it.
  const Place place = FreeRidingPlace();
  ASSERT_FALSE(place.prnum.empty());
  SeedRequests(place);
  Twindow_main& window = OpenAndLogIn();
  Tdialog_smo& dialog = *window.EntriesWindow();

  // The entries button opens the window; the first fetch fills it.
  QTest::mouseClick(fixture_.Find<QPushButton>("BitBtn2"), Qt::LeftButton);
  ASSERT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.windowTitle(), "Eingegangen Meldungen");
  EXPECT_EQ(dialog.width(), 251);
  auto* summary = dialog.findChild<QLabel*>("Label1");
  // The fetch runs asynchronously, so the test waits on the summary text rather than reading the
  // grid at once.
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return summary->text() == "Es liegen 3 Startmeldungen vor!"; }));
  // One fetch so far.
  EXPECT_EQ(dialog.RequestCount(), 1);
  EXPECT_NE(fixture_.SimGet("/_sim/log").find("get_smo_details.php"), std::string::npos);

  auto& entries = *dialog.findChild<QTableWidget*>("GridStart");
  // Each request takes two rows, a heading row and a detail row, so three requests give 6. Rows
  // 0–1 belong to request 21, rows 2–3 to request 22, and rows 4–5 to request 23.
  ASSERT_EQ(entries.rowCount(), 6);
  // Info "P" of request 21 gives the "(Pony)" suffix; the heading spans two columns, and column 0
  // spans both rows of the request.
  EXPECT_EQ(CellText(entries, 0, 1), " STARTMELDUNG (Pony)");
  EXPECT_EQ(CellText(entries, 0, 3), "08:15 Uhr  ");
  EXPECT_EQ(CellColour(entries, 0, 1), QColor(0, 128, 0));
  EXPECT_EQ(entries.columnSpan(0, 1), 2);
  EXPECT_EQ(entries.rowSpan(0, 0), 2);
  EXPECT_EQ(entries.rowHeight(0), 20);
  EXPECT_EQ(CellText(entries, 2, 1), " STREICHUNG");
  EXPECT_EQ(CellColour(entries, 2, 1), QColor(128, 0, 0));
  EXPECT_EQ(CellColour(entries, 3, 2), QColor(255, 187, 200));
  // The detail row shows class and division joined by a slash: "5" and "1" give "5/1".
  EXPECT_EQ(CellText(entries, 3, 1), "5/1");
  EXPECT_EQ(CellText(entries, 5, 1), "7");  // division "null" is not shown
  // Besides its plain text, the detail cell carries markup in kMarkupRole, with the spaces inside
  // names turned into &nbsp;.
  EXPECT_EQ(entries.item(5, 2)->data(app::SmoGrid::kMarkupRole).toString(),
            "<B>Marie-Luise&nbsp;von&nbsp;Greifenstein</B><BR>123<IND x=\"23\">Don&nbsp;Diego");
  auto* yes = dialog.findChild<QPushButton*>("JA_0");
  ASSERT_NE(yes, nullptr);
  EXPECT_EQ(yes->size(), QSize(30, 20));
  EXPECT_EQ(dialog.findChild<QPushButton*>("NEIN_0")->size(), QSize(40, 20));
  WindowFixture::SaveScreenshot(dialog, "dlg_smo_entries");

  // The competitions tab: the closed one only without "Nur offene Prüfungen anzeigen".
  auto* pages = dialog.findChild<QTabWidget*>("PageControl1");
  pages->setCurrentIndex(1);
  auto& classes = *dialog.findChild<QTableWidget*>("GridClass");
  ASSERT_EQ(classes.rowCount(), 2);
  EXPECT_EQ(CellText(classes, 0, 1), " OFFEN bis 18:00 Uhr ");
  WindowFixture::SaveScreenshot(dialog, "dlg_smo_competitions_open");
  QTest::mouseClick(dialog.findChild<QCheckBox*>("CheckBox_OnlyOpen"), Qt::LeftButton);
  ASSERT_EQ(classes.rowCount(), 4);
  EXPECT_EQ(CellText(classes, 2, 1), " GESCHLOSSEN");
  EXPECT_EQ(CellText(classes, 3, 2), FromCp1252("Dressurreiterpr\xFC"
                                                "fung Kl. L"));
  WindowFixture::SaveScreenshot(dialog, "dlg_smo_competitions");
  pages->setCurrentIndex(0);

  // "JA" on the real request: Toris holds the horse before the service hears "applied=Y".
  const int uploadsAfterConnect = DatabaseUploads();
  EXPECT_EQ(uploadsAfterConnect, 1);  // the full document at connect
  Press(dialog, "JA_0");
  toris::dbf::DbfTable vapr = Table("VAPR");
  // The slot is reread by its record number. After "JA" its KOPFNR holds the horse head, and
  // SBEREIT is compared untrimmed as a stored byte.
  vapr.GoTo(place.recno);
  EXPECT_EQ(vapr.TrimmedStoredText("KOPFNR"), place.head);
  EXPECT_EQ(vapr.StoredText("SBEREIT"), "\x11");
  std::vector<json> executed = Executions();
  // Exactly one execute call went out, carrying applied=Y, the head as cnr, and an "ok" reply from
  // the simulator.
  ASSERT_EQ(executed.size(), 1u);
  EXPECT_EQ(QueryValue(executed[0], "applied"), "Y");
  EXPECT_EQ(QueryValue(executed[0], "cnr"), place.head);
  EXPECT_EQ(executed[0]["reply"], "ok");
  EXPECT_EQ(summary->text(), "Es liegen 2 Startmeldungen vor!");
  // The press started a single-shot timer of 3000 ms that drives the short upload.
  auto* smoUpload = dialog.findChild<QTimer*>("TimerSMOUpload");
  EXPECT_TRUE(smoUpload->isActive());
  EXPECT_EQ(smoUpload->interval(), 3000);
  EXPECT_TRUE(smoUpload->isSingleShot());

  // "NEIN" asks; No sends nothing, and the row goes until the next fetch.
  std::vector<std::string> questions;
  bool answer = false;
  // Messages go to fixture_.messages, which must be empty at the end. The question hook returns
  // answer by reference, so flipping answer changes the next reply.
  app::QtHost::ModalScript script;
  script.message = [this](const std::string& text) { fixture_.messages.push_back(text); };
  script.question = [&](const std::string& text) {
    questions.push_back(text);
    return answer;
  };
  window.Host().SetModalScript(script);
  // After "JA" removed request 21, the _0 buttons belong to request 22.
  Press(dialog, "NEIN_0");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], entries::kDeclineQuestion);
  // Answering No sends nothing: still the single call from "JA". The grid now starts with request
  // 23, whose info "4" gives "(Pos: 4)".
  EXPECT_EQ(Executions().size(), 1u);
  EXPECT_EQ(CellText(entries, 0, 1), " STARTMELDUNG (Pos: 4)");

  // Yes declines with "applied=N"; the grid is empty then.
  answer = true;
  // This press declines request 23, which the id_rider of the second call confirms.
  Press(dialog, "NEIN_0");
  executed = Executions();
  ASSERT_EQ(executed.size(), 2u);
  EXPECT_EQ(QueryValue(executed[1], "applied"), "N");
  EXPECT_EQ(QueryValue(executed[1], "id_rider"), "10456789");
  EXPECT_EQ(CellText(entries, 0, 0), "Keine Startmeldungen vorhanden");
  EXPECT_EQ(summary->text(), "Es liegen 0 Startmeldungen vor!");

  // Three seconds after the last press: a fetch and the short document (entries and carriages only).
  EXPECT_EQ(DatabaseUploads(), uploadsAfterConnect);
  // Allows well over the three seconds for the single-shot timer to fire and the upload to arrive.
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return DatabaseUploads() == uploadsAfterConnect + 1; },
                                       std::chrono::seconds(10)));
  std::ifstream file(fixture_.Folder() / "sim" / "projects" / "DEMO1" / "entries_database.json",
                     std::ios::binary);
  std::stringstream database;
  database << file.rdbuf();
  // The short document has entries but no riders section, unlike the full one sent at connect.
  EXPECT_EQ(database.str().find("\"riders\""), std::string::npos);
  EXPECT_NE(database.str().find("\"entries\""), std::string::npos);
  // The fetch brings back what still waits on the service: the request answered with No.
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return summary->text() == "Es liegt 1 Startmeldung vor!"; }));
  // The streamed front() runs only when the check fails, that is only when messages has at least
  // one element.
  EXPECT_TRUE(fixture_.messages.empty()) << fixture_.messages.front();
}

TEST_F(EntriesWindowTest, EmptyReplyShowsNoEntriesAndTheCloseButtonHidesTheWindow) {
  // Seeds a project with no entries and no competitions.
  ASSERT_EQ(fixture_.SimPost("smo", R"({"project":"DEMO1","entries":[],"classes":[]})"), "ok");
  Twindow_main& window = OpenAndLogIn();
  Tdialog_smo& dialog = *window.EntriesWindow();
  QTest::mouseClick(fixture_.Find<QPushButton>("BitBtn2"), Qt::LeftButton);
  auto* summary = dialog.findChild<QLabel*>("Label1");
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return summary->text() == "Es liegen 0 Startmeldungen vor!"; }));
  auto& entries = *dialog.findChild<QTableWidget*>("GridStart");
  EXPECT_EQ(CellText(entries, 0, 0), "Keine Startmeldungen vorhanden");
  // The placeholder spans all five columns.
  EXPECT_EQ(entries.columnSpan(0, 0), 5);
  auto& classes = *dialog.findChild<QTableWidget*>("GridClass");
  EXPECT_EQ(CellText(classes, 0, 0), FromCp1252("Keine Pr\xFC"
                                                "fungen vorhanden"));
  // While the window is shown, both timers run.
  EXPECT_TRUE(dialog.findChild<QTimer*>("ThreadTimer")->isActive());
  EXPECT_TRUE(dialog.findChild<QTimer*>("Timer1")->isActive());

  // Only the height can change.
  dialog.resize(400, 600);
  EXPECT_EQ(dialog.width(), 251);

  // Closing hides the window and stops Timer1, but ThreadTimer keeps running.
  QTest::mouseClick(dialog.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(dialog.findChild<QTimer*>("Timer1")->isActive());
  // The refresh goes on in the background.
  EXPECT_TRUE(dialog.findChild<QTimer*>("ThreadTimer")->isActive());

  // Logging out hides the window.
  QTest::mouseClick(fixture_.Find<QPushButton>("BitBtn2"), Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  // While connected, Btn_Connect logs out, which also hides the window.
  QTest::mouseClick(fixture_.Find<QPushButton>("Btn_Connect"), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
