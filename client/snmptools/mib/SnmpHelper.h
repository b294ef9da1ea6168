#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VxCore.h"
#include "client/session/UnitInfo.h"
#include "client/snmptools/mib/MibNode.h"
#include "client/snmptools/mib/SnmpRequests.h"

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

    // Takes the session's SnmpQuery (looked up off the window's thread: the
    // first look-up asks the server), copies the unit and appends it to the
    // target units.
    void SetUnit(CFleetwardenClientDoc* document, VxCore::SnmpQuery_ptr query, const CUnitId& unit);
    void SetTreeBuilder(const CMibTreeBuilder* builder) { m_builder = builder; }
    void SetTargetUnits(const std::vector<CUnitId>& units) { m_targets = units; }
    const std::vector<CUnitId>& GetTargetUnits() const { return m_targets; }
    const CUnitId& GetUnit() const { return m_unit; }

    // A request on the calling thread: made ready, sent and taken back.
    bool GetSnmp(const std::string& oid, std::string& value, const CMibNodeWrapper* node);
    bool SetSnmpScalar(const std::string& oid, int32_t type, const std::string& text, const CMibNodeWrapper* node);
    bool GetSnmpTable(const std::string& oid, const std::vector<std::string>& columns,
                      const std::vector<const CMibNodeWrapper*>& columnNodes);
    bool GetSnmpWalk(const std::string& oid, CMibNodeWrapper* node);

    // The requests made ready for a worker (see SnmpRequests.h), on the
    // window's thread.
    std::shared_ptr<CSnmpRead> PrepareGet(const std::string& oid) const;
    std::shared_ptr<CSnmpRead> PrepareTable(const std::string& oid, const std::vector<std::string>& columns) const;
    std::shared_ptr<CSnmpRead> PrepareWalk(const std::string& oid) const;
    std::shared_ptr<CSnmpSet> PrepareScalarSet(const std::string& oid, int32_t type, const std::string& text,
                                               const CMibNodeWrapper* node) const;
    std::shared_ptr<CSnmpSet> PrepareTableSet(const std::vector<int>& positions,
                                              const std::vector<std::string>& texts) const;
    // A sent request's answer taken as this helper's result, on the
    // window's thread: enumerated values as their labels, each variable
    // named by the tree.
    bool TakeGet(const CSnmpRead& read, std::string& value, const CMibNodeWrapper* node);
    bool TakeTable(const CSnmpRead& read, const std::vector<const CMibNodeWrapper*>& columnNodes);
    bool TakeWalk(const CSnmpRead& read, CMibNodeWrapper* node);
    // Sends `set` here and takes its result as this helper's.
    bool Send(CSnmpSet& set);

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
    std::shared_ptr<CSnmpRead> PrepareRead(CSnmpRead::EKind kind, const std::string& oid) const;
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
