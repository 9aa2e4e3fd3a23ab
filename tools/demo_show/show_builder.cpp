// The demo show's content: which competitions exist, who starts where, and what each starter achieved.
// Every value comes from the seeded generator or from fixed lists, so a seed always gives the same show.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "demo_show/demo_random.h"
#include "demo_show/demo_show.h"
#include "demo_show/name_pools.h"

namespace demo_show {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Date{static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

}  // namespace

Date AddDays(Date date, int days) {
  if (date.Empty()) return date;
  return CivilFromDays(DaysFromCivil(date.year, date.month, date.day) + days);
}

namespace {

constexpr int kE = 0, kH = 1, kC = 2, kM = 3, kB = 4;

int MarkIndex(char letter) {
  switch (letter) {
    case 'E':
      return kE;
    case 'H':
      return kH;
    case 'C':
      return kC;
    case 'M':
      return kM;
    default:
      return kB;
  }
}

std::string Text(int value) {
  return std::to_string(value);
}

std::string TimeOfDay(int minutes) {
  minutes = ((minutes % 1440) + 1440) % 1440;
  std::string text;
  text += static_cast<char>('0' + minutes / 600);
  text += static_cast<char>('0' + minutes / 60 % 10);
  text += ':';
  text += static_cast<char>('0' + minutes % 60 / 10);
  text += static_cast<char>('0' + minutes % 10);
  return text;
}

int Minutes(const std::string& hhmm) {
  return ((hhmm[0] - '0') * 10 + (hhmm[1] - '0')) * 60 + (hhmm[3] - '0') * 10 + (hhmm[4] - '0');
}

// Rounds to `decimals` places the way a result entered by hand looks (no binary tails).
double Round(double value, int decimals) {
  double scale = std::pow(10.0, decimals);
  return static_cast<double>(std::llround(value * scale)) / scale;
}

// Upper case of a Windows-1252 start name: a-z and the three umlauts; everything else stays.
std::string UpperStartName(const std::string& text) {
  std::string upper = text;
  for (char& ch : upper) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
    if (c == 0xE4 || c == 0xF6 || c == 0xFC) ch = static_cast<char>(c - 32);
  }
  return upper;
}

// Toris's start name: a prefix letter that makes names run alphabetically from the competition's start
// letter on, then the name in upper case.
std::string StartNameOf(const std::string& name, const std::string& letter) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const std::string kTwice = kAlphabet + kAlphabet;
  size_t from = letter.empty() ? std::string::npos : kTwice.find(letter[0]);
  std::string rotated = from == std::string::npos ? kTwice : kTwice.substr(from);
  size_t q = 0;
  if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') q = rotated.find(name[0]) + 1;
  char prefix = q == 0 ? 'A' : kAlphabet[q - 1];
  return std::string(1, prefix) + UpperStartName(name);
}

// E-mail addresses keep to ASCII: umlauts spelled out, everything else dropped.
std::string MailName(const std::string& text) {
  std::string out;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c + 32);
    else if (c >= 'a' && c <= 'z')
      out += ch;
    else if (c == 0xE4 || c == 0xC4)
      out += "ae";
    else if (c == 0xF6 || c == 0xD6)
      out += "oe";
    else if (c == 0xFC || c == 0xDC)
      out += "ue";
    else if (c == 0xDF)
      out += "ss";
  }
  return out;
}

class Builder {
 public:
  explicit Builder(const Options& options)
      : options_(options), big_(options.scale == Scale::Big), rng_(options.seed) {}

  Show Build() {
    show_.vnr = options_.vnr;
    show_.firstDay = options_.firstDay;
    show_.lastUpdate = AddDays(options_.firstDay, 2);
    Random eventsRng = rng_.Fork(1), peopleRng = rng_.Fork(2), horsesRng = rng_.Fork(3),
           startRng = rng_.Fork(4), resultRng = rng_.Fork(5);
    BuildEvents(eventsRng);
    BuildPeople(peopleRng);
    BuildHorses(horsesRng);
    BuildCatalogue();
    BuildTurnouts();
    BuildStartLists(startRng);
    BuildResults(resultRng);
    ArrangeEntries();
    BuildChanges();
    BuildOtherEvents();
    return std::move(show_);
  }

 private:
  // ----- events -----------------------------------------------------------------------------------
  void BuildEvents(Random&) {
    const Date day0 = options_.firstDay;
    const std::string year = Text(day0.year);
    std::vector<std::string> others = {"312305011", "V12405002", "312409033", "312412001",
                                       "312305012", "V12405003", "312409034", "312412002"};
    others.erase(std::remove(others.begin(), others.end(), options_.vnr), others.end());

    Event older;
    older.vnr = others[0];
    older.name = "Fr\xFChjahrsturnier Gro\xDF Kummerfeld";
    older.place = "Gro\xDF Kummerfeld";
    older.year = Text(day0.year - 1);
    older.from = AddDays(day0, -420);
    older.to = AddDays(older.from, 1);
    older.organizer = "RuFV Gro\xDF Kummerfeld e.V.";
    older.clubKey = "0312301";
    older.category = "B";

    Event active;
    active.vnr = options_.vnr;
    active.name = "Reit- und Fahrturnier L\xFCneburg";
    active.place = "L\xFCneburg";
    active.year = year;
    active.from = day0;
    active.to = AddDays(day0, 2);
    active.organizer = "RFV L\xFCneburg e.V.";
    active.clubKey = "0312045";
    active.category = "B";

    Event club;  // a club-internal event: its number begins with "V" and the event list skips it
    club.vnr = others[1];
    club.name =
        "Vereinsinterne Pr\xFC"
        "fung";
    club.place = "Bad Bevensen";
    club.year = year;
    club.from = AddDays(day0, -30);
    club.to = club.from;
    club.organizer = "RFV Bad Bevensen";
    club.clubKey = "0312090";
    club.category = "V";

    Event later;  // the place already names the year, so the selector shows it once
    later.vnr = others[2];
    later.name =
        "Herbstturnier M\xFC"
        "den";
    later.place =
        "M\xFC"
        "den (\xD6rtze) " +
        year;
    later.year = year;
    later.from = AddDays(day0, 98);
    later.to = AddDays(later.from, 1);
    later.organizer =
        "RV M\xFC"
        "den e.V.";
    later.clubKey = "0312140";
    later.category = "B";

    Event removed;  // deleted in Toris
    removed.vnr = others[3];
    removed.name = "Hallenturnier (abgesagt)";
    removed.place = "Uelzen";
    removed.year = year;
    removed.from = AddDays(day0, 180);
    removed.to = removed.from;
    removed.organizer = "RFV Uelzen-\xD6stedt";
    removed.clubKey = "0312077";
    removed.category = "C";
    removed.deleted = true;

    show_.events = {active, older, club, later, removed};
  }

  // ----- riders and drivers -----------------------------------------------------------------------
  std::string NewRpnr(Random& rng) {
    for (;;) {
      std::string rpnr = Text(rng.Between(100000, 199999));
      if (usedRpnr_.insert(rpnr).second) return rpnr;
    }
  }

  Rider MakeRider(Random& rng, bool driver, int serial) {
    Rider r;
    r.rpnr = NewRpnr(rng);
    r.driver = driver;
    bool female = rng.Chance(driver ? 45 : 70);
    r.sex = female ? "W" : "M";
    r.firstName = rng.Pick(female ? pools::FemaleFirstNames() : pools::MaleFirstNames());
    r.lastName = rng.Pick(pools::LastNames());
    const pools::Place& place = rng.Pick(pools::Places());
    r.street = rng.Pick(pools::Streets()) + " " + Text(rng.Between(1, 120));
    r.zip = place.zip;
    r.city = place.city;
    r.birth = Date{rng.Between(1955, 2010), rng.Between(1, 12), rng.Between(1, 28)};
    r.nation = rng.Pick(pools::Nations());
    r.phone1 = place.phonePrefix + " " + rng.Digits(6);
    if (rng.Chance(40)) r.phone2 = "01" + Text(rng.Between(51, 79)) + " " + rng.Digits(7);
    if (rng.Chance(5)) r.fax = place.phonePrefix + " " + rng.Digits(5);
    if (rng.Chance(60)) r.email = MailName(r.lastName) + Text(serial) + "@example.com";
    if (rng.Chance(25)) r.feiNumber = "10" + rng.Digits(6);
    const pools::Club& club = rng.Pick(driver ? pools::DrivingClubs() : pools::RidingClubs());
    r.clubKey = club.key;
    r.clubName = club.name;
    if (!driver) {
      if (rng.Chance(20)) r.openDressage = "J";
      if (rng.Chance(25)) r.openJumping = "J";
    }
    r.ageClass = r.birth.year >= options_.firstDay.year - 18   ? "J"
                 : r.birth.year >= options_.firstDay.year - 21 ? "Y"
                                                               : "R";
    r.levels = {Text(rng.Between(1, 6)), Text(rng.Between(1, 6)),
                rng.Chance(20) ? Text(rng.Between(3, 6)) : "0", driver ? Text(rng.Between(2, 6)) : "0", "0"};
    r.points = {rng.Between(0, 3200), rng.Between(0, 3200), r.levels[2] == "0" ? 0 : rng.Between(0, 900),
                driver ? rng.Between(100, 2500) : 0, 0};
    if (rng.Chance(8)) r.successes = "Landesmeister " + Text(options_.firstDay.year - rng.Between(1, 6));
    return r;
  }

