#pragma once
// Start names: the sort key Toris keeps beside a horse's or driver's name, so that start places sorted by
// it run alphabetically from the competition's start letter on, wrapping from Z to A. And the start
// letter of a competition as the competition grid shows it.

#include <optional>
#include <string>

#include "toris/competition_grid.h"

namespace entries {

// The start letter of the competition could not be read; the entry is still written, its start name
// counted from A.
inline constexpr char kStartLetterMissingMessage[] =
    "Achtung: Der Startbuchstabe der Pr\xFC"
    "fung konnte nicht ausgelesen werden. Bitte die Startmeldung m\xFC"
    "berpr\xFC"
    "fenund gegebenenfalls manuell vornehmen!";

// The prefix letter + the name upper-cased (a-z and ä, ö, ü; other bytes unchanged). The prefix is the
// place of the name's first letter counted from `startLetter` (that letter gives "A", the next "B", the
// one before it "Z"); an empty or unknown start letter counts from A; a name that does not begin with
// A-Z gets "A". `oemName` and the result are in Toris's OEM code page, as read from and written to its
// tables.
std::string StartNameOf(const std::string& oemName, const std::string& startLetter);

// The start letter (hidden grid column 6) of the competition `classNumber` with `division`: the first
// grid row whose key, without its eventing part letter, names exactly that competition (number before
// "/", the whole division after it; no "/" means no division). Nothing when no such row exists or its
// start letter is empty.
std::optional<std::string> StartLetterOf(const toris::CompetitionGrid& grid, const std::string& classNumber,
                                         const std::string& division);

}  // namespace entries
