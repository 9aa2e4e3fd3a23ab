#include "toris/event_list.h"

#include "base/number_format.h"
#include "base/xc_core.h"
#include "toris/dbf/dbf_table.h"

namespace toris {
namespace {

std::string TrimText(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

// The cache is read with Toris's OEM texts turned into the system's.
dbf::DbfOpenOptions CacheOptions() {
  dbf::DbfOpenOptions options;
  options.translateOem = true;
  return options;
}

}  // namespace

std::string EventSecondColumn(const std::string& place, const std::string& year) {
  // An empty year counts as not named in the place.
  const bool named = !year.empty() && place.find(year) != std::string::npos;
  return "  " + place + (named ? "" : " " + year);
}

EventList LoadEventList(const std::filesystem::path& cacheFolder, const std::string& lastVnr) {
  EventList list;
  dbf::DbfTable table;
  try {
    table.Open(cacheFolder, "VA.DBF", CacheOptions());
    for (table.First(); !table.Eof(); table.Next()) {
      if (table.IsDeleted()) continue;
      const std::string vnr = table.FieldText("VNR");
      if (vnr == lastVnr) list.lastEventName = base::FixOemUmlauts(table.FieldText("ORT"));
      if (!vnr.empty() && vnr.front() == 'V') continue;
      list.entries.push_back({vnr, EventSecondColumn(base::FixOemUmlauts(table.FieldText("ORT")),
                                                     base::FixOemUmlauts(table.FieldText("JJJJ")))});
    }
  } catch (const std::exception&) {
    // What was read so far stays listed.
  }
  table.Close();
  return list;
}

int FindEventEntry(const std::vector<EventEntry>& entries, const std::string& vnr) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].number == vnr) return static_cast<int>(i);
  }
  return -1;
}

std::optional<CurrentEvent> ReadActiveEvent(const std::filesystem::path& cacheFolder) {
  try {
    dbf::DbfTable table;
    table.Open(cacheFolder, "VAA.DBF", CacheOptions());
    table.First();
    if (table.Eof()) return std::nullopt;
    CurrentEvent event;
    event.vnr = table.FieldText("VNR");
    event.year = table.FieldText("JJJJ");
    event.name = base::FixOemUmlauts(table.FieldText("ORT"));
    return event;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void DetermineCurrentEvent(CurrentEvent& current, bool torisActive, const std::string& lastVnr,
                           const std::string& lastEventName, const std::filesystem::path& cacheFolder) {
  if (torisActive) {
    if (auto active = ReadActiveEvent(cacheFolder)) current = *active;
  }
  if (current.vnr.empty() && !lastVnr.empty()) {
    current.vnr = lastVnr;
    current.name = lastEventName;
  }
}

std::string YearFromEventNumber(const std::string& vnr) {
  const std::string digits = vnr.size() > 2 ? vnr.substr(2, 2) : std::string();
  const int year = 2000 + base::ToIntTolerant(digits);
  return year == 2000 ? std::string() : base::IntToStr(year);
}

CurrentEvent EventFromEntry(const EventEntry& entry) {
  return CurrentEvent{entry.number, YearFromEventNumber(entry.number), TrimText(entry.secondColumn)};
}

}  // namespace toris
