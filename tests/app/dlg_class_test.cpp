// The competition web settings dialog against the velkaro simulator: load, save of what changed, a PDF
// document end to end, and a failed load.
#include "app/dlg_class.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <fstream>
#include <nlohmann/json.hpp>

#include "service/competition_settings.h"
#include "support/recording_host.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "window_test_env.h"

namespace {

namespace fs = std::filesystem;
using apptest::WindowFixture;
using nlohmann::json;

// 2026-07-01 08:00 UTC: 10:00 local summer time.
constexpr long long kStoredStart = 1782892800;

// Each test gets a fresh simulator in its own temporary folder, and the helpers below talk to that
// simulator over plain HTTP. That lets a test seed and inspect the stored settings without going
// through the dialog's own client.
class DialogClassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Start returns an empty text on success and an error text otherwise. A non-empty text skips
    // the test rather than failing it.
    const std::string failed =
        sim_.Start(fs::path(BRANTEL_BIN_DIR) / "velkaro-sim", temp_ / "sim", temp_.Path());
    if (!failed.empty()) GTEST_SKIP() << "velkaro-sim: " << failed;
  }

  // Settings stored the way the program would have sent them.
  void StoreSettings(const std::string& number, const httplib::MultipartFormDataItems& changes) {
    // These five fixed fields are the login and target fields that the dialog itself sends ahead
    // of any change. The changes are appended after them, so a seeded record reaches the simulator
    // in the same field order as a real save (see the name list checked in the first test).
    httplib::MultipartFormDataItems items = {{"user", "demo", "", ""},
                                             {"passwd", "velkaro", "", ""},
                                             {"database", "DEMO1", "", ""},
                                             {"class", number, "", ""},
                                             {"abt", "", "", ""}};
    items.insert(items.end(), changes.begin(), changes.end());
    auto reply = Client().Post("/ajax/set_settings.php", items);
    // A failed ASSERT inside a void helper only leaves this helper. The calling test goes on and
    // reports its own failures afterwards.
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->body, "ok");
  }

  json StoredSettings(const std::string& number) {
    // A failed request gives a null json instead of a parse. The caller's lookups on that result
    // then fail its expectations.
    auto reply = Client().Get("/ajax/get_settings.php?user=demo&database=DEMO1&class=" + number + "&abt=");
    return reply ? json::parse(reply->body) : json();
  }

  // This is the simulator's request log, which /_sim/reset clears. A failed request gives an empty
  // array, so size checks fail cleanly.
  json Log() {
    auto reply = Client().Get("/_sim/log");
    return reply ? json::parse(reply->body) : json::array();
  }

  // The service address points at the simulator's /ajax path, the clock is fixed, and file picking
  // is scripted through chosen_. The dialog is shown before its settings arrive, so callers wait
  // on Loaded() before reading any field.
  std::unique_ptr<Tdialog_class> Open(const std::string& number) {
    Tdialog_class::Inputs inputs;
    inputs.service = {"127.0.0.1:" + std::to_string(sim_.Port()) + "/ajax", "1.2.0.0", [] {
                        return service::NewHttpClient({"1.2.0.0", "", 0});
                      }};
    inputs.target = {"demo", "velkaro", "DEMO1", number, ""};
    inputs.heading = "<B>" + number +
                     "</B> Springpr\xFC"
                     "fung Kl. L";
    inputs.programFolder = temp_.Path();
    inputs.host = &host_;
    // The clock is frozen so anything the dialog derives from "now", such as the pickers' default
    // start, is the same on every run.
    inputs.now = [] { return base::EncodeDate(2026, 5, 2) + base::EncodeTime(9, 41, 17); };
    // The lambda captures this, so chosen_ is read when the dialog asks for a file, not when Open
    // runs. A test can therefore set it after opening.
    inputs.chooseFile = [this](const QString&) { return chosen_; };
    auto dialog = std::make_unique<Tdialog_class>(std::move(inputs));
    dialog->show();
    return dialog;
  }

  httplib::Client Client() { return httplib::Client("127.0.0.1", sim_.Port()); }

  template <typename T>
  static T* Find(QWidget& dialog, const char* name) {
    // A missing widget is recorded as a failure under its name, but the helper still returns null
    // to the caller.
    T* widget = dialog.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // temp_ is declared before sim_, so it is constructed first and destroyed last, after the
  // simulator that writes into its folders.
  testsupport::TempDir temp_;
  testsupport::SimProcess sim_;
  testsupport::RecordingHost host_;
  // This is the path the scripted file picker hands back when the browse button is clicked.
  std::optional<QString> chosen_;
};

