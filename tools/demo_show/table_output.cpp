#include "demo_show/table_output.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "base/code_page.h"
#include "demo_show/table_schema.h"

namespace demo_show {

namespace {

using toris::dbf::CdxTagSpec;
using toris::dbf::DbfWriter;
using toris::dbf::FieldDef;
using toris::dbf::RecordLayout;

// One record laid out the way Toris's tables hold it. Texts arrive in Windows-1252 and are stored in the
// OEM code page; a value that does not fit is a fault of the generator and stops it.
class RecordMaker {
 public:
  RecordMaker(const RecordLayout& layout, const std::string& table, bool zeroNumbers)
      : layout_(layout), table_(table), zeroNumbers_(zeroNumbers), bytes_(layout.recordLength, ' ') {
    for (const FieldDef& field : layout.fields) fields_[field.name] = &field;
    // The empty record every record starts from: blanks, and explicit zeros in numeric fields where the
    // table keeps them.
    if (zeroNumbers_) {
      for (const FieldDef& field : layout_.fields) {
        if (field.type == 'N' || field.type == 'F') Number(field.name, 0);
      }
    }
    empty_ = bytes_;
  }

  void Start(bool deleted = false) {
    bytes_ = empty_;
    bytes_[0] = deleted ? '*' : ' ';
  }

  // Text in Windows-1252, stored as OEM text.
  void Text(const std::string& name, std::string text) {
    base::AnsiToOem(text, base::OemCodePage::Cp850);
    Raw(name, text);
  }
  // Bytes stored as they are (control bytes such as SBEREIT's 0x11).
  void Raw(const std::string& name, const std::string& bytes) {
    const FieldDef& field = Field(name);
    if (bytes.size() > field.length) Fail(name, "\"" + bytes + "\" ist zu lang");
    for (size_t i = 0; i < field.length; ++i) {
      bytes_[field.offset + i] = static_cast<uint8_t>(i < bytes.size() ? bytes[i] : ' ');
    }
  }
  void Number(const std::string& name, double value) {
    const FieldDef& field = Field(name);
    double scale = 1;
    for (int i = 0; i < field.decimals; ++i) scale *= 10;
    long long scaled = std::llround(value * scale);
    const bool negative = scaled < 0;
    unsigned long long magnitude = static_cast<unsigned long long>(negative ? -scaled : scaled);
    // Right-aligned digits with the point before the last `decimals` digits, as xBase stores numbers.
    std::array<char, 32> text{};
    size_t pos = text.size();
    int digits = 0;
    for (;;) {
      text[--pos] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
      ++digits;
      if (field.decimals > 0 && digits == field.decimals) text[--pos] = '.';
      if (magnitude == 0 && digits > field.decimals) break;
    }
    if (negative) text[--pos] = '-';
    const size_t length = text.size() - pos;
    if (length > field.length) Fail(name, std::string(text.data() + pos, length) + " passt nicht");
    const size_t lead = field.length - length;
    for (size_t i = 0; i < field.length; ++i) {
      bytes_[field.offset + i] = static_cast<uint8_t>(i < lead ? ' ' : text[pos + i - lead]);
    }
  }
  void Number(const std::string& name, const std::optional<double>& value) {
    if (value)
      Number(name, *value);
    else
      Blank(name);
  }
  void Blank(const std::string& name) {
    const FieldDef& field = Field(name);
    for (size_t i = 0; i < field.length; ++i) bytes_[field.offset + i] = ' ';
  }
  void DateValue(const std::string& name, const Date& date) {
    if (date.Empty()) {
      Blank(name);
      return;
    }
    std::string text = std::to_string(date.year * 10000 + date.month * 100 + date.day);
    Raw(name, text);
  }

  toris::dbf::RecordBytes Bytes() const { return toris::dbf::RecordBytes(bytes_.data(), bytes_.size()); }

