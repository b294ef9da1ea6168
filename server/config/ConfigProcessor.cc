/*
 * Turns a unit's stored line-form configuration into the form needed, either to send it over TFTP
 * or to save it as XML or as a script, and also stores and deletes that configuration. Public
 * methods pack their arguments into a message block. Handlers on the processor's thread unpack
 * them in the same order, so both sides must change together. Saves and deletes block the caller
 * until their handler answers, while a send returns at once. Sends pass on to the TFTP agent's own
 * thread, which owns the data until the client reports the outcome.
 */
#include "server/config/ConfigProcessor.h"

#include <cstdio>

#include <sys/stat.h>

#include "platform/paths/Paths.h"
#include "server/config/MibExclusionTable.h"
#include "server/config/ScriptConversion.h"
#include "server/db/AppDataStore.h"
#include "server/db/UnitCollectionStore.h"
#include "server/runtime/MessageBlock.h"
#include "server/snmp/MacAddress.h"

namespace {

CConfigProcessor* g_processor = nullptr;

// The send is posted and forgotten; the other four are posted with a wait and answered through a
// result.
enum ERequest : int32_t {
    kSendUnitConfigFile = 0,
    kSaveUploadedConfig = 1,
    kDeleteUnitConfigFile = 2,
    kSaveUnitConfig = 3,
    kSaveUnitTgxScript = 4,
};

// These numbers overlap those of ERequest without harm, because the two sets go to different
// threads' queues.
enum EAgentMessage : int32_t {
    kTransferCompleted = 0,
    kTransferFailed = 1,
    kTransferEvent = 2,
    kSendFile = 3,
    kPendingCount = 4,
};

// True for whatever stat() can reach, a directory included, and false for every stat() failure,
// not just a missing file.
bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The key becomes part of file names, so a malformed one is refused before a path is built from
// it. The text is consumed from the message either way.
bool ReadMac(CMessageBlock* message, std::string& mac) { return message->ReadText(mac) && IsValidMacKey(mac.c_str()); }

// A send's outcome travels by address; the reader owns it.
void WriteOutcome(CMessageBlock* block, CSendOutcome done) {
    // An empty function travels as a null pointer, which ReadOutcome() turns back into an empty
    // function, so receivers test `done` before calling it.
    block->WritePointer(done ? new CSendOutcome(std::move(done)) : nullptr);
}

CSendOutcome ReadOutcome(CMessageBlock* message) {
    void* object = nullptr;
    if (!message->ReadPointer(object) || object == nullptr) return nullptr;
    // The heap copy made by WriteOutcome() is freed here once its content has been moved out, so
    // an outcome can be read from a block only once.
    std::unique_ptr<CSendOutcome> done(static_cast<CSendOutcome*>(object));
    return std::move(*done);
}

}  // namespace

// Goes from the MAC key to the unit's record, then by its UNIT_ID to the identity record that
// holds the type's data. `type` is written only after both are found, so a false return leaves it
// untouched.
bool CStoreUnitConfigTypeLookup::FindUnitConfigType(const std::string& macAddress, SUnitConfigType& type) {
    const CUnitCollectionStore* units = CUnitCollectionStore::Instance();
    const CAppDataStore* app = CAppDataStore::Instance();
    if (units == nullptr || app == nullptr || app->GetUnitIdentityTable() == nullptr) return false;
    CUnitCollectionRecord unit;
    if (!units->FindUnit(macAddress, unit)) return false;
    CUnitIdentityRecord identity;
    if (!app->GetUnitIdentityTable()->Find(unit.m_UNIT_ID, identity)) return false;
    type.defaultFileName = identity.m_UNIT_DEFAULT_NAME_CONFIG_FILE;
    type.format = identity.m_UNIT_FORMAT_CONFIG_FILE;
    type.mibVersionId = identity.m_MIB_VERSION_ID;
    return true;
}

SConfigFolders SConfigFolders::FromPaths() {
    return SConfigFolders{fw::paths::CfgFileDir(), fw::paths::DefaultCfgFileDir(), fw::paths::StyleSheetsDir()};
}

// The TFTP agent.

CConfigTftpAgent::CConfigTftpAgent(const STftpClientSettings& settings) : CMessageThread(0, 0xFFFF) {
    SetName("CConfigTftpAgent");
    m_client = std::make_unique<CTftpClient>(this, 255, settings);
}

