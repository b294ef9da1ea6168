/*
 * Loads a MIB module into the net-snmp tree, copies its nodes into records the caller owns, and
 * unloads it again. CMibTreeManager takes the tree lock and runs the sequence; CMibLibrary wraps
 * the net-snmp calls and gathers parser messages through a logging callback. SetMibDirectory has
 * to come first, since loading is refused until the base module has been read. The tree lock is
 * not recursive, so a thread that already holds it must not call the public methods that take it,
 * nor create or destroy the manager.
 */
#include "server/snmp/MibTreeManager.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "server/runtime/Singleton.h"
#include "server/snmp/MibTreeLock.h"
#include "server/snmp/SnmpLibrary.h"

namespace {
const char* const kBaseModule = "SNMPv2-SMI";
const char* const kAnyModule = "ANY";
// unload_module's answer for a module it unloaded.
constexpr int kModuleUnloaded = 1;

bool IsBaseModule(const char* name)
{
    // The length is that of the base module's name, 10 characters, so a longer name with the same
    // beginning does not match.
    return VxCore::CString(name).EqualsBytes(kBaseModule, 10);
}

// Whether the library has indexed the module and read its file.
bool IsModuleRead(const char* name)
{
    // A negative id means the library has no such module. An import count of -1 marks a module
    // whose file is indexed but not read, which differs from 0, a module that was read and imports
    // nothing.
    int id = which_module(name);
    if (id < 0) return false;
    const struct module* module = find_module(id);
    return module != nullptr && module->no_imports != -1;
}
} // namespace

// ---------------------------------------------------------------- CMibLibrary

CMibLibrary::CMibLibrary()
{
    CSnmpLibrary::Initialise();
    CMibTreeWriteGuard tree;
    // The parser keeps descriptions only when asked before it reads.
    snmp_set_save_descriptions(1);
    // Parser complaints go to the loading request, never to a log of the
    // host: the callback keeps those of the thread that loads.
    init_snmp_logging();
    snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, &CMibLibrary::OnLogMessage, this);
    snmp_enable_calllog();
    snmp_disable_syslog();
    snmp_disable_filelog();
    snmp_disable_stderrlog();
}

CMibLibrary::~CMibLibrary()
{
    CMibTreeWriteGuard tree;
    // The final 1 makes the library compare the client argument too, so only the registration made
    // with this object is removed. Without this call the callback would keep a pointer to a
    // deleted object.
    snmp_unregister_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, &CMibLibrary::OnLogMessage, this, 1);
}

int CMibLibrary::OnLogMessage(int, int, void* serverArgument, void* clientArgument)
{
    const auto* message = static_cast<const snmp_log_message*>(serverArgument);
    auto* library = static_cast<CMibLibrary*>(clientArgument);
    if (library != nullptr) library->Record(message != nullptr ? message->msg : nullptr);
    return 1;
}

void CMibLibrary::Record(const char* text)
{
    std::lock_guard<std::mutex> lock(m_messagesLock);
    // The callback is process-wide, so other threads' SNMP messages arrive here as well; the
    // thread check keeps them out of the load's messages.
    if (!m_capturing || m_capturingThread != std::this_thread::get_id()) return;
    m_messages.Add(VxCore::CString(text != nullptr ? text : ""));
}

// Clears the previous load's messages. StopCapture leaves the list in place, which is what lets
// LoadMibTree fetch it after ReadModule has returned.
void CMibLibrary::StartCapture()
{
    std::lock_guard<std::mutex> lock(m_messagesLock);
    m_messages.RemoveAll();
    m_capturing = true;
    m_capturingThread = std::this_thread::get_id();
}

void CMibLibrary::StopCapture()
{
    std::lock_guard<std::mutex> lock(m_messagesLock);
    m_capturing = false;
}

VxCore::CVector<VxCore::CString> CMibLibrary::GetMessages() const
{
    std::lock_guard<std::mutex> lock(m_messagesLock);
    return m_messages;
}

void CMibLibrary::Initialise(const char* directory)
{
    {
        std::lock_guard<std::mutex> lock(m_messagesLock);
        m_messages.RemoveAll();
    }
    if (m_initialised) return;
    // The library was set up with an empty MIB search path (so none of the
    // host's folders is indexed); our folder joins it here, once.
    std::string folder = directory != nullptr ? directory : "";
    netsnmp_set_mib_directory(folder.c_str());
    if (!folder.empty()) add_mibdir(folder.c_str());
    StartCapture();
    read_mib((folder + "/" + kBaseModule + ".txt").c_str());
    StopCapture();
    m_initialised = true;
}

bool CMibLibrary::HasTree() const
{
    const struct tree* head = get_tree_head();
    return head != nullptr && head->child_list != nullptr;
}