// Class 3 is seeded with seven settings. The test checks that each control shows its value, then
// changes only the currency and checks that exactly one request carries that single field after
// the fixed five.
TEST_F(DialogClassTest, LoadsTheStoredSettingsAndSendsOnlyTheChangedCurrency) {
  StoreSettings("3", {{"placed", "4", "", ""},
                      {"currency", "CHF", "", ""},
                      {"results", "r1,t1", "", ""},
                      {"colnames", "Fehler,Zeit", "", ""},
                      {"live", "1", "", ""},
                      {"starttime", std::to_string(kStoredStart), "", ""},
                      {"PDF_start_filename", "start.pdf", "", ""}});
  auto dialog = Open("3");
  auto* ok = Find<QPushButton>(*dialog, "BitBtn_OK");
  // The OK button stays disabled until the settings have loaded, so nothing can be saved over
  // values that were never read.
  EXPECT_FALSE(ok->isEnabled());  // until the settings are in
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return dialog->Loaded(); }));
  EXPECT_TRUE(ok->isEnabled());
  // A stored results value of r1,t1 with column names Fehler,Zeit selects the layout entry shown
  // as " Fehler/Zeit".
  EXPECT_EQ(Find<QComboBox>(*dialog, "Combo_RV")->currentText(), " Fehler/Zeit");
  EXPECT_EQ(Find<QComboBox>(*dialog, "Combo_RV")->count(), service::kJudgingLayoutCount);
  EXPECT_EQ(Find<QLineEdit>(*dialog, "Edit_placed")->text(), "4");
  EXPECT_EQ(Find<QLineEdit>(*dialog, "Edit_currency")->text(), "CHF");
  EXPECT_TRUE(Find<QCheckBox>(*dialog, "CheckBox_live")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(*dialog, "CheckBox_eqlock")->isChecked());
  EXPECT_EQ(Find<QTimeEdit>(*dialog, "Edit_StartTime")->time(), QTime(10, 0));
  EXPECT_EQ(Find<QDateEdit>(*dialog, "Edit_StartDate")->date(), QDate(2026, 7, 1));
  EXPECT_EQ(Find<QLineEdit>(*dialog, "Edit_PDF_start")->text(), "start.pdf");
  WindowFixture::SaveScreenshot(*dialog, "dialog_class");

  // Clearing the log after loading means the log checked below holds only the requests made by the
  // save.
  Client().Post("/_sim/reset", "{}", "application/json");
  Find<QLineEdit>(*dialog, "Edit_currency")->setText("USD");
  ok->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->LastSave(), service::SaveOutcome::Saved);
  EXPECT_TRUE(host_.Messages().empty());
  // No document was chosen, so the save writes no archive into the program folder.
  EXPECT_FALSE(fs::exists(temp_ / service::kPdfArchiveName));

  const json log = Log();
  // Unchanged settings such as placed and live are not sent again. The single request carries the
  // currency alone.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["path"], "/ajax/set_settings.php");
  EXPECT_EQ(log[0]["user_agent"], "MARBECK Update Client (Version 0.1)");
  std::vector<std::string> names;
  for (const json& field : log[0]["fields"]) names.push_back(field["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"user", "passwd", "database", "class", "abt", "currency"}));
  EXPECT_EQ(log[0]["fields"][5]["value"], "USD");

  // placed and starttime still read as seeded, so a save that sends only the changed field leaves
  // the other stored fields as they were.
  const json stored = StoredSettings("3");
  EXPECT_EQ(stored["currency"], "USD");
  EXPECT_EQ(stored["placed"], "4");
  EXPECT_EQ(stored["starttime"], kStoredStart);
  // The simulator's page shows the stored settings.
  const auto page = Client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find(
                "<li>Einstellungen 3: Richtverfahren r1,t1 (Fehler,Zeit), Platzierung 4, W&auml;hrung USD, "
                "Beginn 2026-07-01 08:00 UTC, an: live; Dokumente: pdf_start=start.pdf</li>"),
            std::string::npos)
      << page->body;
}