CConfigTftpAgent::~CConfigTftpAgent() {
    // The client's transfers end first, so no outcome reaches a dying agent.
    m_client.reset();
    RequestStop();
    Join();
}

void CConfigTftpAgent::SendFile(const CSocketAddress& address, const std::string& remoteName, int32_t kind,
                                CChunkBuffer* data, CSendOutcome done) {
    // The field order here is repeated by the reads in OnMessage() and OnRejected(). The data
    // pointer is raw inside the block, so whichever of the two receives the message must take
    // ownership of it.
    auto* block = new CMessageBlock();
    block->WriteField(&address.Raw(), sizeof(sockaddr_in));
    block->WriteText(remoteName);
    block->WriteInt32(kind);
    block->WritePointer(data);
    WriteOutcome(block, std::move(done));
    Post(kSendFile, block);
}

// Calls the outcome stored for this connection, at most once. It is moved out and erased before
// the call, so the list no longer holds it while the callback runs. A connection without a stored
// outcome is ignored, as happens when the sender gave none.
void CConfigTftpAgent::Tell(uint32_t connectionId, const CResult& outcome) {
    for (auto it = m_outcomes.begin(); it != m_outcomes.end(); ++it) {
        if (it->first == connectionId) {
            CSendOutcome done = std::move(it->second);
            m_outcomes.erase(it);
            if (done) done(outcome);
            return;
        }
    }
}

// Only posts a message, so m_transfers and m_outcomes are changed on the agent's thread alone and
// need no lock.
void CConfigTftpAgent::OnTransferCompleted(uint32_t connectionId) {
    auto* block = new CMessageBlock();
    block->WriteInt32(static_cast<int32_t>(connectionId));
    Post(kTransferCompleted, block);
}

void CConfigTftpAgent::OnTransferFailed(const CResult& result, uint32_t connectionId, const std::string& detail) {
    // The detail text goes to the log only; the overload called below passes on just the code and
    // the connection.
    std::fprintf(stderr, "TFTP transfer %u failed: %s%s%s\n", connectionId, result.GetMessage(),
                 detail.empty() ? "" : " ", detail.c_str());
    OnTransferFailed(result, connectionId);
}

void CConfigTftpAgent::OnTransferFailed(const CResult& result, uint32_t connectionId) {
    auto* block = new CMessageBlock();
    // The code goes before the connection id, and OnMessage() reads them in that order.
    block->WriteInt32(static_cast<int32_t>(result.GetCode()));
    block->WriteInt32(static_cast<int32_t>(connectionId));
    Post(kTransferFailed, block);
}

size_t CConfigTftpAgent::GetPendingCount() {
    // The address of this local travels in the query and OnSyncMessage() writes through it, so the
    // query must finish before this method returns. The count stays 0 if nothing answers.
    size_t count = 0;
    PostQuery(kPendingCount, &count);
    return count;
}

// Erasing the entry frees the buffer, so this may run only after the client has finished with the
// transfer.
void CConfigTftpAgent::Release(uint32_t connectionId) {
    for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
        if (it->first == connectionId) {
            m_transfers.erase(it);
            return;
        }
    }
}

void CConfigTftpAgent::OnMessage(int32_t id, CMessageBlock* message) {
    int32_t value = 0;
    switch (id) {
    case kTransferCompleted:
        if (message->ReadInt32(value)) {
            Release(static_cast<uint32_t>(value));
            Tell(static_cast<uint32_t>(value), CResult());
        }
        break;
    case kTransferFailed: {
        int32_t code = 0;
        if (message->ReadInt32(code) && message->ReadInt32(value)) {
            Release(static_cast<uint32_t>(value));
            Tell(static_cast<uint32_t>(value), CResult(static_cast<uint32_t>(code)));
        }
        break;
    }
    case kSendFile: {
        CSocketAddress address;
        uint16_t length = 0;
        std::string name;
        int32_t kind = 0;
        void* data = nullptr;
        // The reads stop at the first failure. The data pointer comes last of these, so it is
        // still null if an earlier field could not be read.
        const bool read = message->ReadField(&address.Raw(), sizeof(sockaddr_in), length) &&
                          message->ReadText(name) && message->ReadInt32(kind) && message->ReadPointer(data);
        // From here the buffer has an owner, and every way out of this case frees it unless it is
        // moved into m_transfers.
        std::unique_ptr<CChunkBuffer> buffer(static_cast<CChunkBuffer*>(data));
        CSendOutcome done = read ? ReadOutcome(message) : nullptr;
        if (!read || kind != 1 || buffer == nullptr) {
            if (done) done(CResult(config_result::kConfigNotFound));
            break;
        }
        uint32_t connectionId = 0;
        // The client gets a plain pointer to the buffer, so the data has to stay alive until the
        // transfer ends.
        const CResult started = m_client->Upload(address, name, buffer.get(), &connectionId, 0);
        if (started.IsSuccess()) {
            // Even a transfer that ends at once is recorded in time: its completion is a message
            // to this same thread, handled only after this case returns. Moving the unique_ptr
            // leaves the buffer itself at the same address.
            m_transfers.emplace_back(connectionId, std::move(buffer));
            if (done) m_outcomes.emplace_back(connectionId, std::move(done));
        } else if (done) {
            // No completion message is expected for a transfer that did not start, so its outcome
            // is told directly and the buffer is freed at the end of the case.
            done(started);
        }
        break;
    }
    default:
        CMessageThread::OnMessage(id, message);
        break;
    }
}

