/*
 * Gives the MIB tests a private folder of modules, the process-wide manager pointed at it, and
 * owners for what a request returns. Manager() builds the folder on first use, CModuleTree sends
 * one request in its constructor and frees the nodes in its destructor, and IsLoaded asks the
 * net-snmp library directly, so tests can compare the manager's answers with the parser's real
 * state.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "server/snmp/MibTreeLock.h"
#include "server/snmp/MibTreeManager.h"

namespace mibtest {

// A private folder holding the shipped modules and the test modules, made
// once per process (files may be touched by tests) and removed at exit.
inline const std::string& MibFolder() {
    // A static local runs this lambda once, even with several threads calling. If it throws, the
    // next call tries again.
    static const std::string folder = [] {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "fw-mib-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // writable buffer.
        const char* made = mkdtemp(pattern.data());
        if (made == nullptr) throw std::runtime_error("mkdtemp failed");
        std::string path = made;
        // copy_file without options throws when the target exists, so a file name may occur in
        // only one of the two source folders.
        for (const char* source : {FW_SOURCE_DIR "/data/mibs", FW_SOURCE_DIR "/tests/mib/mibs"})
            for (const auto& entry : fs::directory_iterator(source))
                fs::copy_file(entry.path(), fs::path(path) / entry.path().filename());
        static struct Remover {
            std::string path;
            // The error_code overload keeps a failed removal from throwing out of a destructor at
            // exit.
            ~Remover() { std::error_code ignored; std::filesystem::remove_all(path, ignored); }
        } remover{path};
        return path;
    }();
    return folder;
}

// The process's tree manager on MibFolder().
inline CMibTreeManager* Manager() {
    CMibTreeManager* manager = CMibTreeManager::Instance();
    manager->SetMibDirectory(MibFolder().c_str());
    return manager;
}

// The nodes of one request, deleted with it.
struct CModuleTree {
    CResult result;
    CPointerVector nodes;

    CModuleTree(CMibTreeManager* manager, const char* module) {
        result = manager->GetModuleTree(module, nodes);
    }
    ~CModuleTree() {
        for (int i = 0; i < nodes.GetCount(); ++i) delete Node(i);
    }
    int Count() const { return nodes.GetCount(); }
    const CMibTreeNode* Node(int i) const { return static_cast<const CMibTreeNode*>(nodes.GetAt(i)); }
    // Returns the first match or null. The pointer is good only as long as this CModuleTree lives.
    const CMibTreeNode* Find(const char* label) const {
        for (int i = 0; i < Count(); ++i)
            if (Node(i)->GetLabel() == label) return Node(i);
        return nullptr;
    }
    std::vector<std::string> Oids() const {
        std::vector<std::string> oids;
        for (int i = 0; i < Count(); ++i) oids.push_back(Node(i)->GetOid().str());
        return oids;
    }
};

// Whether the library holds the module's definitions right now.
inline bool IsLoaded(const char* module) {
    // Held until return, because both lookups and the field read below touch the library's global
    // module list.
    CMibTreeReadGuard tree;
    int id = which_module(module);
    if (id < 0) return false;
    const struct module* mp = find_module(id);
    // The library can know a module by name without having it loaded, and marks that state with -1
    // here, so a valid id alone proves nothing.
    return mp != nullptr && mp->no_imports != -1;
}

inline std::vector<std::string> Texts(const VxCore::CVector<VxCore::CString>& texts) {
    std::vector<std::string> out;
    for (int i = 0; i < texts.GetCount(); ++i) out.push_back(texts[i].str());
    return out;
}

} // namespace mibtest
