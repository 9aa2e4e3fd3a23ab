#pragma once
// The setup dialog without its widgets: its texts and layout, what it reads from the settings when it
// opens, the rules that enable and tick its controls, what it stores when confirmed, and what the main
// window takes over afterwards. The Qt dialog shows these values and calls these functions.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/host.h"
#include "base/os/settings_store.h"
#include "shell/main_state.h"
#include "shell/settings.h"

namespace shell {

// --- Texts (Windows-1252) -------------------------------------------------------------------------------

inline constexpr char kSetupCaption[] = "Einstellungen";
inline constexpr char kSetupIntro[] = "Hier k\xF6nnen Sie die Einstellungen f\xFCr den Uploader vornehmen:";
inline constexpr char kSetupSourceGroup[] = " Datenquelle ";
inline constexpr char kSetupSourceAutomatic[] = "Automatisches erkennen der Toris-Installation";
inline constexpr char kSetupSourceFolder[] = "Folgende Datenquelle verwenden";
inline constexpr char kSetupSourceExport[] = "Toris-Export Verzeichnis verwenden";
// The leading blanks leave room for the tick box that sits in the caption line.
inline constexpr char kSetupOnlineGroup[] = "       Online-Startmeldungen ";
inline constexpr char kSetupStartSetToris[] =
    "Best\xE4tigung der Startmeldung direkt in Toris \xFC"
    "bernehmen";
inline constexpr char kSetupStartOnTop[] = "Best\xE4tigungsfenster immer im Vordergrund";
inline constexpr char kSetupStartAlignRight[] =
    "Best\xE4tigungsfenster am rechten Bildschirmrand \xF6"
    "ffnen";
inline constexpr char kSetupShowOnStartup[] =
    "\xD6"
    "ffnen des Startmeldungsfenster beim Start wenn Meldungen vorhanden sind";
inline constexpr char kSetupRefreshGroup[] = " Aktualisierungszyklus ";
inline constexpr char kSetupRefreshLabel[] = "Intervall f\xFCr Upload:";
inline constexpr char kSetupFerrovexLabel[] = "Pfad zu Ferrovex:";
inline constexpr char kSetupKestrinGroup[] = " kestrin data - Sonderfunktionen ";
inline constexpr char kSetupKestrinShowLabel[] = "Ausgabe Show:";
inline constexpr char kSetupKestrinStaLabel[] = "Ausgabe STA:";
inline constexpr char kSetupChannelGroup[] = " Zus\xE4tzliche Speicherung der XML-Daten ";
inline constexpr char kSetupAddChannelLink[] = "(Neuen Kanal hinzuf\xFCgen)";
inline constexpr char kSetupConfirm[] =
    "\xDC"
    "bernehmen";
inline constexpr char kSetupCancel[] = "Abbrechen";

// The interval choices of Combo_Refresh, in list order; the stored values are kRefreshChoices.
inline constexpr std::array<const char*, 5> kRefreshChoiceTexts = {
    "Alle 30 Sekunden hochladen", "Alle 60 Sekunden hochladen", "Alle 120 Sekunden hochladen",
    "Nur bei \xC4nderungen hochladen",
    "Order f\xFCr Ferrovex \xFC"
    "berwachen"};
// The entry that watches the Ferrovex folder.
inline constexpr int kFerrovexChoiceIndex = 4;

// Caption of the folder dialog behind every browse button; its title is the start-up folder dialog's.
inline constexpr char kSetupFolderDialogCaption[] = "Ordner ausw\xE4hlen";
// The folder dialog of a browse button, opened at the field's current text.
base::FolderChoice BrowseFolderChoice(const std::string& fieldText);

// --- Values -----------------------------------------------------------------------------------------------

// One additional XML storage channel as its row shows it.
struct SetupChannelRow {
  std::string competitions;  // the ticked competition keys joined by ","
  std::string folder;        // the folder the row's label stands for (drawn shortened when too long)
};

// What the dialog's controls show; after a confirmed dialog, what the main window takes over.
struct SetupDialogResult {
  DataSourceMode source = DataSourceMode::Automatic;  // RadioButton1 / 2 / 3
  std::string torisData;                              // Edit1
  std::string torisExport;                            // Edit2
  std::string kestrinShow;                            // Edit_Kestrin_Show
  std::string kestrinSta;                             // Edit_Kestrin_STA
  std::string ferrovex;                               // Edit_Ferrovex
  bool startOnline = false;                           // CheckBox_StartOnline
  bool startSetToris = false;                         // CheckBox_StartSetToris
  bool startStayOnTop = false;                        // CheckBox_Start_OnTop
  bool startAlignRight = false;                       // CheckBox_Start_AlignRight
  bool startStartup = false;                          // CheckBox_ShowOnStartup
  std::optional<int> refreshIndex = 0;                // Combo_Refresh; nothing when no entry is selected
  std::vector<SetupChannelRow> channels;              // every row in screen order, empty ones too
};

// --- Opening ----------------------------------------------------------------------------------------------

// FormCreate's reading: the main key, then with a current event its channel rows and the online box.
// A stored interval that is not a choice shows entry 0; a row without a stored folder shows the program
// folder. Errors end the reading silently; what was read before stays.
SetupDialogResult ReadSetupDialog(base::os::SettingsStore& store, const std::string& currentVnr,
                                  const std::string& programFolder);

// A new row from the link: nothing ticked, the program folder.
SetupChannelRow NewChannelRow(const std::string& programFolder);

// The number label of a row counted from 0: "01:" ... "09:", "10:" ...
std::string ChannelRowLabel(int row);

// --- Rules
// --------------------------------------------------------------------------------------------------

// The four online sub-options are usable exactly while the online box is ticked.
inline bool OnlineOptionsEnabled(const SetupDialogResult& shown) {
  return shown.startOnline;
}
// The Ferrovex field, its label and its browse button are usable exactly while entry 4 is selected.
inline bool FerrovexEnabled(const SetupDialogResult& shown) {
  return shown.refreshIndex == kFerrovexChoiceIndex;
}
// RadioButton3Click: the export folder mode does not use the live Toris tables, which online entries
// are written into, so the online box is unticked.
void ChooseExportFolder(SetupDialogResult& shown);

// The competition keys of a channel text, trimmed, empty ones left out.
std::vector<std::string> SplitChannelKeys(const std::string& text);
// The channel text after a key was ticked or unticked in the list: the ticked keys in list order, then
// the keys of the old text that the list does not offer (a competition hidden from the grid stays in
// its channel).
std::string ChannelTextAfterToggle(const std::string& text, const std::vector<std::string>& listKeys,
                                   const std::string& key, bool ticked);

// --- Layout
// ---------------------------------------------------------------------------------------------------

inline constexpr int kSetupClientWidth = 342;
inline constexpr int kSetupDesignClientHeight = 533;
inline constexpr int kChannelRowPitch = 43;

// Where the groups lie (dialog client coordinates) for the feature flags and the number of rows.
struct SetupLayout {
  bool onlineVisible = true;
  bool kestrinVisible = true;
  int sourceTop = 0;
  int onlineTop = 0;
  int refreshTop = 0;
  int kestrinTop = 0;
  int channelTop = 0;
  int channelHeight = 0;
  int buttonsTop = 0;
  int clientHeight = 0;
};

inline constexpr int kSetupSourceGroupHeight = 132;
inline constexpr int kSetupOnlineGroupHeight = 123;
inline constexpr int kSetupRefreshGroupHeight = 72;
inline constexpr int kSetupKestrinGroupHeight = 72;
// Below the intro text, which may take two lines.
inline constexpr int kSetupFirstGroupTop = 36;
// Free space between two groups.
inline constexpr int kSetupGroupGap = 5;
// Top of the first row inside the channel group, below the link.
inline constexpr int kChannelFirstRowTop = 42;

// A hidden group takes its height and the gap below it along; the client height is the channel
// group's top + 43 x rows + 78.
SetupLayout ComputeSetupLayout(bool featureKestrin, bool featureOnlineEntries, int channelRows);

// --- Confirming -------------------------------------------------------------------------------------------

// What Button1Click stores: every main-key value, and with a current event the non-empty channels
// numbered densely and start_online.
SetupValues SetupValuesFromDialog(const SetupDialogResult& shown);

// Shown when confirming could not store the settings: they then hold only until the program ends.
inline constexpr char kSetupStoreFailedMessage[] =
    "Die Einstellungen konnten nicht gespeichert werden!\r\nSie gelten nur bis zum Programmende.";

// Button1Click: stores the values and then restarts the main window's working state (`restartMain`
// empties its log and enables its start timer). A failed write ends it silently without the restart.
// True when everything was stored.
bool ConfirmSetupDialog(const SetupDialogResult& shown, base::os::SettingsStore& store,
                        const std::string& currentVnr, const std::function<void()>& restartMain);

// The main window's BitBtn1Click after a confirmed dialog: the data source (Edit1 becomes the Toris
// folder in mode Folder, Edit2 the export folder in mode ExportFolder), the partner folders, the
// channels of the non-empty rows, StartOnline, StartSetToris and the interval of the selected entry.
void ApplySetupDialogResult(MainState& state, const SetupDialogResult& result);

}  // namespace shell
