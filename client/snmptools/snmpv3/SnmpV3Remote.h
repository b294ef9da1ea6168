#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "VxCore.h"
#include "client/session/UnitInfo.h"
#include "client/snmptools/UnitFailures.h"
#include "client/snmptools/mib/MibNode.h"

struct CSnmpV3SecurityValues;

// The SNMPv3 users dialog's remote calls as its workers make them, on any
// thread. Each holds copies of the references and names it uses, so a call
// whose wait was cancelled runs on safely after the dialog is gone. A CORBA
// failure leaves as CCorbaException*.
struct SSnmpV3Remote {
    VxCore::SnmpQuery_var query;
    VxCore::UnitCollection_var units;
};

// A remote call with its reason text on failure ("" on success).
bool GuardSnmpV3Call(const std::function<void()>& call, std::string& reason);

// The unit's users, five cells a row (a short answer ends the list) and,
// when asked, the user the server talks to the unit as.
struct SSnmpV3UsersRead {
    bool read = false;
    std::string reason;
    std::vector<CSnmpVarBind> cells;
    int columns = 0;
    bool prefsRead = false;
    std::string prefsReason;
    std::string configuredUser;
};
SSnmpV3UsersRead ReadSnmpV3Users(const SSnmpV3Remote& remote, const std::string& mac, bool configuredUser);

// The unit's groups (when asked) and the group of `user`.
struct SSnmpV3GroupRead {
    bool groupsRead = false;
    std::string groupsReason;
    std::vector<std::string> groups;
    bool groupRead = false;
    std::string groupReason;
    std::string group;
};
SSnmpV3GroupRead ReadSnmpV3Group(const SSnmpV3Remote& remote, const std::string& mac, const std::string& user,
                                 bool groups);

// A change on every target: the result lines for the message log (a block
// per unit ending with an empty line), the failures to take privacy or
// authentication away (each said on its own), and every failure by unit
// for the write's outcome.
struct SSnmpV3Change {
    std::vector<std::string> lines;
    std::vector<std::string> errors;
    std::vector<std::pair<std::string, std::string>> failures;
    size_t units = 0;
    std::string Failure() const { return DescribeUnitFailures(failures, units); }
};
SSnmpV3Change CloneSnmpV3User(const SSnmpV3Remote& remote, const std::vector<CUnitId>& targets,
                              const std::string& newName, const std::string& from);
SSnmpV3Change DeleteSnmpV3User(const SSnmpV3Remote& remote, const std::vector<CUnitId>& targets,
                               const std::string& user);
// Modify of `user`, whose row showed `rowGroup` and `rowLevel`: only what
// the dialog changed is sent.
SSnmpV3Change ModifySnmpV3User(const SSnmpV3Remote& remote, const CSnmpV3SecurityValues& out,
                               const std::string& user, const std::string& rowGroup, int rowLevel);
SSnmpV3Change DisableSnmpV1V2(const SSnmpV3Remote& remote, const std::vector<CUnitId>& targets);
