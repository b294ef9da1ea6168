// The making of a unit's settings-group items: the creators' table, their
// rules and what the rules ask the unit.
#include "client/pages/GroupItem.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include <QPointer>

#include "client/pages/AdministrationTemplate.h"
#include "client/pages/CallAgentTemplate.h"
#include "client/pages/CallFwdTemplate.h"
#include "client/pages/CodecActivationTemplate.h"
#include "client/pages/ConfigFileFetchingTemplate.h"
#include "client/pages/CorNetFaultManagementTemplate.h"
#include "client/pages/CorNetTemplate.h"
#include "client/pages/DialMapTemplate.h"
#include "client/pages/FxoGatewayTemplate.h"
#include "client/pages/H323Template.h"
#include "client/pages/ServicesTemplate.h"
#include "client/pages/SipTemplate.h"
#include "client/pages/SoftwareDownloadConfigTemplate.h"
#include "client/pages/StunTemplate.h"
#include "client/pages/TelephonyAttributesTemplate.h"
#include "client/pages/UnitPortTemplate.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/LeftView.h"

namespace {

using ConditionRead = CAbstractionCondition (CAbstractionDataCollection::*)(const CUnitId&);

// What the creator rules ask the unit itself, which may take a time-out to
// answer: the rules run once to learn the questions (each answered no), the
// answers are read together off the GUI thread, and the rules run again on
// them.
struct SUnitAnswers {
    // Chooses what the asking functions do: while true they note the question and say no,
    // afterwards they look up the answer. ReadAnswers clears it.
    bool collecting = true;
    // Keyed by the abstraction, so a condition that several rules ask about is read from the unit
    // once.
    std::map<std::string, ConditionRead> conditionsAsked;
    bool versionAsked = false;
    std::map<std::string, bool> conditions;
    bool versionRead = false;
    int version[4] = {};
};

// The answers of the rules now running; null outside CreateGroupItems.
SUnitAnswers* g_answers = nullptr;

// What the unit type's held descriptions say: the groups are made once they
// are held, and never wait on the server for them.
bool Supported(CFleetwardenClientDoc& doc, CUnitTemplate& unit, const char* key)
{
    bool known = false;
    return doc.GetAbstractionInfoCollection().FindAbstractionInfo(unit.GetUnitId().m_unitType, key, nullptr, known);
}

// Gets the unit's software version for a rule. In the collecting run it records the question and
// returns false with version untouched; in the second run it copies the numbers and returns
// whether they were read. The caller must not use the array on false.
bool AskedSoftwareVersion(int version[4])
{
    if (g_answers == nullptr) {
        return false;
    }
    if (g_answers->collecting) {
        g_answers->versionAsked = true;
        return false;
    }
    std::copy(std::begin(g_answers->version), std::end(g_answers->version), version);
    return g_answers->versionRead;
}

// Builds a table entry whose factory makes an Item. The order of keys is binding: flag i answers
// for key i, and the item reads its flags by its own enum, as CFxoGatewayTemplate does with 0 for
// network permissions, 1 for general dial and 2 for gateway permissions.
template <class Item>
SGroupCreator Creator(const char* label, std::vector<const char*> keys,
                      decltype(SGroupCreator::rule) rule = nullptr, const char* parent = nullptr)
{
    return {label, std::move(keys), std::move(rule),
            [](const CUnitId& unit, const std::vector<bool>& flags) { return new Item(unit, flags); }, parent};
}

} // namespace

