#pragma once
// The content of a demo show, described the way the show office sees it: events, competitions with
// their kind and header, riders, horses, carriages, start places with their results, judges' sheets,
// cross-country and marathon details, teams and Toris's change log. Texts are Windows-1252; the table
// writer converts them to Toris's OEM code page.
//
// The order of every list is the physical record order of its table, deleted records included, so that
// record numbers (NOTIFY's SATZ) can be taken from positions.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace demo_show {

struct Date {
  int year = 0;  // 0: empty date
  int month = 0;
  int day = 0;
  bool Empty() const { return year == 0; }
};

// Days added to a date (the show runs over a few days).
Date AddDays(Date date, int days);

struct Event {
  std::string vnr;
  std::string name;
  std::string place;  // ORT
  std::string year;   // JJJJ
  Date from, to;
  std::string organizer;
  std::string clubKey;
  std::string country = "GER";
  std::string category;
  bool deleted = false;
};

// How a competition is judged; decides which result fields its starters carry.
enum class Kind {
  Dressage,         // judges' marks DRE_E..DRE_B, sheets in FO
  Freestyle,        // marks in percent, technical/artistic percentages in ZEIT/ZEITFEHL
  DressageStyle,    // one style mark in DRE_H, deduction in FEHLER5 (PRART "DS")
  Jumping,          // rounds in ZEIT1..5/FEHLER../ZEITFEHL.., jump-off status in STECHEN
  Eventing,         // dressage, cross-country (ZEITQS, ZEITFQS, VI) and jumping (PRART "VI")
  DrivingDressage,  // judges' marks of carriages, sheets in FOFA
  DrivingStyle,     // one style mark in DRE_B (PRART "FDS")
  DrivingCones,     // cones driving: ZEIT1/FEHLER/ZEITFEHL1 of carriages
  Marathon,         // phases and obstacles in VIFA (PRART "FAG")
  CombinedDriving,  // dressage, marathon and cones penalties in DRE_B, DRE_C, DRE_E (PRART "FVI")
};

// How far the competition has got when the show's tables are written.
enum class Progress { Finished, Running, Open };

// Scoring variants of a jumping competition.
enum class JumpingScore { Faults, Points, TableC, Style, StyleWithTime };

struct Competition {
  // PR
  std::string number;         // PRNR / PRNUM
  std::string section;        // ABTLG / ABTEILUNG, empty when none
  std::string title;          // PRFBEZ
  std::string discipline;     // DIS
  std::string category;       // KATEGORIE
  std::string level;          // KLA
  bool team = false;          // MAEI "M"
  bool hiddenOnline = false;  // REFNUM "X"
  std::string startLetter;    // STARTFOL
  double entryFee = 0;
  double prizeTotal = 0;
  // Entry rules (PR), as the online entries check them.
  std::string riderLkFrom, riderLkTo, riderAkFrom, riderAkTo, riderSex, horseSex, horseList, pony, closed;
  int riderPointsFrom = 0, riderPointsTo = 0, riderStarts = 0, horseAgeFrom = 0, horseAgeTo = 0,
      horseStarts = 0;
  std::string riderExclude, horseExclude, clubCheck;

  // PR1
  std::string prart;                                            // PRART
  int dayOffset = 0;                                            // DATUM = first show day + dayOffset
  std::string startTime;                                        // STARTDS "hh:mm"
  std::string crossCountryStart;                                // STARTA
  std::string arena;                                            // PLATZTXT
  bool freestyle = false;                                       // FEIKUER
  std::optional<int> placings;                                  // ANZPLATZ
  std::optional<int> placingSections;                           // ABTLEIST
  std::array<std::string, 4> headings;                          // PRTEXT1..4
  std::string test;                                             // AUFGABE
  int maxPoints = 0;                                            // MAXPKT1, 0: marks are percentages
  std::string judgeCountText;                                   // ANZRI as stored ("" for none)
  std::array<std::string, 5> judges;                            // RICHTER1..5
  std::array<std::string, 5> positions;                         // SPK1..5
  std::string special;                                          // SPEZIAL
  std::string jumpOff;                                          // STECHYN ("J")
  std::string groupCount, groupShow, noGroupShow, sectionShow;  // ANZGPABT, GRPYN, NGRPYN, ABTLGYN
  std::string breakAfter, breakMinutes;                         // PAUSEN, PAUSZEIT
  std::string carriageType;                                     // GESPANNART

