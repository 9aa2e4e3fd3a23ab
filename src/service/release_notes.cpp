/*
 * Fetches the service's release-note reply and turns it into dialog rows. RequestReleaseNotes
 * builds the URL from the build number of the program version through ReleaseNotesUrl and
 * BuildNumber, and returns the raw reply. ReleaseNoteRows guards blanks, converts the reply to
 * Windows-1252 and splits it into lines with SplitReplyLines. Each line is cut into version, group
 * key and text by ReadNoteLine. A run of consecutive lines with the same group key becomes one
 * group head row, inserted in front of its note rows.
 */
#include "service/release_notes.h"

#include <exception>
#include <string_view>

#include "base/ansi_utf8.h"
#include "base/xc_core.h"

namespace service {

namespace {

// Parts of a version or a note line split at one character, every part kept.
std::vector<std::string> SplitAt(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = text.find(separator, start);
    if (cut == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, cut - start));
    start = cut + 1;
  }
}

void Replace(std::string& text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
}

struct NoteLine {
  std::string version;
  std::string group;
  std::string text;
};

// Only the first two "|" cut the line: "3.1|g|fix|x" gives version "3.1", group "g" and text
// "fix|x". A line without "|" is all version, with empty group and text.
NoteLine ReadNoteLine(const std::string& line) {
  NoteLine note;
  const std::size_t first = line.find('|');
  note.version = line.substr(0, first);
  if (first == std::string::npos) return note;
  const std::size_t second = line.find('|', first + 1);
  note.group = line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (second != std::string::npos) note.text = line.substr(second + 1);
  return note;
}

}  // namespace

int BuildNumber(const std::string& fileVersion) {
  const std::vector<std::string> parts = SplitAt(fileVersion, '.');
  if (parts.size() < 4) return -1;
  return base::ToIntTolerant(parts[3]);
}

std::string ReleaseNotesUrl(const std::string& adminBase, const std::string& fileVersion) {
  return ServiceUrl(adminBase, kVersionScript) + "?build=" + std::to_string(BuildNumber(fileVersion));
}

std::vector<ReleaseNoteRow> ReleaseNoteRows(const std::string& reply) {
  // Blanks travel as "_" through the line and field splitting and come back in the note text.
  std::string text = reply;
  Replace(text, ' ', '_');
  text = base::Trim(base::Utf8ToCp1252(text));

  std::vector<ReleaseNoteRow> rows;
  std::size_t groupStart = 0;
  int groupSize = 0;
  std::string groupKey;
  std::string lastVersion;
  bool any = false;
  // The head row is inserted at the group's first note, so it stands above its notes. It takes the
  // version of the group's last note. For the lines "1|a|x", "2|a|y", "3|b|z" this gives: head
  // "Version 2" with span 2, x, y, head "Version 3" with span 1, z.
  const auto finishGroup = [&] {
    ReleaseNoteRow head;
    head.group = true;
    head.span = groupSize;
    head.version = lastVersion;
    Replace(head.version, '_', ' ');
    head.markup = "<B>Version " + head.version + "</B>";
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(groupStart), head);
  };
  for (const std::string& line : SplitReplyLines(text)) {
    if (line.empty()) continue;
    const NoteLine note = ReadNoteLine(line);
    // `any` keeps the first line from closing a group that has no notes yet; after it, a change of
    // group key closes the run.
    if (any && note.group != groupKey) {
      finishGroup();
      groupStart = rows.size();
      groupSize = 0;
    }
    ReleaseNoteRow row;
    row.mark = "-";
    row.text = note.text;
    Replace(row.text, '_', ' ');
    rows.push_back(row);
    groupKey = note.group;
    lastVersion = note.version;
    any = true;
    ++groupSize;
  }
  // An empty or blank reply yields no rows, and so no head row either.
  if (any) finishGroup();
  return rows;
}

std::optional<std::string> RequestReleaseNotes(const ServiceAccess& access) {
  try {
    HttpRequest request;
    request.url = ReleaseNotesUrl(access.adminBase, access.programVersion);
    request.agent = UserAgent::Program;
    request.useProxy = false;
    std::string reply = access.newClient()->Get(request);
    // Only the URL's length is counted, and only after Get returned; a failed request counts
    // nothing.
    if (access.countSentBytes) access.countSentBytes(static_cast<std::int64_t>(request.url.size()));
    return reply;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace service