void CConfigTftpAgent::OnSyncMessage(int32_t id, CMessageBlock* message, CResult*) {
    void* out = nullptr;
    if (id == kPendingCount && message->ReadPointer(out)) *static_cast<size_t*>(out) = m_transfers.size();
}

void CConfigTftpAgent::OnRejected(int32_t id, CMessageBlock* message, CBaseObject* object) {
    // A send that never ran still owns its data.
    if (id == kSendFile && message != nullptr) {
        // The fields ahead of the pointer are read just to reach it; their values are not used.
        CSocketAddress address;
        uint16_t length = 0;
        std::string name;
        int32_t kind = 0;
        void* data = nullptr;
        if (message->ReadField(&address.Raw(), sizeof(sockaddr_in), length) && message->ReadText(name) &&
            message->ReadInt32(kind) && message->ReadPointer(data)) {
            delete static_cast<CChunkBuffer*>(data);
            // The sender still hears an outcome, here that the request was not accepted.
            if (CSendOutcome done = ReadOutcome(message)) done(CResult(kNotAccepted));
        }
    }
    CMessageThread::OnRejected(id, message, object);
}

// The processor.

CConfigProcessor::CConfigProcessor(const SConfigFolders& folders, IUnitConfigTypeLookup* lookup,
                                   const SSettings& settings)
    : CMessageThread(0, 0xFFFF), m_folders(folders), m_lookup(lookup), m_settings(settings) {
    // A lookup given by the caller is not owned and must outlive the processor; only the default
    // one is held by m_ownLookup.
    if (m_lookup == nullptr) {
        m_ownLookup = std::make_unique<CStoreUnitConfigTypeLookup>();
        m_lookup = m_ownLookup.get();
    }
    m_agent = std::make_unique<CConfigTftpAgent>(settings.tftp);
    SetName("CConfigProcessor");
    // The processor constructed last is the one GetInstance() returns.
    g_processor = this;
    WinsockStartup();
}

CConfigProcessor::~CConfigProcessor() {
    // Our own thread is joined before the agent is destroyed, because the send handler uses
    // m_agent. Join() is skipped for a thread that never started.
    if (m_started) {
        RequestStop();
        Join();
    }
    m_agent.reset();
    // A processor constructed later may have taken the pointer, and it must not be cleared for
    // that one.
    if (g_processor == this) g_processor = nullptr;
}

CConfigProcessor* CConfigProcessor::GetInstance() { return g_processor; }

bool CConfigProcessor::Start(CSemaphoreObject* agentEnd) {
    // The agent starts first, so that it is running when our thread hands it a send. If either
    // start fails, m_started stays false and neither Stop() nor the destructor waits for our
    // thread.
    if (!m_agent->CThread::Start(agentEnd)) return false;
    m_started = CThread::Start(&m_end);
    return m_started;
}

void CConfigProcessor::Stop() {
    m_agent->Abort();
    Abort();
    // m_end is the semaphore given to our thread in Start(); without a started thread nothing
    // would signal it and the wait would hang.
    if (m_started) m_end.Wait();
}

