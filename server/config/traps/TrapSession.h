#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/select.h>

#include "server/runtime/BaseObject.h"
#include "server/snmp/SnmpSession.h"

// The receiving end for the units' traps: an SNMP session bound to the local
// trap port, read by a select loop on the listener's thread. Each SNMPv1 Trap
// in an SNMPv1 message and each SNMPv2-Trap in an SNMPv2c message goes to its
// handler; everything else is dropped unanswered. Derived classes copy what
// they keep: the PDU belongs to the library once the handler returns.
class CTrapSession : public SnmpSession {
public:
    static constexpr std::chrono::milliseconds kDefaultWaitLimit{5000};
    static constexpr int kReceiveBuffer = 8 * 1024 * 1024;

    CTrapSession();
    ~CTrapSession() override;

    // Binds the trap port and opens the session; false (the library's error
    // kept) when the port cannot be had.
    bool OpenTrapPort(uint16_t port);
    // The receive loop; returns once StopListening has been called. Closes
    // the session before it returns. The SNMP library is left initialised:
    // other parts of the server still use it.
    void StartTrapListener();
    // Ends the loop and waits for it. Only after a successful OpenTrapPort.
    void StopListening();

    // Upper bound of one wait of the loop.
    void SetWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }
    // The local UDP port the session is bound to (0 while closed).
    uint16_t GetLocalPort() const;
    bool IsListening() const { return m_running.load(); }

protected:
    virtual void ProcessTrapSnmpV1(netsnmp_pdu* pdu) = 0;
    virtual void ProcessTrapSnmpV2c(netsnmp_pdu* pdu) = 0;
    // A wait of the loop ended with nothing received: a moment for what is
    // due by time alone.
    virtual void OnIdle() {}
    // A PDU that no handler takes (another version or PDU type): dropped
    // unanswered, but not without a word.
    virtual void OnIgnoredPdu(netsnmp_pdu* pdu) { (void)pdu; }
    // A datagram the library could not parse, why, and its sender (empty
    // when not known): nothing reaches the handlers.
    virtual void OnUnreadableDatagram(const std::string& reason, const std::string& source)
    {
        (void)reason;
        (void)source;
    }

    // The callback registered with the library; magic is the session object.
    static int ReceivedTrapDispatcher(int operation, netsnmp_session* session, int requestId, netsnmp_pdu* pdu,
                                      void* magic);

private:
    // Lets the library read one datagram; one it cannot parse is reported.
    // With `queuedOnly`, nothing is read when none is queued (false then).
    bool ReadDatagram(fd_set& readSet, bool queuedOnly);
    // Datagrams read after one wait while more are queued: a burst costs no
    // wait per datagram, and the stop and the library's time-outs still
    // come between batches.
    static constexpr int kReadBatch = 256;

    std::atomic<bool> m_running{false};
    CSemaphoreObject m_endSemaphore{0, 1};
    std::chrono::milliseconds m_waitLimit = kDefaultWaitLimit;
    int m_wakeFd = -1;   // eventfd: StopListening wakes the wait at once
    std::string m_bindName;
};
