#include "results/xml_results_provider.h"

#include <array>

#include "base/number_format.h"
#include "results/property_builders.h"

namespace results {

using namespace props;

namespace {

constexpr std::array<std::string_view, 11> kResultItemTypeNames = {
    "ritDressage",     "ritDressageTotal", "ritShowJumping",  "ritShowJumpingTotal",
    "ritCrossCountry", "ritEventingTotal", "ritEndurance",    "ritEnduranceTotal",
    "ritOpinion",      "ritDrivingPhase",  "ritDrivingFence",
};

// The display switches travel as text: "1" for a set flag, empty text otherwise.
template <bool TDisplaySettings::*Member>
constexpr PropertyInfo DisplayFlag(std::string_view name) {
  return TextWith(
      name,
      [](const TPersistent& o) -> std::string_view {
        return static_cast<const TDisplaySettings&>(o).*Member ? "1" : "";
      },
      [](TPersistent& o, std::string_view v) { static_cast<TDisplaySettings&>(o).*Member = v == "1"; });
}

}  // namespace

std::string_view ResultItemTypeName(TCompetitorResultItemType type) {
  const auto index = static_cast<std::size_t>(type);
  return index < kResultItemTypeNames.size() ? kResultItemTypeNames[index] : std::string_view();
}

PropertyList TScorePointItem::Properties() const {
  using C = TScorePointItem;
  static constexpr PropertyInfo list[] = {
      Text<&C::group>("group"),
      Text<&C::coefficient>("coefficient"),
      Text<&C::score>("score"),
  };
  return list;
}

void TCompetitorResultItem::SetTime(std::string_view value) {
  double number = 0;
  if (base::TryStrToFloat(value, number, base::kDecimalSeparator) && number > 0) {
    time_ = base::FormatFloatFixed(number, 2);
  } else {
    time_.assign(value);
  }
}

PropertyList TCompetitorResultItem::Properties() const {
  using C = TCompetitorResultItem;
  static constexpr PropertyInfo list[] = {
      Text<&C::marbeckId>("marbeckId"),
      Text<&C::foreignId>("foreignId"),
      Enumeration<&C::resultItemType>("resultItemType", kResultItemTypeNames),
      Text<&C::opinion>("opinion"),
      Text<&C::text>("text"),
      Text<&C::judgeBy>("judgeBy"),
      Text<&C::phase>("phase"),
      Text<&C::faults>("faults"),
      TextWith(
          "time", [](const TPersistent& o) -> std::string_view { return static_cast<const C&>(o).time(); },
          [](TPersistent& o, std::string_view v) { static_cast<C&>(o).SetTime(v); }),
      Text<&C::timeFaults>("timeFaults"),
      Text<&C::timeDiff>("timeDiff"),
      Text<&C::diff>("diff"),
      Text<&C::score>("score"),
      Text<&C::technical>("technical"),
      Text<&C::artistic>("artistic"),
      Text<&C::technicalProc>("technicalProc"),
      Text<&C::artisticProc>("artisticProc"),
      Text<&C::procent>("procent"),
      Text<&C::rank>("rank"),
      Text<&C::zusatz>("zusatz"),
      props::Collection<&C::markingSheet>("markingSheet"),
      props::Collection<&C::showJumpingScoreSheet>("showJumpingScoreSheet"),
      Text<&C::penaltyPoints>("penaltyPoints"),
      Text<&C::arrival>("arrival"),
      Text<&C::speed>("speed"),
      Text<&C::pulse>("pulse"),
      Text<&C::note>("note"),
      Text<&C::gate>("gate"),
      Text<&C::pulseTime>("pulseTime"),
      Text<&C::restart>("restart"),
      Text<&C::startTime>("startTime"),
      Text<&C::scoresheet>("scoresheet"),
      Text<&C::deduction>("deduction"),
      Text<&C::status>("status"),
      Text<&C::included>("included"),
  };
  return list;
}

PropertyList TResults::Properties() const {
  using C = TResults;
  static constexpr PropertyInfo list[] = {
      Text<&C::score>("score"),
      Text<&C::status>("status"),
  };
  return list;
}

PropertyList TGespannItem::Properties() const {
  using C = TGespannItem;
  static constexpr PropertyInfo list[] = {
      Text<&C::Licens>("Licens"),
      Text<&C::HorseName>("HorseName"),
      Text<&C::bornYear>("bornYear"),
      Text<&C::sex>("sex"),
      Text<&C::category>("category"),
      Text<&C::bornCountry>("bornCountry"),
      Text<&C::height>("height"),
      Text<&C::sire>("sire"),
      Text<&C::sire_id>("sire_id"),
      Text<&C::damSire>("damSire"),
      Text<&C::damSire_id>("damSire_id"),
      Text<&C::owner>("owner"),
      Text<&C::breed>("breed"),
      Text<&C::breeder>("breeder"),
      Text<&C::mother>("mother"),
      Text<&C::mother_id>("mother_id"),
      Text<&C::color>("color"),
      Text<&C::horseLicens>("horseLicens"),
      Text<&C::id>("id"),
      Text<&C::ForeignId>("ForeignId"),
      Text<&C::regNo>("regNo"),
      Text<&C::combinationNumber>("combinationNumber"),
  };
  return list;
}

PropertyList TCompetitor::Properties() const {
  using C = TCompetitor;
  static constexpr PropertyInfo list[] = {
      Integer<&C::id>("id"),
      Text<&C::foreignId>("foreignId"),
      Text<&C::foreignHorseId>("foreignHorseId"),
      Text<&C::foreignRiderId>("foreignRiderId"),
      Text<&C::startingNumber>("startingNumber"),
      Text<&C::startingOrder>("startingOrder"),
      Text<&C::regNo>("regNo"),
      Text<&C::rank>("rank"),
      Text<&C::zusatz>("zusatz"),
      Text<&C::realrank>("realrank"),
      Flag<&C::placed>("placed"),
      Text<&C::horseLicens>("horseLicens"),
      Text<&C::riderLicens>("riderLicens"),
      Text<&C::riderBornYear>("riderBornYear"),
      Text<&C::combinationNumber>("combinationNumber"),
      Text<&C::riderId>("riderId"),
      Text<&C::fullName>("fullName"),
      Text<&C::firstName>("firstName"),
      Text<&C::lastName>("lastName"),
      Text<&C::orgName>("orgName"),
      Text<&C::orgId>("orgId"),
      Text<&C::orgShortName>("orgShortName"),
      Text<&C::country>("country"),
      Integer<&C::horseId>("horseId"),
      Text<&C::horseName>("horseName"),
      Text<&C::category>("category"),
      Text<&C::sex>("sex"),
      Text<&C::breed>("breed"),
      Text<&C::race>("race"),
      Text<&C::color>("color"),
      Text<&C::bornYear>("bornYear"),
      Text<&C::sire>("sire"),
      Text<&C::sire_id>("sire_id"),
      Text<&C::dam>("dam"),
      Text<&C::damSire>("damSire"),
      Text<&C::damSire_id>("damSire_id"),
      Text<&C::damsDam>("damsDam"),
      Text<&C::damsDamsire>("damsDamsire"),
      Text<&C::owner>("owner"),
      Text<&C::breeder>("breeder"),
      Text<&C::startTime>("startTime"),
      Text<&C::status>("status"),
      Text<&C::active>("active"),
      Text<&C::next>("next"),
      Text<&C::lastPlaced>("lastPlaced"),
      Text<&C::current>("current"),
      Text<&C::tags>("tags"),
      Text<&C::outsideComp>("outsideComp"),
      Text<&C::pauseDuration>("pauseDuration"),
      Text<&C::pauseStartsAt>("pauseStartsAt"),
      Text<&C::pauseEndsAt>("pauseEndsAt"),
      props::Collection<&C::Results>("Results"),
      props::Collection<&C::Gespanne>("Gespanne"),
      Text<&C::group>("group"),
      Text<&C::premie>("premie"),
      Text<&C::height>("height"),
      Text<&C::riderSex>("riderSex"),
      Text<&C::riderEmail>("riderEmail"),
      Text<&C::riderBegin>("riderBegin"),
      Text<&C::riderEnd>("riderEnd"),
      Text<&C::TeamName>("TeamName"),
      Text<&C::TeamNr>("TeamNr"),
      Text<&C::Stroke>("Stroke"),
      Text<&C::RecNo>("RecNo"),
      Text<&C::cHash>("cHash"),
      Text<&C::TextBefore>("TextBefore"),
  };
  return list;
}

PropertyList TTeamResultItem::Properties() const {
  using C = TTeamResultItem;
  static constexpr PropertyInfo list[] = {
      Enumeration<&C::resultItemType>("resultItemType", kResultItemTypeNames),
      Text<&C::procent>("procent"),
      Text<&C::score>("score"),
      Text<&C::phase>("phase"),
      Text<&C::faults>("faults"),
      Text<&C::time>("time"),
      Text<&C::status>("status"),
      Text<&C::penaltyPoints>("penaltyPoints"),
      Text<&C::rank>("rank"),
      props::Collection<&C::Competitors>("Competitors"),
  };
  return list;
}

PropertyList TTeamItem::Properties() const {
  using C = TTeamItem;
  static constexpr PropertyInfo list[] = {
      Text<&C::id>("id"),
      Text<&C::rank>("rank"),
      Text<&C::startingNumber>("startingNumber"),
      Text<&C::startingOrder>("startingOrder"),
      Text<&C::orgName>("orgName"),
      Text<&C::orgId>("orgId"),
      Text<&C::teamName>("teamName"),
      Text<&C::teamNo>("teamNo"),
      Text<&C::teamLeader>("teamLeader"),
      Text<&C::teamLeaderForeignId>("teamLeaderForeignId"),
      Text<&C::teamLeaderLicence>("teamLeaderLicence"),
      Text<&C::country>("country"),
      Text<&C::time>("time"),
      Text<&C::faults>("faults"),
      props::Collection<&C::Results>("Results"),
      Text<&C::active>("active"),
  };
  return list;
}

void TOfficial::SetFullName(std::string_view value) {
  fullName_.assign(value);
  const std::size_t blank = value.rfind(' ');
  if (blank == std::string_view::npos || blank == 0) {
    lastName.assign(value);
    firstName.clear();
  } else {
    lastName.assign(value.substr(0, blank));
    firstName.assign(value.substr(blank + 1));
  }
}

PropertyList TOfficial::Properties() const {
  using C = TOfficial;
  static constexpr PropertyInfo list[] = {
      Text<&C::marbeckId>("marbeckId"),
      Text<&C::foreignId>("foreignId"),
      Text<&C::position>("position"),
      Text<&C::positionText>("positionText"),
      Text<&C::judgeBy>("judgeBy"),
      Text<&C::firstName>("firstName"),
      Text<&C::lastName>("lastName"),
      TextWith(
          "fullName",
          [](const TPersistent& o) -> std::string_view { return static_cast<const C&>(o).fullName(); },
          [](TPersistent& o, std::string_view v) { static_cast<C&>(o).SetFullName(v); }),
      Text<&C::street>("street"),
      Text<&C::zipCode>("zipCode"),
      Text<&C::city>("city"),
      Text<&C::phone>("phone"),
      Text<&C::workPhone>("workPhone"),
      Text<&C::country>("country"),
  };
  return list;
}

PropertyList THeaders::Properties() const {
  using C = THeaders;
  static constexpr PropertyInfo list[] = {
      Text<&C::heading>("heading"),
      Text<&C::subHeading>("subHeading"),
      Text<&C::subHeading2>("subHeading2"),
      Text<&C::subHeading3>("subHeading3"),
  };
  return list;
}

PropertyList TDisplaySettings::Properties() const {
  using C = TDisplaySettings;
  static constexpr PropertyInfo list[] = {
      DisplayFlag<&C::visible>("visible"),
      DisplayFlag<&C::classPublished>("classPublished"),
      DisplayFlag<&C::clubLogo>("clubLogo"),
      DisplayFlag<&C::flags>("flags"),
      Text<&C::desc>("desc"),
      DisplayFlag<&C::combinationNo>("combinationNo"),
      DisplayFlag<&C::startAt>("startAt"),
      DisplayFlag<&C::startNo>("startNo"),
      DisplayFlag<&C::horseTags>("horseTags"),
  };
  return list;
}

TResultsProvider::TResultsProvider() : created(base::Now()) {}

std::string TResultsProvider::ObjectName() const {
  return std::string(ClassName()) + "_" + classNumber;
}

PropertyList TResultsProvider::Properties() const {
  using C = TResultsProvider;
  static constexpr PropertyInfo list[] = {
      Integer<&C::mId>("mId"),
      Text<&C::identifier>("identifier"),
      Text<&C::orgId>("orgId"),
      Text<&C::orgName>("orgName"),
      Text<&C::meetingName>("meetingName"),
      Text<&C::name>("name"),
      Text<&C::classNumber>("classNumber"),
      Text<&C::clabb>("clabb"),
      Text<&C::publishChannel>("publishChannel"),
      Text<&C::discipline>("discipline"),
      Text<&C::event>("event"),
      Text<&C::arena>("arena"),
      Text<&C::messageFromOperator>("messageFromOperator"),
      Text<&C::status>("status"),
      Integer<&C::placed>("placed"),
      Integer<&C::total>("total"),
      Integer<&C::remains>("remains"),
      Text<&C::placedWord>("placedWord"),
      Text<&C::secPerCompetitor>("secPerCompetitor"),
      Text<&C::finished>("finished"),
      Text<&C::finishTime>("finishTime"),
      Text<&C::startTime>("startTime"),
      props::Collection<&C::Officials>("Officials"),
      DateTime<&C::created>("created"),
      Text<&C::started>("started"),
      Object<&C::headers>("headers"),
      Object<&C::display>("display"),
      OptionalObject<&C::showJumpingSettings>("showJumpingSettings"),
      Text<&C::DressageTest>("DressageTest"),
      Text<&C::categories>("categories"),
      Text<&C::sections>("sections"),
      Text<&C::team>("team"),
      props::Collection<&C::Competitors>("Competitors"),
      props::Collection<&C::Teams>("Teams"),
      Text<&C::TorisVNR>("TorisVNR"),
      Text<&C::BreakPosition>("BreakPosition"),
      Text<&C::BreakDuration>("BreakDuration"),
      Integer<&C::GroupCount>("GroupCount"),
      Flag<&C::GroupShow>("GroupShow"),
      Flag<&C::DivisionShow>("DivisionShow"),
      Text<&C::ColNames>("ColNames"),
      Flag<&C::Preliminary>("Preliminary"),
  };
  return list;
}

}  // namespace results
