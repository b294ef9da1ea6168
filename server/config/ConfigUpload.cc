/*
 * Collects a unit's writable settings over SNMP and hands them to the configuration processor to
 * save. The unit is looked up by its MAC address, its MIB modules are listed, and the tree of each
 * module marked for saving is sorted into scalars and table columns. Scalars are read in batches
 * and columns by one table read each, and both append to a single value list shared by the whole
 * upload. Codes that only tell of an absent or closed object count as nothing to save, while any
 * other failure keeps the list from reaching the processor.
 */
#include "server/config/ConfigUpload.h"

#include <memory>

#include "server/config/ConfigProcessor.h"
#include "server/db/UnitCollectionStore.h"
#include "server/snmp/MibTreeManager.h"
#include "server/snmp/MibTreeNode.h"
#include "server/snmp/SnmpRequestManager.h"

namespace {

constexpr uint32_t kUnknownMacAddress = 0x80003e82;
constexpr size_t kBatchSize = 10;

// The MIB parser's codes kept in the tree nodes.
constexpr int32_t kAccessReadWrite = 19;
constexpr int32_t kAccessReadCreate = 48;
constexpr int32_t kStatusObsolete = 25;
constexpr int32_t kStatusDeprecated = 39;

}  // namespace

bool IsUploadFailure(const CResult& result) {
    if (result.IsSuccess()) return false;
    switch (result.GetNumber()) {
    case 15075:  // no such variable name
    case 15079:  // no access
    case 15109:  // no such object
    case 15110:  // no such instance
    case 15111:  // end of MIB view
        // These codes concern the object asked for and not the exchange with the unit, so the
        // upload goes on without that object.
        return false;
    default:
        return true;
    }
}

CResult UploadUnitConfigFile(const std::string& macAddress) {
    const CUnitCollectionStore* units = CUnitCollectionStore::Instance();
    CUnitCollectionRecord unit;
    // A missing store and an address without a unit give the same code.
    if (units == nullptr || !units->FindUnit(macAddress, unit)) return CResult(kUnknownMacAddress);
    CMibModuleManager* modules = CMibModuleManager::GetInstance();
    if (modules == nullptr) return CResult(CResult::kError);
    std::vector<CMibModuleInfo> entries;
    int32_t mibVersionId = 0;
    CResult result = modules->GetMibModulesInfo(unit.m_UNIT_ID, entries, mibVersionId);
    if (result.IsFailure()) return result;
    // Filled by the modules in turn and handed over once at the end, so a failure in a later
    // module discards what earlier ones added.
    CConfigValueList values;
    for (const CMibModuleInfo& entry : entries) {
        if (!entry.GetModuleSave()) continue;
        result = UploadModule(macAddress, entry, values);
        if (IsUploadFailure(result)) break;
    }
    if (result.IsFailure()) return result;
    CConfigProcessor* processor = CConfigProcessor::GetInstance();
    if (processor == nullptr) return CResult(config_result::kCreateUploadFailed);
    return processor->SaveUploadedConfig(macAddress, values);
}

CResult UploadModule(const std::string& macAddress, const CMibModuleInfo& module, CConfigValueList& values) {
    CSnmpVariableList scalars;
    CSnmpVariableList columns;
    CResult result = CollectModuleObjects(module, scalars, columns);
    if (result.IsFailure()) return result;
    // Appends to the caller's list as it goes; on failure the values already added stay there, and
    // the caller must not save them.
    result = UploadScalarBatches(macAddress, module.GetModuleName(), scalars, values);
    if (result.IsFailure()) return result;
    return UploadTableColumns(macAddress, module.GetModuleName(), columns, values);
}

CResult CollectModuleObjects(const CMibModuleInfo& module, CSnmpVariableList& scalars, CSnmpVariableList& columns) {
    CMibTreeManager* tree = CMibTreeManager::Instance();
    CPointerVector nodes;
    if (tree == nullptr || tree->GetModuleTree(module.GetModuleLocalName(), nodes).IsFailure()) {
        // The list holds plain pointers owned by this function, so nodes delivered before a
        // failure have to be deleted by hand.
        for (int i = 0; i < nodes.GetCount(); ++i) delete static_cast<CMibTreeNode*>(nodes.GetAt(i));
        return CResult(CResult::kError);
    }
    for (int i = 0; i < nodes.GetCount(); ++i) {
        // Takes over the node, which is then freed at the end of each round, also when the filter
        // below skips it.
        std::unique_ptr<CMibTreeNode> node(static_cast<CMibTreeNode*>(nodes.GetAt(i)));
        const int32_t access = node->GetAccess();
        const int32_t status = node->GetStatus();
        if ((access != kAccessReadWrite && access != kAccessReadCreate) || status == kStatusObsolete ||
            status == kStatusDeprecated)
            continue;
        if (node->IsScalar()) {
            // A scalar's single instance is its OID followed by .0, so an object ending in 1.5 is
            // requested as 1.5.0.
            const std::string oid = node->GetOid().str() + ".0";
            scalars.emplace_back(oid.c_str(), node->GetType(), "", node->GetLabel().GetText());
        } else if (node->IsColumn()) {
            // A column keeps its bare OID, because its rows are only known once the table has been
            // read.
            columns.emplace_back(node->GetOid().GetText(), node->GetType(), "", node->GetLabel().GetText());
        }
    }
    return CResult(0);
}

