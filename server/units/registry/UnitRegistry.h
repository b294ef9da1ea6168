#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/db/Records.h"
#include "server/runtime/BaseObject.h"
#include "server/runtime/Result.h"
#include "server/runtime/TextKeyHash.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/SnmpUnitRegistry.h"

// The registry's record of one unit, copied by value in and out.
struct CUnitEntry {
    std::string macAddress;
    int32_t unitTypeId = -1;
    int32_t snmpPrefId = -1;
    std::string ipAddress;
    std::string displayName;
    std::string sysName;
    std::string sysLocation;
    std::string sysDescr;
    std::string sysContact;
    std::string sysUpTime;
    std::string sysObjectId;
    std::string softwareVersion = "Unknown";
    std::string hardwareVersion = "Unknown";
    bool online = true;
    int32_t configStatus = 0;
    int32_t statusDetail = 0;      // kept by the trap-driven download; never stored
    int32_t updateTime = 0;        // seconds since 1970 of the last stamped change
};

using CUnitEntryVector = std::vector<CUnitEntry>;

// What a list of the units needs of each: its type, its MAC address and
// the time of its last stamped change.
struct CUnitKey {
    int32_t unitTypeId = -1;
    std::string macAddress;
    int32_t updateTime = 0;
};

// The managed units, keyed by MAC address (exact comparison) through a hash
// index. Every operation but Instance holds the registry's lock for its whole
// run: shared for reads, so they run in parallel, exclusive for changes. The
// lock is let go while the store writes a unit's row, adds or deletes a
// unit or stores its own preferences (writes of several units then share one
// commit, and a store that does not answer holds up no reader); the unit's
// other writes and its deletion wait for it, and its entry changes only once
// the row is written. Saving a unit with the values its row already holds
// writes nothing (a storm of boot traps saves each unit again and again).
//
// SaveUnitBehind (the traps' save) changes the entry at once and leaves the
// row to a writer thread, as SetUnitSnmpPrefBehind leaves its preferences: a unit's changes meanwhile make one write, and a
// write the store fails (a statement that outlasted its time-out) stays
// pending and is tried again after a pause; the first failure of a run of
// them, and its end, are said once. Lock order: registry, then a store, then
// a table. Nothing the registry calls calls back into it.
class CUnitRegistry : public ISnmpUnitRegistry {
public:
    static constexpr uint32_t kUnitNotFound = 0x80003B0Cu;
    static constexpr uint32_t kBadIndex = 0x80003B0Du;
    static constexpr uint32_t kDefaultPrefNotFound = 0x80003B0Eu;
    static constexpr uint32_t kUnitTypeNotFound = 0x80003B0Fu;
    static constexpr uint32_t kMemoryError = 0x80003B12u;
    static constexpr uint32_t kDatabaseError = 0x80003B13u;
    static constexpr uint32_t kConfigFileNotFound = 0x80003B03u;

    CUnitRegistry();
    CUnitRegistry(const CUnitRegistry&) = delete;
    CUnitRegistry& operator=(const CUnitRegistry&) = delete;
    ~CUnitRegistry() override;

    static CUnitRegistry* Instance();

    // Fills the registry from the unit-collection store, in ascending MAC
    // order; units of unknown or unselected unit types are left out. Throws
    // CDBException when the rows cannot be read.
    void Load();

