// The table of page kinds: the one file that includes every page.
#include "client/pages/PageCatalog.h"

#include <algorithm>

#include "client/pages/AdministrationTemplate.h"
#include "client/pages/AdministrationView.h"
#include "client/pages/CallAgentTemplate.h"
#include "client/pages/CallAgentView.h"
#include "client/pages/CallFwdTemplate.h"
#include "client/pages/CallFwdView.h"
#include "client/pages/CodecActivationTemplate.h"
#include "client/pages/CodecActivationView.h"
#include "client/pages/ConfigFileFetchingTemplate.h"
#include "client/pages/ConfigFileFetchingView.h"
#include "client/pages/CorNetFaultManagementTemplate.h"
#include "client/pages/CorNetFaultManagementView.h"
#include "client/pages/CorNetTemplate.h"
#include "client/pages/CorNetView.h"
#include "client/pages/DialMapTemplate.h"
#include "client/pages/DialMapView.h"
#include "client/pages/FxoGatewayTemplate.h"
#include "client/pages/FxoGatewayView.h"
#include "client/pages/H323Template.h"
#include "client/pages/H323View.h"
#include "client/pages/ServicesTemplate.h"
#include "client/pages/ServicesView.h"
#include "client/pages/SipTemplate.h"
#include "client/pages/SipView.h"
#include "client/pages/SoftwareDownloadConfigTemplate.h"
#include "client/pages/SoftwareDownloadConfigView.h"
#include "client/pages/StunTemplate.h"
#include "client/pages/StunView.h"
#include "client/pages/TelephonyAttributesTemplate.h"
#include "client/pages/TelephonyAttributesView.h"
#include "client/pages/UnitPortTemplate.h"
#include "client/pages/UnitPortView.h"

namespace {

// Completes a page kind from a ready creator. The View type supplies both the function that makes
// the page and the address of SPageIndex<View>::index, where RegisterConfigurationPages records
// the container's index. Give each kind a View type of its own: two kinds with the same one would
// share that index, and the later registration would overwrite the earlier.
template <class View>
SPageKind Kind(SGroupCreator creator)
{
    // The lambda captures nothing, which lets it convert to the plain function pointer in
    // SPageKind. A capture here would not compile.
    return {std::move(creator), [](QWidget* parent) -> CGroupPage* { return new View(parent); },
            &SPageIndex<View>::index};
}

// Builds the creator as well, for items made from a unit and its flags. The place of a key in the
// list is the place of its flag, so the list must keep the order of the Item's enum: CH323Aliases
// is sixth in the H.323 list and kAliases is 5. Without a parent the group belongs directly to the
// unit and PlanGroups plans it; with one, PlanGroups skips it and ChildGroups makes it below the
// item whose label equals that text.
template <class Item, class View>
SPageKind Kind(const char* label, std::vector<const char*> keys, decltype(SGroupCreator::rule) rule = nullptr,
               const char* parent = nullptr)
{
    // The braces fill SGroupCreator by position, so the values must follow the order of its
    // fields. Naming View alone selects the overload above, since this one could not deduce its
    // second type. The factory makes a new item at each call.
    return Kind<View>({label, std::move(keys), std::move(rule),
                       [](const CUnitId& unit, const std::vector<bool>& flags) { return new Item(unit, flags); },
                       parent});
}

// Tells whether a group has anything left to show. An empty list gives false, just as one with no
// flag set does.
bool AnyFlag(const std::vector<bool>& flags)
{
    return std::find(flags.begin(), flags.end(), true) != flags.end();
}

} // namespace

