#pragma once
// The results document: one competition as the web service receives it - header, officials, every
// starter with rider and horse data and every result line. The export fills a fresh TResultsProvider
// per run; the XML writer and the show-system writers read it. Texts are Windows-1252 and hold the
// finished form the export gave them (numbers, dates and times are already text).
//
// Members carry the published property names. Each class's Properties() lists them in the order of
// the XML file; that order is the wire format.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "results/xml_serializable.h"

namespace results {

enum class TCompetitorResultItemType {
  ritDressage,
  ritDressageTotal,
  ritShowJumping,
  ritShowJumpingTotal,
  ritCrossCountry,
  ritEventingTotal,
  ritEndurance,
  ritEnduranceTotal,
  ritOpinion,
  ritDrivingPhase,
  ritDrivingFence,
};

// "ritDressage" ... "ritDrivingFence", as the XML writes the value.
std::string_view ResultItemTypeName(TCompetitorResultItemType type);

class TScorePointItem : public TCollectionItem {
 public:
  std::string group;
  std::string coefficient;
  std::string score;

  std::string_view ClassName() const override { return "TScorePointItem"; }
  PropertyList Properties() const override;
};

class TScorePoints : public TCollectionOf<TScorePointItem> {
 public:
  std::string_view ClassName() const override { return "TScorePoints"; }
};

// One result line of a starter.
class TCompetitorResultItem : public TCollectionItem {
 public:
  std::string marbeckId;
  std::string foreignId;
  TCompetitorResultItemType resultItemType = TCompetitorResultItemType::ritDressage;
  std::string opinion;
  std::string text;
  std::string judgeBy;
  std::string phase;
  std::string faults;
  // time: see SetTime.
  std::string timeFaults;
  std::string timeDiff;
  std::string diff;
  std::string score;
  std::string technical;
  std::string artistic;
  std::string technicalProc;
  std::string artisticProc;
  std::string procent;
  std::string rank;
  std::string zusatz;
  TScorePoints markingSheet;
  TScorePoints showJumpingScoreSheet;
  std::string penaltyPoints;
  std::string arrival;
  std::string speed;
  std::string pulse;
  std::string note;
  std::string gate;
  std::string pulseTime;
  std::string restart;
  std::string startTime;
  std::string scoresheet;
  std::string deduction;
  std::string status;
  std::string included;

  const std::string& time() const { return time_; }
  // A text that reads as a number greater than 0 (decimal comma) is stored with exactly two decimals
  // ("65,5" -> "65,50"); anything else - not a number, 0, negative - is stored unchanged.
  void SetTime(std::string_view value);

  std::string_view ClassName() const override { return "TCompetitorResultItem"; }
  PropertyList Properties() const override;

 private:
  std::string time_;
};

// The result lines of a starter; the collection has two properties of its own.
class TResults : public TCollectionOf<TCompetitorResultItem> {
 public:
  std::string score;
  std::string status;

  std::string_view ClassName() const override { return "TResults"; }
  PropertyList Properties() const override;
};

// One horse of a driving starter's carriage.
class TGespannItem : public TCollectionItem {
 public:
  std::string Licens;
  std::string HorseName;
  std::string bornYear;
  std::string sex;
  std::string category;
  std::string bornCountry;
  std::string height;
  std::string sire;
  std::string sire_id;
  std::string damSire;
  std::string damSire_id;
  std::string owner;
  std::string breed;
  std::string breeder;
  std::string mother;
  std::string mother_id;
  std::string color;
  std::string horseLicens;
  std::string id;
  std::string ForeignId;
  std::string regNo;
  std::string combinationNumber;

  std::string_view ClassName() const override { return "TGespannItem"; }
  PropertyList Properties() const override;
};

class TGespannItems : public TCollectionOf<TGespannItem> {
 public:
  std::string_view ClassName() const override { return "TGespannItems"; }
};

// One starter.
class TCompetitor : public TCollectionItem {
 public:
  std::int32_t id = 0;
  std::string foreignId;
  std::string foreignHorseId;
  std::string foreignRiderId;
  std::string startingNumber;
  std::string startingOrder;
  std::string regNo;
  std::string rank;
  std::string zusatz;
  std::string realrank;
  bool placed = false;
  std::string horseLicens;
  std::string riderLicens;
  std::string riderBornYear;
  std::string combinationNumber;
  std::string riderId;
  std::string fullName;
  std::string firstName;
  std::string lastName;
  std::string orgName;
  std::string orgId;
  std::string orgShortName;
  std::string country;
  std::int32_t horseId = 0;
  std::string horseName;
  std::string category;
  std::string sex;
  std::string breed;
  std::string race;
  std::string color;
  std::string bornYear;
  std::string sire;
  std::string sire_id;
  std::string dam;
  std::string damSire;
  std::string damSire_id;
  std::string damsDam;
  std::string damsDamsire;
  std::string owner;
  std::string breeder;
  std::string startTime;
  std::string status;
  std::string active;
  std::string next;
  std::string lastPlaced;
  std::string current;
  std::string tags;
  std::string outsideComp;
  std::string pauseDuration;
  std::string pauseStartsAt;
  std::string pauseEndsAt;
  TResults Results;
  TGespannItems Gespanne;
  std::string group;
  std::string premie;
  std::string height;
  std::string riderSex;
  std::string riderEmail;
  std::string riderBegin;
  std::string riderEnd;
  std::string TeamName;
  std::string TeamNr;
  std::string Stroke;
  std::string RecNo;
  std::string cHash;
  std::string TextBefore;