    void GetUnits(CUnitEntryVector& units);
    CResult GetUnit(const std::string& macAddress, CUnitEntry& entry);
    // The unit's type alone, without copying its entry; 0x80003B0C when unknown.
    CResult GetUnitTypeId(const std::string& macAddress, int32_t& unitTypeId);
    CResult GetUnitSnmpPref(const std::string& macAddress, CUnitEntry& entry,
                            CSnmpPreferences& prefs);
    // The MACs of the units registered at this IP address, in MAC order.
    std::vector<std::string> FindUnitsAtAddress(const std::string& ipAddress);
    // Asked for every received trap: whether any unit is registered at the
    // address, and whether this one is. Both are look-ups, whatever the
    // fleet's size.
    bool HasUnitsAtAddress(const std::string& ipAddress) const;
    bool IsUnitAtAddress(const std::string& macAddress, const std::string& ipAddress) const;
    CResult GetUnitTypeSnmpPref(int32_t unitTypeId, CSnmpPreferences& prefs);
    // Adds or replaces; the entry gets the stamped time (and, when new, the
    // reset state).
    CResult SaveUnit(const std::string& macAddress, CUnitEntry& entry);
    // SaveUnit whose row, for a registered unit, is written behind (see
    // above): never waits on the store for it. A unit that is not registered
    // is added as SaveUnit adds it.
    CResult SaveUnitBehind(const std::string& macAddress, CUnitEntry& entry);
    // How long the writer gathers changes before it writes them, and how
    // long it waits before a failed write is tried again.
    void SetWriteBehindPauses(std::chrono::milliseconds gather, std::chrono::milliseconds retry);
    // Rows changed and not written yet, those of them being written now,
    // and the writes of them that failed so far.
    size_t RowsPending() const;
    size_t RowsBeingWritten() const;
    uint64_t FailedRowWrites() const;
    // Writes what is pending, for at most `bound`, then ends the writer and
    // says which units' rows it could not write; the number of those. Rows
    // saved behind afterwards start it again. The destructor stops it too.
    size_t StopWritingBehind(std::chrono::milliseconds bound);
    CResult DeleteUnit(const std::string& macAddress);
    CResult SetFriendlyName(const std::string& macAddress, const std::string& name);
    CResult SetSnmpSysInfo(const std::string& macAddress, const std::string& sysName,
                           const std::string& sysLocation, const std::string& sysContact);
    // Stores the unit's own preferences (CUnitCollectionStore::SetUnitSnmpPref)
    // and keeps the row's id in the entry, so the next read uses them.
    CResult SetUnitSnmpPref(const std::string& macAddress, CSnmpPrefRecord& preferences);
    // The same written behind, with the unit's row: never waits on the
    // store. Until written the unit is read with the preferences it had.
    CResult SetUnitSnmpPrefBehind(const std::string& macAddress, const CSnmpPrefRecord& preferences);
    // The online state, written to the unit's row as well: a start begins
    // from the last known state.
    CResult StoreUnitOnlineState(const std::string& macAddress, bool online);
    CResult SetUnitState(const std::string& macAddress, bool online) override;
    CResult SetUnitStatus(const std::string& macAddress, int32_t configStatus,
                          int32_t statusDetail) override;
    // Told after a unit was deleted (the SNMP layer closes its sessions).
    void SetRemovalListener(ISnmpUnitRemovalListener* listener) override;
    // The type and MAC of every unit in registry order, without copying
    // whole entries (a large fleet's list would copy every text).
    void GetUnitKeys(std::vector<CUnitKey>& keys);
    // SaveUnit for a registered unit only: 0x80003b0c when the MAC is gone,
    // so a unit deleted meanwhile is never added again.
    CResult ReplaceUnit(const std::string& macAddress, CUnitEntry& entry);
    // Another unit answered at `ipAddress`: the unit with this MAC moves
    // there, online, stamped now, row written; 0x80003b0c when it is gone.
    CResult MoveUnitToAddress(const std::string& macAddress, const std::string& ipAddress);

    // What the SNMP layer reads.
    CResult GetTypeSnmpPref(int32_t unitTypeId, CSnmpPreferences& prefs) override;
    CResult GetSnmpUnit(const std::string& macAddress, CSnmpUnitRecord& unit) override;
    CResult GetSnmpUnitPref(const std::string& macAddress, CSnmpUnitRecord& unit,
                            CSnmpPreferences& prefs) override;
    CResult GetSnmpUnitSharedPref(const std::string& macAddress, CSnmpUnitRecord& unit,
                                  std::shared_ptr<const CSnmpPreferences>& prefs) override;