// The table is built once, on the first call, and never changes afterwards. GroupPlan keeps
// pointers into it, which stay good for that reason.
const std::vector<SGroupCreator>& GroupCreators()
{
    static const std::vector<SGroupCreator> creators = {
        Creator<CH323Template>("H.323", {CH323GatekeeperDHCP::Key(), CH323GatekeeperCurrentAddress::Key(),
                                         CH323GatekeeperStaticAddress::Key(), CH323RegistrationMethod::Key(),
                                         CH323RegistrationStatus::Key(), CH323Aliases::Key(),
                                         CH323IfTelephonyAttributes::Key()}),
        Creator<CSoftwareDownloadConfigTemplate>(
            "Software Download",
            {CSoftwareDownload::Key(), CSoftwareDownloadConfig::Key(), CSoftwareDownloadConfigEx::Key(),
             CSoftwareDownloadCurrentIpConfig::Key(), CLastSoftwareDownloadStatus::Key(), CTransferConfig_gen5::Key(),
             CFirmwarePacksConfig_gen5::Key(), CConfiguredFirmwarePacks_gen5::Key(),
             CInstalledFirmwarePacks_gen5::Key(), CLastInstallationFirmwarePacks_gen5::Key()},
            &CSoftwareDownloadConfigTemplate::CreationRule),
        {"Administration", CAdministrationTemplate::Keys(),
         [](CUnitTemplate& unit, std::vector<bool>& flags) {
             using T = CAdministrationTemplate;
             int version[4] = {};
             // The unit is asked only when its type has both uplink
             // carriers and the version must choose between them.
             const bool known = unit.GetUnitInfo().GetSoftwareVersionNumbers(version) ||
                                (flags[T::kUplinkConfig_gen5] && flags[T::kNetworkInterfaces_gen5] &&
                                 AskedSoftwareVersion(version));
             // A null version tells the rule that the number is unknown, which is also the case in
             // the collecting run when the unit had to be asked.
             CAdministrationTemplate::ApplyVersionRule(known ? version : nullptr, flags);
             // Tested after the version rule, which may have changed the flags; with none left the
             // group is not made.
             return std::find(flags.begin(), flags.end(), true) != flags.end();
         },
         [](const CUnitId& unit, const std::vector<bool>& flags) { return new CAdministrationTemplate(unit, flags); }},
        Creator<CUnitPortTemplate>("Port", {CPort::Key(), CPortWithoutT38::Key(), CPort_v2::Key(), CPortLocale::Key(),
                                            CCodecActivationG711::Key(), CCodecActivationG723G729::Key(),
                                            CCodecActivationG726::Key(), CCodecActivationG729::Key()}),
        Creator<CServicesTemplate>("Subscriber Services",
                                   {CServiceBlindTransfer::Key(), CServiceCallWaitingDigitMap::Key(),
                                    CServiceConference::Key(), CServicesCommonGroup::Key()}),
        Creator<CConfigFileFetchingTemplate>("Configuration File Fetching",
                                             {CConfigFileFetching::Key(), CConfigFileFetchingEx::Key(),
                                              CConfigFileFetchingIpConfig::Key(),
                                              CConfigFileFetchingCurrentIpConfig::Key()}),
        Creator<CStunTemplate>("STUN", {CStun::Key(), CStunIpConfig::Key(), CStunCurrentIpConfig::Key(),
                                        CStunNatBinding::Key()}),
        Creator<CMgcpTemplate>("Mgcp", CallAgentKeys<SMgcpGroup>(), &CMgcpTemplate::CreatorRule),
        Creator<CCorNetTemplate>("CorNet-IP", {CCorNetPbx::Key(), CCorNetPbxCurrentIpConfig::Key(),
                                               CCorNetSystemRegistration::Key(), CCorNetSystemInitialization::Key(),
                                               CCorNetSystemSecurity::Key(), CCorNetSystemServicesVariables::Key(),
                                               CCorNetSystemServicesTable::Key()}),
        Creator<CCorNetFaultManagementTemplate>(
            "Fault Management", {CCorNetFaultManagement::Key(), CCorNetFaultManagementHost::Key(),
                                 CCorNetFaultManagementStatus::Key(), CCorNetFaultManagementCurrentHostConfig::Key()}),
        Creator<CNcsTemplate>("Ncs", CallAgentKeys<SNcsGroup>(), &CNcsTemplate::CreatorRule),
        Creator<CCodecActivationTemplate>("Codec Activation",
                                          {CCodecActivationG711::Key(), CCodecActivationG723G729::Key(),
                                           CCodecActivationG726::Key(), CCodecActivationG729::Key()},
                                          nullptr, "Port"),
        Creator<CDialMapTemplate>("DialMap",
                                  {CDialMapRule_v2::Key(), CDialMapRule::Key(), CDialMapRuleRefused::Key()}),
        Creator<CTelephonyAttributesTemplate>("Telephony Attributes",
                                              {CTelephonyAttributeAutomaticCall::Key(),
                                               CTelephonyAttributeCallDirection::Key(),
                                               CTelephonyAttributeHookFlash::Key()}),
        {"Gateway",
         {CFxoNetworkPermission::Key(), CFxoGatewayGeneralDial::Key(), CFxoGatewayPermission::Key()},
         [](CUnitTemplate& unit, std::vector<bool>& flags) {
             // The SIP condition is looked at only if the type has at least one of the three
             // settings, so other units are not asked about it for this group.
             return std::find(flags.begin(), flags.end(), true) != flags.end() &&
                    CSipTemplate::SipConditionHolds(unit);
         },
         [](const CUnitId& unit, const std::vector<bool>& flags) { return new CFxoGatewayTemplate(unit, flags); }},
        {"Sip", CSipTemplate::CreatorKeys(), &CSipTemplate::CreatorRule,
         [](const CUnitId& unit, const std::vector<bool>& flags) { return new CSipTemplate(unit, flags); }},
    };
    // Below Subscriber Services.
    static const std::vector<SGroupCreator> all = [] {
        std::vector<SGroupCreator> list = creators;
        list.insert(list.end(), CallForwardingCreators().begin(), CallForwardingCreators().end());
        return list;
    }();
    return all;
}

