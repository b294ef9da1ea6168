#pragma once

#include "platform/service/ServiceManager.h"

#include <memory>
#include <string>

class CServiceHandle;

// What an operation on the service manager came to: 0 or an errno value
// (the ErrorCode of the events), and why it failed in words, naming its
// object (a path, a pid, a tool); the reason is empty after a success.
struct CServiceResult {
    int error = 0;
    std::string reason;
    bool Failed() const { return error != 0; }
};

// A connection to the service manager.
class CServiceManagerHandle {
public:
    CServiceManagerHandle() = default;
    ~CServiceManagerHandle() { Close(); }
    CServiceManagerHandle(const CServiceManagerHandle&) = delete;
    CServiceManagerHandle& operator=(const CServiceManagerHandle&) = delete;

    // Connects (a previous connection is closed first); `machine` must be
    // null: only the local manager exists.
    CServiceResult Open(const char* machine);
    // On success the service handle refers to the named service.
    CServiceResult OpenService(const char* name, CServiceHandle& service);
    void Close() { m_manager.reset(); }
    fw::service::ServiceManager* Get() const { return m_manager.get(); }

private:
    std::unique_ptr<fw::service::ServiceManager> m_manager;
};

class CServiceHandle {
public:
    CServiceHandle() = default;
    ~CServiceHandle() { Close(); }
    CServiceHandle(const CServiceHandle&) = delete;
    CServiceHandle& operator=(const CServiceHandle&) = delete;

    // Installs the service (a previous handle is closed first).
    CServiceResult Create(CServiceManagerHandle& manager, const fw::service::ServiceSpec& spec);
    CServiceResult Stop();
    CServiceResult Start();
    // After a successful start, what it could not tell (its unit does not
    // report readiness); empty otherwise.
    std::string StartNotice() const { return m_manager ? m_manager->Notice() : std::string(); }
    CServiceResult QueryStatus(fw::service::State& state);
    CServiceResult Delete();
    void Close();
    // The service's main process; 0 when none runs or it cannot be told.
    pid_t MainPid();

private:
    friend class CServiceManagerHandle;
    fw::service::ServiceManager* m_manager = nullptr;
    std::string m_name;
};
