/*
 * Wraps the service manager so that its operations return an errno value with the reason in words.
 * The manager handle owns the connection; a service handle only borrows a pointer to it and keeps
 * the service's name. Open the manager handle first and keep it open while its service handles are
 * in use.
 */
#include "server/runtime/ServiceHandles.h"

#include <cerrno>

namespace {

// The manager keeps why its last operation failed: taken at once, with the
// operation's own result.
CServiceResult ResultOf(int error, const fw::service::ServiceManager& manager) {
    return {error, error ? manager.Reason() : std::string()};
}

CServiceResult NotOpen() { return {EBADF, "the service manager was not opened"}; }

} // namespace

CServiceResult CServiceManagerHandle::Open(const char* machine) {
    Close();
    if (machine && *machine) return {EHOSTUNREACH, "only this machine's service manager can be reached"};
    auto manager = std::make_unique<fw::service::ServiceManager>();
    // ResultOf copies the reason before the local manager is destroyed. m_manager stays null, so
    // the handle counts as not opened.
    if (int err = manager->Open()) return ResultOf(err, *manager);
    m_manager = std::move(manager);
    return {};
}

// A failure leaves `service` bound as it was; it is rebound only after the manager has accepted
// the name.
CServiceResult CServiceManagerHandle::OpenService(const char* name, CServiceHandle& service) {
    if (!m_manager) return NotOpen();
    if (int err = m_manager->OpenService(name ? name : "")) return ResultOf(err, *m_manager);
    service.Close();
    service.m_manager = m_manager.get();
    service.m_name = name;
    return {};
}

// Closes first, so unlike OpenService a failure leaves this handle unbound.
CServiceResult CServiceHandle::Create(CServiceManagerHandle& manager, const fw::service::ServiceSpec& spec) {
    Close();
    if (!manager.Get()) return NotOpen();
    if (int err = manager.Get()->Create(spec)) return ResultOf(err, *manager.Get());
    m_manager = manager.Get();
    m_name = spec.name;
    return {};
}

// The operation runs while the arguments are evaluated, so ResultOf then reads the reason that
// belongs to it.
CServiceResult CServiceHandle::Stop() { return m_manager ? ResultOf(m_manager->Stop(m_name), *m_manager) : NotOpen(); }

CServiceResult CServiceHandle::Start() {
    return m_manager ? ResultOf(m_manager->Start(m_name), *m_manager) : NotOpen();
}

CServiceResult CServiceHandle::QueryStatus(fw::service::State& state) {
    return m_manager ? ResultOf(m_manager->Query(m_name, state), *m_manager) : NotOpen();
}

pid_t CServiceHandle::MainPid() { return m_manager ? m_manager->MainPid(m_name) : 0; }

CServiceResult CServiceHandle::Delete() {
    return m_manager ? ResultOf(m_manager->Delete(m_name), *m_manager) : NotOpen();
}

void CServiceHandle::Close() {
    m_manager = nullptr;
    m_name.clear();
}