 private:
  const FieldDef& Field(const std::string& name) const {
    auto found = fields_.find(name);
    if (found == fields_.end()) Fail(name, "fehlt im Schema");
    return *found->second;
  }
  [[noreturn]] void Fail(const std::string& name, const std::string& why) const {
    throw std::runtime_error("Demo-Show: " + table_ + "." + name + ": " + why);
  }

  const RecordLayout& layout_;
  std::string table_;
  bool zeroNumbers_;
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> empty_;
  std::unordered_map<std::string, const FieldDef*> fields_;
};

class TableBuilder {
 public:
  TableBuilder(const Show& show, const std::string& table, const std::string& fileName, bool zeroNumbers)
      : table_{table, fileName, DbfWriter(TableLayout(table)), {}},
        maker_(table_.writer.Layout(), table, zeroNumbers) {
    table_.writer.SetLastUpdate(show.lastUpdate.year, show.lastUpdate.month, show.lastUpdate.day);
  }
  RecordMaker& Start(bool deleted = false) {
    if (pending_) Append();
    maker_.Start(deleted);
    pending_ = true;
    return maker_;
  }
  BuiltTable Finish(std::vector<CdxTagSpec> tags = {}) {
    if (pending_) Append();
    table_.writer.SetStructuralIndex(!tags.empty());
    table_.tags = std::move(tags);
    return std::move(table_);
  }

