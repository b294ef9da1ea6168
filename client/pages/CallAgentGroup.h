/*
 * Describes two protocol groups to templates that are written once for both. The item, page and
 * dialog templates take SMgcpGroup or SNcsGroup as G, use its types for their copies and reach the
 * session data through its member pointers, as in (data.*G::kGetServer)(unit). CallAgentKeys and
 * ECallAgentFlag tie keys to flags by position, so a change to one order needs the same change in
 * the other.
 */
#pragma once

// The MGCP and NCS groups are one shape: a call agent, a local
// configuration, the gateway FQDN and the endpoints' local names. Each
// group is a row of two tables: its abstractions and access (below) and
// its texts.

#include "client/model/GroupHolders.h"
#include "client/model/Holders.h"
#include "client/session/AbstractionDataCollection.h"

// The item's flags, in the order of its keys. NCS has no registration
// status.
enum ECallAgentFlag {
    // The values count from 0 and index the item's flag vector: the key at position n of
    // CallAgentKeys belongs to the enumerator with value n. For example, kCallAgentDhcp is 2 and
    // G::Dhcp::Key() is the third key.
    kCallAgentServer,
    kCallAgentCurrentIpConfig,
    kCallAgentDhcp,
    kCallAgentLocalInfo,
    kCallAgentGatewayFqdn,
    kCallAgentUnitFqdn,
    kCallAgentEndPoint,
    kCallAgentEndPoint_v2,
    // Stays last, with value 8: a group can then leave out this key without moving the other
    // flags, and CreatorRule uses the value as the end of its loop.
    kCallAgentRegistrationStatus,
};

// Filled by position in kTexts. All fields but kind are const char*, so two swapped texts still
// compile; keep the field order and both initializers in step.
struct SCallAgentTexts {
    const char* label;         // the item's
    int kind;
    const char* caption;       // the dialog's
    const char* agentBox;
    const char* portLabel;     // the dialog's
    // Names as text the same field that kRestartLevel points to; the two must agree.
    const char* restartMember; // enumeration of the restart level
    const char* logTitle;
    const char* pageHeader;
    const char* pagePortRow;
    const char* widthsKind;    // the endpoint grid's remembered widths
    const char* condition;     // the current signalling protocol's condition
};

using CCallAgentData = CAbstractionDataCollection;

struct SMgcpGroup {
    using Server = CMgcpServer;
    using CurrentIpConfig = CMgcpServerCurrentIpConfig;
    using Dhcp = CMgcpServerDhcp_v2;
    using LocalInfo = CMgcpLocalInfo;
    using GatewayFqdn = CMgcpGatewayFqdn_v2;
    using EndPoint = CMgcpEndPoint;
    using EndPoint_v2 = CMgcpEndPoint_v2;
    static constexpr SCallAgentTexts kTexts = {
        "Mgcp", 9, "MGCP Configuration", "Mgcp Call Agent", "Mgcp listening port", "lMgcpRestartLevel", "Mgcp",
        "MGCP", "MGCP listening port", "mgcp endpoints", "IsCurrentSignalingProtocolMgcp"};
    static constexpr bool kRegistrationStatus = true;
    static constexpr auto kPort = &VxCore::MgcpLocalInfo::lMgcpProtocolPort;
    static constexpr auto kRestartLevel = &VxCore::MgcpLocalInfo::lMgcpRestartLevel;
    static constexpr auto kPortText = &CMgcpLocalInfo::GetMgcpProtocolPortText;
    static constexpr auto kRestartLevelText = &CMgcpLocalInfo::GetMgcpRestartLevelText;
    static constexpr auto kCondition = &CCallAgentData::GetMgcpProtocolCondition;
    // auto takes the member function's exact type, so an added overload of one of these accessors
    // makes its line ambiguous and stops the build.
    static constexpr auto kGetServer = &CCallAgentData::GetMgcpServer;
    static constexpr auto kGetCurrentIpConfig = &CCallAgentData::GetMgcpServerCurrentIpConfig;
    static constexpr auto kGetDhcp = &CCallAgentData::GetMgcpServerDhcp_v2;
    static constexpr auto kGetLocalInfo = &CCallAgentData::GetMgcpLocalInfo;
    static constexpr auto kGetGatewayFqdn = &CCallAgentData::GetMgcpGatewayFqdn_v2;
    // The count is asked with the unit alone; the row getter below it takes the unit and a row
    // number.
    static constexpr auto kGetEndPointCount = &CCallAgentData::GetMgcpEndPointCount;
    static constexpr auto kGetEndPoint = &CCallAgentData::GetMgcpEndPoint;
    static constexpr auto kGetEndPoint_v2 = &CCallAgentData::GetMgcpEndPoint_v2;
    static constexpr auto kSetServer = &CCallAgentData::SetMgcpServerForUnits;
    static constexpr auto kSetLocalInfo = &CCallAgentData::SetMgcpLocalInfoForUnits;
    static constexpr auto kSetGatewayFqdn = &CCallAgentData::SetMgcpGatewayFqdn_v2ForUnits;
    static constexpr auto kSetEndPoint = &CCallAgentData::SetMgcpEndPointForUnits;
    static constexpr auto kSetEndPoint_v2 = &CCallAgentData::SetMgcpEndPoint_v2ForUnits;
};

