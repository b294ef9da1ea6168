/*
 * Carries out the SNMPv3 user management calls against the server and the agents, with no user
 * interface, and returns plain results. Every remote call goes through GuardSnmpV3Call, which
 * turns a refusal into a reason text and lets a CCorbaException* through. The reads keep a success
 * flag and a reason for each call. The changes go through their target units one after another and
 * collect result lines, separate errors and one failure entry per refused step, so a refusal on
 * one unit does not stop the next.
 */
#include "client/snmptools/snmpv3/SnmpV3Remote.h"

#include "client/model/IdlText.h"
#include "client/session/CorbaException.h"
#include "client/snmptools/snmpv3/SnmpV3SecurityDlg.h"

namespace {

// One result line of `mac`: "M: <success>" or "M: ERROR: <failure>", the
// failure kept for the outcome.
void Say(SSnmpV3Change& change, const std::string& mac, bool ok, const std::string& success,
         const std::string& failure)
{
    if (ok) {
        change.lines.push_back(mac + ": " + success);
        return;
    }
    // The line keeps the full sentence while the outcome gets it without its full stop: "...
    // (Timeout)." is kept as "... (Timeout)".
    change.lines.push_back(mac + ": ERROR: " + failure);
    std::string reason = failure;
    if (!reason.empty() && reason.back() == '.') reason.pop_back();
    change.failures.emplace_back(mac, reason);
}

// A failure said on its own, not in the lines.
void Fail(SSnmpV3Change& change, const std::string& mac, const std::string& error)
{
    change.errors.push_back(error);
    // The texts passed in all end with a full stop, which is cut off here.
    change.failures.emplace_back(mac, error.substr(0, error.size() - 1));
}

// Takes privacy away from `user` (the level then drops to authNoPriv), or
// authentication (to noAuthNoPriv).
void TakeAway(const SSnmpV3Remote& remote, const std::string& mac, const std::string& user, bool privacy,
              SSnmpV3Change& change)
{
    // Success is silent: the caller reports the level change itself, and only a refusal leaves a
    // trace, in `errors`.
    const std::string unable = std::string("Unable to remove ") + (privacy ? "privacy" : "authentication") + " - ";
    std::string reason;
    // The agent goes first. If it refuses, the server's level for the unit is left as it was, so
    // the two do not drift apart here.
    if (!GuardSnmpV3Call(
            [&] {
                if (privacy) {
                    remote.query->SetNoPrivProtocol(mac.c_str(), user.c_str());
                } else {
                    remote.query->SetNoAuthProtocol(mac.c_str(), user.c_str());
                }
            },
            reason)) {
        Fail(change, mac, unable + (privacy ? "SetNoPrivProtocol" : "SetNoAuthProtocol") + " (" + reason + ").");
        return;
    }
    // Without privacy the level is 2; without authentication it is 1.
    if (!GuardSnmpV3Call([&] { remote.units->SetSecurityLevel(mac.c_str(), privacy ? 2 : 1); }, reason)) {
        Fail(change, mac, unable + "SetSecurityLevel (" + reason + ").");
    }
}

// A new pass phrase on the agent, then kept by the server; `kind` names it
// in a failure, `changed` in the success.
void ChangePassPhrase(const std::string& mac, const char* kind, const char* changed,
                      const std::function<void()>& onAgent, const char* agentCall,
                      const std::function<void()>& onServer, const char* serverCall, SSnmpV3Change& change)
{
    std::string reason;
    const std::string unable = std::string("Unable to set new ") + kind + " password - ";
    // The server stores the new pass phrase only after the agent took it; otherwise it would hold
    // one the agent does not accept. Each outcome names the call that failed, or reports success
    // once both went through.
    if (!GuardSnmpV3Call(onAgent, reason)) {
        Say(change, mac, false, "", unable + agentCall + " (" + reason + ").");
    } else if (!GuardSnmpV3Call(onServer, reason)) {
        Say(change, mac, false, "", unable + serverCall + " (" + reason + ").");
    } else {
        Say(change, mac, true, std::string("SUCCESS: ") + changed, "");
    }
}

} // namespace

// Runs one remote call and returns whether it succeeded. `reason` is written only on failure, so
// after a success it may still hold the text of an earlier call.
bool GuardSnmpV3Call(const std::function<void()>& call, std::string& reason)
{
    try {
        CallRemote(call);
        return true;
    } catch (CCorbaException*) {
        throw;
    } catch (const VxCore::WardenException& e) {
        reason = IdlText(e.strMessage);
    } catch (const VxCore::SnmpTimeOutException&) {
        reason = "Timeout";
    } catch (...) {
        reason = "Unknwon error";
    }
    return false;
}

