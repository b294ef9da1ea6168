#pragma once

#include <string>
#include <vector>

// Keeps the challenge call of a login on the addresses that were checked for
// it. The ORB follows a GIOP location-forward by itself, to any address the
// callback names in its reply; while a confinement is active on a thread,
// a forward reply ends that thread's call instead, and a request about to
// leave for any other host is stopped before it connects.
class CCallbackConfinement {
public:
    // Registers the ORB interceptors; once per process, before the first
    // confinement (later calls do nothing).
    static void Install();

    // Active on the calling thread until destroyed. allowedHosts are numeric
    // hosts in the canonical form of HostOfTcpEndpoint.
    explicit CCallbackConfinement(std::vector<std::string> allowedHosts);
    ~CCallbackConfinement();
    CCallbackConfinement(const CCallbackConfinement&) = delete;
    CCallbackConfinement& operator=(const CCallbackConfinement&) = delete;

    // Whether the call was stopped, and where it was sent: the forward's
    // addresses or the other host ("unknown" when they could not be read).
    bool Refused() const { return m_refused; }
    const std::string& RefusedTarget() const { return m_target; }
    // Whether the call went out on a connection the ORB kept from an earlier
    // call rather than one opened for it.
    bool ReusedConnection() const { return m_reusedConnection; }

    // For the interceptors.
    bool Allows(const std::string& endpoint) const;
    void Refuse(const std::string& target);
    void NoteConnection(bool reused) { m_reusedConnection = reused; }
    static CCallbackConfinement* Current();

private:
    std::vector<std::string> m_allowed;
    CCallbackConfinement* m_outer;
    bool m_refused = false;
    bool m_reusedConnection = false;
    std::string m_target;
};