std::string CConfigProcessor::ConfigPath(const std::string& mac) const { return m_folders.cfgFiles + "/" + mac + ".cfg"; }
// The older naming, with "Mac" before the key: key K gives MacK.cfg here and K.cfg in
// ConfigPath(). Handlers look for it when the current name is absent.
std::string CConfigProcessor::OldConfigPath(const std::string& mac) const {
    return m_folders.cfgFiles + "/Mac" + mac + ".cfg";
}
std::string CConfigProcessor::XmlPath(const std::string& mac) const { return m_folders.cfgFiles + "/" + mac + ".xml"; }
// The suffix keeps the script apart from the configuration file, which has the same key and
// extension.
std::string CConfigProcessor::ScriptPath(const std::string& mac) const {
    return m_folders.cfgFiles + "/" + mac + "_TGX_Script.cfg";
}

// Requests.

void CConfigProcessor::SendUnitConfigFile(const std::string& macAddress, const std::string& ipAddress, int32_t format,
                                          const std::string& defaultFileName, CSendOutcome done) {
    // The reads in OnSendUnitConfigFile() follow this order, with the outcome last.
    auto* block = new CMessageBlock();
    block->WriteText(macAddress);
    block->WriteText(ipAddress);
    block->WriteInt32(format);
    block->WriteText(defaultFileName);
    WriteOutcome(block, std::move(done));
    Post(kSendUnitConfigFile, block);
}

CResult CConfigProcessor::SaveUploadedConfig(const std::string& macAddress, CConfigValueList& values) {
    auto* block = new CMessageBlock();
    block->WriteText(macAddress);
    // The caller's own list is passed by address. That works because the call waits for the
    // handler, which also filters the list in place.
    block->WritePointer(&values);
    return PostAndWait(kSaveUploadedConfig, block);
}

CResult CConfigProcessor::DeleteUnitConfigFile(const std::string& macAddress) {
    auto* block = new CMessageBlock();
    block->WriteText(macAddress);
    return PostAndWait(kDeleteUnitConfigFile, block);
}

CResult CConfigProcessor::SaveUnitConfig(const std::string& macAddress, bool withSnmpSpecific) {
    auto* block = new CMessageBlock();
    block->WriteText(macAddress);
    // The flag is sent as one byte and the handler treats any non-zero value as true.
    const unsigned char flag = withSnmpSpecific ? 1 : 0;
    block->Write(&flag, 1);
    return PostAndWait(kSaveUnitConfig, block);
}

CResult CConfigProcessor::SaveUnitTgxScript(const std::string& macAddress, std::vector<std::string>* warnings) {
    auto* block = new CMessageBlock();
    block->WriteText(macAddress);
    // May be null; the handler then drops the warnings.
    block->WritePointer(warnings);
    return PostAndWait(kSaveUnitTgxScript, block);
}

void CConfigProcessor::OnMessage(int32_t id, CMessageBlock* message) {
    if (id == kSendUnitConfigFile) {
        OnSendUnitConfigFile(message);
        return;
    }
    CMessageThread::OnMessage(id, message);
}

void CConfigProcessor::OnSyncMessage(int32_t id, CMessageBlock* message, CResult* result) {
    switch (id) {
    case kSaveUploadedConfig:
        *result = OnSaveUploadedConfig(message);
        break;
    case kDeleteUnitConfigFile:
        *result = OnDeleteUnitConfigFile(message);
        break;
    case kSaveUnitConfig:
        *result = OnSaveUnitConfig(message);
        break;
    case kSaveUnitTgxScript:
        *result = OnSaveUnitTgxScript(message);
        break;
    // An id not listed here leaves the result as it was passed in.
    default:
        break;
    }
}

// Handlers, on the processor's thread.

std::string CConfigProcessor::GetUnitConfigFilePath(const std::string& mac, const std::string& defaultFileName) {
    // Tries the current name, then the older one, then the type's default. If the older file
    // cannot be renamed, its own path is returned so that it can still be read.
    const std::string current = ConfigPath(mac);
    if (m_store.FileExists(current)) return current;
    const std::string old = OldConfigPath(mac);
    if (m_store.FileExists(old)) return RenameFile(old.c_str(), current.c_str()) ? current : old;
    // A default file name from the database names a file in the defaults
    // folder, nothing else; a failed copy shows later as a file that cannot
    // be read.
    if (fw::paths::IsPlainFileName(defaultFileName)) m_store.CopyFile(m_folders.defaultFiles + "/" + defaultFileName, current);
    // Returned even when no file is there, so callers must handle a failed read.
    return current;
}