  void BuildPeople(Random& rng) {
    const int ridingCount = big_ ? 2930 : 86;
    const int driverCount = big_ ? 70 : 14;
    for (int i = 0; i < ridingCount + driverCount; ++i) {
      bool driver = i % (big_ ? 43 : 7) == 6 && static_cast<int>(drivers_.size()) < driverCount;
      if (!driver && static_cast<int>(ridingRiders_.size()) >= ridingCount) driver = true;
      Rider r = MakeRider(rng, driver, i + 1);
      (driver ? drivers_ : ridingRiders_).push_back(static_cast<int>(show_.riders.size()));
      show_.riders.push_back(r);
    }
    // Cases every reader meets in Toris data: no birthday, a name typed without a blank after the comma,
    // and a deleted duplicate at the end of the table.
    show_.riders[static_cast<size_t>(ridingRiders_[4])].birth = Date{};
    show_.riders[static_cast<size_t>(ridingRiders_[17])].birth = Date{};
    Rider& noBlank = show_.riders[static_cast<size_t>(ridingRiders_[9])];
    noBlank.lastName = "von B\xFClow";
    noBlank.firstName = "Friederike";
    noBlank.name = "von B\xFClow,Friederike";
    for (Rider& r : show_.riders) {
      if (r.name.empty()) r.name = r.lastName + ", " + r.firstName;
    }
    Rider duplicate = show_.riders[static_cast<size_t>(ridingRiders_[2])];
    duplicate.deleted = true;
    show_.riders.push_back(duplicate);
  }

  // ----- horses -----------------------------------------------------------------------------------
  std::string HorseName(Random& rng, int serial) {
    const auto& base = pools::HorseNames();
    if (serial < static_cast<int>(base.size())) return base[static_cast<size_t>(serial)];
    return rng.Pick(pools::HorseNamePrefixes()) + rng.Pick(base) + rng.Pick(pools::HorseNameSuffixes());
  }

  Horse MakeHorse(Random& rng, int rider, const std::string& head, bool driving, int serial) {
    Horse h;
    h.headNumber = head;
    h.rider = rider;
    h.driving = driving;
    h.key = "DE" + rng.Digits(8);
    h.name = driving ? rng.Pick(pools::HorseNames()) + (rng.Chance(30) ? " II" : "") : HorseName(rng, serial);
    h.sire = rng.Pick(pools::SireNames());
    h.sireKey = "DE" + rng.Digits(8);
    h.damSire = rng.Pick(pools::SireNames());
    h.damSireKey = "DE" + rng.Digits(8);
    static const std::vector<std::string> kSexes = {"S", "W", "H", "H", "S", "H"};
    h.sex = rng.Pick(kSexes);
    h.breeder = rng.Pick(pools::Breeders());
    h.owner = rng.Chance(80) ? show_.riders[static_cast<size_t>(rider)].name : rng.Pick(pools::Breeders());
    h.birthYear = Text(options_.firstDay.year - rng.Between(4, 17));
    h.breed = rng.Pick(driving ? pools::DrivingBreeds() : pools::Breeds());
    if (!driving && rng.Chance(15)) h.feiNumber = "10" + rng.Digits(3) + "XY" + rng.Digits(2);
    h.country = rng.Chance(90) ? "GER" : rng.Pick(pools::Nations());
    h.colour = rng.Pick(pools::Colours());
    h.ueln = "DE 3" + rng.Digits(11);
    if (rng.Chance(10)) h.list = "1";
    if (!driving && (h.breed == "Dt. Reitpony" || rng.Chance(5))) {
      h.sizeClass = "P";
      h.ponyHeight = Text(rng.Between(138, 148));
    }
    h.points = {driving ? 0 : rng.Between(0, 2000), driving ? 0 : rng.Between(0, 2000), 0,
                driving ? rng.Between(0, 1500) : 0, 0};
    return h;
  }

  static std::string Head(int number) {
    std::string text = std::to_string(number);
    return std::string(4 - std::min<size_t>(4, text.size()), '0') + text;
  }

  void BuildHorses(Random& rng) {
    const int ridingHorses = big_ ? 4880 : 132;
    const int drivingHorses = big_ ? 120 : 30;
    ridingHorsesOf_.assign(show_.riders.size(), {});
    int next = 101;
    std::vector<int> owners;
    for (int i = 0; i < ridingHorses; ++i) {
      int rider = i < static_cast<int>(ridingRiders_.size()) ? ridingRiders_[static_cast<size_t>(i)]
                                                             : rng.Pick(ridingRiders_);
      int index = static_cast<int>(show_.horses.size());
      show_.horses.push_back(MakeHorse(rng, rider, Head(next++), false, i));
      ridingHorsesOf_[static_cast<size_t>(rider)].push_back(index);
    }
    next = big_ ? 7001 : 501;
    for (int i = 0; i < drivingHorses; ++i) {
      int driver = drivers_[static_cast<size_t>(i) % drivers_.size()];
      show_.horses.push_back(MakeHorse(rng, driver, Head(next++), true, i));
    }
    // Horses whose year of birth Toris keeps as "0" with an age instead; a name with a control byte that
    // Toris stores for an apostrophe; a name with a double quote (partner files drop it).
    Horse& aged1 = show_.horses[6];
    aged1.birthYear = "0";
    aged1.age = "9";
    Horse& aged2 = show_.horses[44];
    aged2.birthYear = "0";
    aged2.age = "12";
    show_.horses[36].name = "Chico\x19s Boy";
    show_.horses[52].name = "Ronja \"die Schnelle\"";
    Horse duplicate = show_.horses[12];
    duplicate.deleted = true;
    show_.horses.push_back(duplicate);
  }

  // ----- competitions -----------------------------------------------------------------------------
  Competition& Add(Competition c) {
    show_.competitions.push_back(std::move(c));
    return show_.competitions.back();
  }

  int Count(int normal, int bigCount) const { return big_ ? bigCount : normal; }

