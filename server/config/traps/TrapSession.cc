#include "server/config/traps/TrapSession.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "server/config/traps/TrapDecoding.h"

CTrapSession::CTrapSession()
{
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CTrapSession::~CTrapSession()
{
    Close();
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

bool CTrapSession::OpenTrapPort(uint16_t port)
{
    Settings().trapPort = port;
    PrepareTrapSession(&CTrapSession::ReceivedTrapDispatcher, this);
    // The library binds a listening session to its peer name's port (the
    // local port only marks it as listening): every IPv4 address, this port.
    m_bindName = "udp:0.0.0.0:" + std::to_string(port);
    Record().peername = m_bindName.data();
    if (!Open())
        return false;
    // Room for a burst while the loop catches up: what overflows the socket
    // is lost without a trace. Forced where the process may (the service's
    // capabilities), else as much as the system allows.
    if (netsnmp_transport* transport = snmp_sess_transport(GetHandle()); transport != nullptr && transport->sock >= 0) {
        const int size = kReceiveBuffer;
        if (setsockopt(transport->sock, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
            setsockopt(transport->sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    m_running = true;
    return true;
}

uint16_t CTrapSession::GetLocalPort() const
{
    void* handle = GetHandle();
    if (handle == nullptr)
        return 0;
    netsnmp_transport* transport = snmp_sess_transport(handle);
    if (transport == nullptr || transport->sock < 0)
        return 0;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(transport->sock, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

void CTrapSession::StartTrapListener()
{
    while (m_running.load()) {
        fd_set readSet;
        FD_ZERO(&readSet);
        int count = 0;
        int block = 0;
        timeval timeout{};
        timeout.tv_sec = static_cast<long>(m_waitLimit.count() / 1000);
        timeout.tv_usec = static_cast<long>((m_waitLimit.count() % 1000) * 1000);
        snmp_sess_select_info(GetHandle(), &count, &readSet, &timeout, &block);
        // The wait is always bounded, whatever the library says of blocking.
        if (m_wakeFd >= 0) {
            FD_SET(m_wakeFd, &readSet);
            if (m_wakeFd >= count)
                count = m_wakeFd + 1;
        }
        const int ready = select(count, &readSet, nullptr, nullptr, &timeout);
        if (!m_running.load())
            break;
        if (ready > 0) {
            if (m_wakeFd >= 0 && FD_ISSET(m_wakeFd, &readSet)) {
                uint64_t value = 0;
                (void)!read(m_wakeFd, &value, sizeof value);
                FD_CLR(m_wakeFd, &readSet);
            }
            for (int taken = 0; taken < kReadBatch && m_running.load(); ++taken) {
                if (!ReadDatagram(readSet, taken > 0))
                    break;
            }
        } else if (ready == 0) {
            snmp_sess_timeout(GetHandle());
            OnIdle();
        } else if (errno != EINTR) {
            snmp_log_perror("select");
            // A lasting error must not spin the thread.
            usleep(100 * 1000);
        }
    }
    Close();
    m_endSemaphore.Release();
}

bool CTrapSession::ReadDatagram(fd_set& readSet, bool queuedOnly)
{
    netsnmp_transport* transport = snmp_sess_transport(GetHandle());
    netsnmp_session* session = snmp_sess_session(GetHandle());
    if (transport == nullptr || transport->sock < 0 || session == nullptr || !FD_ISSET(transport->sock, &readSet)) {
        if (!queuedOnly)
            snmp_sess_read(GetHandle(), &readSet);
        return false;
    }
    // The library says nothing of a datagram it cannot parse, nor where it
    // came from: the sender, the datagram's whole length and its first bytes
    // are learnt before it reads.
    sockaddr_in from{};
    socklen_t length = sizeof from;
    unsigned char head[8] = {};
    const ssize_t peeked = recvfrom(transport->sock, head, sizeof head, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC,
                                    reinterpret_cast<sockaddr*>(&from), &length);
    if (peeked < 0 && queuedOnly)
        return false;
    const auto sender = [&] {
        char text[INET_ADDRSTRLEN] = {};
        if (from.sin_family != AF_INET || inet_ntop(AF_INET, &from.sin_addr, text, sizeof text) == nullptr)
            text[0] = '\0';
        return std::string(text);
    };
    if (peeked > static_cast<ssize_t>(fw::traps::kMaxTrapDatagram)) {
        // Parsed, it would cost its thousands of bindings: taken off the
        // socket unread.
        (void)!recv(transport->sock, head, sizeof head, MSG_DONTWAIT);
        OnUnreadableDatagram(fw::traps::kOversizedDatagramReason, sender());
        return true;
    }
    session->s_snmp_errno = 0;
    if (snmp_sess_read(GetHandle(), &readSet) >= 0 || peeked < 0 || session->s_snmp_errno == SNMPERR_BAD_RECVFROM)
        return true;
    OnUnreadableDatagram(
        fw::traps::DescribeUnreadableDatagram(head, std::min(static_cast<size_t>(peeked), sizeof head)), sender());
    return true;
}

void CTrapSession::StopListening()
{
    m_running = false;
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!write(m_wakeFd, &one, sizeof one);
    }
    m_endSemaphore.Wait();
}

int CTrapSession::ReceivedTrapDispatcher(int operation, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic)
{
    auto* self = static_cast<CTrapSession*>(magic);
    if (operation != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE || pdu == nullptr || self == nullptr)
        return 1;
    switch (fw::traps::ClassifyTrapPdu(pdu->command, pdu->version)) {
    case fw::traps::ETrapPduKind::kV1:
        self->ProcessTrapSnmpV1(pdu);
        break;
    case fw::traps::ETrapPduKind::kV2c:
        self->ProcessTrapSnmpV2c(pdu);
        break;
    case fw::traps::ETrapPduKind::kIgnored:
        self->OnIgnoredPdu(pdu);
        break;
    }
    return 1;
}