// Reads the user table and, if asked, the user name the server has configured for the unit. A
// refused table ends the read before the preferences are asked for; refused preferences still
// leave the cells usable.
SSnmpV3UsersRead ReadSnmpV3Users(const SSnmpV3Remote& remote, const std::string& mac, bool configuredUser)
{
    SSnmpV3UsersRead read;
    VxCore::SnmpTable_var table;
    read.read =
        GuardSnmpV3Call([&] { remote.query->GetSnmpUsmTable(mac.c_str(), table.out()); }, read.reason);
    if (!read.read) return read;
    read.columns = table->lColumnCount;
    const CORBA::ULong cells = table->seqCells.length();
    for (int r = 0; r < table->lRowCount; ++r) {
        // Five cells a row; a short answer ends the list.
        const CORBA::ULong base = static_cast<CORBA::ULong>(r * read.columns);
        if (read.columns < 5 || base + 5 > cells) break;
        for (CORBA::ULong c = 0; c < 5; ++c) {
            CSnmpVarBind v;
            v.SetOid(IdlText(table->seqCells[base + c].strOid));
            v.SetType(table->seqCells[base + c].lType);
            v.SetValue(IdlText(table->seqCells[base + c].strValue));
            read.cells.push_back(v);
        }
    }
    if (!configuredUser) return read;
    VxCore::UnitSnmpPref_var prefs;
    read.prefsRead =
        GuardSnmpV3Call([&] { remote.units->GetUnitSnmpPref(mac.c_str(), prefs.out()); }, read.prefsReason);
    if (read.prefsRead) read.configuredUser = IdlText(prefs->strSecurityName);
    return read;
}

// Reads the user's group and, when `groups` is set, the list to choose from. The two calls succeed
// or fail separately, each with its own reason.
SSnmpV3GroupRead ReadSnmpV3Group(const SSnmpV3Remote& remote, const std::string& mac, const std::string& user,
                                 bool groups)
{
    SSnmpV3GroupRead read;
    if (groups) {
        VxCore::SeqString_var names;
        read.groupsRead =
            GuardSnmpV3Call([&] { remote.query->GetVacmGroupList(mac.c_str(), names.out()); }, read.groupsReason);
        // The flag is tested first: after a refused call `names` holds no sequence, and asking for
        // its length would go through a null pointer.
        for (CORBA::ULong i = 0; read.groupsRead && i < names->length(); ++i) read.groups.push_back(names[i].in());
    }
    CORBA::String_var group;
    read.groupRead = GuardSnmpV3Call(
        [&] { remote.query->GetUserVacmGroup(mac.c_str(), user.c_str(), group.out()); }, read.groupReason);
    if (read.groupRead && group.in() != nullptr) read.group = group.in();
    return read;
}

// Clones `from` as `newName` on each target. A CCorbaException* leaves the loop at once, so units
// already done keep their new user though no result is returned.
SSnmpV3Change CloneSnmpV3User(const SSnmpV3Remote& remote, const std::vector<CUnitId>& targets,
                              const std::string& newName, const std::string& from)
{
    SSnmpV3Change change;
    change.units = targets.size();
    for (const CUnitId& target : targets) {
        const std::string mac = target.GetMacAddress();
        std::string reason;
        const bool ok = GuardSnmpV3Call(
            [&] { remote.query->CloneSnmpUsmUser(mac.c_str(), newName.c_str(), from.c_str()); }, reason);
        // The failure text is put together even after a success; Say then ignores it.
        Say(change, mac, ok, "SUCCESS.", "Unable to clone the user - CloneSnmpUsmUser (" + reason + ").");
        // An empty line separates the blocks of the units in the text.
        change.lines.emplace_back();
    }
    return change;
}

SSnmpV3Change DeleteSnmpV3User(const SSnmpV3Remote& remote, const std::vector<CUnitId>& targets,
                               const std::string& user)
{
    SSnmpV3Change change;
    change.units = targets.size();
    for (const CUnitId& target : targets) {
        const std::string mac = target.GetMacAddress();
        std::string reason;
        const bool ok =
            GuardSnmpV3Call([&] { remote.query->DeleteSnmpUsmUser(mac.c_str(), user.c_str()); }, reason);
        // A timeout on unit M reads "M: ERROR: Unable to delete the user - DeleteSnmpUsmUser
        // (Timeout)."
        Say(change, mac, ok, "SUCCESS.", "Unable to delete the user - DeleteSnmpUsmUser (" + reason + ").");
        change.lines.emplace_back();
    }
    return change;
}

