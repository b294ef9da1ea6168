/*
 * Decides which flags a group item gets for a unit type, and answers what the creator rules ask of
 * the unit itself. GroupFlags looks up each key in the type's descriptions and lets the rule, if
 * there is one, decide. Rules reach the unit's answers through one file-wide pointer, set while a
 * CAnswersInForce lives: a collecting pass only records the questions, and a later pass gets the
 * stored answers from the same calls.
 */
#include "client/pages/GroupCreator.h"

#include <algorithm>
#include <iterator>

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/UnitTemplate.h"

namespace {

// The answers of the rules now running; null outside CAnswersInForce.
SUnitAnswers* g_answers = nullptr;

// What the unit type's held descriptions say: the groups are made once they
// are held, and never wait on the server for them.
bool Supported(CFleetwardenClientDoc& doc, CUnitTemplate& unit, const char* key)
{
    bool known = false;
    return doc.GetAbstractionInfoCollection().FindAbstractionInfo(unit.GetUnitId().m_unitType, key, nullptr, known);
}

} // namespace

CAnswersInForce::CAnswersInForce(SUnitAnswers& answers)
{
    g_answers = &answers;
}

// Sets null, not the previous pointer, so these scopes must not be nested: the inner one's end
// would leave the outer without answers.
CAnswersInForce::~CAnswersInForce()
{
    g_answers = nullptr;
}

bool AskedSoftwareVersion(int version[4])
{
    if (g_answers == nullptr) {
        return false;
    }
    if (g_answers->collecting) {
        g_answers->versionAsked = true;
        return false;
    }
    // Copied even when the version was not read, so callers must go by the return value.
    std::copy(std::begin(g_answers->version), std::end(g_answers->version), version);
    return g_answers->versionRead;
}

bool UnitConditionHolds(CUnitTemplate& unit, const char* key, ConditionRead get)
{
    CFleetwardenClientDoc* doc = unit.GetDocument();
    if (doc == nullptr) {
        return false;
    }
    if (!Supported(*doc, unit, key)) {
        return true;
    }
    if (g_answers == nullptr) {
        return false;
    }
    if (g_answers->collecting) {
        // A key asked twice keeps its first reader.
        g_answers->conditionsAsked.emplace(key, get);
        return false;
    }
    const auto answer = g_answers->conditions.find(key);
    return answer != g_answers->conditions.end() && answer->second;
}

std::vector<bool> GroupFlags(const SGroupCreator& creator, CFleetwardenClientDoc& doc, CUnitTemplate& unit)
{
    std::vector<bool> flags;
    bool any = false;
    for (const char* key : creator.keys) {
        flags.push_back(Supported(doc, unit, key));
        any = any || flags.back();
    }
    // A rule replaces the test for any set flag: two unsupported keys give an empty result without
    // a rule, but {false, false} when a rule returns true.
    if (creator.rule ? !creator.rule(unit, flags) : !any) {
        flags.clear();
    }
    return flags;
}