bool CMibLibrary::ReadModule(const char* name)
{
    // "ANY" names no file: it asks for whatever the tree holds.
    if (VxCore::CString(name).EqualsBytes(kAnyModule, 3)) return HasTree();
    // Must be asked before read_module, which would make the answer true for a new module as well.
    bool alreadyRead = IsModuleRead(name);
    // The library's error count runs on across loads, so only a difference tells about this one: 3
    // before and 4 after means this module failed, 3 and 3 that it did not.
    int errorsBefore = get_mib_parse_error_count();
    StartCapture();
    const struct tree* head = read_module(name);
    StopCapture();
    // A module that was in the tree beforehand is not parsed again, so the error count says
    // nothing about it, and it is not unloaded here either.
    if (alreadyRead) return head != nullptr;
    bool parsed = head != nullptr && IsModuleRead(name) && get_mib_parse_error_count() == errorsBefore;
    if (!parsed && IsModuleRead(name)) unload_module(name);
    return parsed;
}

void CMibLibrary::CollectImports(const char* name, CImportMap& imports) const
{
    int id = which_module(name);
    if (id < 0) return;
    const struct module* module = find_module(id);
    if (module == nullptr) return;
    // An unread module has a count of -1, so the loop does not run and nothing is collected.
    for (int i = 0; i < module->no_imports; ++i) {
        int importId = module->imports[i].modid;
        const struct module* imported = find_module(importId);
        if (imported == nullptr) continue;
        // The list is kept sorted by module id, so the binary search finds both a duplicate and
        // the place to insert: ids 7, 3, 7 end up as 3, 7.
        auto at = std::lower_bound(imports.begin(), imports.end(), importId,
                                   [](const auto& entry, int key) { return entry.first < key; });
        if (at != imports.end() && at->first == importId) continue;
        imports.insert(at, {importId, VxCore::CString(imported->name != nullptr ? imported->name : "")});
    }
}

bool CMibLibrary::UnloadImports(const CImportMap& imports)
{
    bool ok = true;
    for (const auto& entry : imports) {
        if (IsBaseModule(entry.second.GetText())) continue;
        // A failure is remembered but does not stop the loop, so the remaining imports are still
        // unloaded.
        if (unload_module(entry.second.GetText()) != kModuleUnloaded) ok = false;
    }
    return ok;
}

bool CMibLibrary::UnloadModule(const char* name)
{
    if (IsBaseModule(name)) return true;
    CImportMap imports;
    // Collected before anything is unloaded, while the library still holds this module's import
    // list.
    CollectImports(name, imports);
    bool importsUnloaded = imports.empty() || UnloadImports(imports);
    bool unloaded = unload_module(name) == kModuleUnloaded;
    return unloaded && importsUnloaded;
}

CMibTreeHandle* CMibLibrary::GetTreeHead() const
{
    // The caller deletes the handle. It is only a position, so deleting it leaves the tree alone,
    // and it may hold a null node.
    return new CMibTreeHandle(get_tree_head());
}

// ------------------------------------------------------------ CMibTreeManager

CMibTreeManager::CMibTreeManager() : m_library(new CMibLibrary) {}

CMibTreeManager::~CMibTreeManager()
{
    delete m_library;
}

CMibTreeManager* CMibTreeManager::Instance()
{
    return CSingleton<CMibTreeManager>::Get();
}

void CMibTreeManager::DestroyInstance()
{
    CSingleton<CMibTreeManager>::Destroy();
}

void CMibTreeManager::SetMibDirectory(const char* directory)
{
    {
        std::lock_guard<std::mutex> lock(m_directoryLock);
        if (m_directorySet) return;
        m_directory = directory != nullptr ? directory : "";
        m_directorySet = true;
    }
    // The directory lock is already released here, so GetMibDirectory does not wait for the base
    // module to be parsed. A GetModuleTree call that gets the tree lock first returns
    // kNotInitialised.
    CMibTreeWriteGuard tree;
    m_library->Initialise(directory);
}

VxCore::CString CMibTreeManager::GetMibDirectory() const
{
    std::lock_guard<std::mutex> lock(m_directoryLock);
    return m_directory;
}

VxCore::CVector<VxCore::CString> CMibTreeManager::GetLoadMessages() const
{
    // The shared lock waits for a running load to end, so the list is never seen half filled.
    CMibTreeReadGuard tree;
    return m_loadMessages;
}