// Answers a rule's question about the condition under key. For a type without that abstraction the
// answer is yes, without asking the unit. Otherwise it is no while collecting and the value read
// in the second run; no also stands for a unit without a document, a question asked outside a run
// and one with no stored answer.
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
        g_answers->conditionsAsked.emplace(key, get);
        return false;
    }
    const auto answer = g_answers->conditions.find(key);
    return answer != g_answers->conditions.end() && answer->second;
}

// Works out which of a group's keys the unit has; an empty result means the group is not made. For
// the Gateway entry on a type with only the general dial prefix the flags start as {false, true,
// false}, and the rule then decides whether they stand.
std::vector<bool> GroupFlags(const SGroupCreator& creator, CFleetwardenClientDoc& doc, CUnitTemplate& unit)
{
    std::vector<bool> flags;
    bool any = false;
    for (const char* key : creator.keys) {
        flags.push_back(Supported(doc, unit, key));
        any = any || flags.back();
    }
    // A rule overrides the plain test and may change the flags in place; without one, a single
    // supported key is enough.
    if (creator.rule ? !creator.rule(unit, flags) : !any) {
        flags.clear();
    }
    return flags;
}

namespace {

using GroupPlan = std::vector<std::pair<const SGroupCreator*, std::vector<bool>>>;

// The unit's groups with their flags, in the order the operator finds
// them (the unit item never sorts them; a group not named here comes last).
GroupPlan PlanGroups(CUnitTemplate& unit, CFleetwardenClientDoc& doc, SUnitAnswers& answers)
{
    static const char* const kOrder[] = {"Administration", "Mgcp", "Port", "Sip", "Gateway",
                                         "Ncs", "H.323", "CorNet-IP", "Fault Management", "DialMap",
                                         "Subscriber Services", "Telephony Attributes", "Software Download",
                                         "Configuration File Fetching", "STUN"};
    // The position in kOrder, such as 0 for Administration and 4 for Gateway; a label not listed
    // gets 15, the length of the list, and so sorts last.
    const auto rank = [](const SGroupCreator& creator) {
        const auto at = std::find_if(std::begin(kOrder), std::end(kOrder),
                                     [&creator](const char* label) { return std::string(label) == creator.label; });
        return at - std::begin(kOrder);
    };
    std::vector<const SGroupCreator*> ordered;
    for (const SGroupCreator& creator : GroupCreators()) {
        // Creators with a parent, like Codec Activation under Port, do not belong directly below
        // the unit.
        if (creator.parent == nullptr) {
            ordered.push_back(&creator);
        }
    }
    // Stable, so that groups sharing rank 15 keep their order from the table.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&rank](const SGroupCreator* a, const SGroupCreator* b) { return rank(*a) < rank(*b); });
    // Puts the answers in force for the rules and takes them out again on every way out of the
    // function, an exception included; g_answers would otherwise point at an object that may be
    // gone.
    struct SInForce {
        explicit SInForce(SUnitAnswers& answers) { g_answers = &answers; }
        ~SInForce() { g_answers = nullptr; }
    } inForce(answers);
    GroupPlan plan;
    for (const SGroupCreator* creator : ordered) {
        std::vector<bool> flags = GroupFlags(*creator, doc, unit);
        if (!flags.empty()) {
            plan.emplace_back(creator, std::move(flags));
        }
    }
    return plan;
}

void InsertGroups(CLeftView& view, CUnitTemplate& unit, const GroupPlan& plan)
{
    for (const auto& [creator, flags] : plan) {
        view.InsertTemplateItem(creator->factory(unit.GetUnitId(), flags), unit.GetOwnerItem(), false);
    }
}

// Runs on a worker thread: copies only.
SUnitAnswers ReadAnswers(CFleetwardenClientDoc* doc, const CUnitId& unit, SUnitAnswers answers)
{
    // The answers are the function's own copy, so the loop can fill them without sharing them with
    // the GUI thread.
    for (const auto& [key, get] : answers.conditionsAsked) {
        answers.conditions[key] = (doc->GetAbstractionDataCollection().*get)(unit).IsTrue();
    }
    if (answers.versionAsked) {
        CUnitVersion version;
        doc->GetUnitCollection().LoadUnitVersion(unit.GetMacAddress(), version);
        answers.versionRead = version.GetLoadState() == CUnitData::kLoaded &&
                              ParseSoftwareVersion(version.GetSoftwareVersion(), answers.version);
    }
    answers.collecting = false;
    return answers;
}

constexpr int kReadingTagRole = Qt::UserRole + 1;

// The "Reading…" row of the unit's read tagged `tag`; null once the unit's
// children were rebuilt (went offline, changed type, expanded anew).
QTreeWidgetItem* ReadingRow(QTreeWidgetItem* owner, std::uint64_t tag)
{
    // A row without a tag yields 0, which no reading carries since tags start at 1; group items
    // are ruled out by their template. A null owner ends the loop before it starts.
    for (int i = 0; owner != nullptr && i < owner->childCount(); ++i) {
        QTreeWidgetItem* child = owner->child(i);
        if (CLeftView::TemplateOf(child) == nullptr && child->data(0, kReadingTagRole).toULongLong() == tag) {
            return child;
        }
    }
    return nullptr;
}

// A making of a unit's groups that waits on a worker (the type's
// descriptions, the unit's answers), under its "Reading…" row.
struct SMaking {
    QPointer<CLeftView> view;
    // Expires with the unit item and must be tested before item, a plain pointer, is followed.
    std::weak_ptr<const void> alive;
    CUnitTemplate* item = nullptr;
    CFleetwardenClientDoc* doc = nullptr;
    std::uint64_t tag = 0;