  void BuildCatalogue() {
    const auto& judges = pools::Judges();
    auto base = [&](const std::string& number, const std::string& section, const std::string& title,
                    const std::string& dis, const std::string& prart, int day, const std::string& start) {
      Competition c;
      c.number = number;
      c.section = section;
      c.title = title;
      c.discipline = dis;
      c.prart = prart;
      c.dayOffset = day;
      c.startTime = start;
      c.headings[0] = title;
      c.category = "B";
      c.entryFee = 12.5;
      return c;
    };

    {  // 1: young horses, one judge giving one mark
      Competition c = base("1", "",
                           "Reitpferdepr\xFC"
                           "fung",
                           "RPF", "RPF", 0, "08:00");
      c.level = "A";
      c.kind = Kind::Dressage;
      c.judgeCount = 1;
      c.judgeFields = "H";
      c.judgeCountText = "1";
      c.judges[0] = judges[5];
      c.movements = 5;
      c.averagedMark = true;
      c.sheetsDoubleCoefficient = false;
      c.starters = Count(12, 60);
      c.placings = 4;
      c.prizeTotal = 300;
      c.arena = "Dressurviereck 2";
      c.headings[1] = "f\xFCr 3- und 4-j\xE4hrige Pferde";
      c.startLetter = "R";
      c.horseAgeFrom = 3;
      c.horseAgeTo = 4;
      Add(c);
    }
    {  // 2: dressage with three judges in two sections, the second one running
      for (const char* section : {"1", "2"}) {
        Competition c = base("2", section,
                             "Dressurpr\xFC"
                             "fung Kl. L - Trense",
                             "DRE", "DR", 2, section[0] == '1' ? "08:00" : "13:00");
        c.level = "L";
        c.kind = Kind::Dressage;
        c.progress = section[0] == '1' ? Progress::Finished : Progress::Running;
        c.judgeCount = 3;
        c.judgeFields = "HCM";
        c.judgeCountText = "3";
        c.judges = {judges[0], judges[1], judges[2], "", ""};
        c.positions = {"H", "C", "M", "", ""};
        c.movements = 22;
        c.test = "L 3/2";
        c.headings[1] = "Aufgabe L 3/2";
        c.headings[2] = "Richtverfahren: Getrenntes Richten";
        c.starters = Count(18, 90);
        c.placings = 5;
        c.prizeTotal = 450;
        c.arena = "Dressurviereck 1";
        c.startLetter = "D";
        c.groupCount = "3";
        c.groupShow = "J";
        if (section[0] == '2') c.noGroupShow = "J";
        c.sectionShow = "J";
        c.riderLkFrom = "6";
        c.riderLkTo = "4";
        Add(c);
      }
    }
    {  // 3: five judges with 48-note sheets and points of a maximum; the benchmark's big competition
      Competition c = base("3", "",
                           "Dressurpr\xFC"
                           "fung Kl. S*** - Grand Prix",
                           "DRE", "DR", 1, "09:00");
      c.level = "S***";
      c.kind = Kind::Dressage;
      c.judgeCount = 5;
      c.judgeFields = "EHCMB";
      c.judgeCountText = "5";
      // Position markers in the names, as show offices type them.
      c.judges = {judges[0] + " (E)", "H: " + judges[1], judges[2], judges[3], judges[4]};
      c.positions = {"E", "H", "C", "M", "B"};
      c.movements = 48;
      c.maxPoints = 560;  // 48 movements, 8 of them with coefficient 2
      c.test = "S 10/2 Grand Prix";
      c.headings[1] = "Aufgabe S 10/2 (Grand Prix)";
      c.headings[2] = "Qualifikation zum Nord-Cup";
      c.headings[3] = "Richtverfahren: Gemeinsames Richten";
      c.starters = Count(16, 300);
      if (big_) c.withdrawnPercent = 0;  // the benchmark's 300 starters all ride
      c.placings = 6;
      c.prizeTotal = 2500;
      c.arena = "Dressurviereck 1";
      c.startLetter = "S";
      c.breakAfter = "8";
      c.breakMinutes = "15";
      c.riderLkTo = "1";
      Add(c);
    }
    {  // 4: style dressage: one mark ("Wertnote") and deductions
      Competition c = base("4", "",
                           "Dressurreiterpr\xFC"
                           "fung Kl. A",
                           "DRE", "DS", 0, "10:30");
      c.level = "A";
      c.kind = Kind::DressageStyle;
      c.judgeCountText = "1";
      c.judges[0] = judges[6];
      c.starters = Count(14, 70);
      c.placings = 4;
      c.prizeTotal = 0;
      c.arena = "Dressurviereck 2";
      c.startLetter = "K";
      c.riderAkFrom = "J";
      Add(c);
    }
    {  // 5: freestyle with three judges; the second judge's slot is left empty in PR1
      Competition c = base("5", "",
                           "Dressurpr\xFC"
                           "fung Kl. M - K\xFCr",
                           "DRE", "DR", 1, "14:00");
      c.level = "M";
      c.kind = Kind::Freestyle;
      c.freestyle = true;
      c.judgeCount = 3;
      c.judgeFields = "HCM";
      c.judgeCountText = "3";
      c.judges = {judges[7], "", judges[8], judges[9], ""};
      c.positions = {"H", "", "C", "M", ""};
      c.movements = 14;
      c.maxPoints = 400;
      c.test = "K\xFCr Kl. M";
      c.starters = Count(10, 60);
      c.placings = 3;
      c.prizeTotal = 600;
      c.arena = "Dressurviereck 1";
      c.startLetter = "F";
      Add(c);
    }
    {  // 6: two rounds and a jump-off, every retirement reason, a tie
      Competition c = base("6", "",
                           "Springpr\xFC"
                           "fung Kl. S* in zwei Uml\xE4ufen mit Stechen",
                           "SPR", "SP", 1, "13:00");
      c.level = "S*";
      c.kind = Kind::Jumping;
      c.rounds = 2;
      c.jumpOff = "J";
      c.starters = Count(30, 150);
      c.placings = 8;
      c.prizeTotal = 3000;
      c.arena = "Springplatz";
      c.startLetter = "M";
      c.headings[1] = "Fehler/Zeit, 2 Uml\xE4ufe, Stechen";
      c.riderLkTo = "2";
      Add(c);
    }
    {  // 7: points jumping
      Competition c = base("7", "",
                           "Punktespringpr\xFC"
                           "fung Kl. A*",
                           "SPR", "SP", 0, "09:00");
      c.level = "A*";
      c.kind = Kind::Jumping;
      c.jumpingScore = JumpingScore::Points;
      c.special = "02";
      c.starters = Count(16, 80);
      c.placings = 4;
      c.prizeTotal = 250;
      c.arena = "Springplatz";
      c.startLetter = "P";
      Add(c);
    }
    {  // 8: table C
      Competition c = base("8", "",
                           "Zeitspringpr\xFC"
                           "fung Kl. L",
                           "SPR", "SP", 1, "10:00");
      c.level = "L";
      c.kind = Kind::Jumping;
      c.jumpingScore = JumpingScore::TableC;
      c.special = "08";
      c.starters = Count(18, 90);
      c.placings = 5;
      c.prizeTotal = 400;
      c.arena = "Springplatz";
      c.startLetter = "Z";
      c.headings[1] = "Strafsekunden nach Fehler/Zeit (Tabelle C)";
      Add(c);
    }
    {  // 9: style jumping with time
      Competition c = base("9", "",
                           "Stilspringpr\xFC"
                           "fung Kl. A* mit Zeitwertung",
                           "SPR", "SP", 2, "08:00");
      c.level = "A*";
      c.kind = Kind::Jumping;
      c.jumpingScore = JumpingScore::StyleWithTime;
      c.special = "13";
      c.starters = Count(14, 70);
      c.placings = 4;
      c.prizeTotal = 200;
      c.arena = "Springplatz";
      c.startLetter = "G";
      Add(c);
    }
    {  // 10: style jumping with a jump-off: style mark and deduction
      Competition c = base("10", "",
                           "Stilspringpr\xFC"
                           "fung Kl. L",
                           "SPR", "SP", 1, "15:30");
      c.level = "L";
      c.kind = Kind::Jumping;
      c.jumpingScore = JumpingScore::Style;
      c.special = "06";
      c.jumpOff = "J";
      c.starters = Count(14, 70);
      c.placings = 4;
      c.prizeTotal = 300;
      c.arena = "Springplatz";
      c.startLetter = "B";
      Add(c);
    }
    {  // 11: team jumping
      Competition c = base("11", "",
                           "Mannschaftsspringpr\xFC"
                           "fung Kl. L",
                           "SPR", "SP", 1, "17:00");
      c.level = "L";
      c.kind = Kind::Jumping;
      c.team = true;
      c.starters = 0;  // filled team by team
      c.placings = 3;
      c.prizeTotal = 0;
      c.arena = "Springplatz";
      c.startLetter = "T";
      c.headings[1] = "Wertung: die drei besten Reiter jeder Mannschaft";
      Add(c);
    }
    {  // 12: eventing in two sections; section 2 has not jumped yet
      for (const char* section : {"1", "2"}) {
        bool first = section[0] == '1';
        Competition c = base("12", section,
                             "Vielseitigkeitspr\xFC"
                             "fung Kl. A",
                             "GEV", "VI", 0, first ? "08:00" : "11:00");
        c.level = "A";
        c.kind = Kind::Eventing;
        c.progress = first ? Progress::Finished : Progress::Running;
        c.judgeCount = first ? 1 : 3;
        c.judgeFields = first ? "H" : "HCM";
        c.judgeCountText = first ? "1" : "3";
        c.judges = first ? std::array<std::string, 5>{judges[10], "", "", "", ""}
                         : std::array<std::string, 5>{judges[10], judges[11], "M; " + judges[6], "", ""};
        c.crossCountryStart = first ? "09:00" : "13:30";
        c.crossCountryFences = 14;
        c.starters = Count(12, 60);
        c.placings = 4;
        c.prizeTotal = 500;
        c.arena = "Gel\xE4nde Gut Wieneb\xFCttel";
        c.startLetter = "V";
        c.headings[1] = "Dressur - Gel\xE4nde - Springen";
        c.sectionShow = "J";
        Add(c);
      }
    }
    {  // 13: the dressage of an eventing competition run as its own competition
      Competition c = base("13", "",
                           "Dressurpr\xFC"
                           "fung Kl. A (Vielseitigkeit)",
                           "GEV", "DSG", 0, "09:30");
      c.level = "A";
      c.kind = Kind::Dressage;
      c.judgeCount = 2;
      c.judgeFields = "HC";
      c.judgeCountText = "2";
      c.judges = {judges[11], judges[10], "", "", ""};
      c.starters = Count(10, 50);
      c.placings = 3;
      c.prizeTotal = 150;
      c.arena = "Dressurviereck 3";
      c.startLetter = "N";
      Add(c);
    }
    {  // 14: driving dressage in two sections (singles, pairs) with judges' sheets in FOFA
      for (const char* section : {"1", "2"}) {
        bool first = section[0] == '1';
        Competition c = base("14", section,
                             "Dressurpr\xFC"
                             "fung f\xFCr Ein- und Zweisp\xE4nner",
                             "FAH", "FDG", first ? 1 : 2, first ? "08:30" : "09:00");
        c.level = "A";
        c.kind = Kind::DrivingDressage;
        c.driving = true;
        c.progress = first ? Progress::Finished : Progress::Running;
        c.judgeCount = 3;
        c.judgeFields = "BCE";
        c.judgeCountText = "3";
        c.judges = {judges[3], judges[8], judges[9], "", ""};
        c.movements = 16;
        c.sheetsDoubleCoefficient = false;
        c.maxPoints = 160;
        c.test = "A 1/2";
        c.carriageType = first ? "1" : "2";
        c.starters = first ? 6 : 7;
        c.placings = 3;
        c.prizeTotal = 240;
        c.arena = "Fahrplatz";
        c.startLetter = "K";
        Add(c);
      }
    }
    {  // 15: marathon with phases and obstacles
      Competition c =
          base("15", "", "Gel\xE4nde- und Streckenfahrt f\xFCr Zweisp\xE4nner", "FAH", "FAG", 1, "10:00");
      c.level = "A";
      c.kind = Kind::Marathon;
      c.driving = true;
      c.carriageType = "2";
      c.starters = 7;
      c.placings = 3;
      c.prizeTotal = 300;
      c.arena = "Marathonstrecke";
      c.startLetter = "F";
      Add(c);
    }
    {  // 16: combined driving: dressage, marathon and cones as three columns
      Competition c = base("16", "",
                           "Kombinierte Pr\xFC"
                           "fung f\xFCr Zweisp\xE4nner",
                           "FAP", "FVI", 1, "16:00");
      c.level = "A";
      c.kind = Kind::CombinedDriving;
      c.driving = true;
      c.carriageType = "2";
      c.starters = 7;
      c.placings = 3;
      c.prizeTotal = 600;
      c.arena = "Fahrplatz";
      c.startLetter = "H";
      Add(c);
    }
    {  // 17: cones driving, not yet started
      Competition c =
          base("17", "", "Hindernisfahren f\xFCr Ein- und Zweisp\xE4nner", "FAH", "FAH", 2, "15:00");
      c.level = "A";
      c.kind = Kind::DrivingCones;
      c.driving = true;
      c.progress = Progress::Open;
      c.starters = 10;
      c.placings = 3;
      c.prizeTotal = 200;
      c.arena = "Fahrplatz";
      c.startLetter = "L";
      Add(c);
    }
    {  // 18: driving style ("Gespannkontrolle" with a style mark)
      Competition c = base("18", "", "Fahrerwettbewerb", "FAH", "FDS", 0, "11:00");
      c.level = "E";
      c.kind = Kind::DrivingStyle;
      c.driving = true;
      c.judgeCountText = "1";
      c.judges[0] = judges[3];
      c.starters = 6;
      c.placings = 3;
      c.prizeTotal = 0;
      c.arena = "Fahrplatz";
      c.startLetter = "W";
      Add(c);
    }
    {  // 19: not to be published online; placings from the sections rule
      Competition c = base("19", "",
                           "Springpferdepr\xFC"
                           "fung Kl. A",
                           "SPF", "SP", 0, "16:00");
      c.level = "E";
      c.kind = Kind::Jumping;
      c.hiddenOnline = true;
      c.placings.reset();
      c.placingSections = 2;
      c.starters = Count(10, 40);
      c.prizeTotal = 0;
      c.arena = "Abreiteplatz";
      c.startLetter = "C";
      Add(c);
    }
    {  // 20: the Sunday's big jumping: start list only, with online entries waiting
      Competition c = base("20", "",
                           "Springpr\xFC"
                           "fung Kl. M** - Gro\xDF"
                           "er Preis",
                           "SPR", "SP", 2, "16:00");
      c.level = "M**";
      c.kind = Kind::Jumping;
      c.progress = Progress::Open;
      c.jumpOff = "J";
      c.starters = Count(24, 200);
      c.placings = 6;
      c.prizeTotal = 5000;
      c.arena = "Springplatz";
      c.startLetter = "E";
      c.headings[1] =
          "Gro\xDF"
          "er Preis von L\xFCneburg";
      c.headings[2] = "Fehler/Zeit mit einem Stechen";
      c.breakAfter = "12";
      c.breakMinutes = "20";
      Add(c);
    }
    {  // 21: young dressage horses, two judges giving one mark each (scored as a style mark)
      Competition c = base("21", "",
                           "Dressurpferdepr\xFC"
                           "fung Kl. L",
                           "DPF", "DR", 0, "13:30");
      c.level = "L";
      c.kind = Kind::Dressage;
      c.averagedMark = true;
      c.judgeCount = 2;
      c.judgeFields = "HC";
      c.judgeCountText = "2";
      c.judges = {judges[2], judges[7], "", "", ""};
      c.positions = {"H", "C", "", "", ""};
      c.movements = 5;
      c.sheetsDoubleCoefficient = false;
      c.starters = Count(10, 50);
      c.placings = 3;
      c.prizeTotal = 240;
      c.arena = "Dressurviereck 2";
      c.startLetter = "J";
      c.horseAgeFrom = 4;
      c.horseAgeTo = 6;
      Add(c);
    }
    {  // 99: removed in Toris; its PR and PR1 rows stay as deleted records
      Competition c = base("99", "",
                           "Springpferdepr\xFC"
                           "fung Kl. A (entf\xE4llt)",
                           "SPF", "SP", 0, "12:00");
      c.kind = Kind::Jumping;
      c.progress = Progress::Open;
      c.deleted = true;
      Add(c);
    }
    if (big_) {
      // More competitions until the show holds about 20,000 start places.
      int number = 31;
      for (int i = 0; i < 56; ++i, ++number) {
        bool dressage = i % 2 == 1;
        Competition c =
            base(Text(number), "",
                 dressage ? "Dressurpr\xFC"
                            "fung Kl. A"
                          : "Springpr\xFC"
                            "fung Kl. L",
                 dressage ? "DRE" : "SPR", dressage ? "DR" : "SP", i % 3, TimeOfDay(8 * 60 + (i % 5) * 90));
        c.level = dressage ? "A" : "L";
        c.kind = dressage ? Kind::Dressage : Kind::Jumping;
        if (dressage) {
          c.judgeCount = 3;
          c.judgeFields = "HCM";
          c.judgeCountText = "3";
          c.judges = {judges[static_cast<size_t>(i) % judges.size()],
                      judges[(static_cast<size_t>(i) + 1) % judges.size()],
                      judges[(static_cast<size_t>(i) + 2) % judges.size()], "", ""};
        }
        c.starters = 300 + (i * 37) % 60;
        c.placings = 8;
        c.prizeTotal = 500;
        c.startLetter = std::string(1, static_cast<char>('A' + i % 26));
        Add(c);
      }
    }
  }

