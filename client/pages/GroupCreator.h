#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/session/AbstractionDataCollection.h"

class CFleetwardenClientDoc;
class CGroupItem;
class CUnitTemplate;
class CUnitId;

// One row of the creator table: the group's abstraction keys in the order of
// its item's flags, an optional rule that may clear flags or veto the item,
// and the item's factory.
struct SGroupCreator {
    const char* label;
    std::vector<const char*> keys;
    // False: no item, whatever the flags say.
    std::function<bool(CUnitTemplate& unit, std::vector<bool>& flags)> rule;
    std::function<CGroupItem*(const CUnitId& unit, const std::vector<bool>& flags)> factory;
    // The label of the group item that makes this one; null: the unit item.
    const char* parent = nullptr;
};

// The flags of one creator for a unit type; empty when no item is due.
std::vector<bool> GroupFlags(const SGroupCreator& creator, CFleetwardenClientDoc& doc, CUnitTemplate& unit);

using ConditionRead = CAbstractionCondition (CAbstractionDataCollection::*)(const CUnitId&);

// For creator rules: true when the unit's type has no condition `key`, or
// the unit answered it true (read off the GUI thread before the rules run
// on the answers; an unreadable unit answers false). The type's
// descriptions are held by then.
bool UnitConditionHolds(CUnitTemplate& unit, const char* key, ConditionRead get);

// For creator rules: the unit's software version as read with the answers;
// false when it was not (yet) read.
bool AskedSoftwareVersion(int version[4]);

// What the creator rules ask the unit itself, which may take a time-out to
// answer: the rules run once to learn the questions (each answered no), the
// answers are read together off the GUI thread, and the rules run again on
// them.
struct SUnitAnswers {
    bool collecting = true;
    std::map<std::string, ConditionRead> conditionsAsked;
    bool versionAsked = false;
    std::map<std::string, bool> conditions;
    bool versionRead = false;
    int version[4] = {};
};

// The answers the rules see while it lives; outside one, every question is
// answered no without being asked.
class CAnswersInForce {
public:
    explicit CAnswersInForce(SUnitAnswers& answers);
    ~CAnswersInForce();
    CAnswersInForce(const CAnswersInForce&) = delete;
    CAnswersInForce& operator=(const CAnswersInForce&) = delete;
};