// Must offer the same names as SMgcpGroup, since the templates reach them through G; a missing one
// shows up when a template that uses it is instantiated.
struct SNcsGroup {
    using Server = CNcsServer;
    using CurrentIpConfig = CNcsServerCurrentIpConfig;
    using Dhcp = CNcsServerDhcp_v2;
    using LocalInfo = CNcsLocalInfo;
    using GatewayFqdn = CNcsGatewayFqdn_v2;
    using EndPoint = CNcsEndPoint;
    using EndPoint_v2 = CNcsEndPoint_v2;
    static constexpr SCallAgentTexts kTexts = {
        "Ncs", 10, "NCS Configuration", "Ncs Call Agent", "Ncs listening port", "lNcsRestartLevel", "Ncs",
        "Ncs", "Ncs listening port", "ncs endpoints", "IsCurrentSignalingProtocolNcs"};
    // With false the key list ends after eight entries, the page reads no statuses and its
    // endpoint table has no status column.
    static constexpr bool kRegistrationStatus = false;
    static constexpr auto kPort = &VxCore::NcsLocalInfo::lNcsProtocolPort;
    static constexpr auto kRestartLevel = &VxCore::NcsLocalInfo::lNcsRestartLevel;
    static constexpr auto kPortText = &CNcsLocalInfo::GetNcsProtocolPortText;
    static constexpr auto kRestartLevelText = &CNcsLocalInfo::GetNcsRestartLevelText;
    static constexpr auto kCondition = &CCallAgentData::GetNcsProtocolCondition;
    static constexpr auto kGetServer = &CCallAgentData::GetNcsServer;
    static constexpr auto kGetCurrentIpConfig = &CCallAgentData::GetNcsServerCurrentIpConfig;
    static constexpr auto kGetDhcp = &CCallAgentData::GetNcsServerDhcp_v2;
    static constexpr auto kGetLocalInfo = &CCallAgentData::GetNcsLocalInfo;
    static constexpr auto kGetGatewayFqdn = &CCallAgentData::GetNcsGatewayFqdn_v2;
    static constexpr auto kGetEndPointCount = &CCallAgentData::GetNcsEndPointCount;
    static constexpr auto kGetEndPoint = &CCallAgentData::GetNcsEndPoint;
    static constexpr auto kGetEndPoint_v2 = &CCallAgentData::GetNcsEndPoint_v2;
    static constexpr auto kSetServer = &CCallAgentData::SetNcsServerForUnits;
    static constexpr auto kSetLocalInfo = &CCallAgentData::SetNcsLocalInfoForUnits;
    static constexpr auto kSetGatewayFqdn = &CCallAgentData::SetNcsGatewayFqdn_v2ForUnits;
    static constexpr auto kSetEndPoint = &CCallAgentData::SetNcsEndPointForUnits;
    static constexpr auto kSetEndPoint_v2 = &CCallAgentData::SetNcsEndPoint_v2ForUnits;
};

// The keys of a group's item, in the order of its flags.
template <class G>
std::vector<const char*> CallAgentKeys()
{
    std::vector<const char*> keys = {G::Server::Key(),      G::CurrentIpConfig::Key(), G::Dhcp::Key(),
                                     G::LocalInfo::Key(),   G::GatewayFqdn::Key(),     CUnitFqdn::Key(),
                                     G::EndPoint::Key(),    G::EndPoint_v2::Key()};
    // A plain if is enough, because CRegistrationStatus does not depend on G and the branch
    // compiles for both groups. MGCP gets nine keys, NCS eight.
    if (G::kRegistrationStatus) {
        keys.push_back(CRegistrationStatus::Key());
    }
    return keys;
}
