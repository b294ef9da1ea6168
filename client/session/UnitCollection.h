#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "VxCore.h"
#include "client/model/Holders.h"
#include "client/session/DocumentPart.h"
#include "client/session/ReadsInFlight.h"
#include "client/session/UnitInfo.h"

// Unit search: pieces separated by "|"; a piece ending in "*" matches a
// prefix, any other piece the whole text, both without regard to ASCII case.
bool MatchesSearchPatterns(const std::string& text, const char* patterns);
bool MatchesSearchPattern(const std::string& text, const char* pattern, int length);

// The document's cache of the server's units: one slot per unit, numbered
// from the first unit number; numbers only grow across reloads, so a number
// never names another unit of the same document. Records are read on first
// use and refreshed by the polling manager.
//
// Lock: one recursive mutex guarding every field, never held across a
// remote call, so that no reader (the windows among them) waits on another's
// call to the server. A record being
// read is "Loading" under the lock, read without it, and stored under it
// only while the record still names that read (CReadsInFlight): a removal,
// a re-read of the list, a refresh that stores, or a newer read meanwhile
// wins. Order: the abstraction collection's lock may be held when this one
// is taken; this one comes before the metadata cache's and the session's.
// The collection never calls the abstraction collection while holding it,
// and reports (unit updates, errors) go to the document's sinks, which never
// block.
class CUnitCollection : public CDocumentPart {
public:
    enum { kFieldMac = 0, kFieldIp = 1, kFieldSysName = 2, kFieldFriendlyName = 3 };

    CUnitCollection() = default;
    CUnitCollection(const CUnitCollection&) = delete;
    CUnitCollection& operator=(const CUnitCollection&) = delete;
    virtual ~CUnitCollection() = default;

    // Reads the unit list anew. Numbers go on from the previous load. A
    // failed load leaves no slots; with swallowErrors false its exception
    // (CCorbaException* or a user exception) reaches the caller.
    bool LoadUnits(bool swallowErrors);
    bool IsLoaded() const;

    // A copy of the unit's record, read from the server when not loaded
    // (force: always; live: when the record was not read live).
    CUnitInfo GetUnitInfo(int unitNumber, bool live, bool force);
    // The record as held now, never read from the server: not loaded while
    // no read has stored one. What the windows draw; a read that stores a
    // record tells them through the unit notifications.
    CUnitInfo GetHeldUnitInfo(int unitNumber);
    // The product of the unit's held record, when both are held; never asks
    // the server.
    bool GetHeldProductInfo(const CUnitId& unit, VxCore::ProductInfo& product);
    // Reads one record into `record`; takes no lock of its own. Why a read
    // failed goes to `failure` when given (an SNMPv3 refusal then too),
    // else an SNMPv3 refusal goes to the error reporter.
    void LoadUnitInfo(const CUnitId& unit, CUnitInfo& record, bool live, std::string* failure = nullptr);
    // Re-reads the unit; true when the record differs from the cached one.
    // `read` receives the record as read (not loaded when the read failed).
    bool RefreshUnit(const CUnitId& unit, bool notify, bool live, CUnitInfo* read = nullptr,
                     std::string* failure = nullptr);
    void MarkUnitOffline(const std::string& mac);

    std::vector<CUnitId> GetUnitIds();
    std::vector<CUnitId> GetUnitIdsExcluding(const std::vector<CUnitId>& excluded);
    bool FindUnitIdByMacAddress(const std::string& mac, CUnitId& unit);
    bool GetUnitIdByNumber(int unitNumber, CUnitId& unit);
    bool IsUnitPresent(int unitNumber, bool requireOnline);
    int GetUnitSlotCount();
    int GetFirstUnitNumber();
    std::string GetUnitFieldText(const CUnitId& unit, int field);
    void FindUnits(int field, const char* patterns, std::vector<CUnitId>& units);
    bool IsUnitTypeSupportingAbstraction(long unitType, const std::string& name);
    void GetUnitsSupportingAbstraction(const std::string& name, std::vector<CUnitId>& units, bool skipKnown);
    void GetUnitsSupportingAbstractions(const std::vector<std::string>& names, std::vector<CUnitId>& units);

