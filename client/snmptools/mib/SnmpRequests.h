#pragma once

#include <string>
#include <utility>
#include <vector>

#include "VxCore.h"
#include "client/session/UnitInfo.h"
#include "client/snmptools/mib/MibNode.h"

class CFleetwardenClientDoc;

// The MIB browser's requests as a worker sends them. Each is made ready on
// the window's thread by the request helper and holds nothing of the
// browser's (its tree, its helper), only copies and the server reference,
// so a request whose wait was cancelled runs on safely after the browser
// is gone. The helper takes the answer back on the window's thread.

// A read of the browsed unit: a Get of a scalar, a Get of table columns or
// a walk below an OID.
class CSnmpRead {
public:
    enum EKind { kGet, kTable, kWalk };

    // Asks, on any thread. The agent's or the server's refusal is kept as the
    // result's header and text; a CORBA failure leaves as CCorbaException*.
    void Send();

private:
    friend class CSnmpHelper;

    EKind m_kind = kGet;
    VxCore::SnmpQuery_var m_query;
    std::string m_unitMac;
    // The scalar, table or subtree asked for, and a table's columns.
    std::string m_oid;
    std::vector<std::string> m_columns;
    // What it leaves: the variables as the agent gave them.
    bool m_ok = false;
    std::string m_header;
    std::string m_text;
    std::vector<CSnmpVarBind> m_vars;
};

// A Set to every target unit: what is sent (enumerated values as numbers),
// through which server reference, and the labels of what is sent.
class CSnmpSet {
public:
    // Sends, on any thread; true when the browsed unit took the values.
    // Leaves the result text and, for a table, the cells that failed on
    // the browsed unit. A CORBA failure leaves as CCorbaException*.
    bool Send();
    const std::string& GetText() const { return m_text; }
    const std::vector<int>& GetFailed() const { return m_failed; }
    // What a target did not take, "" when every target took every value
    // (see DescribeUnitFailures).
    std::string GetFailure() const;

private:
    friend class CSnmpHelper;
    bool SendScalar();
    bool SendTable();
    bool SendTableOnUnit(const std::string& mac, std::vector<int>& failed, std::string& lines, std::string& reason);
    std::string Label(const std::string& oid) const;
    void InvalidateUnitData(const std::string& mac) const;

    CFleetwardenClientDoc* m_document = nullptr;
    VxCore::SnmpQuery_var m_query;
    std::string m_unitMac;
    std::vector<CUnitId> m_targets;
    bool m_table = false;
    // A scalar's variable as typed, and what is sent.
    CSnmpVarBind m_variable;
    VxCore::SeqSnmpVarBind m_vars;
    // A table's cells sent, and those outside the last table read.
    std::vector<int> m_positions;
    std::vector<int> m_outside;
    std::vector<std::pair<std::string, std::string>> m_labels;
    // What it leaves.
    std::string m_text;
    bool m_resultsSet = false;
    std::vector<CSnmpVarBind> m_results;
    std::vector<int> m_failed;
    // Each target that did not take everything, with why.
    std::vector<std::pair<std::string, std::string>> m_failures;
};