 private:
  void Append() {
    table_.writer.AppendRecordBytes(maker_.Bytes());
    pending_ = false;
  }
  BuiltTable table_;
  RecordMaker maker_;
  bool pending_ = false;
};

const char* const kMarkFields[5] = {"DRE_E", "DRE_H", "DRE_C", "DRE_M", "DRE_B"};
const char* const kFaultFields[5] = {"FEHLER", "FEHLER2", "FEHLER3", "FEHLER4", "FEHLER5"};

void WriteResult(RecordMaker& r, const Result& result, bool riding) {
  r.Number("PLATZ", result.placing);
  r.Number("ZUSATZPL", result.extraPlacing);
  r.Text("AUSGRUND", result.retirement);
  if (riding) r.Text("AUSNUM", result.retirementAt);
  r.Number("GEWINN", result.prize);
  for (size_t i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i + 1);
    r.Number(kMarkFields[i], result.marks[i]);
    r.Number(kFaultFields[i], result.faults[i]);
    r.Number("ZEIT" + n, result.times[i]);
    r.Number("ZEITFEHL" + n, result.timeFaults[i]);
  }
  r.Text("STECHEN", result.jumpOffStatus);
  if (riding) {
    r.Number("ZEITQS", result.crossCountryTime);
    r.Number("ZEITFQS", result.crossCountryPenalty);
  }
  r.Number("ERGSPEZ", result.dressagePenalty);
  r.Text("TEILABT", result.subSection);
  r.Number("TLPLATZ", result.subPlacing);
}

std::string EventFile(const Show& show, const std::string& table) {
  return show.vnr + table + ".DBF";
}

void WriteEventRecord(RecordMaker& r, const Event& e) {
  r.Text("VNR", e.vnr);
  r.Text("NAME", e.name);
  r.Text("ORT", e.place);
  r.Text("JJJJ", e.year);
  r.DateValue("DATVON", e.from);
  r.DateValue("DATBIS", e.to);
  r.Text("VERANST", e.organizer);
  r.Text("VSCHL", e.clubKey);
  r.Text("LAND", e.country);
  r.Text("KATEGORIE", e.category);
}

BuiltTable Events(const Show& show, const std::string& table, bool activeOnly) {
  TableBuilder b(show, table, table + ".DBF", false);
  // VA keeps Toris's order of creation; VAA (and VA1) only the active event.
  std::vector<const Event*> order;
  if (activeOnly) {
    order.push_back(&show.events.front());
  } else {
    for (size_t i : {size_t{1}, size_t{0}, size_t{2}, size_t{3}, size_t{4}}) {
      if (i < show.events.size()) order.push_back(&show.events[i]);
    }
  }
  for (const Event* e : order) WriteEventRecord(b.Start(e->deleted), *e);
  return b.Finish();
}

void WriteCompetitionRow(RecordMaker& r, const std::string& vnr, const Competition& c) {
  r.Text("VNR", vnr);
  r.Text("PRNR", c.number);
  r.Text("ABTLG", c.section);
  r.Text("PRFBEZ", c.title);
  r.Text("DIS", c.discipline);
  r.Text("KATEGORIE", c.category);
  r.Text("KLA", c.level);
  r.Text("MAEI", c.team ? "M" : "");
  r.Text("REFNUM", c.hiddenOnline ? "X" : "");
  r.Text("STARTFOL", c.startLetter);
  r.Text("RLKLVON", c.riderLkFrom);
  r.Text("RLKLBIS", c.riderLkTo);
  r.Text("RAKLVON", c.riderAkFrom);
  r.Text("RAKLBIS", c.riderAkTo);
  r.Number("RPKTVON", c.riderPointsFrom);
  r.Number("RPKTBIS", c.riderPointsTo);
  r.Text("SEX", c.riderSex);
  r.Number("REITERST", c.riderStarts);
  r.Text("REITERPRF", c.riderExclude);
  r.Text("CHKVEREIN", c.clubCheck);
  r.Number("PALTERVON", c.horseAgeFrom);
  r.Number("PALTERBIS", c.horseAgeTo);
  r.Text("PSEX", c.horseSex);
  r.Number("PFERDST", c.horseStarts);
  r.Text("PFERDPRF", c.horseExclude);
  r.Text("PLISTE", c.horseList);
  r.Text("PONYGROS", c.pony);
  r.Text("GESCHLPR", c.closed);
  r.Number("NENNGELD", c.entryFee);
  r.Number("DOTIERUNG", c.prizeTotal);
}

void WriteScheduleRow(RecordMaker& r, const std::string& vnr, const Competition& c, const Date& firstDay) {
  r.Text("VNR", vnr);
  r.Text("PRNR", c.number);
  r.Text("ABTLG", c.section);
  r.Text("PRART", c.prart);
  r.DateValue("DATUM", AddDays(firstDay, c.dayOffset));
  r.Text("STARTDS", c.startTime);
  r.Text("STARTA", c.crossCountryStart);
  r.Text("PLATZTXT", c.arena);
  r.Text("FEIKUER", c.freestyle ? "J" : "");
  if (c.placings) r.Number("ANZPLATZ", *c.placings);
  if (c.placingSections) r.Number("ABTLEIST", *c.placingSections);
  for (size_t i = 0; i < 4; ++i) r.Text("PRTEXT" + std::to_string(i + 1), c.headings[i]);
  r.Text("AUFGABE", c.test);
  if (c.maxPoints > 0) r.Number("MAXPKT1", c.maxPoints);
  r.Text("ANZRI", c.judgeCountText);
  for (size_t i = 0; i < 5; ++i) {
    r.Text("RICHTER" + std::to_string(i + 1), c.judges[i]);
    r.Text("SPK" + std::to_string(i + 1), c.positions[i]);
  }
  r.Text("SPEZIAL", c.special);
  r.Text("STECHYN", c.jumpOff);
  r.Text("ANZGPABT", c.groupCount);
  r.Text("GRPYN", c.groupShow);
  r.Text("NGRPYN", c.noGroupShow);
  r.Text("ABTLGYN", c.sectionShow);
  r.Text("PAUSEN", c.breakAfter);
  r.Text("PAUSZEIT", c.breakMinutes);
  r.Text("GESPANNART", c.carriageType);
  r.Text("STARTFOL", c.startLetter);
}

BuiltTable Competitions(const Show& show, bool schedule) {
  const std::string table = schedule ? "PR1" : "PR";
  TableBuilder b(show, table, table + ".DBF", !schedule);
  auto write = [&](const std::string& vnr, const Competition& c) {
    RecordMaker& r = b.Start(c.deleted);
    if (schedule) {
      WriteScheduleRow(r, vnr, c, show.firstDay);
    } else {
      WriteCompetitionRow(r, vnr, c);
    }
  };
  // The shared tables hold every event's competitions: an earlier event's rows first, then this show's,
  // then those of events created later.
  const std::string older = show.events.size() > 1 ? show.events[1].vnr : std::string();
  for (const auto& [vnr, c] : show.otherCompetitions) {
    if (vnr == older) write(vnr, c);
  }
  for (const Competition& c : show.competitions) write(show.vnr, c);
  for (const auto& [vnr, c] : show.otherCompetitions) {
    if (vnr != older) write(vnr, c);
  }
  return b.Finish();
}

BuiltTable Changes(const Show& show) {
  TableBuilder b(show, "NOTIFY", "NOTIFY.DBF", false);
  for (const Change& c : show.changes) {
    RecordMaker& r = b.Start(c.deleted);
    r.Text("VNR", c.vnr);
    r.Text("PRUEFUNG", c.competition);
    r.Number("SATZ", c.record);
    r.Text("ISAKTIV", c.active);
    r.Text("CLNAME", c.client);
    r.Text("TABELLE", c.table);
    r.DateValue("DATUM", c.date);
    r.Text("ZEIT", c.time);
  }
  return b.Finish();
}

BuiltTable Riders(const Show& show) {
  TableBuilder b(show, "RT", EventFile(show, "RT"), true);
  static const char* const kLevels[5] = {"LKLDRE", "LKLSPR", "LKLGEV", "LKLFAH", "LKLVOL"};
  static const char* const kPoints[5] = {"DREPKT", "SPRPKT", "GEVPKT", "FAHPKT", "VOLPKT"};
  for (const Rider& p : show.riders) {
    RecordMaker& r = b.Start(p.deleted);
    r.Text("RPNR", p.rpnr);
    r.Text("NAME", p.name);
    r.Text("STRA", p.street);
    r.Text("PLZ", p.zip);
    r.Text("ORT", p.city);
    r.DateValue("GEBDAT", p.birth);
    r.Text("SEX", p.sex);
    r.Text("FEINAT", p.nation);
    r.Text("TELEFON1", p.phone1);
    r.Text("TELEFON2", p.phone2);
    r.Text("FAX", p.fax);
    r.Text("EMAIL", p.email);
    r.Text("FTEXT", p.note);
    r.Text("FEINR", p.feiNumber);
    r.Text("VSCHL", p.clubKey);
    r.Text("VNAME", p.clubName);
    r.Text("OPDRESS", p.openDressage);
    r.Text("OPSPRING", p.openJumping);
    r.Text("AKL", p.ageClass);
    r.Text("ERFOLGE", p.successes);
    for (size_t i = 0; i < 5; ++i) {
      r.Text(kLevels[i], p.levels[i]);
      r.Number(kPoints[i], p.points[i]);
    }
  }
  return b.Finish();
}

BuiltTable Horses(const Show& show) {
  TableBuilder b(show, "PF", EventFile(show, "PF"), true);
  static const char* const kPoints[5] = {"DREPKT", "SPRPKT", "GEVPKT", "FAHPKT", "VOLPKT"};
  for (const Horse& h : show.horses) {
    RecordMaker& r = b.Start(h.deleted);
    r.Text("KOPFNR", h.headNumber);
    r.Text("RPNR", show.riders[static_cast<size_t>(h.rider)].rpnr);
    r.Text("PFSCHL", h.key);
    r.Text("PFNAM", h.name);
    r.Text("GRKLAPON", h.sizeClass);
    r.Text("GRCMPON", h.ponyHeight);
    r.Text("VNAM", h.sire);
    r.Text("VSCHL", h.sireKey);
    r.Text("MNAM", h.damSire);
    r.Text("MSCHL", h.damSireKey);
    r.Text("SEX", h.sex);
    r.Text("ZNAME", h.breeder);
    r.Text("BNAME", h.owner);
    r.Text("GEBJAHR", h.birthYear);
    r.Text("PFALTER", h.age);
    r.Text("ZUCHHER", h.breed);
    r.Text("FEINR2", h.feiNumber);
    r.Text("HLAND", h.country);
    r.Text("FARBE", h.colour);
    r.Text("ISOSCHL", h.ueln);
    r.Text("LISTE", h.list);
    r.Text("ERFOLGE", h.successes);
    for (size_t i = 0; i < 5; ++i) r.Number(kPoints[i], h.points[i]);
  }
  return b.Finish();
}

BuiltTable Entries(const Show& show) {
  TableBuilder b(show, "VAPR", EventFile(show, "VAPR"), true);
  for (const Entry& e : show.entries) {
    const Competition& c = show.competitions[static_cast<size_t>(e.competition)];
    const Rider& rider = show.riders[static_cast<size_t>(e.rider)];
    RecordMaker& r = b.Start(e.deleted);
    r.Text("PRNUM", c.number);
    r.Text("ABTEILUNG", c.section);
    r.Text("RPNR", rider.rpnr);
    r.Text("NAME", rider.name);
    if (e.horse >= 0) {
      const Horse& h = show.horses[static_cast<size_t>(e.horse)];
      r.Text("KOPFNR", h.headNumber);
      r.Text("PFNAM", h.name);
      r.Text("PFSCHL", h.key);
      r.Text("GRKLAPON", h.sizeClass);
      r.Text("GRCMPON", h.ponyHeight);
    } else if (e.freePlace) {
      r.Text("KOPFNR", "XXXX");
      r.Text("PFNAM", "***");
    } else if (e.carriage >= 0) {
      r.Text("KOPFNR", "XXXX");
      r.Text("RUENUM", show.carriages[static_cast<size_t>(e.carriage)].number);
    }
    r.Text("PFWECHSEL", e.changeKey);
    r.Text("PSTARTNAM", e.startName);
    r.Text("RESERVE1", e.info);
    r.Raw("SBEREIT", e.ready);
    r.Number("STARTNUM", e.startNumber);
    r.Text("STARTDS", e.startTime);
    r.Text("STARTZEIT", "  :  :  ");
    r.Text("TEAM", rider.nation);
    r.Text("VNAME", rider.clubName);
    r.Text("VSCHL", rider.clubKey);
    r.Text("STEXT", e.teamText);
    r.Text("MANUM", e.team);
    r.Text("MEISTER", e.championship);
    WriteResult(r, e.result, true);
  }
  return b.Finish(VaprTags());
}

BuiltTable CarriageTable(const Show& show) {
  TableBuilder b(show, "VAFA", EventFile(show, "VAFA"), true);
  for (const Carriage& car : show.carriages) {
    const Competition& c = show.competitions[static_cast<size_t>(car.competition)];
    RecordMaker& r = b.Start(car.deleted);
    r.Text("PRNUM", c.number);
    r.Text("ABTEILUNG", c.section);
    if (car.driver < 0) {
      // Toris's empty carriage record.
      r.Text("RPNR", "------");
      r.Text("GESPANN", "0000");
      r.Text("STARTZEIT", "  :  :  ");
      continue;
    }
    const Rider& driver = show.riders[static_cast<size_t>(car.driver)];
    r.Text("RPNR", driver.rpnr);
    r.Text("NAME", driver.name);
    r.Text("GESPANN", car.number);
    for (size_t i = 0; i < car.horses.size() && i < 6; ++i) {
      const Horse& h = show.horses[static_cast<size_t>(car.horses[i])];
      const std::string n = std::to_string(i + 1);
      r.Text("KOPFNR" + n, h.headNumber);
      r.Text("PFSCHL" + n, h.key);
      if (i < car.horseChanges.size()) r.Text("PFWECH" + n, car.horseChanges[i]);
      r.Text("PFNAM" + n, h.name);
      r.Text("GALPHA" + n, std::string(1, static_cast<char>('A' + i)));
    }
    r.Text("STARTNAM", car.startName);
    r.Text("GRKLAPON", "G");
    r.Raw("SBEREIT", car.ready);
    r.Text("MEISTER", car.championship);
    r.Number("SPURBREITE", car.trackWidth);
    r.Number("STARTNUM", car.startNumber);
    r.Text("STARTZEIT", car.startTime);
    r.Text("TEAM", driver.nation);
    r.Text("VNAME", driver.clubName);
    r.Text("VSCHL", driver.clubKey);
    WriteResult(r, car.result, false);
  }
  return b.Finish(VafaTags());
}

BuiltTable Sheets(const Show& show, bool driving) {
  const std::string table = driving ? "FOFA" : "FO";
  TableBuilder b(show, table, EventFile(show, table), false);
  for (const Sheet& s : driving ? show.drivingSheets : show.sheets) {
    const Competition& c = show.competitions[static_cast<size_t>(s.competition)];
    RecordMaker& r = b.Start(s.deleted);
    r.Text("PRNUM", c.number);
    r.Text("ABTEILUNG", c.section);
    r.Text(driving ? "GESPANN" : "KOPFNR", s.key);
    r.Text("RPNR", s.rpnr);
    r.Text(driving ? "RICHTER" : "RIBEI", s.judge);
    for (size_t i = 0; i < s.notes.size() && i < 48; ++i)
      r.Number("NOTE" + std::to_string(i + 1), s.notes[i]);
    r.Number("NOTE49", s.deduction);
  }
  return b.Finish();
}

BuiltTable FenceTable(const Show& show) {
  TableBuilder b(show, "VI", EventFile(show, "VI"), false);
  for (const Fence& f : show.fences) {
    const Competition& c = show.competitions[static_cast<size_t>(f.competition)];
    RecordMaker& r = b.Start();
    r.Text("PRNUM", c.number);
    r.Text("ABTEILUNG", c.section);
    r.Text("KOPFNR", f.headNumber);
    r.Text("RPNR", f.rpnr);
    r.Text("HINDNR", f.obstacle);
    r.Text("HIFEHLER", f.penalty);
  }
  return b.Finish();
}

BuiltTable MarathonTable(const Show& show) {
  TableBuilder b(show, "VIFA", EventFile(show, "VIFA"), false);
  static const char kPhases[] = "ABCDE";
  for (const MarathonRun& m : show.marathon) {
    const Competition& c = show.competitions[static_cast<size_t>(m.competition)];
    RecordMaker& r = b.Start();
    r.Text("PRNUM", c.number);
    r.Text("ABTEILUNG", c.section);
    r.Text("GESPANN", m.carriage);
    r.Text("RPNR", m.rpnr);
    for (size_t p = 0; p < 5; ++p) {
      const std::string x(1, kPhases[p]);
      r.Number("ZEIT" + x, m.phaseTimes[p]);
      if (m.phaseTimes[p]) {
        r.Number("ZEITPKT" + x, m.timePenalties[p]);
        r.Number("STRAFPKT" + x, m.otherPenalties[p]);
      }
    }
    for (size_t o = 0; o < 8; ++o) {
      const std::string n = std::to_string(o + 1);
      r.Number("HIZEIT" + n, m.obstacleTimes[o]);
      if (m.obstacleTimes[o]) r.Number("HIF" + n, m.obstaclePenalties[o]);
    }
    r.Number("HIPKTE", m.obstacleTotal);
  }
  return b.Finish();
}

BuiltTable TeamTable(const Show& show) {
  TableBuilder b(show, "VAMS", EventFile(show, "VAMS"), true);
  for (const Team& t : show.teams) {
    RecordMaker& r = b.Start();
    r.Text("MANUM", t.number);
    r.Text("MANAME", t.name);
    r.Text("LAND", t.country);
    r.Text("VSCHL", t.clubKey);
  }
  return b.Finish();
}

BuiltTable TeamResultTable(const Show& show) {
  TableBuilder b(show, "MS", EventFile(show, "MS"), true);
  for (const TeamResult& t : show.teamResults) {
    RecordMaker& r = b.Start();
    r.Text("PRNR", t.competition);
    r.Text("ABTLG", t.section);
    r.Text("MANUM", t.team);
    r.Number("PLATZ", t.placing);
    r.Text("ERGEBNIS", t.result);
    r.Number("GEWINN", t.prize);
  }
  return b.Finish();
}

}  // namespace

