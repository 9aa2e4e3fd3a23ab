#pragma once
// The release notes of newer builds ("get_version.php") and their layout in the notes dialog: one
// fold-out row per group of consecutive notes with the same group key, the notes below it.

#include <string>
#include <vector>

#include "service/login.h"

namespace service {

inline constexpr char kVersionScript[] = "get_version.php";

// The fourth part of a four-part file version as a whole number; -1 when the version has fewer parts.
int BuildNumber(const std::string& fileVersion);

// "http://" + adminBase + "/get_version.php?build=" + the build number.
std::string ReleaseNotesUrl(const std::string& adminBase, const std::string& fileVersion);

struct ReleaseNoteRow {
  bool group = false;  // a fold-out row over the `span` note rows below it
  int span = 0;
  std::string version;  // group rows: the version label of the group's last note
  std::string markup;   // group rows: "<B>Version " + version + "</B>"
  std::string mark;     // note rows: "-"
  std::string text;     // note rows: the note text
};

// The reply (UTF-8) as dialog rows, in Windows-1252. Empty lines are skipped; a line with fewer than
// three fields has the missing ones empty; a note text keeps any further "|".
std::vector<ReleaseNoteRow> ReleaseNoteRows(const std::string& reply);

// Asks the service for the notes of builds newer than this one, without proxy, and counts the URL's
// length as sent. Empty on any failure: the caller then does nothing.
std::optional<std::string> RequestReleaseNotes(const ServiceAccess& access);

}  // namespace service