    // The row while the making is still wanted. Dropped when the unit left
    // the tree, its children were rebuilt meanwhile or it was collapsed:
    // the next expansion asks anew.
    QTreeWidgetItem* Row() const
    {
        // The order matters: the item is touched only after alive and view have both been found
        // good.
        QTreeWidgetItem* row = !alive.expired() && view ? ReadingRow(item->GetOwnerItem(), tag) : nullptr;
        // A collapsed unit gives up the reading: the row goes, the children are marked pending and
        // callers get null just as if the row had vanished. So a call to Row can delete the row,
        // and a pointer from an earlier call must not be used after it.
        if (row != nullptr && !item->GetOwnerItem()->isExpanded()) {
            delete row;
            item->SetChildrenPending(true);
            return nullptr;
        }
        return row;
    }
    // The row says why the groups are not there; the next expansion asks
    // again.
    void NotRead(QTreeWidgetItem* row, const QString& reason) const
    {
        // The row stays in the tree as the message, unlike in the successful case, where it is
        // deleted before the groups go in.
        row->setText(0, QStringLiteral("Not read: ") + reason);
        item->SetChildrenPending(true);
    }
    fwwait::SWait Wait() const
    {
        // The failure handler may run after this object is gone, so it holds a copy of its own.
        const SMaking making = *this;
        return fwwait::SWait{view, nullptr, QString(), [making](fwwait::CFailure& failure) {
                                 if (QTreeWidgetItem* row = making.Row()) {
                                     making.NotRead(row, QString::fromStdString(failure.Text()));
                                     HandOnLostConnection(making.view, failure);
                                 }
                             }};
    }
};

void ReadAnswersFor(const SMaking& making, const SUnitAnswers& asked)
{
    CFleetwardenClientDoc* doc = making.doc;
    // Copied here because the worker must not follow the item, which may be deleted while it runs.
    const CUnitId id = making.item->GetUnitId();
    fwwait::Background(
        making.Wait(), [doc, id, asked] { return ReadAnswers(doc, id, asked); },
        [making](SUnitAnswers answers) {
            // Checked anew, as the unit may have left the tree or been collapsed during the wait.
            QTreeWidgetItem* row = making.Row();
            if (row == nullptr) {
                return;
            }
            delete row;
            // This run has collecting false, so the rules see the answers read and the plan is
            // final.
            InsertGroups(*making.view, *making.item, PlanGroups(*making.item, *making.doc, answers));
        });
}

// The type's descriptions are held: the groups the rules make without the
// unit go in, or the unit is asked first.
void MakeWithType(const SMaking& making, QTreeWidgetItem* row)
{
    // LoadUnitType has finished by now, so a type still unknown means its descriptions were not
    // obtained.
    if (!making.item->IsTypeKnown()) {
        making.NotRead(row, QStringLiteral("the unit type's descriptions could not be read"));
        return;
    }
    SUnitAnswers asked;
    const GroupPlan known = PlanGroups(*making.item, *making.doc, asked);
    // A plan is usable only if no question came up: a recorded one was answered no for the time
    // being, which may have left out a group the unit has.
    if (asked.conditionsAsked.empty() && !asked.versionAsked) {
        delete row;
        InsertGroups(*making.view, *making.item, known);
        return;
    }
    // The row stays and serves the second wait under the same tag.
    ReadAnswersFor(making, asked);
}

} // namespace