const std::vector<CdxTagSpec>& VaprTags() {
  static const std::vector<CdxTagSpec> tags = {
      {"STARTFOLGE", "PRNUM+ABTEILUNG+PSTARTNAM", "", false, false},
      {"KOPFNR", "KOPFNR", "", false, false},
      {"RPNR", "RPNR+PRNUM", "", false, false},
      {"PFNAM", "UPPER(PFNAM)", "", false, false},
      {"STARTNUM", "PRNUM+ABTEILUNG+STR(STARTNUM,4)", "", false, false},
      {"BEREIT", "PRNUM+ABTEILUNG+KOPFNR", "SBEREIT <> \"-\"", false, false},
      {"PLATZAB", "PRNUM+ABTEILUNG+STR(PLATZ,3)", "", true, false},
  };
  return tags;
}

const std::vector<CdxTagSpec>& VafaTags() {
  static const std::vector<CdxTagSpec> tags = {
      {"STARTFOLGE", "PRNUM+ABTEILUNG+STARTNAM", "", false, false},
      {"GESPANN", "GESPANN", "", false, false},
      {"RPNR", "RPNR+PRNUM", "", false, false},
      {"PFNAM1", "UPPER(PFNAM1)", "", false, false},
      {"STARTNUM", "STARTNUM", "", false, false},
      {"BEREIT", "PRNUM+ABTEILUNG+GESPANN", "SBEREIT <> \"-\"", false, false},
      {"PLATZAB", "PRNUM+ABTEILUNG+STR(PLATZ,3)", "", true, false},
      {"FAHRER", "RPNR", "", false, true},
  };
  return tags;
}

