#pragma once
// Files for the partner show-display system, written after each export of a competition from the
// results document alone: the start list (".sta") and the results (".pfx") into the STA folder, in
// the OEM code page, and the arena display file "Anzeige.002" with its "0info.dat" into the show
// folder, in Windows-1252. Every file appears under its final name only when it is complete.
//
// Folders are given as the settings hold them (Windows-1252 text, Windows-style separators work on
// every system). The writers run on the user-interface thread. A writer never throws: a failure
// comes back as a result with a German error text and nothing logged; the caller decides (the export
// ignores it and goes on with the upload).

#include <string>
#include <string_view>

#include "base/date_time.h"
#include "base/host.h"
#include "results/export_competition.h"
#include "results/xml_results_provider.h"

namespace showsystem {

struct WriteResult {
  bool ok = false;
  // Display file only: "Anzeige.002" was still there, so the new one waits as "_temp_.00X" until the
  // partner system has taken the old one away. Not a failure.
  bool waiting = false;
  // Why the file was not written (German, for a log line); empty when ok.
  std::string error;

  explicit operator bool() const { return ok; }
};

// The competition as the partner system names it: clabb with "_" turned into blanks, then " 1".." 9"
// into " A".." I" ("12_1" -> "12 A").
std::string DisplayCode(std::string_view clabb);
// The display code with its first blank turned into "#" ("12_1" -> "12#A"); names the files.
std::string FileCode(std::string_view clabb);

// Writes the start list as file code + ".sta" into staFolder (replacing the earlier one) and logs
// "STA-Export: ... OK!". `now` gives the time written into the header.
WriteResult WriteStaFile(const results::TResultsProvider& model, std::string_view staFolder, base::Host& host,
                         base::DateTime now = base::Now());

// Writes the results as file code + ".pfx" into staFolder (replacing the earlier one) and logs
// "PFX-Export: ... OK!". maxPoints: maximum points of the dressage test (0 when none); scoringKind:
// the export's short code of the scoring ("WN", "FZ", ...). A starter that cannot be written (a
// prize, faults or phase that is not a number) shows a message box with its position and the file
// keeps its block as far as it got; the other starters are written.
WriteResult WritePfxFile(const results::TResultsProvider& model, int maxPoints, std::string_view scoringKind,
                         std::string_view staFolder, base::Host& host, base::DateTime now = base::Now());

// Writes "0info.dat" (replacing it) and the display file into showFolder. The display file is
// written as "_temp_.00X" and renamed to "Anzeige.002" only when no "Anzeige.002" is there (the
// partner system deletes it once read); otherwise it waits (result.waiting) and the next export
// overwrites it. Nothing is logged.
WriteResult WriteDisplayFile(const results::TResultsProvider& model, std::string_view showFolder);

// The partner files at the end of a competition export: the display file into showFolder, then the STA
// file and, once that is written, the PFX file into staFolder. An empty or missing folder is passed
// over, and so is every failure: the partner system must never stop the upload.
void WriteExportShowFiles(const results::ExportRun& run, std::string_view staFolder,
                          std::string_view showFolder, base::Host& host);

}  // namespace showsystem