CResult UploadScalarBatches(const std::string& macAddress, const VxCore::CString& moduleName,
                            const CSnmpVariableList& scalars, CConfigValueList& values) {
    CResult current(0);
    CSnmpVariableList batch;
    for (const CSnmpVariable& scalar : scalars) {
        batch.push_back(scalar);
        // With 23 scalars, two full batches of 10 are sent here and the remaining 3 after the
        // loop. Full batches are still read after one has failed.
        if (batch.size() == kBatchSize) {
            const CResult result = UploadScalars(macAddress, moduleName, batch, values);
            // The first failure stays the module's result.
            if (!current.IsFailure()) current = result;
            batch.clear();
        }
    }
    // The remainder is skipped after a failure, as the module's result is already settled.
    if (current.IsSuccess() && !batch.empty()) current = UploadScalars(macAddress, moduleName, batch, values);
    return current;
}

CResult UploadScalars(const std::string& macAddress, const VxCore::CString& moduleName,
                      const CSnmpVariableList& variables, CConfigValueList& values) {
    SnmpRequestManager* snmp = SnmpRequestManager::GetInstance();
    if (snmp == nullptr) return CResult(CResult::kError);
    CSnmpVariableList answers;
    const CResult result = snmp->GetSnmp(variables, answers, false, macAddress);
    if (result.IsSuccess()) {
        // Answers are matched to requests by position; the double bound covers lists of different
        // lengths.
        for (size_t i = 0; i < answers.size() && i < variables.size(); ++i) {
            CConfigValue value;
            value.SetVariable(variables[i]);
            value.SetValue(answers[i].GetValue());
            value.SplitInstance();
            value.SetModule(moduleName);
            values.push_back(value);
        }
        return result;
    }
    if (IsUploadFailure(result)) return result;
    // One absent object can fail a whole request, so the variables are asked for again one by one.
    // If 1 of 10 is missing, the other 9 still give values. The recursion ends at one level, since
    // a list of one is not split further.
    if (variables.size() > 1) {
        for (const CSnmpVariable& variable : variables) {
            const CResult single = UploadScalars(macAddress, moduleName, CSnmpVariableList{variable}, values);
            // A unit that stops answering fails the batch: an incomplete
            // file is never saved as a good one.
            if (IsUploadFailure(single)) return single;
        }
    }
    // Reached with tolerated codes only: a single variable without an answer adds no value and
    // counts as success.
    return CResult(0);
}

CResult UploadTableColumns(const std::string& macAddress, const VxCore::CString& moduleName,
                           const CSnmpVariableList& columns, CConfigValueList& values) {
    SnmpRequestManager* snmp = SnmpRequestManager::GetInstance();
    if (snmp == nullptr) return CResult(CResult::kError);
    CResult result(0);
    for (const CSnmpVariable& column : columns) {
        CSnmpVariableList cells;
        int32_t rows = 0;
        int32_t columnCount = 0;
        // Each column is its own table read, so a tolerated failure costs that column and not its
        // neighbours.
        result = snmp->GetSnmpTable(CSnmpVariableList{column}, rows, columnCount, cells, false, macAddress);
        if (result.IsSuccess()) {
            for (const CSnmpVariable& cell : cells) {
                CConfigValue value;
                value.SetVariable(column);
                // The cell's OID has to be in place before SplitOid, which is given the column's
                // OID to split it by.
                value.SetOid(cell.GetOid());
                value.SetValue(cell.GetValue());
                value.SplitOid(column.GetOid());
                value.SetModule(moduleName);
                values.push_back(value);
            }
        } else if (IsUploadFailure(result)) {
            return result;
        } else {
            // Without the reset, a tolerated code from the last column would be returned as the
            // module's failure.
            result = CResult(0);
        }
    }
    return result;
}