std::vector<BuiltTable> BuildTables(const Show& show) {
  std::vector<BuiltTable> tables;
  tables.push_back(Events(show, "VA", false));
  tables.push_back(Events(show, "VAA", true));
  tables.push_back(Competitions(show, false));
  tables.push_back(Competitions(show, true));
  tables.push_back(Changes(show));
  tables.push_back(Riders(show));
  tables.push_back(Horses(show));
  tables.push_back(Entries(show));
  tables.push_back(FenceTable(show));
  tables.push_back(Sheets(show, false));
  tables.push_back(TeamResultTable(show));
  tables.push_back(CarriageTable(show));
  tables.push_back(TeamTable(show));
  tables.push_back(MarathonTable(show));
  tables.push_back(Sheets(show, true));
  return tables;
}

std::vector<std::filesystem::path> WriteTable(const BuiltTable& table, const std::filesystem::path& folder,
                                              const std::string& fileName, bool withIndex) {
  std::vector<std::filesystem::path> written;
  const std::filesystem::path path = folder / fileName;
  table.writer.WriteFile(path);
  written.push_back(path);
  if (withIndex && !table.tags.empty()) {
    std::vector<toris::dbf::RecordBytes> records;
    for (uint32_t i = 1; i <= table.writer.RecordCount(); ++i) records.push_back(table.writer.Record(i));
    std::filesystem::path cdx = path;
    cdx.replace_extension(".CDX");
    toris::dbf::BuildCdx(cdx, table.writer.Layout(), records, table.tags);
    written.push_back(cdx);
  }
  return written;
}

}  // namespace demo_show
