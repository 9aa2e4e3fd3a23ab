#include "demo_show/name_pools.h"

// Windows-1252 escapes: \xE4 ä, \xF6 ö, \xFC ü, \xDF ß, \xC4 Ä, \xD6 Ö, \xDC Ü, \xE9 é. A literal is
// split ("\xE4" "be") where a hex digit follows an escape.

namespace demo_show::pools {

const std::vector<std::string>& LastNames() {
  static const std::vector<std::string> names = {"M\xFCller",
                                                 "Schr\xF6"
                                                 "der",
                                                 "Wei\xDF",
                                                 "K\xF6hler",
                                                 "J\xE4ger",
                                                 "Kr\xFCger",
                                                 "Gro\xDF",
                                                 "Sch\xE4"
                                                 "fer",
                                                 "B\xF6hm",
                                                 "F\xF6rster",
                                                 "H\xFC"
                                                 "bner",
                                                 "K\xFChn",
                                                 "L\xFC"
                                                 "ders",
                                                 "M\xF6ller",
                                                 "Strau\xDF",
                                                 "W\xF6hler",
                                                 "Becker",
                                                 "Hoffmann",
                                                 "Koch",
                                                 "Richter",
                                                 "Klein",
                                                 "Wolf",
                                                 "Neumann",
                                                 "Schwarz",
                                                 "Zimmermann",
                                                 "Braun",
                                                 "Hartmann",
                                                 "Lange",
                                                 "Schmitt",
                                                 "Werner",
                                                 "Krause",
                                                 "Meier",
                                                 "Lehmann",
                                                 "Schmid",
                                                 "Schulze",
                                                 "Maier",
                                                 "K\xF6ster",
                                                 "Brinkmann",
                                                 "Dreyer",
                                                 "Ehlers",
                                                 "Fricke",
                                                 "Gerdes",
                                                 "Harms",
                                                 "Janssen",
                                                 "Kruse",
                                                 "L\xFC"
                                                 "demann",
                                                 "Meyer",
                                                 "Ohlendorf",
                                                 "Peters",
                                                 "Rathjen",
                                                 "St\xF6ver",
                                                 "Thies",
                                                 "Vogt",
                                                 "Wendt",
                                                 "\xD6hlmann",
                                                 "\xDC"
                                                 "belhack",
                                                 "\xC4"
                                                 "rmel",
                                                 "Bu\xDFmann",
                                                 "Gr\xFCn",
                                                 "Sch\xFCtte",
                                                 "D\xF6ring",
                                                 "Fl\xF6"
                                                 "ter",
                                                 "H\xE4"
                                                 "fner",
                                                 "N\xFC\xDFlein",
                                                 "Sp\xE4th",
                                                 "T\xF6pfer"};
  return names;
}

const std::vector<std::string>& FemaleFirstNames() {
  static const std::vector<std::string> names = {"Anna",
                                                 "Lena",
                                                 "Sophie",
                                                 "Julia",
                                                 "Laura",
                                                 "Hannah",
                                                 "Lea",
                                                 "Sabine",
                                                 "Petra",
                                                 "Andrea",
                                                 "K\xE4the",
                                                 "B\xE4rbel",
                                                 "Mareike",
                                                 "Anke",
                                                 "Heike",
                                                 "Frauke",
                                                 "Svenja",
                                                 "Carina",
                                                 "Lisa",
                                                 "Marie",
                                                 "J\xF6rdis",
                                                 "Ren\xE9"
                                                 "e",
                                                 "Ines",
                                                 "Wiebke",
                                                 "Maren",
                                                 "Bj\xF6rg",
                                                 "Gesa",
                                                 "Fenja",
                                                 "Insa",
                                                 "Tomke"};
  return names;
}

const std::vector<std::string>& MaleFirstNames() {
  static const std::vector<std::string> names = {
      "Jonas",   "Lukas",    "Felix",   "J\xFCrgen", "J\xF6rg",   "Thomas",   "Stefan",    "Max",
      "Paul",    "Tim",      "Klaus",   "Michael",   "Christian", "Bj\xF6rn", "G\xFCnter", "J\xF6rn",
      "Malte",   "Henrik",   "Nils",    "Daniel",    "G\xF6tz",   "Tobias",   "Jan",       "Hauke",
      "Ren\xE9", "S\xF6ren", "Hinrich", "Ole",       "Till",      "Torben"};
  return names;
}

const std::vector<std::string>& Streets() {
  static const std::vector<std::string> names = {
      "Hauptstra\xDF"
      "e",
      "Kirchstra\xDF"
      "e",
      "Gartenstra\xDF"
      "e",
      "Am M\xFChlenbach",
      "Lindenallee",
      "Sch\xFCtzenweg",
      "Birkenweg",
      "Zum Reitplatz",
      "H\xF6"
      "feweg",
      "Dorfstra\xDF"
      "e",
      "Gro\xDF"
      "e Stra\xDF"
      "e",
      "Heidek\xF6nigweg",
      "An der B\xFCltge",
      "Wiesenstra\xDF"
      "e",
      "Am Gest\xFCt"};
  return names;
}

const std::vector<Place>& Places() {
  static const std::vector<Place> places = {{"21335", "L\xFCneburg", "04131"},
                                            {"29549", "Bad Bevensen", "05821"},
                                            {"29525", "Uelzen", "0581"},
                                            {"21423", "Winsen (Luhe)", "04171"},
                                            {"21244", "Buchholz", "04181"},
                                            {"29614", "Soltau", "05191"},
                                            {"29221", "Celle", "05141"},
                                            {"29320",
                                             "S\xFC"
                                             "dheide",
                                             "05052"},
                                            {"29328",
                                             "M\xFC"
                                             "den (\xD6rtze)",
                                             "05053"},
                                            {"29646", "Bispingen", "05194"},
                                            {"21385", "Amelinghausen", "04132"},
                                            {"29451", "Dannenberg", "05861"},
                                            {"29439",
                                             "L\xFC"
                                             "chow",
                                             "05841"},
                                            {"21376", "Salzhausen", "04172"},
                                            {"21255", "Tostedt", "04182"},
                                            {"22397", "Hamburg", "040"},
                                            {"26197",
                                             "Gro\xDF"
                                             "enkneten",
                                             "04435"},
                                            {"27283", "Verden", "04231"},
                                            {"21379",
                                             "Sch\xE4"
                                             "rnebeck",
                                             "04136"},
                                            {"29553", "Bienenb\xFCttel", "05823"}};
  return places;
}

const std::vector<Club>& RidingClubs() {
  static const std::vector<Club> clubs = {{"0312045", "RFV L\xFCneburg e.V."},
                                          {"0312117", "RuFV Am M\xFChlbach e.V."},
                                          {"0405088",
                                           "RFV Gro\xDF"
                                           "heide e.V."},
                                          {"0518066", "PSG Eichenhain"},
                                          {"0405003", "ZRFV Gr\xFCnwiese"},
                                          {"0312200", "RC Gut Wiesenthal"},
                                          {"0312310",
                                           "Reitverein Ilmenau-S\xFC"
                                           "d e.V."},
                                          {"0312022", "RV Bardowick"},
                                          {"0405120",
                                           "RuFV Sch\xE4"
                                           "ferhof e.V."},
                                          {"0312077", "RFV Uelzen-\xD6stedt"},
                                          {"0405201", "Reitclub B\xF6hmetal"},
                                          {"0518140", "PSV Heidek\xF6nig"}};
  return clubs;
}

const std::vector<Club>& DrivingClubs() {
  static const std::vector<Club> clubs = {{"0611002", "Fahrverein Heidekreis"},
                                          {"0611015", "Fahrsportfreunde L\xFCneburg"},
                                          {"0611031", "FSG Elbmarsch-G\xF6hrde"}};
  return clubs;
}

const std::vector<std::string>& HorseNames() {
  static const std::vector<std::string> names = {"Abendstern",
                                                 "Bella Luna",
                                                 "Cassiopeia",
                                                 "Dornr\xF6"
                                                 "schen",
                                                 "Edelwei\xDF",
                                                 "Feuerglanz",
                                                 "Gl\xFC"
                                                 "cksfee",
                                                 "Herzbube",
                                                 "Irrlicht",
                                                 "Jasmin",
                                                 "Kleiner Prinz",
                                                 "Lichtblick",
                                                 "M\xE4rchenprinz",
                                                 "Nordwind",
                                                 "Ostwind",
                                                 "Polarstern",
                                                 "Quintessenz",
                                                 "Rubinrot",
                                                 "Sonnenschein",
                                                 "T\xE4nzerin",
                                                 "\xDC"
                                                 "bermut",
                                                 "Vollmond",
                                                 "Wirbelwind",
                                                 "Zauberfl\xF6te",
                                                 "\xC4olus",
                                                 "Bl\xFCtenzauber",
                                                 "Calimero",
                                                 "Donnerwetter",
                                                 "Fr\xE4ulein Smilla",
                                                 "Goldjunge",
                                                 "Heider\xF6slein",
                                                 "K\xF6nigin Luise",
                                                 "L\xF6wenherz",
                                                 "Morgentau",
                                                 "Nachtschw\xE4rmer",
                                                 "P\xFCnktchen",
                                                 "Quarzit",
                                                 "Rosenkavalier",
                                                 "Schneewei\xDF"
                                                 "chen",
                                                 "Traumt\xE4nzer",
                                                 "Unikat",
                                                 "Valentino",
                                                 "Wolkenl\xE4ufer",
                                                 "Zuckerpuppe",
                                                 "Alpenrose",
                                                 "Baroness",
                                                 "Cornelius",
                                                 "Dalia",
                                                 "Escada",
                                                 "Flamenco",
                                                 "Gr\xE4"
                                                 "fin Mariza",
                                                 "Habibi",
                                                 "Ikarus",
                                                 "Jolly Jumper",
                                                 "Kiruna",
                                                 "Lord Loxley",
                                                 "Mandelbl\xFCte",
                                                 "Nobelpreis",
                                                 "\xD6"
                                                 "hrchen",
                                                 "Pik As",
                                                 "Quick Step",
                                                 "Ramses",
                                                 "Samba Kid",
                                                 "Tiffany",
                                                 "Ulysses",
                                                 "Vivaldi",
                                                 "Wallenstein",
                                                 "Xanthos",
                                                 "Y\xE4sterday",
                                                 "Zorro"};
  return names;
}

const std::vector<std::string>& HorseNamePrefixes() {
  static const std::vector<std::string> words = {"",
                                                 "Lord ",
                                                 "Lady ",
                                                 "Don ",
                                                 "Sir ",
                                                 "Gr\xE4"
                                                 "fin ",
                                                 "Prinz ",
                                                 "Little ",
                                                 "Big ",
                                                 "Belle "};
  return words;
}

const std::vector<std::string>& HorseNameSuffixes() {
  static const std::vector<std::string> words = {"",
                                                 " II",
                                                 " III",
                                                 " K",
                                                 " S",
                                                 " 7",
                                                 " M\xFC"
                                                 "hle",
                                                 " vom Hof"};
  return words;
}

const std::vector<std::string>& SireNames() {
  static const std::vector<std::string> names = {
      "Sommerwind",   "Goldregen",      "Silbermond",         "Sturmvogel",        "Nachtschw\xE4rmer",
      "Fl\xFCsterer", "K\xF6nigsstern", "F\xFCrst Friedrich", "Lord L\xF6wenherz", "S\xE4ntis",
      "Balous Traum", "Cascadeur",      "Diamantstaub",       "Erlk\xF6nig",       "Grandioso",
      "Hofrat",       "Quatermain",     "Rosenk\xF6nig",      "Weltmeister",       "Zauberk\xF6nig"};
  return names;
}

const std::vector<std::string>& Breeds() {
  static const std::vector<std::string> names = {"Hann.", "Holst.", "Oldb.",        "Trak.", "Westf.",
                                                 "DSP",   "KWPN",   "Dt. Reitpony", "Hann.", "Oldb."};
  return names;
}

const std::vector<std::string>& DrivingBreeds() {
  static const std::vector<std::string> names = {"Haflinger", "Dt. Sportpf.", "Trak.", "Fjordpf.", "KWPN"};
  return names;
}

const std::vector<std::string>& Colours() {
  static const std::vector<std::string> names = {"Fuchs",    "braun", "dunkelbraun", "Rappe",
                                                 "Schimmel", "Falbe", "Schecke",     "braun"};
  return names;
}

const std::vector<std::string>& Breeders() {
  static const std::vector<std::string> names = {"Hofgut Sonnenberg",
                                                 "Gest\xFCt Lindenh\xF6he",
                                                 "Zuchtst\xE4tte M\xFCller-K\xFChne",
                                                 "Gut Wei\xDF"
                                                 "enhof",
                                                 "ZG Heidm\xF6ller",
                                                 "Hof Gr\xFCnewald",
                                                 "Gest\xFCt Vo\xDF"
                                                 "berg"};
  return names;
}

const std::vector<std::string>& Nations() {
  static const std::vector<std::string> names = {"GER", "GER", "GER", "GER", "GER", "GER", "GER",
                                                 "GER", "AUT", "NED", "DEN", "SUI", "GER", "GER"};
  return names;
}

const std::vector<std::string>& Judges() {
  static const std::vector<std::string> names = {"Gisela M\xFCller-Wei\xDF",
                                                 "Hans-J\xFCrgen Schr\xF6"
                                                 "der",
                                                 "K\xE4the Strau\xDF",
                                                 "Bj\xF6rn \xD6stergaard",
                                                 "Ulrike Gro\xDF",
                                                 "Dr. Reinhard B\xF6hm",
                                                 "Annegret F\xF6\xDF"
                                                 "el",
                                                 "Wolfgang J\xE4hnke",
                                                 "B\xE4rbel H\xFCttenrauch",
                                                 "Helmut K\xF6pke",
                                                 "Sigrid Th\xF6le",
                                                 "G\xFCnther Pa\xDF"
                                                 "ow"};
  return names;
}

}  // namespace demo_show::pools
