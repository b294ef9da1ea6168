#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VxCore.h"
#include "client/session/UnitInfo.h"
#include "client/snmptools/mib/MibNode.h"

class CFleetwardenClientDoc;
class CMibNodeWrapper;
class CMibTreeBuilder;

// A Set made ready on the window's thread: what is sent (enumerated values
// as numbers), to which units, through which server reference, and the
// labels of what is sent. It holds nothing of the browser's (its tree, its
// request helper), so a write whose wait was cancelled runs on safely after
// the browser is gone. The document outlives the workers.
class CSnmpSet {
public:
    // Sends, on any thread; true when the browsed unit took the values.
    // Leaves the result text and, for a table, the cells that failed on
    // the browsed unit. A CORBA failure leaves as CCorbaException*.
    bool Send();
    const std::string& GetText() const { return m_text; }
    const std::vector<int>& GetFailed() const { return m_failed; }

private:
    friend class CSnmpHelper;
    bool SendScalar();
    bool SendTable();
    bool SendTableOnUnit(const std::string& mac, std::vector<int>& failed, std::string& lines);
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
};

// The MIB browser's road to a unit's agent, through the server's SnmpQuery:
// reads go to the browsed unit, writes to every target unit. Each request
// leaves a result header and text in the colour-tag markup and the raw
// variables for the views. A CORBA failure leaves as CCorbaException*.
class CSnmpHelper {
public:
    CSnmpHelper() = default;
    virtual ~CSnmpHelper() = default;
    CSnmpHelper(const CSnmpHelper&) = delete;
    CSnmpHelper& operator=(const CSnmpHelper&) = delete;

    // Takes the document's SnmpQuery, copies the unit and appends it to the
    // target units.
    void SetUnit(CFleetwardenClientDoc* document, const CUnitId& unit);
    void SetTreeBuilder(const CMibTreeBuilder* builder) { m_builder = builder; }
    void SetTargetUnits(const std::vector<CUnitId>& units) { m_targets = units; }
    const std::vector<CUnitId>& GetTargetUnits() const { return m_targets; }
    const CUnitId& GetUnit() const { return m_unit; }

    bool GetSnmp(const std::string& oid, std::string& value, const CMibNodeWrapper* node);
    bool SetSnmpScalar(const std::string& oid, int32_t type, const std::string& text, const CMibNodeWrapper* node);
    bool GetSnmpTable(const std::string& oid, const std::vector<std::string>& columns,
                      const std::vector<const CMibNodeWrapper*>& columnNodes);
    // The Sets made ready for a worker (see CSnmpSet), on the window's
    // thread.
    std::shared_ptr<CSnmpSet> PrepareScalarSet(const std::string& oid, int32_t type, const std::string& text,
                                               const CMibNodeWrapper* node) const;
    std::shared_ptr<CSnmpSet> PrepareTableSet(const std::vector<int>& positions,
                                              const std::vector<std::string>& texts) const;
    // Sends `set` here and takes its result as this helper's.
    bool Send(CSnmpSet& set);
    bool GetSnmpWalk(const std::string& oid, CMibNodeWrapper* node);

    std::string GetResultHeader() const { return m_header; }
    std::string GetResultText() const { return m_text; }
    const std::vector<CSnmpVarBind>& GetResults() const { return m_results; }
    const std::vector<CSnmpVarBind>& GetTableCells() const { return m_tableCells; }
    CFleetwardenClientDoc* GetDocument() const { return m_document; }
    // The unit's LastResult as the server holds it; a remote call.
    static std::string GetLastResultText(CFleetwardenClientDoc* document, const CUnitId& unit);

    // The label of the last entry whose number equals the text; else the text.
    static std::string EnumValueToLabel(const CMibNodeWrapper* node, const std::string& value);
    // The number of the last entry whose label equals the text; else the text.
    static std::string EnumLabelToValue(const CMibNodeWrapper* node, const std::string& text);

private:
    std::string Label(const std::string& oid) const;
    std::string ResultLine(const std::string& oid, const std::string& value) const;
    void RequireQuery() const;
    std::shared_ptr<CSnmpSet> PrepareSet() const;
    std::shared_ptr<CSnmpSet> PrepareSet(const CSnmpVarBind& variable, const CMibNodeWrapper* node) const;

    CFleetwardenClientDoc* m_document = nullptr;
    VxCore::SnmpQuery_var m_query;
    CUnitId m_unit;
    std::vector<CUnitId> m_targets;
    std::vector<CSnmpVarBind> m_results;
    std::vector<CSnmpVarBind> m_tableCells;
    std::vector<const CMibNodeWrapper*> m_tableColumns;
    std::string m_header;
    std::string m_text;
    const CMibTreeBuilder* m_builder = nullptr;
};
