#include "client/snmptools/mib/SnmpHelper.h"

#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/IdlText.h"
#include "client/snmptools/mib/MibNodeWrapper.h"
#include "client/snmptools/mib/MibTreeBuilder.h"

namespace {

const char* const kInternalError = "Internal error";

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
        throw;
    } catch (const VxCore::WardenException& e) {
        header = std::string(name) + " result: <r>ERROR<n>\r\n";
        text = IdlText(e.strMessage);
    } catch (const VxCore::SnmpTimeOutException& e) {
        header = std::string(name) + " result: <r>Timeout ERROR<n>\r\n";
        text = IdlText(e.strMessage);
    } catch (...) {
        text = kInternalError;
    }
    return false;
}

} // namespace

void CSnmpHelper::RequireQuery() const
{
    RequireSnmpQuery(m_query);
}

void CSnmpHelper::SetUnit(CFleetwardenClientDoc* document, const CUnitId& unit)
{
    m_document = document;
    m_query = document != nullptr ? document->GetSession().GetSnmpQuery() : VxCore::SnmpQuery::_nil();
    m_unit = unit;
    m_targets.push_back(unit);
}

std::string CSnmpHelper::Label(const std::string& oid) const
{
    return m_builder != nullptr ? m_builder->GetLabelForOid(oid) : std::string();
}

std::string CSnmpHelper::ResultLine(const std::string& oid, const std::string& value) const
{
    return Label(oid) + " (<b>" + oid + "<n>) = <d>" + value + "<n>\r\n";
}

std::string CSnmpHelper::EnumValueToLabel(const CMibNodeWrapper* node, const std::string& value)
{
    std::string label = value;
    if (node == nullptr) return label;
    for (const CSnmpVarBind& e : node->GetEnumerations()) {
        if (e.GetValue() == value) label = e.GetOid();
    }
    return label;
}

std::string CSnmpHelper::EnumLabelToValue(const CMibNodeWrapper* node, const std::string& text)
{
    std::string value = text;
    if (node == nullptr) return value;
    for (const CSnmpVarBind& e : node->GetEnumerations()) {
        if (e.GetOid() == text) value = e.GetValue();
    }
    return value;
}

bool CSnmpHelper::GetSnmp(const std::string& oid, std::string& value, const CMibNodeWrapper* node)
{
    m_header.clear();
    m_text.clear();
    const std::string instance = oid + ".0";
    return GuardedRead("Get request", m_header, m_text, [&] {
        VxCore::SeqSnmpVarBind_var vars = new VxCore::SeqSnmpVarBind;
        vars->length(1);
        vars[0].strOid = instance.c_str();
        vars[0].lType = 0;
        vars[0].strValue = "";
        m_results.clear();
        RequireQuery();
        CallRemote([&] { m_query->GetSnmp(m_unit.m_macAddress.c_str(), vars.inout()); });
        if (vars->length() < 1) throw std::runtime_error("no variable");
        CSnmpVarBind var = FromIdl(vars[0]);
        var.SetOid(instance);
        if (node != nullptr && node->HasEnumerations()) var.SetValue(EnumValueToLabel(node, var.GetValue()));
        value = var.GetValue();
        m_results.push_back(var);
        m_header = "Get request result: <g>SUCCESS<n>\r\n";
        m_text = ResultLine(var.GetOid(), var.GetValue());
        return true;
    });
}

bool CSnmpHelper::SetSnmpScalar(const std::string& oid, int32_t type, const std::string& text,
                                const CMibNodeWrapper* node)
{
    return Send(*PrepareScalarSet(oid, type, text, node));
}

