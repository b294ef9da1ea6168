#pragma once

#include <string>

#include "VxCore.h"

// A CORBA system exception or an ORB fatal exception met by a remote call
// of the client. Allocated with new and thrown as a pointer; whoever
// catches it shows it and deletes it.
class CCorbaException {
public:
    explicit CCorbaException(const CORBA::SystemException& e);
    explicit CCorbaException(const omniORB::fatalException& e);
    virtual ~CCorbaException() = default;

    bool IsSystem() const { return m_system; }
    bool IsFatal() const { return m_fatal; }
    const std::string& GetText() const { return m_text; }
    // The system exception's repository id ("" for a fatal exception), to
    // tell e.g. OBJECT_NOT_EXIST from TRANSIENT.
    const std::string& GetRepositoryId() const { return m_repositoryId; }

    void Delete() { delete this; }

private:
    bool m_system = false;
    bool m_fatal = false;
    std::string m_text;
    std::string m_repositoryId;
};

// Runs one remote call; a CORBA system exception or an ORB fatal exception
// leaves it as a new CCorbaException thrown by pointer, user exceptions
// pass through unchanged.
template <class F>
decltype(auto) CallRemote(F&& call)
{
    try {
        return call();
    } catch (const CORBA::SystemException& e) {
        throw new CCorbaException(e);
    } catch (const omniORB::fatalException& e) {
        throw new CCorbaException(e);
    }
}

// The ORB keeps its connections to a server: after the server restarted,
// each one it still holds fails the first call made on it. A read-only call
// is made again then, up to as many times as the ORB may hold connections;
// a write only when the server cannot have taken it (the request was not
// sent). A refused or unreachable server is said at once.
constexpr int kStaleConnectionTries = 16;

template <class F>
auto CallPastStaleConnections(F&& call, bool readOnly = true) -> decltype(call())
{
    for (int attempt = 1;; ++attempt) {
        try {
            return call();
        } catch (const CORBA::COMM_FAILURE& e) {
            if (attempt >= kStaleConnectionTries || (!readOnly && e.completed() != CORBA::COMPLETED_NO)) throw;
        } catch (const CORBA::TRANSIENT& e) {
            if (attempt >= kStaleConnectionTries || e.minor() != omni::TRANSIENT_ConnectionClosed ||
                (!readOnly && e.completed() != CORBA::COMPLETED_NO)) {
                throw;
            }
        }
    }
}
