/*
 * Carries out the prepared requests against the server's SnmpQuery, using the data stored in the
 * request and, for sets, the document. A read makes one remote call and keeps the variables, or an
 * error header and text. A set goes through its target units in turn, so one unit's refusal does
 * not keep the next from being tried, and it collects text, failures and results as it goes. The
 * value a set returns speaks for the browsed unit alone; GetFailure describes the failures over
 * all targets. A CCorbaException* ends either kind of request at once and passes to the caller.
 */
#include "client/snmptools/mib/SnmpRequests.h"

#include <stdexcept>

#include "client/model/IdlText.h"
#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/snmptools/UnitFailures.h"

namespace {

const char* const kInternalError = "Internal error";
const char* const kTimeout = "Timeout";

CSnmpVarBind FromIdl(const VxCore::SnmpVarBind& v)
{
    CSnmpVarBind var;
    var.SetOid(IdlText(v.strOid));
    var.SetType(v.lType);
    var.SetValue(IdlText(v.strValue));
    return var;
}

// Without a session module there is nobody to ask: an internal error.
void RequireSnmpQuery(const VxCore::SnmpQuery_var& query)
{
    if (CORBA::is_nil(query)) throw std::runtime_error("no SnmpQuery module");
}

// The three reads share their failure texts; `name` is what the header
// calls the request.
template <class F>
bool GuardedRead(const char* name, std::string& header, std::string& text, F&& read)
{
    try {
        return read();
    } catch (CCorbaException*) {
        // Must stand before the catch-all, which would otherwise turn a lost connection into an
        // ordinary internal error. The exception travels as a pointer, so it is passed on and not
        // deleted here.
        throw;
    } catch (const VxCore::WardenException& e) {
        header = std::string(name) + " result: <r>ERROR<n>\r\n";
        text = IdlText(e.strMessage);
    } catch (const VxCore::SnmpTimeOutException& e) {
        header = std::string(name) + " result: <r>Timeout ERROR<n>\r\n";
        text = IdlText(e.strMessage);
    } catch (...) {
        // The header stays as the caller cleared it; only the text tells of the failure.
        text = kInternalError;
    }
    return false;
}

} // namespace

void CSnmpRead::Send()
{
    m_header.clear();
    m_text.clear();
    m_vars.clear();
    // Indexed by m_kind, so the order must follow that of EKind.
    const char* const names[] = {"Get request", "Get table", "GetWalk request"};
    m_ok = GuardedRead(names[m_kind], m_header, m_text, [this] {
        RequireSnmpQuery(m_query);
        const char* mac = m_unitMac.c_str();
        switch (m_kind) {
        case kGet: {
            const std::string instance = m_oid + ".0";
            VxCore::SeqSnmpVarBind_var vars = new VxCore::SeqSnmpVarBind;
            vars->length(1);
            vars[0].strOid = instance.c_str();
            vars[0].lType = 0;
            vars[0].strValue = "";
            CallRemote([&] { m_query->GetSnmp(mac, vars.inout()); });
            // The sequence is passed inout and may come back with another length. An empty one is
            // thrown here and ends as an internal error, which keeps TakeGet's front() valid.
            if (vars->length() < 1) throw std::runtime_error("no variable");
            m_vars.push_back(FromIdl(vars[0]));
            // The variable is filed under the instance that was asked for, whatever OID the answer
            // carries.
            m_vars.back().SetOid(instance);
            break;
        }
        case kTable: {
            VxCore::SeqString oids;
            oids.length(static_cast<CORBA::ULong>(m_columns.size()));
            for (size_t i = 0; i < m_columns.size(); ++i) oids[static_cast<CORBA::ULong>(i)] = m_columns[i].c_str();
            VxCore::SnmpTable_var table;
            CallRemote([&] { m_query->GetSnmpTable(mac, oids, table.out()); });
            // The cells are kept flat in the order received; TakeTable derives each one's column
            // from its index.
            for (CORBA::ULong i = 0; i < table->seqCells.length(); ++i) m_vars.push_back(FromIdl(table->seqCells[i]));
            break;
        }
        case kWalk: {
            VxCore::SeqSnmpVarBind_var vars;
            CallRemote([&] { m_query->GetSnmpWalk(mac, m_oid.c_str(), vars.out()); });
            for (CORBA::ULong i = 0; i < vars->length(); ++i) m_vars.push_back(FromIdl(vars[i]));
            break;
        }
        }
        return true;
    });
}

bool CSnmpSet::Send()
{
    m_text.clear();
    m_failed.clear();
    m_failures.clear();
    return m_table ? SendTable() : SendScalar();
}

std::string CSnmpSet::GetFailure() const
{
    return DescribeUnitFailures(m_failures, m_targets.size());
}

std::string CSnmpSet::Label(const std::string& oid) const
{
    for (const auto& label : m_labels) {
        if (label.first == oid) return label.second;
    }
    return std::string();
}

