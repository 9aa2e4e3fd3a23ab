#pragma once
// Word lists the demo show draws its people, horses and places from (Windows-1252 texts, many with
// umlauts and sharp s so that every table carries OEM code-page text).

#include <string>
#include <vector>

namespace demo_show::pools {

struct Place {
  std::string zip;
  std::string city;
  std::string phonePrefix;
};

struct Club {
  std::string key;
  std::string name;
};

const std::vector<std::string>& LastNames();
const std::vector<std::string>& FemaleFirstNames();
const std::vector<std::string>& MaleFirstNames();
const std::vector<std::string>& Streets();
const std::vector<Place>& Places();
const std::vector<Club>& RidingClubs();
const std::vector<Club>& DrivingClubs();
const std::vector<std::string>& HorseNames();
const std::vector<std::string>& HorseNamePrefixes();  // for the big show: "Lord ", "Lady ", ...
const std::vector<std::string>& HorseNameSuffixes();  // " II", " K", ...
const std::vector<std::string>& SireNames();
const std::vector<std::string>& Breeds();
const std::vector<std::string>& DrivingBreeds();
const std::vector<std::string>& Colours();
const std::vector<std::string>& Breeders();
const std::vector<std::string>& Nations();  // mostly "GER"
const std::vector<std::string>& Judges();   // "First Last", as PR1 keeps them

}  // namespace demo_show::pools
