#pragma once

#include <sys/types.h>

#include <cstdint>

#include "server/config/tftp/SocketAddress.h"
#include "server/runtime/Buffers.h"
#include "server/runtime/MessageThread.h"

class CAsyncSocket;

// Result codes of the socket layer.
namespace socket_result {
constexpr uint32_t kSocketFailed = 0x800007D1;
constexpr uint32_t kBindFailed = 0x800007D2;
constexpr uint32_t kConnectFailed = 0x800007D4;
constexpr uint32_t kSendFailed = 0x800007D6;
constexpr uint32_t kReceiveFailed = 0x800007D7;
constexpr uint32_t kCloseFailed = 0x800007D9;
constexpr uint32_t kLocalAddressFailed = 0x400007DB;
constexpr uint32_t kConnectionReset = 0x800007DC;
constexpr uint32_t kHostUnreachable = 0x800007DD;
constexpr uint32_t kAddressNotAvailable = 0x800007DF;
constexpr uint32_t kNetworkDown = 0x800007E0;
constexpr uint32_t kSelectFailed = 0x800007E1;
}  // namespace socket_result

// Receiver of a socket's events, all called on the socket's own thread with
// the owner's cookie first.
class CAsyncSocketOwner {
public:
    virtual ~CAsyncSocketOwner() = default;
    virtual void OnConnected(uint32_t cookie, const CSocketAddress& remote) { (void)cookie, (void)remote; }
    virtual void OnWritable(uint32_t cookie) { (void)cookie; }
    // The buffer passes to the owner.
    virtual void OnReceived(uint32_t cookie, CByteBuffer* buffer, const CSocketAddress& sender) = 0;
    virtual void OnClosed(uint32_t cookie) { (void)cookie; }
    virtual void OnError(uint32_t cookie, const CResult& result) { (void)cookie, (void)result; }
};

// One UDP socket on a thread of its own: orders arrive as messages, and one
// poll() waits for both the queue (through an eventfd) and the socket.
class CAsyncSocket : public CMessageThread {
public:
    enum EState : int32_t {
        Closed = 0,
        DatagramCreated = 1,
        DatagramConnected = 2,
        DatagramOpen = 3,
    };
    static constexpr size_t kReceiveSize = 4096;

    // The thread "CAsyncSocket" starts with the first order that needs it:
    // Create and Listen before it are carried out on the caller's thread.
    CAsyncSocket(uint32_t cookie, CAsyncSocketOwner* owner);
    // Stops the thread and waits for it; the socket is closed.
    ~CAsyncSocket() override;

    // Synchronous: a datagram socket bound to the address (null: any address,
    // port 0). kSocketFailed or kBindFailed.
    CResult Create(const CSocketAddress* local);
    // Synchronous: opens the datagram socket to every sender.
    CResult Listen(uint16_t backlog);
    // Synchronous.
    CResult Close();
    // Plain: only datagrams from this address are delivered afterwards.
    void Connect(const CSocketAddress& remote);
    // Bounded: sends to the connected peer; the buffer is freed afterwards.
    void Send(uint32_t flags, CByteBuffer* buffer);
    // Bounded: sends to the address; the buffer is freed afterwards.
    void SendTo(const CSocketAddress& address, CByteBuffer* buffer);
    // Sends at once on the caller's thread, saving the hand-over to the
    // socket's thread; a send that would block, or one before Create, goes
    // the queued way. Only for the owner, which alone creates and closes
    // the socket (with synchronous orders).
    void SendToNow(const CSocketAddress& address, CByteBuffer* buffer);
    void SetCookie(uint32_t cookie);
    uint32_t GetCookie();
    CAsyncSocketOwner* GetOwner();
    CResult GetLocalAddress(CSocketAddress& address);
    int32_t GetState();

protected:
    void MessageLoop() override;
    void OnMessage(int32_t id, CMessageBlock* message) override;
    void OnSyncMessage(int32_t id, CMessageBlock* message, CResult* result) override;
    void OnBoundedMessage(int32_t id, CMessageBlock* message, CBaseObject* object) override;
    void OnStop(CMessageBlock* message) override;
    void OnQueued() override;

private:
    void EnsureStarted();
    CResult DoCreate(CMessageBlock* message);
    CResult DoCreate(const CSocketAddress* local);
    CResult DoClose();
    void DoSend(const CSocketAddress& to, CByteBuffer* buffer);
    void OnReadable();
    void ReportError(uint32_t code);
    static uint32_t MapSendError(int error);
    // sendto, once more when the failure was an earlier datagram's ICMP
    // answer; errno as sendto leaves it.
    static ssize_t SendDatagram(int fd, const CSocketAddress& to, const CByteBuffer& buffer);

    CAsyncSocketOwner* m_owner;
    uint32_t m_cookie;
    int m_socket = -1;
    int m_wakeFd = -1;
    CSocketAddress m_remote;
    int32_t m_state = Closed;
    bool m_wouldBlock = false;
    bool m_threadStarted = false;  // touched by the owner's thread only
};
