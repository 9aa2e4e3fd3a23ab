#pragma once
// One competition of the schedule: what the grid fill and the entries database sync share.

#include <string>

namespace toris {

struct TFN20Class {
  std::string number;         // competition number (PRNR, trimmed)
  std::string section;        // section (ABTLG, trimmed)
  std::string date;           // date as text (DATUM)
  std::string startTime;      // start time as text (STARTDS)
  double scheduledStart = 0;  // scheduled start, days since 1899-12-30 (local time)
  std::string carriageType;   // carriage type (GESPANNART)
  bool handled = false;       // the scheduled start has been acted on
};

}  // namespace toris