// The order here is the order in which the views are registered, not the one in the tree.
// PlanGroups sorts the unit's groups by looking up their labels in its own list; a label missing
// there comes after the listed ones, in table order. Labels also tie children to parents: renaming
// "Port" here alone would leave "Codec Activation" without its parent.
const std::vector<SPageKind>& PageKinds()
{
    // Built at the first call, when the Key() functions can be used whatever the start-up order of
    // the source files, and kept until the program ends. GroupCreators copies the creators from it
    // once. A key may stand in several kinds: the four codec keys are in both "Port" and "Codec
    // Activation", each time with a flag position of that kind's own.
    static const std::vector<SPageKind> kinds = {
        Kind<CAdministrationTemplate, CAdministrationView>(
            "Administration",
            {CFleetwardenConfig::Key(), CSntpConfig::Key(), CUnitIpConfig::Key(), CSyslog::Key(),
             CSoftwareDownloadV2::Key(), CCurrentSoftwareDownloadV2IpConfig::Key(), CSoftwareDownload::Key(),
             CSoftwareDownloadCurrentIpConfig::Key(), CCurrentIpConfig::Key(), CFleetwardenConfigDhcp_v2::Key(),
             CFleetwardenCurrentIpConfig::Key(), CSntpConfigDhcp_v2::Key(), CSntpCurrentIpConfig::Key(),
             CSyslogDhcp_v2::Key(), CSyslogCurrentIpConfig::Key(), CUplinkConfig_gen5::Key(),
             CHostConfig_gen5::Key(), CSntpConfig_gen5::Key(), CSntpCurrentIpConfig_gen5::Key(),
             CNetworkInterfacesStatus_gen5::Key(), CDefaultGatwayConfig_gen5::Key(),
             CCurrentDefaultGatwayConfig_gen5::Key(), CDnsConfig_gen5::Key(), CCurrentDnsConfig_gen5::Key(),
             CCurrentDomainConfig_gen5::Key(), CDnsSourceConfig_gen5::Key(), CUplinkStatus_gen5::Key(),
             CNetworkInterfaces_gen5::Key(), CPppConfig_gen5::Key()},
            [](CUnitTemplate& unit, std::vector<bool>& flags) {
                using T = CAdministrationTemplate;
                // Numbers already held with the unit come first; || and && keep
                // AskedSoftwareVersion from being called when they are there or when either uplink
                // flag is off. This rule can run twice for one unit, because PlanGroups runs again
                // after a worker has read the answers, so it must keep no state between runs.
                int version[4] = {};
                // The unit is asked only when its type has both uplink
                // carriers and the version must choose between them.
                const bool known = unit.GetUnitInfo().GetSoftwareVersionNumbers(version) ||
                                   (flags[T::kUplinkConfig_gen5] && flags[T::kNetworkInterfaces_gen5] &&
                                    AskedSoftwareVersion(version));
                // An unknown version goes in as null. Passing the array regardless would make its
                // zeros look like a real version 0.0.0.0.
                CAdministrationTemplate::ApplyVersionRule(known ? version : nullptr, flags);
                // Asked after the version rule, so that the result speaks of the flags as that
                // rule leaves them.
                return AnyFlag(flags);
            }),
        Kind<CUnitPortTemplate, CUnitPortView>(
            "Port", {CPort::Key(), CPortWithoutT38::Key(), CPort_v2::Key(), CPortLocale::Key(),
                     CCodecActivationG711::Key(), CCodecActivationG723G729::Key(), CCodecActivationG726::Key(),
                     CCodecActivationG729::Key()}),
        Kind<CServicesTemplate, CServicesView>("Subscriber Services",
                                               {CServiceBlindTransfer::Key(), CServiceCallWaitingDigitMap::Key(),
                                                CServiceConference::Key(), CServicesCommonGroup::Key()}),
        Kind<CCodecActivationTemplate, CCodecActivationView>(
            "Codec Activation",
            {CCodecActivationG711::Key(), CCodecActivationG723G729::Key(), CCodecActivationG726::Key(),
             CCodecActivationG729::Key()},
            nullptr, "Port"),
        Kind<CConfigFileFetchingTemplate, CConfigFileFetchingView>(
            "Configuration File Fetching", {CConfigFileFetching::Key(), CConfigFileFetchingEx::Key(),
                                            CConfigFileFetchingIpConfig::Key(),
                                            CConfigFileFetchingCurrentIpConfig::Key()}),
        Kind<CStunTemplate, CStunView>("STUN", {CStun::Key(), CStunIpConfig::Key(), CStunCurrentIpConfig::Key(),
                                                CStunNatBinding::Key()}),
        Kind<CH323Template, CH323View>("H.323", {CH323GatekeeperDHCP::Key(), CH323GatekeeperCurrentAddress::Key(),
                                                 CH323GatekeeperStaticAddress::Key(), CH323RegistrationMethod::Key(),
                                                 CH323RegistrationStatus::Key(), CH323Aliases::Key(),
                                                 CH323IfTelephonyAttributes::Key()}),
        Kind<CSoftwareDownloadConfigTemplate, CSoftwareDownloadConfigView>(
            "Software Download",
            {CSoftwareDownload::Key(), CSoftwareDownloadConfig::Key(), CSoftwareDownloadConfigEx::Key(),
             CSoftwareDownloadCurrentIpConfig::Key(), CLastSoftwareDownloadStatus::Key(), CTransferConfig_gen5::Key(),
             CFirmwarePacksConfig_gen5::Key(), CConfiguredFirmwarePacks_gen5::Key(),
             CInstalledFirmwarePacks_gen5::Key(), CLastInstallationFirmwarePacks_gen5::Key()},
            &CSoftwareDownloadConfigTemplate::CreationRule),
        Kind<CMgcpTemplate, CMgcpView>("Mgcp", CallAgentKeys<SMgcpGroup>(), &CMgcpTemplate::CreatorRule),
        Kind<CNcsTemplate, CNcsView>("Ncs", CallAgentKeys<SNcsGroup>(), &CNcsTemplate::CreatorRule),
        Kind<CCorNetTemplate, CCorNetView>("CorNet-IP",
                                           {CCorNetPbx::Key(), CCorNetPbxCurrentIpConfig::Key(),
                                            CCorNetSystemRegistration::Key(), CCorNetSystemInitialization::Key(),
                                            CCorNetSystemSecurity::Key(), CCorNetSystemServicesVariables::Key(),
                                            CCorNetSystemServicesTable::Key()}),
        Kind<CCorNetFaultManagementTemplate, CCorNetFaultManagementView>(
            "Fault Management", {CCorNetFaultManagement::Key(), CCorNetFaultManagementHost::Key(),
                                 CCorNetFaultManagementStatus::Key(), CCorNetFaultManagementCurrentHostConfig::Key()}),
        Kind<CDialMapTemplate, CDialMapView>("DialMap",
                                             {CDialMapRule_v2::Key(), CDialMapRule::Key(), CDialMapRuleRefused::Key()}),
        Kind<CFxoGatewayTemplate, CFxoGatewayView>(
            "Gateway", {CFxoNetworkPermission::Key(), CFxoGatewayGeneralDial::Key(), CFxoGatewayPermission::Key()},
            [](CUnitTemplate& unit, std::vector<bool>& flags) {
                // The flags are tested first, so the SIP condition is not looked at for a unit
                // with none of the three gateway keys. The condition decides on the group as a
                // whole and leaves the single flags as they are.
                return AnyFlag(flags) && CSipTemplate::SipConditionHolds(unit);
            }),
        Kind<CServiceCallFwdUncondView>(CallForwardingCreator<SCallFwdUnconditional>()),
        Kind<CServiceCallFwdOnBusyView>(CallForwardingCreator<SCallFwdOnBusy>()),
        Kind<CServiceCallFwdNoAnswerView>(CallForwardingCreator<SCallFwdOnNoAnswer>()),
        Kind<CTelephonyAttributesTemplate, CTelephonyAttributesView>(
            "Telephony Attributes", {CTelephonyAttributeAutomaticCall::Key(), CTelephonyAttributeCallDirection::Key(),
                                     CTelephonyAttributeHookFlash::Key()}),
        Kind<CSipTemplate, CSipView>("Sip", CSipTemplate::CreatorKeys(), &CSipTemplate::CreatorRule),
    };
    return kinds;
}
