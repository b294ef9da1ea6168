#pragma once

#include "platform/service/ServiceManager.h"

#include <memory>
#include <string>

class CServiceHandle;

// A connection to the service manager. Every operation returns 0 or an
// errno value (the ErrorCode of the events).
class CServiceManagerHandle {
public:
    CServiceManagerHandle() = default;
    ~CServiceManagerHandle() { Close(); }
    CServiceManagerHandle(const CServiceManagerHandle&) = delete;
    CServiceManagerHandle& operator=(const CServiceManagerHandle&) = delete;

    // Connects (a previous connection is closed first); `machine` must be
    // null: only the local manager exists.
    int Open(const char* machine);
    // On success the service handle refers to the named service.
    int OpenService(const char* name, CServiceHandle& service);
    void Close() { m_manager.reset(); }
    fw::service::ServiceManager* Get() const { return m_manager.get(); }
    // Why the last failing operation, through this handle or a service
    // handle it opened, failed: in words, naming its object.
    std::string Reason() const { return m_manager ? m_manager->Reason() : m_openReason; }

private:
    std::unique_ptr<fw::service::ServiceManager> m_manager;
    std::string m_openReason;
};

class CServiceHandle {
public:
    CServiceHandle() = default;
    ~CServiceHandle() { Close(); }
    CServiceHandle(const CServiceHandle&) = delete;
    CServiceHandle& operator=(const CServiceHandle&) = delete;

    // Installs the service (a previous handle is closed first).
    int Create(CServiceManagerHandle& manager, const fw::service::ServiceSpec& spec);
    int Stop();
    int Start();
    int QueryStatus(fw::service::State& state);
    int Delete();
    void Close();
    // The service's main process; 0 when none runs or it cannot be told.
    pid_t MainPid();

private:
    friend class CServiceManagerHandle;
    fw::service::ServiceManager* m_manager = nullptr;
    std::string m_name;
};
