/*
 * Turns the browser's wishes into self-contained read and set requests, and turns their answers
 * into header, text and variables for display. A Prepare method copies what the request needs, the
 * request's own Send talks to the server, and a Take method or this class's Send brings the
 * outcome back into the shared result members. The synchronous Get methods run those three steps
 * in one call. Enumerated values are swapped for labels on the way in and for numbers on the way
 * out. A table read must be taken before PrepareTableSet, which looks its cells up by position.
 */
#include "client/snmptools/mib/SnmpHelper.h"

#include <list>

#include "client/model/IdlText.h"
#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/snmptools/mib/MibNodeWrapper.h"
#include "client/snmptools/mib/MibTreeBuilder.h"

void CSnmpHelper::SetUnit(CFleetwardenClientDoc* document, VxCore::SnmpQuery_ptr query, const CUnitId& unit)
{
    m_document = document;
    // The _var releases what it holds, so it needs a reference of its own; without the duplicate
    // it would give up the caller's.
    m_query = VxCore::SnmpQuery::_duplicate(query);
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
        // In an enumeration entry the OID field carries the label and the value field the number:
        // an entry with "up" and "1" turns "1" into "up". The loop runs on after a match, so a
        // later duplicate wins.
        if (e.GetValue() == value) label = e.GetOid();
    }
    return label;
}

std::string CSnmpHelper::EnumLabelToValue(const CMibNodeWrapper* node, const std::string& text)
{
    std::string value = text;
    if (node == nullptr) return value;
    for (const CSnmpVarBind& e : node->GetEnumerations()) {
        // The comparison is exact, so a number typed in place of a label matches no such label and
        // is passed on as it stands.
        if (e.GetOid() == text) value = e.GetValue();
    }
    return value;
}

std::shared_ptr<CSnmpRead> CSnmpHelper::PrepareRead(CSnmpRead::EKind kind, const std::string& oid) const
{
    auto read = std::make_shared<CSnmpRead>();
    read->m_kind = kind;
    // Copying the _var takes another reference, and the other fields are plain copies, so the
    // request does not depend on this helper once it is handed to a worker.
    read->m_query = m_query;
    read->m_unitMac = m_unit.m_macAddress;
    read->m_oid = oid;
    return read;
}

std::shared_ptr<CSnmpRead> CSnmpHelper::PrepareGet(const std::string& oid) const
{
    return PrepareRead(CSnmpRead::kGet, oid);
}

std::shared_ptr<CSnmpRead> CSnmpHelper::PrepareTable(const std::string& oid,
                                                     const std::vector<std::string>& columns) const
{
    std::shared_ptr<CSnmpRead> read = PrepareRead(CSnmpRead::kTable, oid);
    read->m_columns = columns;
    return read;
}

std::shared_ptr<CSnmpRead> CSnmpHelper::PrepareWalk(const std::string& oid) const
{
    return PrepareRead(CSnmpRead::kWalk, oid);
}

bool CSnmpHelper::TakeGet(const CSnmpRead& read, std::string& value, const CMibNodeWrapper* node)
{
    m_header = read.m_header;
    m_text = read.m_text;
    m_results.clear();
    if (!read.m_ok) return false;
    // A successful get holds exactly one variable, so front() is valid only after the m_ok test.
    // On failure the caller's value stays untouched and the header and text are those of the read.
    CSnmpVarBind var = read.m_vars.front();
    if (node != nullptr && node->HasEnumerations()) var.SetValue(EnumValueToLabel(node, var.GetValue()));
    value = var.GetValue();
    m_results.push_back(var);
    m_header = "Get request result: <g>SUCCESS<n>\r\n";
    m_text = ResultLine(var.GetOid(), var.GetValue());
    return true;
}

bool CSnmpHelper::TakeTable(const CSnmpRead& read, const std::vector<const CMibNodeWrapper*>& columnNodes)
{
    m_header = read.m_header;
    m_text = read.m_text;
    m_results.clear();
    // The cells are dropped before the success test, so after a failed read PrepareTableSet finds
    // no cell and counts every position as outside.
    m_tableCells.clear();
    if (!read.m_ok) return false;
    for (size_t i = 0; i < read.m_vars.size(); ++i) {
        CSnmpVarBind var = read.m_vars[i];
        // Cells come row by row, so the remainder gives the column: with 3 columns, cell 7 is 7 %
        // 3 = 1, the second one. The nodes must therefore stand in the order of the columns
        // requested.
        const CMibNodeWrapper* column = columnNodes.empty() ? nullptr : columnNodes[i % columnNodes.size()];
        if (column != nullptr && column->HasEnumerations()) var.SetValue(EnumValueToLabel(column, var.GetValue()));
        m_results.push_back(var);
    }
    // The cells are kept apart from m_results, which later requests overwrite, so that positions
    // in the table still resolve for a set.
    m_tableCells = m_results;
    m_tableColumns = columnNodes;
    m_header = "Get table request result: <g>SUCCESS<n>\r\n";
    m_text = m_results.empty() ? std::string("Table is EMPTY\r\n")
                               : Label(read.m_oid) + " (<b>" + read.m_oid + "<n>)\r\n";
    return true;
}