bool CSnmpHelper::GetSnmpTable(const std::string& oid, const std::vector<std::string>& columns,
                               const std::vector<const CMibNodeWrapper*>& columnNodes)
{
    m_header.clear();
    m_text.clear();
    m_results.clear();
    m_tableCells.clear();
    return GuardedRead("Get table", m_header, m_text, [&] {
        VxCore::SeqString oids;
        oids.length(static_cast<CORBA::ULong>(columns.size()));
        for (size_t i = 0; i < columns.size(); ++i) oids[static_cast<CORBA::ULong>(i)] = columns[i].c_str();
        VxCore::SnmpTable_var table;
        RequireQuery();
        CallRemote([&] { m_query->GetSnmpTable(m_unit.m_macAddress.c_str(), oids, table.out()); });
        for (CORBA::ULong i = 0; i < table->seqCells.length(); ++i) {
            CSnmpVarBind var = FromIdl(table->seqCells[i]);
            const CMibNodeWrapper* column = columnNodes.empty() ? nullptr : columnNodes[i % columnNodes.size()];
            if (column != nullptr && column->HasEnumerations()) var.SetValue(EnumValueToLabel(column, var.GetValue()));
            m_results.push_back(var);
        }
        m_tableCells = m_results;
        m_tableColumns = columnNodes;
        m_header = "Get table request result: <g>SUCCESS<n>\r\n";
        m_text = m_results.empty() ? std::string("Table is EMPTY\r\n") : Label(oid) + " (<b>" + oid + "<n>)\r\n";
        return true;
    });
}

std::shared_ptr<CSnmpSet> CSnmpHelper::PrepareSet() const
{
    auto set = std::make_shared<CSnmpSet>();
    set->m_document = m_document;
    set->m_query = m_query;
    set->m_unitMac = m_unit.m_macAddress;
    set->m_targets = m_targets;
    return set;
}

std::shared_ptr<CSnmpSet> CSnmpHelper::PrepareScalarSet(const std::string& oid, int32_t type, const std::string& text,
                                                        const CMibNodeWrapper* node) const
{
    CSnmpVarBind var;
    var.SetOid(oid + ".0");
    var.SetType(type);
    var.SetValue(text);
    return PrepareSet(var, node);
}

std::shared_ptr<CSnmpSet> CSnmpHelper::PrepareSet(const CSnmpVarBind& variable, const CMibNodeWrapper* node) const
{
    const std::shared_ptr<CSnmpSet> set = PrepareSet();
    set->m_variable = variable;
    const std::string sent =
        node != nullptr && node->HasEnumerations() ? EnumLabelToValue(node, variable.GetValue()) : variable.GetValue();
    set->m_vars.length(1);
    set->m_vars[0].strOid = variable.GetOid().c_str();
    set->m_vars[0].lType = variable.GetType();
    set->m_vars[0].strValue = sent.c_str();
    set->m_labels.emplace_back(variable.GetOid(), Label(variable.GetOid()));
    return set;
}

std::shared_ptr<CSnmpSet> CSnmpHelper::PrepareTableSet(const std::vector<int>& positions,
                                                       const std::vector<std::string>& texts) const
{
    const std::shared_ptr<CSnmpSet> set = PrepareSet();
    set->m_table = true;
    // Positions outside the last table read are not sent; they count as
    // failed for every unit.
    VxCore::SeqSnmpVarBind& vars = set->m_vars;
    for (size_t i = 0; i < texts.size() && i < positions.size(); ++i) {
        const int k = positions[i];
        if (k < 0 || static_cast<size_t>(k) >= m_tableCells.size()) {
            set->m_outside.push_back(k);
            continue;
        }
        const CMibNodeWrapper* column =
            m_tableColumns.empty() ? nullptr : m_tableColumns[static_cast<size_t>(k) % m_tableColumns.size()];
        const std::string value =
            column != nullptr && column->HasEnumerations() ? EnumLabelToValue(column, texts[i]) : texts[i];
        const CORBA::ULong n = vars.length();
        vars.length(n + 1);
        vars[n].strOid = m_tableCells[k].GetOid().c_str();
        vars[n].lType = m_tableCells[k].GetType();
        vars[n].strValue = value.c_str();
        set->m_positions.push_back(k);
        set->m_labels.emplace_back(m_tableCells[k].GetOid(), Label(m_tableCells[k].GetOid()));
    }
    return set;
}

bool CSnmpHelper::Send(CSnmpSet& set)
{
    m_header.clear();
    m_text.clear();
    const bool ok = set.Send();
    m_text = set.GetText();
    if (set.m_resultsSet) m_results = set.m_results;
    return ok;
}

