#pragma once

#include <string>

#include "VxCore.h"
#include "client/model/UnitData.h"

// A unit's key inside one document: MAC address, unit type and the number
// of its slot in the document's unit collection.
class CUnitId {
public:
    CUnitId() = default;
    CUnitId(std::string mac, long unitType, int unitNumber, bool present)
        : m_macAddress(std::move(mac)), m_unitType(unitType), m_unitNumber(unitNumber), m_present(present)
    {
    }
    virtual ~CUnitId() = default;
    CUnitId(const CUnitId&) = default;
    CUnitId& operator=(const CUnitId&) = default;

    std::string GetMacAddress() const { return m_macAddress; }

    std::string m_macAddress;
    long m_unitType = -1;
    int m_unitNumber = -1;
    bool m_present = false;
};

// The client's copy of the server's record of a unit, with its display
// texts. Not synchronised: the unit collection guards the records it holds
// and hands out copies.
class CUnitInfo : public CUnitData {
public:
    CUnitInfo();
    CUnitInfo(const CUnitInfo& other) = default;
    CUnitInfo& operator=(const CUnitInfo& other) = default;
    ~CUnitInfo() override = default;

    // Not live, no subnet text, not loaded.
    void Invalidate() override;

    // Takes the record (absent texts read as empty) and marks it loaded; the
    // live flag is the caller's.
    void CopyFrom(const VxCore::UnitInfoEx& source);
    // Equal in every member but the up time.
    bool IsSameAs(const VxCore::UnitInfoEx& source) const;

    const VxCore::UnitInfoEx& GetRecord() const { return m_record; }
    bool IsLive() const { return m_live; }
    void SetLive(bool live) { m_live = live; }
    bool IsOnline() const { return m_record.bOnline; }
    void MarkOffline();

    std::string GetStatusText() const;
    std::string GetOnlineText() const;
    std::string GetIpAddress() const;
    std::string GetConfigurationStateText() const;
    std::string GetFriendlyName() const;
    std::string GetSysName() const;
    std::string GetSysLocation() const;
    std::string GetSysContact() const;
    std::string GetSysDescr() const;
    std::string GetSysUpTime() const;
    std::string GetSysObjectId() const;
    std::string GetSoftwareVersion() const;
    std::string GetHardwareVersion() const;
    std::string GetSubnetText();
    bool GetSoftwareVersionNumbers(int values[4]) const;

private:
    std::string Shown(const char* member) const;

    bool m_live = true;
    VxCore::UnitInfoEx m_record;
};

bool ParseDottedTriple(int values[3], const std::string& text);
// A software version's four numbers ("5.0.3" reads as 5, 0, 3, 0); false
// for an empty text or one of more than four parts.
bool ParseSoftwareVersion(const std::string& text, int values[4]);
bool ParseIpAddress(int values[4], const std::string& text);
std::string FormatSubnet(const std::string& ipAddress);