bool CSnmpHelper::TakeWalk(const CSnmpRead& read, CMibNodeWrapper* node)
{
    m_header = read.m_header;
    m_text = read.m_text;
    if (!read.m_ok) return false;
    std::list<CMibNodeWrapper*> leaves;
    // Collected once for the whole walk, as each variable is matched against these leaves by its
    // label.
    if (node != nullptr) leaves = node->CollectLeaves();
    m_results = read.m_vars;
    m_header = "GetWalk request result: <g>SUCCESS<n>\r\n";
    for (CSnmpVarBind& var : m_results) {
        const std::string label = Label(var.GetOid());
        // A variable the tree has no label for keeps its raw value, as does one whose label
        // belongs to no leaf under the node.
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
}

bool CSnmpHelper::GetSnmp(const std::string& oid, std::string& value, const CMibNodeWrapper* node)
{
    const std::shared_ptr<CSnmpRead> read = PrepareGet(oid);
    read->Send();
    return TakeGet(*read, value, node);
}

bool CSnmpHelper::GetSnmpTable(const std::string& oid, const std::vector<std::string>& columns,
                               const std::vector<const CMibNodeWrapper*>& columnNodes)
{
    const std::shared_ptr<CSnmpRead> read = PrepareTable(oid, columns);
    read->Send();
    return TakeTable(*read, columnNodes);
}

bool CSnmpHelper::GetSnmpWalk(const std::string& oid, CMibNodeWrapper* node)
{
    const std::shared_ptr<CSnmpRead> read = PrepareWalk(oid);
    read->Send();
    return TakeWalk(*read, node);
}

bool CSnmpHelper::SetSnmpScalar(const std::string& oid, int32_t type, const std::string& text,
                                const CMibNodeWrapper* node)
{
    return Send(*PrepareScalarSet(oid, type, text, node));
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
    // A scalar's only instance is number 0: 1.3.6.1.2.1.1.5 is written as 1.3.6.1.2.1.1.5.0.
    var.SetOid(oid + ".0");
    var.SetType(type);
    var.SetValue(text);
    return PrepareSet(var, node);
}

std::shared_ptr<CSnmpSet> CSnmpHelper::PrepareSet(const CSnmpVarBind& variable, const CMibNodeWrapper* node) const
{
    const std::shared_ptr<CSnmpSet> set = PrepareSet();
    // The variable keeps the text as entered, for the result line and the views, while m_vars
    // below carries the number that goes to the unit.
    set->m_variable = variable;
    const std::string sent =
        node != nullptr && node->HasEnumerations() ? EnumLabelToValue(node, variable.GetValue()) : variable.GetValue();
    set->m_vars.length(1);
    set->m_vars[0].strOid = variable.GetOid().c_str();
    set->m_vars[0].lType = variable.GetType();
    set->m_vars[0].strValue = sent.c_str();
    // Labels are looked up now because the request has no tree builder to ask when it is sent.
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
        // The same remainder rule as in TakeTable, using the column nodes stored with the cells.
        const CMibNodeWrapper* column =
            m_tableColumns.empty() ? nullptr : m_tableColumns[static_cast<size_t>(k) % m_tableColumns.size()];
        const std::string value =
            column != nullptr && column->HasEnumerations() ? EnumLabelToValue(column, texts[i]) : texts[i];
        // The sequence grows only for cells that are sent, so its index can lag behind i.
        // m_positions gets its entry in the same pass and must stay parallel to it: for positions
        // 4, 99 and 5 in a table of 6 cells, m_vars holds two entries, m_positions is 4, 5 and
        // m_outside is 99.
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
    // A scalar set that no unit accepted leaves the flag unset, and the earlier results then stay
    // on view. The header stays empty, since the set's text names the outcome for each unit.
    if (set.m_resultsSet) m_results = set.m_results;
    return ok;
}

std::string CSnmpHelper::GetLastResultText(CFleetwardenClientDoc* document, const CUnitId& unit)
{
    if (document == nullptr) return std::string();
    return document->GetAbstractionDataCollection().GetLastResult(unit).GetLastResultText();
}