  // How the generator fills it.
  Kind kind = Kind::Dressage;
  JumpingScore jumpingScore = JumpingScore::Faults;
  Progress progress = Progress::Finished;
  bool driving = false;
  int starters = 0;           // start places wanted (riding) or carriages (driving)
  int withdrawnPercent = 6;   // share of start places withdrawn in Toris (SBEREIT "-")
  int rounds = 1;             // jumping rounds before a jump-off
  int judgeCount = 0;         // judges who mark (dressage kinds)
  std::string judgeFields;    // which of E, H, C, M, B carry a mark, e.g. "HCM"
  int movements = 0;          // notes per judge's sheet, 0: no sheets
  bool averagedMark = false;  // a judge's mark is the mean of the sheet's notes (young horse classes)
  int crossCountryFences = 0;
  bool sheetsDoubleCoefficient = true;
  bool deleted = false;  // a competition removed in Toris (its PR/PR1 rows are deleted records)
};

struct Rider {
  std::string rpnr;
  std::string lastName, firstName;
  std::string name;  // NAME as stored ("Last, First"); built from the parts unless set
  std::string street, zip, city;
  Date birth;
  std::string sex;  // "M", "W"
  std::string nation = "GER";
  std::string phone1, phone2, fax, email, note;
  std::string feiNumber;
  std::string clubKey, clubName;
  std::string openDressage, openJumping;  // OPDRESS, OPSPRING
  std::string ageClass;                   // AKL
  std::string successes;                  // ERFOLGE
  std::array<std::string, 5> levels;      // LKLDRE, LKLSPR, LKLGEV, LKLFAH, LKLVOL
  std::array<int, 5> points{};            // DREPKT .. VOLPKT
  bool driver = false;
  bool deleted = false;
};

struct Horse {
  std::string headNumber;       // KOPFNR
  int rider = -1;               // index into riders (PF.RPNR)
  std::string key;              // PFSCHL
  std::string name;             // PFNAM
  std::string sizeClass = "G";  // GRKLAPON: G horse, P pony
  std::string ponyHeight;       // GRCMPON
  std::string sire, sireKey, damSire, damSireKey;
  std::string sex;  // "H" gelding, "S" mare, "W" stallion
  std::string breeder, owner;
  std::string birthYear;  // GEBJAHR
  std::string age;        // PFALTER
  std::string breed;      // ZUCHHER
  std::string feiNumber;  // FEINR2
  std::string country = "GER";
  std::string colour;
  std::string ueln;  // ISOSCHL
  std::string list;  // LISTE
  std::string successes;
  std::array<int, 5> points{};
  bool driving = false;
  bool deleted = false;
};

// The results of one start place or carriage as Toris keeps them in VAPR/VAFA.
struct Result {
  int placing = 0;                     // PLATZ
  int extraPlacing = 0;                // ZUSATZPL
  std::string retirement;              // AUSGRUND "1".."6"
  std::string retirementAt;            // AUSNUM (obstacle)
  double prize = 0;                    // GEWINN
  std::array<double, 5> marks{};       // DRE_E, DRE_H, DRE_C, DRE_M, DRE_B
  std::array<double, 5> faults{};      // FEHLER, FEHLER2..5
  std::array<double, 5> times{};       // ZEIT1..5
  std::array<double, 5> timeFaults{};  // ZEITFEHL1..5
  std::string jumpOffStatus;           // STECHEN
  double crossCountryTime = 0;         // ZEITQS
  double crossCountryPenalty = 0;      // ZEITFQS
  double dressagePenalty = 0;          // ERGSPEZ
  std::string subSection;              // TEILABT
  int subPlacing = 0;                  // TLPLATZ
  bool done = false;                   // the starter has gone (generator bookkeeping)
};