    static CUnitCollectionRecord ToUnitCollectionRecord(const CUnitEntry& entry);
    static CSnmpPreferences ToPreferences(const CSnmpPrefRecord& row);

protected:
    // The last step of a deletion: the configuration processor removes the
    // unit's configuration file and is waited for. Until the processor
    // exists there is no file to remove.
    virtual CResult DeleteUnitConfigFile(const std::string& macAddress);
    // Seconds since 1970 for the update time.
    virtual int32_t Now() const;

private:
    // Unlocked internals; callers hold m_lock.
    int FindUnitIndex(const std::string& macAddress) const;
    bool UnitTypeKnown(int32_t unitTypeId, CUnitIdentityRecord* identity = nullptr) const;
    CResult TypePreferences(int32_t unitTypeId, CSnmpPreferences& prefs) const;
    CResult CopyOut(const std::string& macAddress, CUnitEntry& entry) const;
    // `rowMatches`: the entry's row was just written.
    CResult CopyIn(const std::string& macAddress, const CUnitEntry& entry, bool rowMatches);
    static bool SameRow(const CUnitEntry& a, const CUnitEntry& b);
    CResult UnitPreferences(const std::string& macAddress, CUnitEntry& entry,
                            CSnmpPreferences& prefs) const;
    // The unit's own preference row when the store has it, else its type's.
    CResult PreferencesOf(int32_t snmpPrefId, int32_t unitTypeId, CSnmpPreferences& prefs) const;
    // Writes the whole row from the entry (database exceptions mapped, the
    // database's reason kept in `why` when given).
    CResult WriteRow(const CUnitEntry& entry, std::string* why = nullptr);
    // Waits (lock let go meanwhile) until no row write of the unit runs.
    void AwaitRowWrite(std::unique_lock<std::shared_mutex>& guard, const std::string& macAddress);
    // WriteRow with the lock let go, after AwaitRowWrite; held again on return.
    CResult WriteRowReleased(std::unique_lock<std::shared_mutex>& guard, const std::string& macAddress,
                             const CUnitEntry& entry, std::string* why = nullptr);
    // A registered unit's whole row written from `entry` (after
    // AwaitRowWrite), then the entry stamped and taken in, and a change of
    // its address said.
    CResult WriteAndTakeIn(std::unique_lock<std::shared_mutex>& guard, const std::string& macAddress,
                           CUnitEntry& entry);
    // Database first: change a copy, write its row, then take it in.
    template <class Change>
    CResult ChangeStored(const std::string& macAddress, Change change);
    // A store call with the lock let go, the unit's other writes held off.
    template <class Fn>
    CResult StoreReleased(std::unique_lock<std::shared_mutex>& guard, const std::string& macAddress, Fn fn);
    // The unit's own preferences stored so (the store gives them their id).
    CResult StorePrefsReleased(std::unique_lock<std::shared_mutex>& guard, const std::string& macAddress,
                               CSnmpPrefRecord& preferences);

    // The rows written behind: the writer's loop, one unit's row, and the
    // unit marked pending (under m_lock).
    void WriteBehindLoop();
    CResult WriteBehind(const std::string& macAddress, std::string& why);
    void MarkPending(const std::string& macAddress);

    // Every address the registry takes for a unit is said with the one it
    // replaces.
    static void LogAddressChange(const std::string& macAddress, const std::string& before, const std::string& after);

    // Points every MAC at its entry's position; rebuilt past a removal.
    void IndexFrom(size_t first);
    // Keeps m_byAddress in step with an entry's address.
    void IndexAddress(std::string_view address, std::string_view mac);
    void UnindexAddress(std::string_view address, std::string_view mac);

    // The IP address among a stored unit's texts.
    static constexpr size_t kAddressText = 1;