CResult CMibTreeManager::GetModuleTree(const VxCore::CString& module, CPointerVector& nodes)
{
    // Held through load, copy and unload, so no reader sees the tree while the module is only
    // partly there. The generation moves on even when the load fails.
    CMibTreeWriteGuard tree;
    m_loadMessages.RemoveAll();
    VxCore::CVector<VxCore::CString> modules;
    modules.Add(module);
    CMibTreeHandle* handle = nullptr;
    CResult result = LoadMibTree(modules, handle);
    // After a failure nothing is appended to nodes and no unload is needed here: ReadModule has
    // already removed a module that did not parse.
    if (result.IsSuccess() && handle != nullptr) {
        CPointerVector others;
        CMibTreeNode* head = nullptr;
        CollectNodes(*handle, module, &head, nodes, others);
        // Children outside the module are deleted below: their slots in the
        // kept nodes become null rather than dangle.
        std::unordered_set<void*> dropped;
        for (int i = 0; i < others.GetCount(); ++i) dropped.insert(others.GetAt(i));
        for (int i = 0; i < nodes.GetCount(); ++i) {
            CPointerVector& children = static_cast<CMibTreeNode*>(nodes.GetAt(i))->GetChildren();
            std::vector<void*> kept;
            // Slots keep their positions: children A, B, C with B dropped become A, null, C. Code
            // that walks the children has to expect null.
            for (int c = 0; c < children.GetCount(); ++c)
                kept.push_back(dropped.count(children.GetAt(c)) != 0 ? nullptr : children.GetAt(c));
            children.RemoveAll();
            for (void* child : kept) children.Add(child);
        }
        for (void* other : dropped) delete static_cast<CMibTreeNode*>(other);
        // Only now may the module go, because the walk above read the library's nodes; the records
        // hold copies and outlive it.
        UnloadModules(modules);
    }
    delete handle;
    return result;
}

CResult CMibTreeManager::LoadMibTree(const VxCore::CVector<VxCore::CString>& modules, CMibTreeHandle*& handle)
{
    handle = nullptr;
    if (!m_library->IsInitialised()) return CResult(MibTreeResult::kNotInitialised);
    CResult result;
    if (!m_library->HasTree()) {
        m_loadMessages.Add("LoadMibTree : ERROR : Could not load MIB\n");
        result = CResult(MibTreeResult::kNoTree);
    } else {
        // One unreadable module does not stop the others; the failure stays in the result because
        // later successes do not reset it.
        for (int i = 0; i < modules.GetCount(); ++i) {
            if (!m_library->ReadModule(modules[i].GetText())) {
                m_loadMessages.Add("LoadMibTree : ERROR : Could not load MIB module\n");
                result = CResult(MibTreeResult::kModuleNotRead);
                continue;
            }
            // Messages are passed on although the module was read: they can be warnings, which do
            // not count as a failure.
            VxCore::CVector<VxCore::CString> messages = m_library->GetMessages();
            if (!messages.IsEmpty()) {
                m_loadMessages.Add("LoadMibTree : Error parsing file\n");
                for (int m = 0; m < messages.GetCount(); ++m) m_loadMessages.Add(messages[m]);
            }
        }
    }
    // Handed out on failure as well, so the caller has to delete the handle whatever the result
    // is.
    handle = m_library->GetTreeHead();
    return result;
}

void CMibTreeManager::CollectNodes(CMibTreeHandle& handle, const VxCore::CString& module, CMibTreeNode** slot,
                                   CPointerVector& moduleNodes, CPointerVector& otherNodes)
{
    struct tree* node = handle.GetNode();
    if (node == nullptr) return;
    // The children are noted first because the recursion moves the shared handle, which is not set
    // back afterwards. For the same reason the record is built before descending.
    std::vector<struct tree*> children;
    for (struct tree* child = node->child_list; child != nullptr; child = child->next_peer)
        children.push_back(child);

    CMibTreeNode* record = handle.BuildNode();
    *slot = record;

    // Nodes that belong to no module count as the requested one's, and ANY claims every node,
    // leaving otherNodes empty.
    bool mine = node->modid == -1 || module == kAnyModule;
    if (!mine) {
        const struct module* owner = find_module(node->modid);
        mine = owner != nullptr && owner->name != nullptr &&
               module.EqualsBytes(owner->name, VxCore::CString::TextLength(owner->name));
    }
    (mine ? moduleNodes : otherNodes).Add(record);

    for (size_t i = 0; i < children.size(); ++i) {
        // Foreign nodes are descended into as well, since the module's own nodes can hang below
        // another module's.
        handle.SetNode(children[i]);
        CMibTreeNode* child = nullptr;
        CollectNodes(handle, module, &child, moduleNodes, otherNodes);
        record->GetChildren().Add(child);
    }
}

bool CMibTreeManager::UnloadModules(const VxCore::CVector<VxCore::CString>& modules)
{
    bool ok = true;
    for (int i = 0; i < modules.GetCount(); ++i)
        if (!m_library->UnloadModule(modules[i].GetText())) ok = false;
    return ok;
}