// Applies what differs from the row to each target: the group, then the security level, then the
// pass phrases. `rowGroup` and `rowLevel` come from the caller and serve for all targets; a
// target's own present values are not read. A refused step does not keep the later ones from
// running.
SSnmpV3Change ModifySnmpV3User(const SSnmpV3Remote& remote, const CSnmpV3SecurityValues& out,
                               const std::string& user, const std::string& rowGroup, int rowLevel)
{
    SSnmpV3Change change;
    change.units = out.targetUnits.size();
    std::string reason;
    for (const CUnitId& target : out.targetUnits) {
        const std::string mac = target.GetMacAddress();
        // Remembered to tell whether this unit added a line at all.
        const size_t before = change.lines.size();
        if (out.contextOrGroup != rowGroup) {
            const bool ok = GuardSnmpV3Call(
                [&] { remote.query->SetUserVacmGroup(mac.c_str(), user.c_str(), out.contextOrGroup.c_str()); },
                reason);
            Say(change, mac, ok, "SUCCESS: Context Name changed.",
                "Unable to modify group - SetUserVacmGroup (" + reason + ").");
        }
        if (out.securityLevel != rowLevel) {
            if (rowLevel == 3) {
                TakeAway(remote, mac, user, true, change);
                // Going from 3 to 1 takes privacy away first, setting level 2, then
                // authentication, setting level 1, because SNMPv3 has no privacy without
                // authentication.
                if (out.securityLevel == 1) TakeAway(remote, mac, user, false, change);
            } else if (rowLevel == 2) {
                TakeAway(remote, mac, user, false, change);
            }
            const bool ok =
                GuardSnmpV3Call([&] { remote.units->SetSecurityLevel(mac.c_str(), out.securityLevel); }, reason);
            Say(change, mac, ok, "SUCCESS: Security Level changed.",
                "Unable to change the security level - SetSecurityLevel (" + reason + ").");
        }
        // A pass phrase is sent only if it was entered and the new level uses it: level 1 sends
        // none, level 2 the authentication one, level 3 both.
        if (!out.newAuthPassPhrase.empty() && out.securityLevel >= 2) {
            ChangePassPhrase(
                mac, "authentication", "Authentication password changed.",
                [&] {
                    remote.query->ChangeSnmpUsmAuthPassword(mac.c_str(), user.c_str(), out.oldAuthPassPhrase.c_str(),
                                                            out.newAuthPassPhrase.c_str());
                },
                "ChangeSnmpUsmAuthPassword",
                [&] { remote.units->SetAuthPassword(mac.c_str(), out.newAuthPassPhrase.c_str()); },
                "SetAuthPassword", change);
        }
        if (!out.newPrivPassPhrase.empty() && out.securityLevel == 3) {
            ChangePassPhrase(
                mac, "privacy", "Privacy password changed.",
                [&] {
                    remote.query->ChangeSnmpUsmPrivPassword(mac.c_str(), user.c_str(), out.oldPrivPassPhrase.c_str(),
                                                            out.newPrivPassPhrase.c_str());
                },
                "ChangeSnmpUsmPrivPassword",
                [&] { remote.units->SetPrivacyPassword(mac.c_str(), out.newPrivPassPhrase.c_str()); },
                "SetPrivacyPassword", change);
        }
        // A unit with nothing to change, or with nothing but separate errors, gets no empty line.
        if (change.lines.size() != before) change.lines.emplace_back();
    }
    return change;
}

// Switches off SNMPv1 and SNMPv2 on each target as two independent steps, so the second is tried
// even when the first was refused. A unit refusing both appears twice in `failures` but counts
// once in `units`.
SSnmpV3Change DisableSnmpV1V2(const SSnmpV3Remote& remote, const std::vector<CUnitId>& targets)
{
    SSnmpV3Change change;
    change.units = targets.size();
    for (const CUnitId& target : targets) {
        const std::string mac = target.GetMacAddress();
        std::string reason;
        bool ok = GuardSnmpV3Call([&] { remote.query->DisableSnmpv1(mac.c_str()); }, reason);
        Say(change, mac, ok, "SUCCESS: SNMPv1 disabled", "Unable to disable SNMPv1 - (" + reason + ").");
        ok = GuardSnmpV3Call([&] { remote.query->DisableSnmpv2(mac.c_str()); }, reason);
        Say(change, mac, ok, "SUCCESS: SNMPv2 disabled", "Unable to disable SNMPv2 - (" + reason + ").");
        change.lines.emplace_back();
    }
    return change;
}