// One start place in VAPR.
struct Entry {
  int competition = -1;
  int rider = -1;
  int horse = -1;          // -1: no horse assigned yet (KOPFNR blank) unless freePlace
  bool freePlace = false;  // withdrawn online: KOPFNR "XXXX", PFNAM "***"
  int carriage = -1;       // driving start place: KOPFNR "XXXX", RUENUM = the carriage's number
  int startNumber = 0;
  std::string startTime;     // STARTDS
  std::string ready;         // SBEREIT: "", "-" or "\x11"
  std::string info;          // RESERVE1
  std::string changeKey;     // PFWECHSEL
  std::string championship;  // MEISTER
  std::string team;          // MANUM
  std::string teamText;      // STEXT
  std::string startName;     // PSTARTNAM
  Result result;
  bool deleted = false;
};

// One carriage (turnout) of a driving competition in VAFA.
struct Carriage {
  int competition = -1;
  int driver = -1;                        // -1: the placeholder record (RPNR "------", GESPANN "0000")
  std::string number;                     // GESPANN
  std::vector<int> horses;                // up to six
  std::vector<std::string> horseChanges;  // PFWECH1..6 (parallel to horses, may be shorter)
  int startNumber = 0;
  std::string startTime;  // STARTZEIT "hh:mm:ss"
  std::string ready;
  std::string championship;
  int trackWidth = 0;
  std::string startName;  // STARTNAM
  Result result;
  bool deleted = false;
};

// A judge's sheet: FO (riding, key KOPFNR, judge letter in RIBEI) or FOFA (driving, key GESPANN,
// letter in RICHTER).
struct Sheet {
  int competition = -1;
  std::string key;
  std::string rpnr;
  std::string judge;                // E, H, C, M or B: the mark field the sheet belongs to
  std::vector<double> notes;        // NOTE1.. (the rest stays empty)
  std::optional<double> deduction;  // NOTE49
  bool deleted = false;
};

// A cross-country obstacle result in VI.
struct Fence {
  int competition = -1;
  std::string headNumber;
  std::string rpnr;
  std::string obstacle;
  std::string penalty;  // HIFEHLER: "0", "20", ... or "AUS"
};

// A carriage's marathon in VIFA.
struct MarathonRun {
  int competition = -1;
  std::string carriage;
  std::string rpnr;
  std::array<std::optional<double>, 5> phaseTimes;     // ZEITA..E
  std::array<double, 5> timePenalties{};               // ZEITPKTA..E
  std::array<double, 5> otherPenalties{};              // STRAFPKTA..E
  std::array<std::optional<double>, 8> obstacleTimes;  // HIZEIT1..8
  std::array<double, 8> obstaclePenalties{};           // HIF1..8
  std::optional<double> obstacleTotal;                 // HIPKTE
};

struct Team {
  std::string number;  // MANUM
  std::string name;    // MANAME
  std::string country;
  std::string clubKey;
};

struct TeamResult {
  std::string competition;  // PRNR
  std::string section;
  std::string team;  // MANUM
  int placing = 0;
  std::string result;  // ERGEBNIS "faults/time"
  double prize = 0;
};

// One row of Toris's change log NOTIFY.
struct Change {
  std::string vnr;
  std::string competition;  // PRUEFUNG: number followed by section
  int record = 0;           // SATZ
  std::string active;       // ISAKTIV "T" / "F"
  std::string client;       // CLNAME
  std::string table;
  Date date;
  std::string time;
  bool deleted = false;
};

struct Show {
  std::string vnr;
  Date firstDay;
  Date lastUpdate;            // the tables' header date
  std::vector<Event> events;  // the active event first
  // Rows of PR/PR1 of other events (shared tables); their entries are not written.
  std::vector<std::pair<std::string, Competition>> otherCompetitions;
  std::vector<Competition> competitions;
  std::vector<Rider> riders;
  std::vector<Horse> horses;
  std::vector<Entry> entries;
  std::vector<Carriage> carriages;
  std::vector<Sheet> sheets;         // FO
  std::vector<Sheet> drivingSheets;  // FOFA
  std::vector<Fence> fences;
  std::vector<MarathonRun> marathon;
  std::vector<Team> teams;
  std::vector<TeamResult> teamResults;
  std::vector<Change> changes;
};

}  // namespace demo_show
