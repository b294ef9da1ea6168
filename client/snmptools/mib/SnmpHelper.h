#pragma once

#include <string>
#include <vector>

#include "VxCore.h"
#include "client/session/UnitInfo.h"
#include "client/snmptools/mib/MibNode.h"

class CFleetwardenClientDoc;
class CMibNodeWrapper;
class CMibTreeBuilder;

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
    bool SetSnmp(const CSnmpVarBind& variable, const CMibNodeWrapper* node);
    bool GetSnmpTable(const std::string& oid, const std::vector<std::string>& columns,
                      const std::vector<const CMibNodeWrapper*>& columnNodes);
    bool SetSnmpTable(const std::vector<int>& positions, const std::vector<std::string>& texts, std::vector<int>& failed);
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
    void InvalidateUnitData(const std::string& mac);
    void RequireQuery() const;
    // One unit's share of a table Set: success flag, failed positions and
    // detail lines.
    bool SetSnmpTableOnUnit(const std::string& mac, const VxCore::SeqSnmpVarBind& variables,
                            const std::vector<int>& positions, std::vector<int>& failed, std::string& lines);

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