bool CSnmpSet::SendScalar()
{
    bool result = false;
    for (const CUnitId& target : m_targets) {
        const std::string& mac = target.m_macAddress;
        try {
            RequireSnmpQuery(m_query);
            CallRemote([&] { m_query->SetSnmp(mac.c_str(), true, m_vars); });
            // Done after each accepted write, since data held for the unit may no longer match it.
            InvalidateUnitData(mac);
            m_results.assign(1, m_variable);
            m_resultsSet = true;
            m_text += "Set request result: " + mac + " <g>SUCCESS<n>\r\n" + Label(m_variable.GetOid()) + "  (<b>" +
                      m_variable.GetOid() + "<n>) = <d>" + m_variable.GetValue() + "<n>\r\n";
            // Another target's success does not count: with the browsed unit refusing and two
            // others accepting, the set returns false and lists one failure.
            if (mac == m_unitMac) result = true;
        } catch (CCorbaException*) {
            throw;
        } catch (const VxCore::WardenException& e) {
            m_text += "Set request result: " + mac + " <r>ERROR<n> " + IdlText(e.strMessage) + "\r\n";
            m_failures.emplace_back(mac, IdlText(e.strMessage));
        } catch (const VxCore::SnmpTimeOutException&) {
            m_text += "Set request result: " + mac + " <r>Timeout ERROR<n>\r\n";
            m_failures.emplace_back(mac, kTimeout);
        } catch (...) {
            m_text += kInternalError;
            m_failures.emplace_back(mac, kInternalError);
        }
    }
    return result;
}

bool CSnmpSet::SendTable()
{
    m_results.clear();
    m_resultsSet = true;
    bool result = false;
    // The values asked for per unit: those that can be sent plus the positions outside the table.
    const size_t values = m_vars.length() + m_outside.size();
    for (const CUnitId& target : m_targets) {
        const std::string& mac = target.m_macAddress;
        // Each unit starts with the outside positions already failed, so even a unit that takes
        // every value sent ends with a warning if there are some.
        std::vector<int> unitFailed = m_outside;
        std::string lines;
        std::string reason;
        const bool ok = SendTableOnUnit(mac, unitFailed, lines, reason);
        // Error means that no value was accepted, warning that some were and some were not.
        const char* outcome = !ok ? " <r>ERROR<n>\r\n" : unitFailed.empty() ? " <g>SUCCESS<n>\r\n" : " <r>WARNING<n>\r\n";
        m_text += "Set table request result: " + mac + outcome + lines;
        if (!unitFailed.empty()) {
            // No refusal was recorded, so the failed positions can only be the outside ones.
            if (reason.empty()) reason = "outside the table last read";
            // The count is given only for a partial failure: with 5 values sent, 1 outside and 2
            // refused, the reason begins with "3 of 6 values not set". When all of them fail, the
            // reason stands alone.
            if (unitFailed.size() < values) {
                reason = std::to_string(unitFailed.size()) + " of " + std::to_string(values) + " values not set: " +
                         reason;
            }
            m_failures.emplace_back(mac, reason);
        }
        if (mac == m_unitMac) {
            m_failed = unitFailed;
            result = ok;
        }
    }
    return result;
}

bool CSnmpSet::SendTableOnUnit(const std::string& mac, std::vector<int>& failed, std::string& lines,
                               std::string& reason)
{
    // The first refusal names the unit's failure.
    const auto refused = [&reason](const std::string& why) {
        if (reason.empty()) reason = why;
    };
    bool ok = false;
    for (CORBA::ULong i = 0; i < m_vars.length(); ++i) {
        const std::string oid = IdlText(m_vars[i].strOid);
        try {
            VxCore::SeqSnmpVarBind one;
            // One variable per call, so a refusal is tied to its own cell and the values after it
            // still get their turn.
            one.length(1);
            one[0] = m_vars[i];
            RequireSnmpQuery(m_query);
            CallRemote([&] { m_query->SetSnmp(mac.c_str(), true, one); });
            ok = true;
            InvalidateUnitData(mac);
            m_results.push_back(FromIdl(m_vars[i]));
            lines += Label(oid) + " (<b>" + oid + "<n>) = <d>" + IdlText(m_vars[i].strValue) + "<n>\r\n";
        } catch (CCorbaException*) {
            throw;
        } catch (const VxCore::WardenException& e) {
            lines += " (<b>" + oid + "<n>) = <r>" + IdlText(e.strMessage) + "<n>\r\n";
            failed.push_back(m_positions[i]);
            refused(IdlText(e.strMessage));
        } catch (const VxCore::SnmpTimeOutException&) {
            lines += " (<b>" + oid + "<n>) = <r>Timeout<n>\r\n";
            // Nothing after a time-out is sent: every such cell stays failed.
            for (CORBA::ULong j = i; j < m_vars.length(); ++j) failed.push_back(m_positions[j]);
            refused(kTimeout);
            // Values accepted before the time-out keep ok true: with 5 values and a time-out at
            // index 2, the first two count as set and the positions of the last three as failed.
            break;
        } catch (...) {
            lines += kInternalError;
            failed.push_back(m_positions[i]);
            refused(kInternalError);
        }
    }
    return ok;
}

void CSnmpSet::InvalidateUnitData(const std::string& mac) const
{
    if (m_document == nullptr) return;
    CUnitId unit;
    // A unit the document does not know by this address has nothing invalidated, and the set goes
    // on.
    if (m_document->GetUnitCollection().FindUnitIdByMacAddress(mac, unit)) {
        m_document->GetAbstractionDataCollection().InvalidateUnit(unit);
    }
}