void CConfigProcessor::OnSendUnitConfigFile(CMessageBlock* message) {
    std::string mac, ip, defaultName;
    int32_t format = 0;
    const bool read = ReadMac(message, mac) && message->ReadText(ip) && message->ReadInt32(format) &&
                      message->ReadText(defaultName);
    CSendOutcome done = read ? ReadOutcome(message) : nullptr;
    // Captures `done` by reference, so it works only until `done` is moved to the agent at the end
    // of this method.
    auto fail = [&done](uint32_t code) {
        if (done) done(CResult(code));
    };
    if (!read) return;
    CChunkBuffer file(config_form::kChunkSize);
    if (!m_store.ReadFile(GetUnitConfigFilePath(mac, defaultName), file)) return fail(config_result::kConfigNotFound);
    CConfigValueList values;
    m_parser.Parse(file, values);
    // On the heap because the agent keeps it beyond this call; `file` and `values` are needed only
    // here.
    auto form = std::make_unique<CChunkBuffer>(config_form::kChunkSize);
    config_form::WriteConfigValues(values, format, *form, true);
    CSocketAddress address;
    if (!address.Resolve(ip.c_str(), m_settings.tftp.defaultPeerPort)) {
        std::fprintf(stderr, "configuration file for %s not sent: no address for the unit's host \"%s\"\n",
                     mac.c_str(), ip.c_str());
        return fail(CResult::kError + tftp_result::kUnknownHost);
    }
    // Set after the name is resolved, so the configured port applies whatever Resolve() stored.
    address.SetPort(m_settings.tftp.defaultPeerPort);
    // Ownership of the form and the duty to report the outcome both pass to the agent here.
    m_agent->SendFile(address, mac + ".cfg", 1, form.release(), std::move(done));
}

CResult CConfigProcessor::OnSaveUnitConfig(CMessageBlock* message) {
    std::string mac;
    unsigned char flag = 0;
    if (!ReadMac(message, mac) || !message->Read(&flag, 1)) return CResult(config_result::kFormatNotFound);
    SUnitConfigType type;
    // The type is needed for its default file name; its format plays no part, as the saved file is
    // XML for every unit.
    if (!m_lookup->FindUnitConfigType(mac, type)) return CResult(config_result::kFormatNotFound);
    const std::string path = GetUnitConfigFilePath(mac, type.defaultFileName);
    return WriteUnitXmlFile(mac, path, flag != 0);
}

CResult CConfigProcessor::WriteUnitXmlFile(const std::string& mac, const std::string& configPath,
                                           bool templateWanted) {
    CChunkBuffer file(config_form::kChunkSize);
    if (!m_store.FileExists(configPath) || !m_store.ReadFile(configPath, file))
        return CResult(config_result::kConfigNotFound);
    CConfigValueList values;
    m_parser.Parse(file, values);
    // The XML form whatever the unit's own format: only what is sent to a
    // unit takes the assignment form.
    CChunkBuffer form(config_form::kChunkSize);
    // The end element is left out when the template will follow, so the template has to supply it.
    // Otherwise the check for well-formed XML below refuses the result.
    config_form::WriteConfigXml(values, form, !templateWanted);
    const std::string oldXml = m_folders.cfgFiles + "/Mac" + mac + ".xml";
    if (m_store.FileExists(oldXml)) m_store.DeleteFile(oldXml);
    CResult result(0);
    if (templateWanted) {
        CChunkBuffer snmpTemplate(config_form::kChunkSize);
        if (m_store.ReadFile(m_folders.defaultFiles + "/SnmpGenericTemplate.xml", snmpTemplate)) {
            // Appended chunk by chunk directly after the Object lines, inside the element that is
            // still open.
            for (size_t i = 0; i < snmpTemplate.GetChunkCount(); ++i)
                form.Append(snmpTemplate.GetChunk(i)->GetData(), snmpTemplate.GetChunk(i)->GetLength());
        } else {
            // The XML file keeps its Object lines, without an end element.
            result = CResult(config_result::kSnmpSpecificFailed);
        }
    }
    // A file the unit or the style sheet cannot read is not saved (the
    // Object lines alone, when the template is missing, stay as they are:
    // that save reports its failure).
    if (result.IsSuccess()) {
        // The check takes a single string, so the chunks are joined first. A refused form returns
        // before the write, leaving an existing XML file of the current name as it was.
        std::string text, why;
        for (size_t i = 0; i < form.GetChunkCount(); ++i)
            text.append(reinterpret_cast<const char*>(form.GetChunk(i)->GetData()), form.GetChunk(i)->GetLength());
        if (!IsWellFormedXml(text, why)) return CResult(config_result::kSavedFileFailed);
    }
    if (!m_store.WriteWhole(XmlPath(mac), form)) return CResult(config_result::kSavedFileFailed);
    // Can still be kSnmpSpecificFailed here, although the file has been written.
    return result;
}

