#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/config/ConfigForms.h"
#include "server/config/tftp/TftpClient.h"
#include "server/runtime/MessageThread.h"

// Result codes of the configuration processor.
namespace config_result {
constexpr uint32_t kDeleteFailed = 0x80003b01;
constexpr uint32_t kCreateUploadFailed = 0x80003b02;
constexpr uint32_t kConfigNotFound = 0x80003b03;
constexpr uint32_t kScriptFailed = 0x80003b04;
constexpr uint32_t kFormatNotFound = 0x80003b09;
constexpr uint32_t kSavedFileFailed = 0x80003b0a;
constexpr uint32_t kSnmpSpecificFailed = 0x80003b0b;
}  // namespace config_result

// What the processor needs to know of a unit's type.
struct SUnitConfigType {
    std::string defaultFileName;  // UNIT_DEFAULT_NAME_CONFIG_FILE
    int32_t format = 0;           // UNIT_FORMAT_CONFIG_FILE
    int32_t mibVersionId = 0;     // MIB_VERSION_ID
};

// A unit's type by its MAC key; the server's form reads the unit-collection
// store and the unit types.
class IUnitConfigTypeLookup {
public:
    virtual ~IUnitConfigTypeLookup() = default;
    virtual bool FindUnitConfigType(const std::string& macAddress, SUnitConfigType& type) = 0;
};

class CStoreUnitConfigTypeLookup : public IUnitConfigTypeLookup {
public:
    bool FindUnitConfigType(const std::string& macAddress, SUnitConfigType& type) override;
};

// Where the processor's files live.
struct SConfigFolders {
    std::string cfgFiles;       // the units' files
    std::string defaultFiles;   // unit types' defaults and the SNMP template
    std::string styleSheets;
    // The folders of the process's root (FHS layout or --root).
    static SConfigFolders FromPaths();
};

// The outcome of one send, told on the thread that learnt it.
using CSendOutcome = std::function<void(const CResult&)>;

// The processor's TFTP agent: a thread that starts transfers on the TFTP
// client and keeps each transfer's data until its outcome is known.
class CConfigTftpAgent : public CMessageThread, public CTftpObserver {
public:
    explicit CConfigTftpAgent(const STftpClientSettings& settings);
    ~CConfigTftpAgent() override;

    // Takes the data; kind 1 is a write request. `done` (may be empty) hears
    // the transfer's outcome, or the failure that kept it from starting.
    void SendFile(const CSocketAddress& address, const std::string& remoteName, int32_t kind, CChunkBuffer* data,
                  CSendOutcome done = nullptr);

    void OnTransferCompleted(uint32_t connectionId) override;
    void OnTransferFailed(const CResult& result, uint32_t connectionId) override;
    void OnTransferFailed(const CResult& result, uint32_t connectionId, const std::string& detail) override;

    // Transfers whose data is still kept (asked on the agent's thread).
    size_t GetPendingCount();

protected:
    void OnMessage(int32_t id, CMessageBlock* message) override;
    void OnSyncMessage(int32_t id, CMessageBlock* message, CResult* result) override;
    void OnRejected(int32_t id, CMessageBlock* message, CBaseObject* object) override;

private:
    void Release(uint32_t connectionId);
    void Tell(uint32_t connectionId, const CResult& outcome);

    std::unique_ptr<CTftpClient> m_client;
    std::vector<std::pair<uint32_t, std::unique_ptr<CChunkBuffer>>> m_transfers;
    std::vector<std::pair<uint32_t, CSendOutcome>> m_outcomes;
};

// The server's one worker for the units' configuration files: every file
// operation runs on its thread, one request at a time, in posting order.
class CConfigProcessor : public CMessageThread {
public:
    struct SSettings {
        STftpClientSettings tftp;
    };

    // lookup: null for the store-backed lookup.
    CConfigProcessor(const SConfigFolders& folders, IUnitConfigTypeLookup* lookup = nullptr,
                     const SSettings& settings = SSettings());
    ~CConfigProcessor() override;

    static CConfigProcessor* GetInstance();

    // Starts the agent's thread (with its end semaphore), then our own.
    bool Start(CSemaphoreObject* agentEnd);
    // Aborts both threads (queued requests are dropped) and waits for our own.
    void Stop() override;

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }

    // Asynchronous: the unit's configuration (its file, or a copy of its
    // type's default) to ip:<TFTP port> as "<MAC>.cfg", in the assignment
    // form for format 1 and the XML form otherwise. `done` (may be empty)
    // hears the transfer's outcome, or why it did not start.
    void SendUnitConfigFile(const std::string& macAddress, const std::string& ipAddress, int32_t format,
                            const std::string& defaultFileName, CSendOutcome done = nullptr);
    // The uploaded values, filtered through the MIB exclusion table, as the
    // unit's configuration file; the filter removes entries from the list.
    CResult SaveUploadedConfig(const std::string& macAddress, CConfigValueList& values);
    CResult DeleteUnitConfigFile(const std::string& macAddress);
    CResult SaveUnitConfig(const std::string& macAddress, bool withSnmpSpecific);
    // The warnings of this conversion come back in `warnings` (may be null).
    CResult SaveUnitTgxScript(const std::string& macAddress, std::vector<std::string>* warnings = nullptr);

    // File paths of a unit.
    std::string ConfigPath(const std::string& macAddress) const;
    std::string OldConfigPath(const std::string& macAddress) const;
    std::string XmlPath(const std::string& macAddress) const;
    std::string ScriptPath(const std::string& macAddress) const;
    const SConfigFolders& Folders() const { return m_folders; }

    CConfigTftpAgent& Agent() { return *m_agent; }

protected:
    void OnMessage(int32_t id, CMessageBlock* message) override;
    void OnSyncMessage(int32_t id, CMessageBlock* message, CResult* result) override;

private:
    void OnSendUnitConfigFile(CMessageBlock* message);
    CResult OnSaveUploadedConfig(CMessageBlock* message);
    CResult OnDeleteUnitConfigFile(CMessageBlock* message);
    CResult OnSaveUnitConfig(CMessageBlock* message);
    CResult OnSaveUnitTgxScript(CMessageBlock* message);

    // The unit's line-form file: {MAC}.cfg, else Mac{MAC}.cfg renamed to it,
    // else a copy of the type's default file.
    std::string GetUnitConfigFilePath(const std::string& macAddress, const std::string& defaultFileName);
    CResult WriteUnitXmlFile(const std::string& macAddress, const std::string& configPath, bool templateWanted);

    SConfigFolders m_folders;
    std::unique_ptr<IUnitConfigTypeLookup> m_ownLookup;
    IUnitConfigTypeLookup* m_lookup;
    SSettings m_settings;
    std::unique_ptr<CConfigTftpAgent> m_agent;
    CConfigFileStore m_store;
    CConfigTextParser m_parser;
    CSemaphoreObject m_end{0, 1};
    bool m_started = false;
    bool m_enabled = false;
};
