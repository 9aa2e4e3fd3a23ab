#pragma once
// The waiting online requests as the entries window holds them: one record per start entry or
// withdrawal, its texts as the service sent them (Windows-1252 bytes). The window hands a record to
// the accept and decline operations (apply_riding.h, apply_driving.h).

#include <cstdint>
#include <string>
#include <vector>

namespace entries {

// One waiting request, in the order of the service's details reply.
struct Tentry_record {
  std::int32_t id = 0;      // "id": request id on the service
  std::string classNumber;  // "class": competition number, compared with VAPR/VAFA PRNUM
  std::string division;     // "division": may be empty or the text "null"
  std::string rider;        // "rider": rider's name for display and messages
  std::string horse;        // "horse": horse's name for display
  std::string idRider;      // "id_rider": rider number (RPNR)
  std::string carriage;     // "carriage": GESPANN number of a driving request; empty when riding
  std::string cnr;          // "cnr": head number (KOPFNR); driving: the horses' numbers joined by "|"
  std::string state;        // "state": "Y" start entry, "N" withdrawal (anything but "Y" withdraws)
  std::string info;         // "info": "P" for a pony, otherwise a requested start position or empty
  std::string time;         // "time": time of the request as the service formats it
};

using EntryList = std::vector<Tentry_record>;

// A driving request names a carriage; a riding request does not.
inline bool IsDrivingRequest(const Tentry_record& entry) {
  return !entry.carriage.empty();
}

// "JA" on a request with state "Y" enters; on any other state it withdraws.
inline bool IsStartEntry(const Tentry_record& entry) {
  return entry.state == "Y";
}

// The info as it goes into RESERVE1: without leading and trailing blanks, padded on the left with
// blanks to at least three characters.
inline std::string Info3Of(const std::string& info) {
  const auto first = info.find_first_not_of(' ');
  std::string trimmed =
      first == std::string::npos ? std::string() : info.substr(first, info.find_last_not_of(' ') - first + 1);
  if (trimmed.size() < 3) trimmed.insert(0, 3 - trimmed.size(), ' ');
  return trimmed;
}

}  // namespace entries