  std::string_view ClassName() const override { return "TCompetitor"; }
  PropertyList Properties() const override;
};

class TCompetitors : public TCollectionOf<TCompetitor> {
 public:
  std::string_view ClassName() const override { return "TCompetitors"; }
};

// One result of a team, with the starters it counts.
class TTeamResultItem : public TCollectionItem {
 public:
  TCompetitorResultItemType resultItemType = TCompetitorResultItemType::ritDressage;
  std::string procent;
  std::string score;
  std::string phase;
  std::string faults;
  std::string time;  // stored as given
  std::string status;
  std::string penaltyPoints;
  std::string rank;
  TCompetitors Competitors;

  std::string_view ClassName() const override { return "TTeamResultItem"; }
  PropertyList Properties() const override;
};

class TTeamResults : public TCollectionOf<TTeamResultItem> {
 public:
  std::string_view ClassName() const override { return "TTeamResults"; }
};

class TTeamItem : public TCollectionItem {
 public:
  std::string id;
  std::string rank;
  std::string startingNumber;
  std::string startingOrder;
  std::string orgName;
  std::string orgId;
  std::string teamName;
  std::string teamNo;
  std::string teamLeader;
  std::string teamLeaderForeignId;
  std::string teamLeaderLicence;
  std::string country;
  std::string time;
  std::string faults;
  TTeamResults Results;
  std::string active;

  std::string_view ClassName() const override { return "TTeamItem"; }
  PropertyList Properties() const override;
};

class TTeamList : public TCollectionOf<TTeamItem> {
 public:
  std::string_view ClassName() const override { return "TTeamList"; }
};

// A judge or other official.
class TOfficial : public TCollectionItem {
 public:
  std::string marbeckId;
  std::string foreignId;
  std::string position;
  std::string positionText;
  std::string judgeBy;
  std::string firstName;
  std::string lastName;
  // fullName: see SetFullName.
  std::string street;
  std::string zipCode;
  std::string city;
  std::string phone;
  std::string workPhone;
  std::string country;

  const std::string& fullName() const { return fullName_; }
  // Stores the text and splits it at its last blank: lastName the part before, firstName the part
  // after. Without a blank, or when the only blank leads, lastName is the whole text and firstName
  // empty.
  void SetFullName(std::string_view value);

  std::string_view ClassName() const override { return "TOfficial"; }
  PropertyList Properties() const override;

 private:
  std::string fullName_;
};

class TOfficials : public TCollectionOf<TOfficial> {
 public:
  std::string_view ClassName() const override { return "TOfficials"; }
};

// The four heading lines of a competition.
class THeaders : public TPersistent {
 public:
  std::string heading;
  std::string subHeading;
  std::string subHeading2;
  std::string subHeading3;

  std::string_view ClassName() const override { return "THeaders"; }
  PropertyList Properties() const override;
};

// Display switches. Apart from desc they are flags that the XML carries as text: "1" when set,
// nothing otherwise; a text sets the flag exactly when it is "1".
class TDisplaySettings : public TPersistent {
 public:
  bool visible = false;
  bool classPublished = false;
  bool clubLogo = false;
  bool flags = false;
  std::string desc;
  bool combinationNo = false;
  bool startAt = false;
  bool startNo = false;
  bool horseTags = false;

  std::string_view ClassName() const override { return "TDisplaySettings"; }
  PropertyList Properties() const override;
};

// The results document of one competition. Creation makes the owned officials, starters, teams,
// headers and display settings, stamps `created` with the local time and leaves the start list final.
class TResultsProvider : public TXmlSerializable {
 public:
  TResultsProvider();

  std::int32_t mId = 0;
  std::string identifier;
  std::string orgId;
  std::string orgName;
  std::string meetingName;
  std::string name;
  std::string classNumber;
  std::string clabb;
  std::string publishChannel;
  std::string discipline;
  std::string event;
  std::string arena;
  std::string messageFromOperator;
  std::string status;
  std::int32_t placed = 0;
  std::int32_t total = 0;
  std::int32_t remains = 0;
  std::string placedWord;
  std::string secPerCompetitor;
  std::string finished;
  std::string finishTime;
  std::string startTime;
  TOfficials Officials;
  base::DateTime created = 0;
  std::string started;
  THeaders headers;
  TDisplaySettings display;
  // Absent unless attached; any persistent object.
  std::unique_ptr<TPersistent> showJumpingSettings;
  std::string DressageTest;
  std::string categories;
  std::string sections;
  std::string team;
  TCompetitors Competitors;
  TTeamList Teams;
  std::string TorisVNR;
  std::string BreakPosition;
  std::string BreakDuration;
  std::int32_t GroupCount = 0;
  bool GroupShow = false;
  bool DivisionShow = false;
  std::string ColNames;
  bool Preliminary = false;

  std::string_view ClassName() const override { return "TResultsProvider"; }
  PropertyList Properties() const override;
  // The class name, "_" and classNumber.
  std::string ObjectName() const override;
};

}  // namespace results
