#pragma once
// The working values that the stages of one competition export share. A run starts from a
// value-initialised state.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace results {

struct ExportState {
  std::string Number;       // competition number without phase letters
  std::string Section;      // section without phase letters; may be empty
  std::string PhaseLetter;  // "D", "G", "S" or empty
  std::string CurrentRecord;
  bool TeamCompetition = false;
  bool Driving = false;
  std::string Prart;
  std::string ScoringKind;
  bool SpecialPoints = false;
  bool SpecialStyle = false;
  bool SpecialTableC = false;
  bool SpecialStyleTime = false;
  std::int32_t MaxPoints = 0;
  std::int32_t JudgeCount = 0;
  std::array<std::string, 5> PositionLetters;
  std::string CurrentCarriage;
  std::int32_t HighestPlacing = 0;
  std::array<std::vector<std::string>, 5> KeyLists;
  std::int32_t PhaseReached = 0;
  std::int32_t CrossCountryCount = 0;
  std::int32_t JumpingCount = 0;
  // The year a horse's age is counted from; 0: the current year of the clock.
  std::int32_t CurrentYear = 0;
};

}  // namespace results
