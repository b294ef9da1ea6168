#include "server/runtime/ServiceHandles.h"

#include <cerrno>

int CServiceManagerHandle::Open(const char* machine) {
    Close();
    m_openReason.clear();
    if (machine && *machine) {
        m_openReason = "only this machine's service manager can be reached";
        return EHOSTUNREACH;
    }
    auto manager = std::make_unique<fw::service::ServiceManager>();
    if (int err = manager->Open()) {
        m_openReason = manager->Reason();
        return err;
    }
    m_manager = std::move(manager);
    return 0;
}

int CServiceManagerHandle::OpenService(const char* name, CServiceHandle& service) {
    if (!m_manager) return EBADF;
    if (int err = m_manager->OpenService(name ? name : "")) return err;
    service.Close();
    service.m_manager = m_manager.get();
    service.m_name = name;
    return 0;
}

int CServiceHandle::Create(CServiceManagerHandle& manager, const fw::service::ServiceSpec& spec) {
    Close();
    if (!manager.Get()) return EBADF;
    if (int err = manager.Get()->Create(spec)) return err;
    m_manager = manager.Get();
    m_name = spec.name;
    return 0;
}

int CServiceHandle::Stop() { return m_manager ? m_manager->Stop(m_name) : EBADF; }

int CServiceHandle::Start() { return m_manager ? m_manager->Start(m_name) : EBADF; }

int CServiceHandle::QueryStatus(fw::service::State& state) {
    return m_manager ? m_manager->Query(m_name, state) : EBADF;
}

pid_t CServiceHandle::MainPid() { return m_manager ? m_manager->MainPid(m_name) : 0; }

int CServiceHandle::Delete() { return m_manager ? m_manager->Delete(m_name) : EBADF; }

void CServiceHandle::Close() {
    m_manager = nullptr;
    m_name.clear();
}