// Adds a unit's group items, at once if possible. With the type's descriptions held and no
// question for the unit, the first plan goes straight in. Otherwise a "Reading…" row is added and
// up to two background waits follow: the descriptions if they are missing, then the unit's answers
// if a rule needs them.
void CreateGroupItems(CUnitTemplate& unit)
{
    const QPointer<CLeftView> view = unit.GetView();
    CFleetwardenClientDoc* doc = unit.GetDocument();
    if (!view || doc == nullptr) {
        return;
    }
    const bool typeKnown = unit.IsTypeKnown();
    SUnitAnswers asked;
    if (typeKnown) {
        const GroupPlan known = PlanGroups(unit, *doc, asked);
        if (asked.conditionsAsked.empty() && !asked.versionAsked) {
            InsertGroups(*view, unit, known);
            return;
        }
    }
    // The server or the unit may take a time-out to answer: the expansion
    // returns at once and the groups come with the answers, if still wanted
    // then.
    static std::uint64_t s_lastTag = 0;
    SMaking making;
    making.view = view;
    making.alive = unit.LifeHandle();
    making.item = &unit;
    making.doc = doc;
    making.tag = ++s_lastTag;
    // Passing the owner to the constructor puts the row into the tree at once, before any wait
    // starts, so that Row can find it.
    auto* reading = new QTreeWidgetItem(unit.GetOwnerItem(), QStringList(QStringLiteral("Reading\u2026")));
    reading->setFlags(Qt::ItemIsEnabled);
    reading->setData(0, kReadingTagRole, QVariant::fromValue<qulonglong>(making.tag));
    if (typeKnown) {
        ReadAnswersFor(making, asked);
        return;
    }
    CAbstractionInfoCollection* infos = &doc->GetAbstractionInfoCollection();
    const long type = unit.GetUnitId().m_unitType;
    fwwait::Background(making.Wait(), [infos, type] { infos->LoadUnitType(type); }, [making] {
        if (QTreeWidgetItem* row = making.Row()) {
            MakeWithType(making, row);
        }
    });
}