    // An entry as the registry keeps it: its texts in one block, so a large
    // fleet costs one allocation per unit instead of one per text.
    struct CStoredUnit {
        static constexpr size_t kTexts = 11;
        std::string texts;
        uint32_t ends[kTexts] = {};
        int32_t unitTypeId = -1;
        int32_t snmpPrefId = -1;
        int32_t configStatus = 0;
        int32_t statusDetail = 0;
        int32_t updateTime = 0;
        bool online = true;
        // The unit's database row holds exactly this entry's row fields (the
        // memory-only changes of state and online flag clear it).
        bool rowMatches = false;

        static CStoredUnit Pack(const CUnitEntry& entry);
        // A unit as its row stores it, packed without an intermediate entry.
        static CStoredUnit FromRow(const CUnitCollectionRecord& row);
        CUnitEntry Unpack() const;
        std::string Text(size_t i) const;
        std::string_view View(size_t i) const;
        std::string_view Mac() const;

    private:
        using TextList = std::array<const std::string*, kTexts>;
        static CStoredUnit PackTexts(const TextList& texts);
    };

    // Puts a packed entry in place of the one at `index`, its address
    // indexed anew when it changed.
    void Place(size_t index, CStoredUnit packed);
    // The entry changed in place by the in-memory setters; null when unknown.
    CStoredUnit* FindStored(const std::string& macAddress);
    // The unit read in place (lock held); kUnitNotFound or kBadIndex.
    CResult StoredUnit(const std::string& macAddress, const CStoredUnit*& stored) const;
    // What the SNMP layer keeps of a unit, without unpacking its other texts.
    static void CopySnmpRecord(const CStoredUnit& stored, CSnmpUnitRecord& unit);

    // Preferences as PreferencesOf worked them out, by preference row and
    // unit type; an entry holds while no cached table has changed since.
    // Read under the shared lock, filled under the exclusive one.
    struct CKnownPreferences {
        uint64_t generation = 0;
        std::shared_ptr<const CSnmpPreferences> prefs;
    };
    static constexpr size_t kKnownPreferencesLimit = 4096;
    static uint64_t PreferenceKey(const CStoredUnit& stored);

    std::vector<CStoredUnit> m_units;
    std::unordered_map<uint64_t, CKnownPreferences> m_knownPreferences;
    std::unordered_map<std::string, size_t, CTextKeyHash> m_index;
    // The MACs registered at each address, in MAC order. Written under
    // m_lock and m_addressLock; read under either. The trap receive thread
    // reads it under m_addressLock alone, which nothing holds across a store
    // call.
    std::unordered_map<std::string, std::vector<std::string>, CTextKeyHash> m_byAddress;
    mutable std::shared_mutex m_lock;
    mutable std::shared_mutex m_addressLock;
    // MACs whose row is being written with the lock let go.
    std::unordered_set<std::string> m_rowWrites;
    std::condition_variable_any m_rowWritten;
    std::atomic<ISnmpUnitRemovalListener*> m_removalListener{nullptr};

    // Rows written behind. m_behindLock comes after m_lock.
    mutable std::mutex m_behindLock;
    std::condition_variable m_behindChanged;
    std::vector<std::string> m_pending;       // in the order first changed
    std::unordered_set<std::string> m_pendingSet;
    // Own preference rows to store with a pending unit's row.
    std::unordered_map<std::string, CSnmpPrefRecord> m_pendingPrefs;
    std::chrono::steady_clock::time_point m_due{};
    std::chrono::steady_clock::time_point m_stopBy{};
    std::chrono::milliseconds m_gather{200};
    std::chrono::milliseconds m_retry{5000};
    size_t m_writing = 0;  // taken from m_pending, being written
    uint64_t m_failedWrites = 0;
    bool m_stopping = false;
    bool m_failing = false;
    std::thread m_writer;
};