bool CSnmpSet::Send()
{
    m_text.clear();
    m_failed.clear();
    return m_table ? SendTable() : SendScalar();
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
            InvalidateUnitData(mac);
            m_results.assign(1, m_variable);
            m_resultsSet = true;
            m_text += "Set request result: " + mac + " <g>SUCCESS<n>\r\n" + Label(m_variable.GetOid()) + "  (<b>" +
                      m_variable.GetOid() + "<n>) = <d>" + m_variable.GetValue() + "<n>\r\n";
            if (mac == m_unitMac) result = true;
        } catch (CCorbaException*) {
            throw;
        } catch (const VxCore::WardenException& e) {
            m_text += "Set request result: " + mac + " <r>ERROR<n> " + IdlText(e.strMessage) + "\r\n";
        } catch (const VxCore::SnmpTimeOutException&) {
            m_text += "Set request result: " + mac + " <r>Timeout ERROR<n>\r\n";
        } catch (...) {
            m_text += kInternalError;
        }
    }
    return result;
}

bool CSnmpSet::SendTable()
{
    m_results.clear();
    m_resultsSet = true;
    bool result = false;
    for (const CUnitId& target : m_targets) {
        const std::string& mac = target.m_macAddress;
        std::vector<int> unitFailed = m_outside;
        std::string lines;
        const bool ok = SendTableOnUnit(mac, unitFailed, lines);
        const char* outcome = !ok ? " <r>ERROR<n>\r\n" : unitFailed.empty() ? " <g>SUCCESS<n>\r\n" : " <r>WARNING<n>\r\n";
        m_text += "Set table request result: " + mac + outcome + lines;
        if (mac == m_unitMac) {
            m_failed = unitFailed;
            result = ok;
        }
    }
    return result;
}

bool CSnmpSet::SendTableOnUnit(const std::string& mac, std::vector<int>& failed, std::string& lines)
{
    bool ok = false;
    for (CORBA::ULong i = 0; i < m_vars.length(); ++i) {
        const std::string oid = IdlText(m_vars[i].strOid);
        try {
            VxCore::SeqSnmpVarBind one;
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
        } catch (const VxCore::SnmpTimeOutException&) {
            lines += " (<b>" + oid + "<n>) = <r>Timeout<n>\r\n";
            // Nothing after a time-out is sent: every such cell stays failed.
            for (CORBA::ULong j = i; j < m_vars.length(); ++j) failed.push_back(m_positions[j]);
            break;
        } catch (...) {
            lines += kInternalError;
            failed.push_back(m_positions[i]);
        }
    }
    return ok;
}

void CSnmpSet::InvalidateUnitData(const std::string& mac) const
{
    if (m_document == nullptr) return;
    CUnitId unit;
    if (m_document->GetUnitCollection().FindUnitIdByMacAddress(mac, unit)) {
        m_document->GetAbstractionDataCollection().InvalidateUnit(unit);
    }
}

bool CSnmpHelper::GetSnmpWalk(const std::string& oid, CMibNodeWrapper* node)
{
    m_header.clear();
    m_text.clear();
    return GuardedRead("GetWalk request", m_header, m_text, [&] {
        std::list<CMibNodeWrapper*> leaves;
        if (node != nullptr) leaves = node->CollectLeaves();
        VxCore::SeqSnmpVarBind_var vars;
        RequireQuery();
        CallRemote([&] { m_query->GetSnmpWalk(m_unit.m_macAddress.c_str(), oid.c_str(), vars.out()); });
        m_results.clear();
        for (CORBA::ULong i = 0; i < vars->length(); ++i) m_results.push_back(FromIdl(vars[i]));
        m_header = "GetWalk request result: <g>SUCCESS<n>\r\n";
        for (CSnmpVarBind& var : m_results) {
            const std::string label = Label(var.GetOid());
            if (!label.empty()) {
                for (const CMibNodeWrapper* leaf : leaves) {
                    if (leaf->GetLabel() == label) {
                        if (leaf->HasEnumerations()) var.SetValue(EnumValueToLabel(leaf, var.GetValue()));
                        break;
                    }
                }
            }
            m_text += ResultLine(var.GetOid(), var.GetValue());
        }
        return true;
    });
}

std::string CSnmpHelper::GetLastResultText(CFleetwardenClientDoc* document, const CUnitId& unit)
{
    if (document == nullptr) return std::string();
    return document->GetAbstractionDataCollection().GetLastResult(unit).GetLastResultText();
}
