#pragma once

#include <mutex>
#include <thread>

#include "common/vxcore/VxString.h"
#include "common/vxcore/VxVector.h"
#include "server/runtime/BaseObject.h"
#include "server/runtime/Result.h"
#include "server/snmp/MibTreeNode.h"

// Result codes of MIB tree loading.
namespace MibTreeResult {
constexpr uint32_t kNotInitialised = 0x80003E8Eu;   // 16014
constexpr uint32_t kNoTree = 0x80003E90u;           // 16016
constexpr uint32_t kModuleNotRead = 0x80003E91u;    // 16017
} // namespace MibTreeResult

// The SNMP library's MIB state: its directory, the base module, module loads
// and unloads, and the parser's messages of the load running right now.
// Every call but the constructor, the destructor and IsInitialised expects
// the caller to hold the MIB tree lock exclusively.
class CMibLibrary {
public:
    CMibLibrary();
    CMibLibrary(const CMibLibrary&) = delete;
    CMibLibrary& operator=(const CMibLibrary&) = delete;
    virtual ~CMibLibrary();

    // Once: indexes the directory's modules and reads SNMPv2-SMI from it.
    void Initialise(const char* directory);
    bool IsInitialised() const { return m_initialised; }
    bool HasTree() const;
    // True when the module was found and parsed without errors (warnings
    // allowed). A module that failed to parse is unloaded again, so the next
    // request reads its file afresh instead of finding half a module.
    bool ReadModule(const char* name);
    // Unloads the module and the modules it imports directly, SNMPv2-SMI
    // never; true when every unload succeeded.
    bool UnloadModule(const char* name);
    VxCore::CVector<VxCore::CString> GetMessages() const;
    CMibTreeHandle* GetTreeHead() const;

    // The library's logging callback (process-wide).
    static int OnLogMessage(int majorId, int minorId, void* serverArgument, void* clientArgument);

private:
    using CImportMap = std::vector<std::pair<int, VxCore::CString>>;

    void CollectImports(const char* name, CImportMap& imports) const;
    bool UnloadImports(const CImportMap& imports);
    // Messages are recorded only between these two calls and only when
    // logged by the thread that called StartCapture.
    void StartCapture();
    void StopCapture();
    void Record(const char* text);

    bool m_initialised = false;
    mutable std::mutex m_messagesLock;
    bool m_capturing = false;
    std::thread::id m_capturingThread;
    VxCore::CVector<VxCore::CString> m_messages;
};

// Single owner of the library's MIB tree: loads a module on demand, copies
// its nodes out, and unloads it again, all under the MIB tree lock held
// exclusively (value and OID printing elsewhere holds it shared).
class CMibTreeManager {
public:
    CMibTreeManager();
    CMibTreeManager(const CMibTreeManager&) = delete;
    CMibTreeManager& operator=(const CMibTreeManager&) = delete;
    virtual ~CMibTreeManager();

    // The process's manager, created on first use.
    static CMibTreeManager* Instance();
    // Deletes the process's manager (shut-down).
    static void DestroyInstance();

    // The first call stores the directory and sets the library up; later
    // calls do nothing.
    void SetMibDirectory(const char* directory);
    VxCore::CString GetMibDirectory() const;

    // Appends the module's nodes (and nodes of no module), parent before
    // children. The caller owns and deletes them.
    CResult GetModuleTree(const VxCore::CString& module, CPointerVector& nodes);
    VxCore::CVector<VxCore::CString> GetLoadMessages() const;

private:
    CResult LoadMibTree(const VxCore::CVector<VxCore::CString>& modules, CMibTreeHandle*& handle);
    void CollectNodes(CMibTreeHandle& handle, const VxCore::CString& module, CMibTreeNode** slot,
                      CPointerVector& moduleNodes, CPointerVector& otherNodes);
    bool UnloadModules(const VxCore::CVector<VxCore::CString>& modules);

    CMibLibrary* m_library;
    mutable std::mutex m_directoryLock;   // the directory is read without the tree lock
    bool m_directorySet = false;
    VxCore::CVector<VxCore::CString> m_loadMessages;
    VxCore::CString m_directory;
};