// Nothing is stored for class 5, so the layout combo opens at index 0 and the start time comes
// from the pickers.
TEST_F(DialogClassTest, ChosenPdfAndLayoutReachTheService) {
  const fs::path pdf = temp_ / "Startliste 5.pdf";
  // The file gets a space in its name and a fixed body, so the stored name and the uploaded bytes
  // can both be compared exactly.
  std::ofstream(pdf, std::ios::binary) << "%PDF-1.4 Startliste";
  auto dialog = Open("5");
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return dialog->Loaded(); }));
  EXPECT_EQ(Find<QComboBox>(*dialog, "Combo_RV")->currentIndex(), 0);
  // The path is built from UTF-16 so that any non-ASCII characters in the temporary path survive
  // the conversion to a QString.
  chosen_ = QString::fromStdU16String(pdf.u16string());
  Find<QPushButton>(*dialog, "Edit_PDF_start_Button")->click();
  EXPECT_EQ(Find<QLineEdit>(*dialog, "Edit_PDF_start")->text(), *chosen_);
  // Index 19 is stored as results r1 with column names Dressur, as the checks below show.
  Find<QComboBox>(*dialog, "Combo_RV")->setCurrentIndex(19);  // " Vielseitigkeit - Dressur"
  // Ticking eqlock is stored as finished "1".
  Find<QCheckBox>(*dialog, "CheckBox_eqlock")->setChecked(true);
  Find<QPushButton>(*dialog, "BitBtn_OK")->click();
  EXPECT_EQ(dialog->LastSave(), service::SaveOutcome::Saved);

  const json stored = StoredSettings("5");
  EXPECT_EQ(stored["results"], "r1");
  EXPECT_EQ(stored["colnames"], "Dressur");
  EXPECT_EQ(stored["finished"], "1");
  // Only the file name is stored, while the field itself shows the full chosen path.
  EXPECT_EQ(stored["pdf_start"], "Startliste 5.pdf");
  EXPECT_GT(stored["starttime"].get<long long>(), 0);  // none was stored: the pickers' time goes
  // The simulator keeps the uploaded document under the project's documents folder for class 5,
  // and its bytes must match what was written above.
  std::ifstream document(temp_ / "sim" / "projects" / "DEMO1" / "documents" / "5" / "Startliste 5.pdf",
                         std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(document), {}), "%PDF-1.4 Startliste");
}

TEST_F(DialogClassTest, FailedLoadLeavesOnlyCancel) {
  // The script makes get_settings.php answer with "<error>", so the dialog's settings load fails.
  Client().Post("/_sim/script", R"({"script":"get_settings.php","body":"<error>"})", "application/json");
  auto dialog = Open("3");
  // The test waits for the message rather than for Loaded(), because Loaded() never becomes true
  // after a failed load.
  ASSERT_TRUE(WindowFixture::WaitUntil([&] { return !host_.Messages().empty(); }));
  EXPECT_EQ(host_.Messages(), std::vector<std::string>{service::kSettingsLoadFailedMessage});
  EXPECT_FALSE(dialog->Loaded());
  // After a failed load every control is disabled, including OK and the edit fields, and only
  // Cancel is left usable.
  EXPECT_FALSE(Find<QPushButton>(*dialog, "BitBtn_OK")->isEnabled());
  EXPECT_FALSE(Find<QComboBox>(*dialog, "Combo_RV")->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>(*dialog, "Edit_link1")->isEnabled());
  auto* cancel = Find<QPushButton>(*dialog, "BitBtn_Cancel");
  EXPECT_TRUE(cancel->isEnabled());
  cancel->click();
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

}  // namespace