    // The unit was added on the server: a new slot, or its old slot back.
    // False (and the existing id) when it is present already.
    bool AddOrUpdateUnit(const std::string& mac, const CUnitInfo& record, CUnitId& unit);
    // The unit was deleted on the server: its slot stays, not present.
    bool RemoveUnit(const CUnitId& unit);
    // Reads the server's unit list and removes, as RemoveUnit does, every
    // present unit it no longer lists (deleted by another client); returns
    // those. Removes nothing when the slots changed while the list was read
    // (a unit added meanwhile is missing from it) or the server refused; a
    // lost connection leaves as CCorbaException*. The lock is not held
    // during the remote call.
    std::vector<CUnitId> RemoveUnitsNotListed();
    // Whether the server still knows the unit's MAC: one small look-up.
    // False also when the server refuses it for another reason; a lost
    // connection leaves as CCorbaException*.
    bool IsUnitListed(const CUnitId& unit);

    // Single-unit operations on the server. A refusal's text goes to
    // `failure` when given, else to the error reporter.
    bool SetFriendlyName(const CUnitId& unit, const std::string& name, std::string* failure = nullptr);
    bool SetSnmpSysInfo(const CUnitId& unit, const std::string& sysName, const std::string& sysLocation,
                        const std::string& sysContact, std::string* failure = nullptr);
    bool UploadConfigFile(const CUnitId& unit, std::string& resultLine);
    // Asks the server for the unit's type; true when it answered. A lost
    // connection leaves as CCorbaException*.
    bool RefreshUnitType(CUnitId& unit);
    void LoadUnitVersion(const std::string& mac, CUnitVersion& version);
    bool GetProductInfo(long productId, VxCore::ProductInfo& product);
    bool GetUnitProductInfo(const CUnitId& unit, VxCore::ProductInfo& product);
    void GetProductNames(std::vector<std::string>& names);
    void GetUnitsOfMibModule(long mibVersion, std::vector<CUnitId>& units);
    // With showError, a refusal's text goes to `failure` when given, else
    // to the error reporter.
    bool GetUnitSnmpPrefs(const std::string& mac, VxCore::UnitSnmpPref& prefs, bool showError,
                          std::string* failure = nullptr);
    bool SetUnitSnmpPrefs(const std::string& mac, const VxCore::UnitSnmpPref& prefs, const std::string& authPassword,
                          const std::string& privPassword, bool showError, std::string* failure = nullptr);
    bool GetSupportedSnmpVersions(long unitType, VxCore::SeqSnmpVersion& versions);
    void GetUnitsWithSameSnmpVersion(const CUnitId& unit, std::vector<CUnitId>& units);

private:
    VxCore::UnitCollectionEx_ptr Module();
    int IndexOf(int unitNumber) const;
    int FindSlot(const std::string& mac) const;
    void Notify(int unitNumber, int code);
    void Report(const std::string& text);
    // Under the lock: the record is to be read again, and its read in
    // flight stores nothing.
    void InvalidateRecord(int index);
    // Under the lock: no slot, not loaded; the next slots get new numbers.
    void StartFromEmpty();
    // To `failure` when given, else to the error reporter.
    void ReportTo(std::string* failure, const std::string& text);
    // Ends the read `ticket` that GetUnitInfo began on a record: while the
    // record still names it, keeps `fresh` when it was read, else leaves the
    // record to be read again.
    void KeepLoaded(int unitNumber, uint64_t ticket, const CUnitInfo* fresh);
    bool SetUnitText(const CUnitId& unit, const char* failureFormat,
                     const std::function<void(VxCore::UnitCollectionEx_ptr)>& call, std::string* failure);

    mutable std::recursive_mutex m_lock;
    std::vector<CUnitId> m_unitIds;
    std::vector<CUnitInfo> m_records;
    std::map<long, VxCore::ProductInfo> m_products;
    int m_firstUnitNumber = 0;
    bool m_loaded = false;
    // Counts loads and additions, which a list read before them misses.
    uint64_t m_additions = 0;
    const CUnitInfo m_emptyRecord;
    // The records' reads in flight, by unit number.
    CReadsInFlight<int> m_reads;
};