  // ----- driving turnouts -------------------------------------------------------------------------
  struct Turnout {
    int driver = -1;
    std::string number;
    std::vector<int> horses;
  };

  void BuildTurnouts() {
    std::vector<int> driving;
    for (int i = 0; i < static_cast<int>(show_.horses.size()); ++i) {
      if (show_.horses[static_cast<size_t>(i)].driving && !show_.horses[static_cast<size_t>(i)].deleted)
        driving.push_back(i);
    }
    // Singles and pairs; one driver drives two turnouts; one team uses all six slots.
    const std::vector<int> sizes = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 6};
    size_t nextHorse = 0;
    int number = big_ ? 9001 : 701;
    for (size_t i = 0; i < sizes.size(); ++i) {
      Turnout t;
      t.driver = drivers_[i % drivers_.size()];
      if (i == 12) t.driver = turnouts_[1].driver;
      t.number = Head(number++);
      for (int k = 0; k < sizes[i] && nextHorse < driving.size(); ++k)
        t.horses.push_back(driving[nextHorse++]);
      // A driving horse belongs to its driver in PF.
      for (int h : t.horses) show_.horses[static_cast<size_t>(h)].rider = t.driver;
      turnouts_.push_back(t);
    }
  }

  // ----- start lists ------------------------------------------------------------------------------
  void NewEntry(int comp, int rider, int horse, Random& rng) {
    const Competition& c = show_.competitions[static_cast<size_t>(comp)];
    Entry e;
    e.competition = comp;
    e.rider = rider;
    e.horse = horse;
    if (horse >= 0) {
      int roll = rng.Below(100);
      if (roll < c.withdrawnPercent) {
        e.ready = "-";
      } else if (roll < 15) {
        e.ready = "\x11";  // confirmed online
        e.info = "  " + Text(rng.Between(1, 5));
        e.changeKey = show_.horses[static_cast<size_t>(horse)].key;
      } else if (roll < 18) {
        // A horse change entered in Toris: the change key names another horse of the rider.
        e.changeKey = "DE" + rng.Digits(8);
      }
      if (rng.Chance(5)) e.championship = "J";
      e.startName = StartNameOf(show_.horses[static_cast<size_t>(horse)].name, c.startLetter);
    }
    show_.entries.push_back(e);
  }

  void AddRidingPlaces(int comp, int count, Random& rng, bool secondHorses = true) {
    std::set<int> used;
    std::vector<int> order = rng.Permutation(static_cast<int>(ridingRiders_.size()));
    int added = 0;
    const size_t attempts = order.size() * 6;
    for (size_t k = 0; added < count && k < attempts; ++k) {
      int rider = ridingRiders_[static_cast<size_t>(order[k % order.size()])];
      const std::vector<int>& own = ridingHorsesOf_[static_cast<size_t>(rider)];
      if (own.empty()) continue;
      int horse = own[static_cast<size_t>(rng.Below(static_cast<int>(own.size())))];
      if (!used.insert(horse).second) continue;
      NewEntry(comp, rider, horse, rng);
      ++added;
      // Riders often bring a second horse.
      if (secondHorses && added < count && own.size() > 1 && rng.Chance(15)) {
        for (int other : own) {
          if (used.insert(other).second) {
            NewEntry(comp, rider, other, rng);
            ++added;
            break;
          }
        }
      }
    }
  }

  // Places without a horse: withdrawn online ("XXXX", "***") and not yet named (blank).
  void AddFreePlaces(int comp, int withdrawn, int unnamed, Random& rng) {
    for (int i = 0; i < withdrawn + unnamed; ++i) {
      Entry e;
      e.competition = comp;
      e.rider = rng.Pick(ridingRiders_);
      if (i < withdrawn) {
        e.freePlace = true;
        e.ready = "-";
      }
      show_.entries.push_back(e);
    }
  }

  std::vector<int> EntriesOf(int comp) const {
    std::vector<int> list;
    for (int i = 0; i < static_cast<int>(show_.entries.size()); ++i) {
      if (show_.entries[static_cast<size_t>(i)].competition == comp) list.push_back(i);
    }
    return list;
  }

  // Start numbers follow a draw; places without a horse have none.
  void NumberStarts(int comp, Random& rng) {
    const Competition& c = show_.competitions[static_cast<size_t>(comp)];
    std::vector<int> starters;
    for (int i : EntriesOf(comp)) {
      const Entry& e = show_.entries[static_cast<size_t>(i)];
      if (e.horse >= 0 || e.carriage >= 0) starters.push_back(i);
    }
    std::vector<int> draw = rng.Permutation(static_cast<int>(starters.size()));
    bool timed = c.kind == Kind::Dressage || c.kind == Kind::Freestyle || c.kind == Kind::DressageStyle ||
                 c.kind == Kind::Eventing;
    int interval = std::max(2, std::min(7, 12 * 60 / std::max<int>(1, static_cast<int>(starters.size()))));
    int breakAfter = c.breakAfter.empty() ? 0 : std::stoi(c.breakAfter);
    int breakMinutes = c.breakMinutes.empty() ? 0 : std::stoi(c.breakMinutes);
    for (size_t k = 0; k < starters.size(); ++k) {
      Entry& e = show_.entries[static_cast<size_t>(starters[k])];
      e.startNumber = draw[k] + 1;
      if (timed) {
        int minutes = Minutes(c.startTime) + (e.startNumber - 1) * interval;
        if (breakAfter > 0 && e.startNumber > breakAfter) minutes += breakMinutes;
        e.startTime = TimeOfDay(minutes);
      }
    }
  }

  void AddTeams(int comp, Random& rng) {
    show_.teams = {{"1", "RFV L\xFCneburg I", "GER", "0312045"},
                   {"2", "Kreisreiterverband Uelzen", "GER", "0312077"},
                   {"3", "PSG Eichenhain", "GER", "0518066"},
                   {"4", "Reitclub Ostheide e.V.", "GER", "0405201"},
                   {"5", "", "GER", ""}};  // a team row without a name: the team number stands for it
    const int members = 4;
    const int teamCount = 5;
    size_t first = show_.entries.size();
    AddRidingPlaces(comp, members * teamCount + 3, rng, false);
    int k = 0;
    for (size_t i = first; i < show_.entries.size(); ++i, ++k) {
      Entry& e = show_.entries[i];
      if (k >= members * teamCount) continue;  // the last ones ride for themselves
      int team = k / members + 1;
      e.team = Text(team);
      e.ready.clear();  // team riders are all nominated
      if (team == 4) e.teamText = "Reitclub Ostheide";
      if (team == 2) e.teamText = "KRV Uelzen";
    }
  }

  void AddCarriages(int comp, const std::vector<int>& which, Random& rng) {
    const Competition& c = show_.competitions[static_cast<size_t>(comp)];
    std::vector<int> draw = rng.Permutation(static_cast<int>(which.size()));
    int startMinutes = Minutes(c.startTime);
    for (size_t k = 0; k < which.size(); ++k) {
      const Turnout& t = turnouts_[static_cast<size_t>(which[k])];
      Carriage car;
      car.competition = comp;
      car.driver = t.driver;
      car.number = t.number;
      car.horses = t.horses;
      car.startNumber = draw[k] + 1;
      car.startTime = TimeOfDay(startMinutes + (car.startNumber - 1) * 8) + ":00";
      car.trackWidth = rng.Chance(70) ? 125 : 138;
      int roll = rng.Below(100);
      if (roll < 8)
        car.ready = "-";
      else if (roll < 22) {
        car.ready = "\x11";
        for (int h : car.horses) car.horseChanges.push_back(show_.horses[static_cast<size_t>(h)].key);
      }
      if (rng.Chance(10)) car.championship = "J";
      car.startName = StartNameOf(show_.riders[static_cast<size_t>(t.driver)].name, c.startLetter);
      int index = static_cast<int>(show_.carriages.size());
      show_.carriages.push_back(car);
      // Its start place in VAPR: no horse of its own, the carriage number in RUENUM.
      Entry place;
      place.competition = comp;
      place.rider = t.driver;
      place.carriage = index;
      place.startNumber = car.startNumber;
      place.ready = car.ready;
      place.startName = car.startName;
      show_.entries.push_back(place);
    }
  }

  void BuildStartLists(Random& rng) {
    for (int i = 0; i < static_cast<int>(show_.competitions.size()); ++i) {
      Competition& c = show_.competitions[static_cast<size_t>(i)];
      if (c.deleted) continue;
      if (c.driving) {
        std::vector<int> which;
        if (c.number == "14") {
          for (int t = 0; t < 14; ++t) {
            int size = static_cast<int>(turnouts_[static_cast<size_t>(t)].horses.size());
            if ((c.section == "1" && size == 1) || (c.section == "2" && size >= 2)) which.push_back(t);
          }
        } else if (c.kind == Kind::DrivingCones || c.kind == Kind::DrivingStyle) {
          for (int t = 0; t < 14 && static_cast<int>(which.size()) < c.starters; ++t) which.push_back(t);
        } else {
          for (int t = 6; t < 13; ++t) which.push_back(t);
        }
        AddCarriages(i, which, rng);
        if (c.number == "14" && c.section == "2") {
          // Toris's empty carriage record ("------", "0000") and a deleted copy of a carriage.
          Carriage placeholder;
          placeholder.competition = i;
          placeholder.number = "0000";
          show_.carriages.push_back(placeholder);
        }
        continue;
      }
      if (c.team) {
        AddTeams(i, rng);
      } else {
        AddRidingPlaces(i, c.starters, rng);
      }
      if (c.progress == Progress::Open) {
        AddFreePlaces(i, Count(3, 12), Count(2, 8), rng);
      } else if (c.number == "6" || c.number == "2") {
        AddFreePlaces(i, 1, 0, rng);
      }
      NumberStarts(i, rng);
      if (c.number == "6" || c.number == "8") {
        // Starters riding "außer Konkurrenz" (not placed in the result).
        for (Entry& e : show_.entries) {
          if (e.competition == i && (e.startNumber == 5 || e.startNumber == 12)) e.teamText = "a.K.";
        }
      }
    }
    // Driving start numbers were drawn with the carriages.
  }

  // ----- results ----------------------------------------------------------------------------------
  // The start places that take part: a horse and not withdrawn, in start order.
  std::vector<Result*> Starters(int comp, std::vector<std::string>* heads = nullptr,
                                std::vector<std::string>* rpnrs = nullptr) {
    struct Starter {
      int startNumber;
      Result* result;
      const std::string* key;  // KOPFNR or GESPANN
      const std::string* rpnr;
    };
    std::vector<Starter> list;
    const Competition& c = show_.competitions[static_cast<size_t>(comp)];
    if (c.driving) {
      for (Carriage& car : show_.carriages) {
        if (car.competition != comp || car.driver < 0 || car.ready == "-" || car.deleted) continue;
        list.push_back(
            {car.startNumber, &car.result, &car.number, &show_.riders[static_cast<size_t>(car.driver)].rpnr});
      }
    } else {
      for (Entry& e : show_.entries) {
        if (e.competition != comp || e.horse < 0 || e.ready == "-" || e.deleted) continue;
        list.push_back({e.startNumber, &e.result, &show_.horses[static_cast<size_t>(e.horse)].headNumber,
                        &show_.riders[static_cast<size_t>(e.rider)].rpnr});
      }
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Starter& a, const Starter& b) { return a.startNumber < b.startNumber; });
    std::vector<Result*> out;
    if (heads) heads->clear();
    if (rpnrs) rpnrs->clear();
    for (const Starter& item : list) {
      out.push_back(item.result);
      if (heads) heads->push_back(*item.key);
      if (rpnrs) rpnrs->push_back(*item.rpnr);
    }
    return out;
  }

  // How many of the starters have gone.
  static size_t DoneCount(const Competition& c, size_t starters) {
    switch (c.progress) {
      case Progress::Finished:
        return starters;
      case Progress::Running:
        return starters * 11 / 20;
      case Progress::Open:
        return 0;
    }
    return 0;
  }

  // Notes of one judge's sheet, in half points around the pair's quality.
  static std::vector<double> Notes(Random& rng, int count, int qualityHalves) {
    std::vector<double> notes;
    for (int i = 0; i < count; ++i) {
      int halves = std::clamp(qualityHalves + rng.Between(-2, 2), 6, 20);
      notes.push_back(halves / 2.0);
    }
    return notes;
  }

  static int Coefficient(const Competition& c, int movement) {
    return c.sheetsDoubleCoefficient && movement % 6 == 5 ? 2 : 1;
  }

  static int MaxSheetPoints(const Competition& c, int movements) {
    int max = 0;
    for (int i = 0; i < movements; ++i) max += 10 * Coefficient(c, i);
    return max;
  }

  void AddSheet(std::vector<Sheet>& sheets, int comp, const std::string& key, const std::string& rpnr,
                char judge, std::vector<double> notes, std::optional<double> deduction) {
    Sheet s;
    s.competition = comp;
    s.key = key;
    s.rpnr = rpnr;
    s.judge = std::string(1, judge);
    s.notes = std::move(notes);
    s.deduction = deduction;
    sheets.push_back(std::move(s));
  }

  // Judges' marks from sheets: points (maxPoints set), a percentage, or one averaged mark (young horses).
  void JudgedMarks(int comp, Random& rng, bool driving) {
    Competition& c = show_.competitions[static_cast<size_t>(comp)];
    std::vector<std::string> heads, rpnrs;
    std::vector<Result*> starters = Starters(comp, &heads, &rpnrs);
    const size_t done = DoneCount(c, starters.size());
    const int movements = c.movements > 0 ? c.movements : 20;
    const int maxSheet = MaxSheetPoints(c, movements);
    std::vector<Sheet>& sheets = driving ? show_.drivingSheets : show_.sheets;
    for (size_t k = 0; k < starters.size(); ++k) {
      Result& r = *starters[k];
      if (k >= done) {
        if (k == done && c.movements > 0) {
          // The judges have opened the current starter's sheets but entered nothing yet.
          for (char judge : c.judgeFields)
            AddSheet(sheets, comp, heads[k], rpnrs[k], judge, {}, std::nullopt);
        }
        continue;
      }
      r.done = true;
      if (rng.Chance(4)) {
        r.retirement = rng.Chance(50) ? "2" : "1";
        continue;
      }
      int quality = rng.Between(11, 17);
      std::optional<double> deduction;
      if (rng.Chance(12)) deduction = 2.0;
      double sum = 0;
      for (char judge : c.judgeFields) {
        std::vector<double> notes = Notes(rng, movements, quality + rng.Between(-1, 1));
        double points = 0;
        for (int i = 0; i < movements; ++i) points += notes[static_cast<size_t>(i)] * Coefficient(c, i);
        double mark;
        if (c.averagedMark) {
          mark = Round(points / movements, 1);
        } else if (c.maxPoints > 0) {
          mark = points - deduction.value_or(0);
        } else {
          mark = Round((points - deduction.value_or(0)) * 100.0 / maxSheet, 3);
        }
        r.marks[static_cast<size_t>(MarkIndex(judge))] = mark;
        sum += mark;
        if (c.movements > 0) AddSheet(sheets, comp, heads[k], rpnrs[k], judge, notes, deduction);
      }
      if (c.discipline == "GEV") r.dressagePenalty = Round(100.0 - sum / c.judgeFields.size(), 2);
    }
    if (c.kind == Kind::Eventing) return;  // ranked after its other phases
    Rank(comp, starters, [&](const Result& r) {
      double sum = 0;
      for (double m : r.marks) sum += m;
      return std::vector<double>{-sum};
    });
  }

  void Freestyle(int comp, Random& rng) {
    Competition& c = show_.competitions[static_cast<size_t>(comp)];
    std::vector<std::string> heads, rpnrs;
    std::vector<Result*> starters = Starters(comp, &heads, &rpnrs);
    const size_t done = DoneCount(c, starters.size());
    // Technical and artistic percentages per judge field: E in ZEIT5, H ZEIT1, C ZEIT2, M ZEIT3, B ZEIT4.
    static const int kPercentSlot[5] = {4, 0, 1, 2, 3};
    for (size_t k = 0; k < done; ++k) {
      Result& r = *starters[k];
      r.done = true;
      int quality = rng.Between(62000, 76000);
      for (char judge : c.judgeFields) {
        double technical = rng.Between(quality - 1500, quality + 1500) / 1000.0;
        double artistic = rng.Between(quality - 1000, quality + 2500) / 1000.0;
        int slot = kPercentSlot[MarkIndex(judge)];
        r.times[static_cast<size_t>(slot)] = technical;
        r.timeFaults[static_cast<size_t>(slot)] = artistic;
        r.marks[static_cast<size_t>(MarkIndex(judge))] = Round((technical + artistic) / 2, 3);
        std::vector<double> notes = Notes(rng, c.movements, quality / 5000);
        AddSheet(show_.sheets, comp, heads[k], rpnrs[k], judge, notes, std::nullopt);
      }
    }
    Rank(comp, starters, [](const Result& r) {
      double sum = 0;
      for (double m : r.marks) sum += m;
      return std::vector<double>{-sum};
    });
  }

  void StyleMarks(int comp, Random& rng, int markField) {
    Competition& c = show_.competitions[static_cast<size_t>(comp)];
    std::vector<Result*> starters = Starters(comp);
    const size_t done = DoneCount(c, starters.size());
    for (size_t k = 0; k < done; ++k) {
      Result& r = *starters[k];
      r.done = true;
      if (rng.Chance(5)) {
        r.retirement = "2";
        continue;
      }
      r.marks[static_cast<size_t>(markField)] = rng.Steps(50, 88, 10);
      if (rng.Chance(20)) r.faults[4] = rng.Chance(70) ? 0.5 : 1.0;  // FEHLER5: deduction
    }
    Rank(comp, starters, [&](const Result& r) {
      return std::vector<double>{-(r.marks[static_cast<size_t>(markField)] - r.faults[4])};
    });
  }

  static double JumpingFaults(Random& rng) {
    int roll = rng.Below(100);
    return roll < 50 ? 0 : roll < 75 ? 4 : roll < 90 ? 8 : roll < 96 ? 12 : 16;
  }

  void Jumping(int comp, Random& rng) {
    Competition& c = show_.competitions[static_cast<size_t>(comp)];
    std::vector<Result*> starters = Starters(comp);
    const size_t done = DoneCount(c, starters.size());
    // Competition 6 shows every retirement reason.
    std::map<size_t, std::string> reasons;
    if (c.number == "6" && done >= 24) {
      const char* codes[] = {"1", "2", "3", "4", "5", "6"};
      for (size_t i = 0; i < 6; ++i) reasons[3 + i * 4] = codes[i];
    }
    for (size_t k = 0; k < done; ++k) {
      Result& r = *starters[k];
      r.done = true;
      auto reason = reasons.find(k);
      std::string code = reason != reasons.end() ? reason->second : (rng.Chance(4) ? "1" : "");
      if (code.empty() && rng.Chance(3)) code = "2";
      if (!code.empty()) {
        r.retirement = code;
        if (code == "1" || code == "2") {
          r.retirementAt = Text(rng.Between(3, 12));
          r.faults[0] = code == "1" ? 8 : 4;
        }
        if (code == "4") r.times[0] = rng.Steps(5500, 7500, 100);  // rode, then disqualified
        continue;
      }
      r.times[0] = rng.Steps(5500, 7500, 100);
      switch (c.jumpingScore) {
        case JumpingScore::Faults:
          r.faults[0] = JumpingFaults(rng);
          if (rng.Chance(12)) r.timeFaults[0] = rng.Between(1, 3);
          break;
        case JumpingScore::Points:
          r.faults[0] = rng.Between(22, 78);  // points collected
          if (rng.Chance(15)) r.timeFaults[0] = rng.Between(1, 4);
          break;
        case JumpingScore::TableC:
          r.faults[0] = JumpingFaults(rng);  // seconds added
          break;
        case JumpingScore::Style:
          r.marks[kH] = rng.Steps(50, 88, 10);
          if (rng.Chance(20)) r.faults[4] = 0.5;
          break;
        case JumpingScore::StyleWithTime:
          r.marks[kH] = rng.Steps(50, 88, 10);
          if (rng.Chance(25)) r.faults[0] = 4;
          if (rng.Chance(10)) r.timeFaults[0] = 1;
          break;
      }
    }
    auto total = [&](const Result& r, int rounds) {
      double sum = 0;
      for (int i = 0; i < rounds; ++i)
        sum += r.faults[static_cast<size_t>(i)] + r.timeFaults[static_cast<size_t>(i)];
      return sum;
    };
    std::vector<Result*> finishers;
    for (size_t k = 0; k < done; ++k) {
      if (starters[k]->retirement.empty()) finishers.push_back(starters[k]);
    }
    if (c.rounds >= 2) {
      // The better half goes into the second round.
      std::vector<Result*> order = finishers;
      std::stable_sort(order.begin(), order.end(),
                       [&](const Result* a, const Result* b) { return total(*a, 1) < total(*b, 1); });
      for (size_t i = 0; i < order.size() / 2 + 1 && i < order.size(); ++i) {
        Result& r = *order[i];
        r.times[1] = rng.Steps(4800, 6200, 100);
        r.faults[1] = JumpingFaults(rng);
        if (rng.Chance(8)) r.timeFaults[1] = 1;
      }
    }
    const int rounds = c.rounds;
    if (c.jumpOff == "J" && c.jumpingScore == JumpingScore::Faults) {
      std::vector<Result*> clear;
      for (Result* r : finishers) {
        if (total(*r, rounds) == 0 && r->times[static_cast<size_t>(rounds - 1)] > 0) clear.push_back(r);
      }
      for (size_t i = 0; i < clear.size(); ++i) {
        Result& r = *clear[i];
        if (i == 1 && clear.size() >= 4) {
          r.jumpOffStatus = "1";  // eliminated in the jump-off
          continue;
        }
        if (i == 2 && clear.size() >= 4) {
          r.jumpOffStatus = "2";  // retired in the jump-off
          continue;
        }
        r.times[static_cast<size_t>(rounds)] = rng.Steps(3600, 4800, 100);
        r.faults[static_cast<size_t>(rounds)] = rng.Chance(60) ? 0 : 4;
      }
    }
    if (c.number == "6" && finishers.size() > 12) {
      // Two starters with the same result share a placing; Toris gives one of them an extra placing.
      std::vector<Result*> order = finishers;
      std::stable_sort(order.begin(), order.end(),
                       [&](const Result* a, const Result* b) { return total(*a, 1) < total(*b, 1); });
      Result& a = *order[order.size() - 3];
      Result& b = *order[order.size() - 2];
      b.faults = a.faults;
      b.timeFaults = a.timeFaults;
      b.times = a.times;
      b.jumpOffStatus = a.jumpOffStatus;
      tieCompetition_ = comp;
    }
    const JumpingScore score = c.jumpingScore;
    Rank(comp, starters, [&](const Result& r) -> std::vector<double> {
      switch (score) {
        case JumpingScore::Points:
          return {-(r.faults[0] - r.timeFaults[0]), r.times[0]};
        case JumpingScore::TableC:
          return {r.times[0] + r.faults[0]};
        case JumpingScore::Style:
          return {-(r.marks[kH] - r.faults[4])};
        case JumpingScore::StyleWithTime:
          return {-r.marks[kH], r.faults[0] + r.timeFaults[0], r.times[0]};
        case JumpingScore::Faults:
          break;
      }
      const size_t jumpOff = static_cast<size_t>(rounds);
      if (c.jumpOff == "J" && r.times[jumpOff] > 0) return {0, r.faults[jumpOff], r.times[jumpOff]};
      if (!r.jumpOffStatus.empty()) return {1};
      bool second = rounds >= 2 && r.times[1] > 0;
      return {2, second ? 0.0 : 1.0, total(r, second ? rounds : 1), second ? r.times[1] : r.times[0]};
    });
  }

  void Eventing(int comp, Random& rng) {
    Competition& c = show_.competitions[static_cast<size_t>(comp)];
    // Every starter of an eventing competition has ridden the dressage by now.
    const Progress progress = c.progress;
    c.progress = Progress::Finished;
    JudgedMarks(comp, rng, false);
    c.progress = progress;
    std::vector<std::string> heads, rpnrs;
    std::vector<Result*> starters = Starters(comp, &heads, &rpnrs);
    const bool jumped = c.progress == Progress::Finished;
    const double optimum = 330;
    for (size_t k = 0; k < starters.size(); ++k) {
      Result& r = *starters[k];
      r.done = true;  // every starter has done the dressage and the cross-country
      if (!r.retirement.empty()) continue;
      bool retiresInCountry = k == 5;
      bool eliminatedAtFence = k == 3;
      r.crossCountryTime = rng.Steps(30500, 36000, 100);
      r.crossCountryPenalty = Round(std::max(0.0, r.crossCountryTime - optimum) * 0.4, 2);
      int stopAt = retiresInCountry ? 9 : c.crossCountryFences;
      for (int f = 1; f <= c.crossCountryFences; ++f) {
        Fence fence;
        fence.competition = comp;
        fence.headNumber = heads[k];
        fence.rpnr = rpnrs[k];
        fence.obstacle = f == 7 ? "7a" : f == 8 ? "7b" : Text(f > 8 ? f - 1 : f);
        if (f > stopAt) {
          fence.penalty.clear();  // not reached
        } else if (eliminatedAtFence && f == 11) {
          fence.penalty = "AUS";
        } else {
          int roll = rng.Below(100);
          fence.penalty = roll < 90 ? "0" : roll < 98 ? "20" : "40";
        }
        show_.fences.push_back(fence);
      }
      if (retiresInCountry) {
        r.retirement = "2";
        r.retirementAt = "9";
        r.crossCountryPenalty = 0;
        continue;
      }
      if (eliminatedAtFence) {
        r.retirement = "1";
        r.retirementAt = "10";
        continue;
      }
      if (jumped) {
        r.times[0] = rng.Steps(6800, 8200, 100);
        r.faults[0] = JumpingFaults(rng);
        if (rng.Chance(15)) r.timeFaults[0] = rng.Between(1, 3);
      }
    }
    auto fencePenalty = [&](size_t k) {
      double sum = 0;
      for (const Fence& f : show_.fences) {
        if (f.competition == comp && f.headNumber == heads[k] && !f.penalty.empty()) {
          sum += f.penalty == "AUS" ? 999 : std::stoi(f.penalty);
        }
      }
      return sum;
    };
    std::map<const Result*, double> fences;
    for (size_t k = 0; k < starters.size(); ++k) fences[starters[k]] = fencePenalty(k);
    Rank(comp, starters, [&](const Result& r) {
      return std::vector<double>{r.dressagePenalty + fences[&r] + r.crossCountryPenalty + r.faults[0] +
                                 r.timeFaults[0]};
    });
  }

  void DrivingDressage(int comp, Random& rng) { JudgedMarks(comp, rng, true); }

  void Cones(int comp, Random& rng) {
    Competition& c = show_.competitions[static_cast<size_t>(comp)];
    std::vector<Result*> starters = Starters(comp);
    for (size_t k = 0; k < DoneCount(c, starters.size()); ++k) {
      Result& r = *starters[k];
      r.done = true;
      r.times[0] = rng.Steps(15000, 19000, 100);
      r.faults[0] = rng.Between(0, 2) * 3.0;
      if (rng.Chance(20)) r.timeFaults[0] = rng.Steps(100, 600, 100);
    }
    Rank(comp, starters, [](const Result& r) {
      return std::vector<double>{r.faults[0] + r.timeFaults[0], r.times[0]};
    });
  }

  void Marathon(int comp, Random& rng) {
    std::vector<std::string> numbers, rpnrs;
    std::vector<Result*> starters = Starters(comp, &numbers, &rpnrs);
    std::map<const Result*, double> totals;
    for (size_t k = 0; k < starters.size(); ++k) {
      Result& r = *starters[k];
      r.done = true;
      MarathonRun run;
      run.competition = comp;
      run.carriage = numbers[k];
      run.rpnr = rpnrs[k];
      bool retires = k == 4;
      double total = 0;
      run.phaseTimes[0] = rng.Steps(230000, 250000, 100);                // A: about 40 minutes
      if (k != 2) run.phaseTimes[1] = rng.Steps(55000, 62000, 100);      // B (walk); one carriage has none
      if (!retires) run.phaseTimes[4] = rng.Steps(160000, 185000, 100);  // E: the obstacle phase
      for (size_t p = 0; p < 5; ++p) {
        if (!run.phaseTimes[p]) continue;
        if (rng.Chance(25)) run.timePenalties[p] = rng.Steps(20, 600, 100);
        if (rng.Chance(10)) run.otherPenalties[p] = 5;
        total += run.timePenalties[p] + run.otherPenalties[p];
      }
      double obstacles = 0;
      for (size_t o = 0; o < 8; ++o) {
        if (retires && o >= 3) break;
        double seconds = rng.Steps(6000, 15000, 100);
        run.obstacleTimes[o] = seconds;
        run.obstaclePenalties[o] = Round(seconds * 0.25, 2) + (rng.Chance(8) ? 10 : 0);
        obstacles += run.obstaclePenalties[o];
      }
      if (!retires) run.obstacleTotal = Round(obstacles, 2);
      show_.marathon.push_back(run);
      if (retires) {
        r.retirement = "2";
        r.retirementAt = "4";
      }
      totals[&r] = total + obstacles;
    }
    Rank(comp, starters, [&](const Result& r) { return std::vector<double>{totals[&r]}; });
  }

  void Combined(int comp, Random& rng) {
    std::vector<Result*> starters = Starters(comp);
    for (size_t k = 0; k < starters.size(); ++k) {
      Result& r = *starters[k];
      r.done = true;
      r.marks[kB] = rng.Steps(4200, 6200, 100);            // dressage
      r.marks[kC] = rng.Steps(8000, 12000, 100);           // marathon
      r.marks[kE] = k == 1 ? 0 : rng.Between(0, 3) * 3.0;  // cones; one carriage drove clear
      r.times[0] = rng.Steps(15000, 19000, 100);
      r.faults[0] = r.marks[kE];
    }
    Rank(comp, starters,
         [](const Result& r) { return std::vector<double>{r.marks[kB] + r.marks[kC] + r.marks[kE]}; });
  }

  // Placings: equal keys share a placing; prize money for the placed part of a finished competition.
  template <typename KeyOf>
  void Rank(int comp, const std::vector<Result*>& starters, KeyOf keyOf) {
    const Competition& c = show_.competitions[static_cast<size_t>(comp)];
    std::vector<std::pair<std::vector<double>, Result*>> ranked;
    for (Result* r : starters) {
      if (r->done && r->retirement.empty()) ranked.push_back({keyOf(*r), r});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    int placings = c.placings.value_or(4 * c.placingSections.value_or(1));
    int64_t weights = 0;
    for (int p = 1; p <= placings; ++p) weights += placings - p + 2;
    for (size_t i = 0; i < ranked.size(); ++i) {
      Result& r = *ranked[i].second;
      r.placing = (i > 0 && ranked[i].first == ranked[i - 1].first) ? ranked[i - 1].second->placing
                                                                    : static_cast<int>(i) + 1;
      if (i > 0 && r.placing == ranked[i - 1].second->placing && comp == tieCompetition_) {
        r.extraPlacing = static_cast<int>(i) + 1;
      }
      if (c.progress == Progress::Finished && r.placing <= placings && c.prizeTotal > 0) {
        int64_t cents = static_cast<int64_t>(std::llround(c.prizeTotal * 100));
        int64_t share = cents * (placings - r.placing + 2) / weights;
        r.prize = static_cast<double>(share / 50 * 50) / 100.0;
      }
    }
  }

  void SubSections(int comp, Random& rng) {
    std::vector<Result*> starters = Starters(comp);
    std::vector<std::pair<int, Result*>> parts[2];
    for (Result* r : starters) {
      int part = rng.Below(2);
      r->subSection = Text(part + 1);
      if (r->placing > 0) parts[part].push_back({r->placing, r});
    }
    for (auto& part : parts) {
      std::stable_sort(part.begin(), part.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (size_t i = 0; i < part.size(); ++i) part[i].second->subPlacing = static_cast<int>(i) + 1;
    }
  }

  // A team rider who retired keeps a placing behind the finishers, as the team's result counts.
  void RetireInTeam(int comp) {
    int finishers = 0;
    Entry* last = nullptr;
    for (Entry& e : show_.entries) {
      if (e.competition != comp || !e.result.done || !e.result.retirement.empty()) continue;
      ++finishers;
      if (!e.team.empty() && e.team == "3") last = &e;
    }
    if (last == nullptr) return;
    last->result.retirement = "2";
    last->result.retirementAt = "7";
    last->result.placing = finishers;
  }

  void TeamResults(int comp) {
    const Competition& c = show_.competitions[static_cast<size_t>(comp)];
    struct Sum {
      std::vector<std::pair<double, double>> members;  // faults, time
    };
    std::map<std::string, Sum> sums;
    for (const Entry& e : show_.entries) {
      if (e.competition != comp || e.team.empty() || !e.result.done || !e.result.retirement.empty()) continue;
      sums[e.team].members.push_back({e.result.faults[0] + e.result.timeFaults[0], e.result.times[0]});
    }
    std::vector<std::pair<std::pair<double, double>, std::string>> order;
    for (auto& [team, sum] : sums) {
      std::sort(sum.members.begin(), sum.members.end());
      double faults = 0, time = 0;
      for (size_t i = 0; i < sum.members.size() && i < 3; ++i) {
        faults += sum.members[i].first;
        time += sum.members[i].second;
      }
      order.push_back({{faults, Round(time, 2)}, team});
    }
    std::stable_sort(order.begin(), order.end());
    for (size_t i = 0; i < order.size(); ++i) {
      TeamResult t;
      t.competition = c.number;
      t.section = c.section;
      t.team = order[i].second;
      t.placing = static_cast<int>(i) + 1;
      long long faults = std::llround(order[i].first.first);
      long long hundredths = std::llround(order[i].first.second * 100);
      std::string cents = Text(static_cast<int>(hundredths % 100));
      if (cents.size() < 2) cents = "0" + cents;
      t.result = std::to_string(faults) + "/" + std::to_string(hundredths / 100) + "." + cents;
      t.prize = i == 0 ? 300 : i == 1 ? 200 : 0;
      show_.teamResults.push_back(t);
    }
    // Teams keep Toris's number order in MS.
    std::stable_sort(show_.teamResults.begin(), show_.teamResults.end(),
                     [](const TeamResult& a, const TeamResult& b) { return a.team < b.team; });
  }

  void BuildResults(Random& rng) {
    for (int i = 0; i < static_cast<int>(show_.competitions.size()); ++i) {
      Competition& c = show_.competitions[static_cast<size_t>(i)];
      if (c.deleted) continue;
      Random local = rng.Fork(static_cast<uint64_t>(i) + 100);
      switch (c.kind) {
        case Kind::Dressage:
          JudgedMarks(i, local, false);
          break;
        case Kind::Freestyle:
          Freestyle(i, local);
          break;
        case Kind::DressageStyle:
          StyleMarks(i, local, kH);
          break;
        case Kind::Jumping:
          Jumping(i, local);
          break;
        case Kind::Eventing:
          Eventing(i, local);
          break;
        case Kind::DrivingDressage:
          DrivingDressage(i, local);
          break;
        case Kind::DrivingStyle:
          StyleMarks(i, local, kB);
          break;
        case Kind::DrivingCones:
          Cones(i, local);
          break;
        case Kind::Marathon:
          Marathon(i, local);
          break;
        case Kind::CombinedDriving:
          Combined(i, local);
          break;
      }
      if (c.number == "2" && c.section == "1") SubSections(i, local);
      if (c.team) {
        RetireInTeam(i);
        TeamResults(i);
      }
    }
    // Two deleted records in the sheet tables: a sheet entered twice, removed again.
    if (!show_.sheets.empty()) {
      Sheet copy = show_.sheets[3];
      copy.deleted = true;
      show_.sheets.insert(show_.sheets.begin() + 4, copy);
    }
    if (!show_.drivingSheets.empty()) {
      Sheet copy = show_.drivingSheets[1];
      copy.deleted = true;
      show_.drivingSheets.push_back(copy);
    }
    // A carriage entered under a new number and deleted again.
    for (size_t i = 0; i < show_.carriages.size(); ++i) {
      const Competition& c = show_.competitions[static_cast<size_t>(show_.carriages[i].competition)];
      if (show_.carriages[i].driver >= 0 && c.number == "14" && c.section == "2") {
        Carriage copy = show_.carriages[i];
        copy.deleted = true;
        copy.number = Head((big_ ? 9001 : 701) + static_cast<int>(turnouts_.size()));
        show_.carriages.push_back(copy);
        break;
      }
    }
  }

  // ----- physical order ---------------------------------------------------------------------------
  void ArrangeEntries() {
    // VAPR lists a rider's places together (Toris appends them as the entries arrive per rider).
    std::stable_sort(show_.entries.begin(), show_.entries.end(), [](const Entry& a, const Entry& b) {
      if (a.rider != b.rider) return a.rider < b.rider;
      return a.competition < b.competition;
    });
    // Deleted copies of four places: the same rider, horse and competition, no result.
    std::vector<Entry> arranged;
    int copies = 0;
    for (size_t i = 0; i < show_.entries.size(); ++i) {
      arranged.push_back(show_.entries[i]);
      const Entry& e = show_.entries[i];
      if (copies < 4 && e.horse >= 0 && i % 23 == 11) {
        Entry copy = e;
        copy.deleted = true;
        copy.result = Result{};
        copy.ready.clear();
        copy.startName = "A" + e.startName;
        arranged.push_back(copy);
        ++copies;
      }
    }
    show_.entries = std::move(arranged);
    // Carriages by competition, each competition's carriages in start order.
    std::stable_sort(show_.carriages.begin(), show_.carriages.end(),
                     [](const Carriage& a, const Carriage& b) {
                       if (a.competition != b.competition) return a.competition < b.competition;
                       if ((a.driver < 0) != (b.driver < 0)) return a.driver >= 0;
                       return a.number < b.number;
                     });
    // VAPR's driving places point at their carriage by number; re-link after the sort.
    for (Entry& e : show_.entries) {
      if (e.carriage < 0) continue;
      for (size_t i = 0; i < show_.carriages.size(); ++i) {
        const Carriage& car = show_.carriages[i];
        if (!car.deleted && car.competition == e.competition && car.driver == e.rider &&
            car.startNumber == e.startNumber) {
          e.carriage = static_cast<int>(i);
          break;
        }
      }
    }
  }

  // ----- Toris's change log -----------------------------------------------------------------------
  void BuildChanges() {
    int minutes = 8 * 60;
    for (int comp = 0; comp < static_cast<int>(show_.competitions.size()); ++comp) {
      const Competition& c = show_.competitions[static_cast<size_t>(comp)];
      if (c.deleted || c.progress == Progress::Open) continue;
      const std::string key = c.number + c.section;
      Date day = AddDays(show_.firstDay, c.dayOffset);
      if (c.number == "7") {
        // Only one change of this competition: marked current, but no client name.
        int record = RecordOfStarter(comp, 1);
        show_.changes.push_back({show_.vnr, key, record, "T", "", "VAPR", day, TimeOfDay(minutes++) + ":12"});
        continue;
      }
      // The last results entered, then for a running competition the starter now in the arena.
      std::vector<int> recent;
      int starters = CountStarters(comp);
      int done = static_cast<int>(DoneCount(c, static_cast<size_t>(starters)));
      for (int n = std::max(1, done - 2); n <= done; ++n) recent.push_back(n);
      const std::string table = c.driving ? "VAFA" : "VAPR";
      for (int n : recent) {
        int record = RecordOfStarter(comp, n);
        if (record > 0) {
          show_.changes.push_back(
              {show_.vnr, key, record, "F", "MELDESTELLE", table, day, TimeOfDay(minutes++) + ":40"});
        }
      }
      if (c.progress == Progress::Running) {
        int record = RecordOfStarter(comp, done + 1);
        if (record > 0) {
          show_.changes.push_back(
              {show_.vnr, key, record, "T", "RICHTERTURM", table, day, TimeOfDay(minutes++) + ":05"});
        }
      }
    }
    // A change that was withdrawn again.
    if (!show_.changes.empty()) {
      Change removed = show_.changes.front();
      removed.deleted = true;
      removed.active = "T";
      show_.changes.insert(show_.changes.begin() + 1, removed);
    }
  }

  int CountStarters(int comp) { return static_cast<int>(Starters(comp).size()); }

  // Record number (1-based, deleted records counted) of the n-th starter in start order.
  int RecordOfStarter(int comp, int n) {
    const Competition& c = show_.competitions[static_cast<size_t>(comp)];
    std::vector<std::pair<int, int>> list;  // start number, record
    if (c.driving) {
      for (size_t i = 0; i < show_.carriages.size(); ++i) {
        const Carriage& car = show_.carriages[i];
        if (car.competition == comp && car.driver >= 0 && car.ready != "-" && !car.deleted)
          list.push_back({car.startNumber, static_cast<int>(i) + 1});
      }
    } else {
      for (size_t i = 0; i < show_.entries.size(); ++i) {
        const Entry& e = show_.entries[i];
        if (e.competition == comp && e.horse >= 0 && e.ready != "-" && !e.deleted)
          list.push_back({e.startNumber, static_cast<int>(i) + 1});
      }
    }
    std::sort(list.begin(), list.end());
    if (n < 1 || n > static_cast<int>(list.size())) return 0;
    return list[static_cast<size_t>(n - 1)].second;
  }

  // ----- other events in the shared tables --------------------------------------------------------
  void BuildOtherEvents() {
    const std::string older = show_.events[1].vnr;
    const std::string club = show_.events[2].vnr;
    auto other = [](const std::string& number, const std::string& title, const std::string& dis,
                    const std::string& prart, const std::string& start, int day) {
      Competition c;
      c.dayOffset = day;
      c.number = number;
      c.title = title;
      c.headings[0] = title;
      c.discipline = dis;
      c.prart = prart;
      c.startTime = start;
      c.category = "B";
      c.placings = 4;
      return c;
    };
    show_.otherCompetitions = {
        {older, other("1",
                      "Springpferdepr\xFC"
                      "fung Kl. A",
                      "SPF", "SP", "09:00", -420)},
        {older, other("2",
                      "Dressurpr\xFC"
                      "fung Kl. A",
                      "DRE", "DR", "10:00", -420)},
        {older, other("3",
                      "Springpr\xFC"
                      "fung Kl. L",
                      "SPR", "SP", "13:00", -419)},
        {club, other("1", "Dressurreiterwettbewerb", "DRE", "DS", "14:00", -30)},
    };
  }

  const Options& options_;
  bool big_;
  Random rng_;
  Show show_;
  std::set<std::string> usedRpnr_;
  std::vector<int> ridingRiders_, drivers_;
  std::vector<std::vector<int>> ridingHorsesOf_;
  std::vector<Turnout> turnouts_;
  int tieCompetition_ = -1;
};

}  // namespace

Show BuildShow(const Options& options) {
  return Builder(options).Build();
}

}  // namespace demo_show
