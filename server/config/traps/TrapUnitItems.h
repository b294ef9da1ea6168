#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "server/config/traps/TrapServices.h"
#include "server/config/traps/TrapWriteQueue.h"
#include "server/runtime/Result.h"
#include "server/snmp/SnmpVariable.h"
#include "server/units/registry/UnitRegistry.h"

class CTrapIdentifier;

// Ordered (label, value) pairs of a trap-mode item's enumeration.
using CEnumValueList = std::vector<std::pair<std::string, int32_t>>;

// A unit's three trap-mode items (TrapRequest, TrapMode, TrapTransfert)
// through the abstraction model: their OID and enumeration, their value in a
// trap, and the server's writes of them to the unit, each after the unit's
// writes still under way.
class CTrapUnitItems {
public:
    static constexpr const char* kTrapRequest = "TrapRequest";
    static constexpr const char* kTrapMode = "TrapMode";
    static constexpr const char* kTrapTransfert = "TrapTransfert";
    static constexpr uint32_t kUnsupportedType = 0x80003E86u;   // 16006
    static constexpr uint32_t kOidNotInDatabase = 0x80003B00u;  // 15104
    static constexpr uint32_t kOidNotInTrap = 0x80003AFFu;      // 15103
    enum EMode { kRecord = 0, kCommit = 1 };

    // The services are the processor's; the identifier tells where a unit
    // was proven a moment ago, and forgets a proof a write disproves.
    CTrapUnitItems(const CTrapServices& services, CTrapIdentifier& identifier);

    CResult Resolve(int32_t unitTypeId, const std::string& itemName, CSnmpVariable& variable,
                    CEnumValueList& enumeration) const;
    static CResult FindTrapValue(const CSnmpVariableList& variables, const CSnmpVariable& item, int32_t& value);
    static int32_t FindEnumValue(const CEnumValueList& enumeration, const std::string& label);
    // Whether the label is in the enumeration with that value.
    static bool IsEnumValue(const CEnumValueList& enumeration, const std::string& label, int32_t value);

    bool WriteTrapMode(const CUnitEntry& entry, EMode mode);
    bool WriteNotNeedConfigAndCommit(const CUnitEntry& entry);
    // TrapMode Commit for a confirmed unit, made on the write queue's thread
    // while the lane goes on with the next trap; a unit that no longer
    // answers is asked in full at its next trap.
    void PostCommit(const CUnitEntry& entry);
    // Whether no write to a unit is left to make.
    bool WritesDone() { return m_writes.Idle(); }
    // Writes still waiting are not made.
    void Stop() { m_writes.Stop(); }

private:
    bool ResolveTrapMode(const CUnitEntry& entry, EMode mode, CSnmpVariable& variable) const;
    // After the unit's writes still under way.
    bool WriteItems(const CUnitEntry& entry, const CSnmpVariableList& variables);
    bool SendItems(const CUnitEntry& entry, const CSnmpVariableList& variables);

    const CTrapServices& m_services;
    CTrapIdentifier& m_identifier;
    CTrapWriteQueue m_writes;  // last: its thread ends before the rest goes
};