CResult CConfigProcessor::OnSaveUnitTgxScript(CMessageBlock* message) {
    std::string mac;
    void* out = nullptr;
    // The key is read without ReadMac() so that the warnings pointer is reached, and the caller's
    // list emptied, even when the key is then refused.
    if (!message->ReadText(mac) || !message->ReadPointer(out)) return CResult(config_result::kConfigNotFound);
    auto* callerWarnings = static_cast<std::vector<std::string>*>(out);
    if (callerWarnings != nullptr) callerWarnings->clear();
    if (!IsValidMacKey(mac.c_str())) return CResult(config_result::kConfigNotFound);
    // Uses the current file name only: an older Mac-prefixed file or the type's default is not
    // tried, and a missing file gives kConfigNotFound. The XML file written here is the input of
    // the transformation below.
    CResult result = WriteUnitXmlFile(mac, ConfigPath(mac), false);
    if (result.IsFailure()) return result;

    // The transformation writes beside the script; the script is replaced
    // only by a complete, cleaned result.
    const std::string raw = ScriptPath(mac) + ".xslt";
    std::string why;
    const bool transformed =
        TransformWithStyleSheet(XmlPath(mac), m_folders.styleSheets + "/Sip2TgxStyleSheet.xsl", raw, why);
    CChunkBuffer output(config_form::kChunkSize);
    const bool read = transformed && m_store.ReadFile(raw, output);
    // Deleted after the read but before its result is tested, so the intermediate file is removed
    // on failure as well.
    m_store.DeleteFile(raw);
    if (!read) return CResult(config_result::kScriptFailed);
    std::string text;
    for (size_t i = 0; i < output.GetChunkCount(); ++i)
        text.append(reinterpret_cast<const char*>(output.GetChunk(i)->GetData()), output.GetChunk(i)->GetLength());
    std::vector<std::string> warnings;
    const std::string cleaned = CleanScript(text, warnings);
    if (!m_store.WriteWhole(ScriptPath(mac), cleaned)) return CResult(config_result::kScriptFailed);
    // Handed over only once the script is written; on any earlier failure the caller's list stays
    // empty.
    if (callerWarnings != nullptr) *callerWarnings = std::move(warnings);
    return result;
}

CResult CConfigProcessor::OnSaveUploadedConfig(CMessageBlock* message) {
    std::string mac;
    void* out = nullptr;
    if (!message->ReadText(mac) || !message->ReadPointer(out) || out == nullptr || !IsValidMacKey(mac.c_str()))
        return CResult(config_result::kCreateUploadFailed);
    auto& values = *static_cast<CConfigValueList*>(out);
    SUnitConfigType type;
    // A unit whose type is not found counts as success: nothing is written and the list is not
    // filtered.
    if (!m_lookup->FindUnitConfigType(mac, type)) return CResult(0);
    if (const CMibExclusionTable* exclusions = CMibExclusionTable::GetInstance())
        exclusions->Filter(type.mibVersionId, values);
    // Nothing left to store, perhaps because the filter removed every entry. An existing
    // configuration file is kept rather than replaced by an empty one.
    if (values.empty()) return CResult(0);
    // An older file left in place would come back into use once {MAC}.cfg is deleted, since
    // GetUnitConfigFilePath() would rename it.
    const std::string old = OldConfigPath(mac);
    if (m_store.FileExists(old)) m_store.DeleteFile(old);
    if (!m_store.WriteConfigText(ConfigPath(mac), values)) return CResult(config_result::kCreateUploadFailed);
    return CResult(0);
}

CResult CConfigProcessor::OnDeleteUnitConfigFile(CMessageBlock* message) {
    std::string mac;
    if (!ReadMac(message, mac)) return CResult(config_result::kConfigNotFound);
    const std::string current = ConfigPath(mac);
    // When the current file exists, its deletion alone decides the result; the older name is tried
    // only in its absence.
    if (PathExists(current)) return m_store.DeleteFile(current) ? CResult(0) : CResult(config_result::kDeleteFailed);
    const std::string old = OldConfigPath(mac);
    if (!m_store.FileExists(old)) return CResult(config_result::kConfigNotFound);
    return m_store.DeleteFile(old) ? CResult(0) : CResult(config_result::kDeleteFailed);
}
