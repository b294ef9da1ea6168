/*
 * Runs one UDP socket on a message thread of its own. Public calls pack their arguments into a
 * message block and post it under an EOrder number; the loop takes the orders off the queue and
 * the handlers carry them out on the socket's thread. Once that thread runs, the descriptor,
 * state, peer and would-block flag change only there, though SendToNow reads the descriptor from
 * the caller's thread. Datagrams and errors go to the owner through its callbacks. Create comes
 * first, then Listen or Connect, because a socket that is merely created is not polled for input.
 */
#include "server/config/tftp/AsyncSocket.h"

#include <fcntl.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "server/runtime/MessageBlock.h"

namespace {

// The number decides which handler must know the order: kConnect is posted plainly and lands in
// OnMessage, kSend and kSendTo carry a buffer and land in OnBoundedMessage, and the rest are
// answered in OnSyncMessage.
enum EOrder : int32_t {
    kCreate = 0,
    kListen = 1,
    kClose = 2,
    kConnect = 3,
    kSend = 4,
    kSendTo = 5,
    kGetOwner = 8,
    kSetCookie = 9,
    kGetCookie = 10,
    kGetLocalAddress = 12,
    kGetState = 13,
};

void WriteAddress(CMessageBlock& block, const CSocketAddress& address) {
    block.WriteField(&address.Raw(), sizeof(sockaddr_in));
}

// The field must be exactly 16 bytes long; a shorter one could leave part of the address unset, so
// it counts as a failure.
bool ReadAddress(CMessageBlock& block, CSocketAddress& address) {
    uint16_t length = 0;
    return block.ReadField(&address.Raw(), sizeof(sockaddr_in), length) && length == sizeof(sockaddr_in);
}

}  // namespace

// Only the eventfd is made here, not the thread. It is non-blocking, so that the read in
// MessageLoop cannot hang when the counter is already zero.
CAsyncSocket::CAsyncSocket(uint32_t cookie, CAsyncSocketOwner* owner)
    : CMessageThread(6, 0xFFFF), m_owner(owner), m_cookie(cookie) {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    SetName("CAsyncSocket");
}

// The flag is a plain bool without a lock, so the calls that lead here must all come from one
// thread.
void CAsyncSocket::EnsureStarted() {
    if (m_threadStarted) return;
    m_threadStarted = true;
    Start();
}

// The thread is joined before DoClose, so that the loop can no longer poll or read the descriptor
// while it is closed here. The eventfd goes last, because OnQueued writes to it for as long as
// messages are queued.
CAsyncSocket::~CAsyncSocket() {
    if (m_threadStarted) {
        RequestStop();
        Join();
    }
    DoClose();
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

// Adds one to the eventfd's counter, which makes poll() return. Wake-ups add up: three orders
// queued in a row leave the counter at 3, and a single read takes it back to 0.
void CAsyncSocket::OnQueued() {
    const uint64_t one = 1;
    if (m_wakeFd >= 0) {
        ssize_t written = ::write(m_wakeFd, &one, sizeof one);
        (void)written;  // a full counter still wakes the loop
    }
}

// Each round polls the eventfd and, when the state allows input, the socket; it handles socket
// events first and then empties the queue. There is no time-out, so every change the loop must
// notice has to arrive as a queued order or a socket event.
void CAsyncSocket::MessageLoop() {
    EnterLoop();
    while (!IsStopFlagSet()) {
        pollfd fds[2] = {};
        fds[0].fd = m_wakeFd;
        fds[0].events = POLLIN;
        nfds_t count = 1;
        const int socket = m_socket;
        if (socket >= 0 && (m_state == DatagramConnected || m_state == DatagramOpen)) {
            fds[1].fd = socket;
            // POLLOUT is asked for only after a send would have blocked. A UDP socket is nearly
            // always writable, so asking each time would make poll() return at once and spin the
            // loop.
            fds[1].events = static_cast<short>(POLLIN | (m_wouldBlock ? POLLOUT : 0));
            count = 2;
        }
        if (::poll(fds, count, -1) < 0) {
            // A signal merely interrupts the wait; any other failure is reported to the owner and
            // ends the loop.
            if (errno == EINTR) continue;
            ReportError(socket_result::kSelectFailed);
            break;
        }
        // Socket events first: a queued close must not leave a stale descriptor.
        if (count == 2 && socket == m_socket) {
            // poll() reports POLLERR without being asked, and a queued ICMP error may come with no
            // datagram at all, so both flags lead to OnReadable.
            if (fds[1].revents & (POLLIN | POLLERR)) OnReadable();
            if ((fds[1].revents & POLLOUT) && m_wouldBlock) {
                m_wouldBlock = false;
                m_owner->OnWritable(m_cookie);
            }
        }
        if (fds[0].revents & POLLIN) {
            // The counter is cleared before the queue is emptied. An order queued during the drain
            // raises it again and wakes the next poll(); clearing it afterwards could lose that
            // wake-up and leave the order waiting.
            uint64_t value = 0;
            ssize_t got = ::read(m_wakeFd, &value, sizeof value);
            (void)got;
            CMessageQueue::SEntry entry;
            while (!IsStopFlagSet() && PopEntry(entry)) Dispatch(entry);
        }
    }
    LeaveLoop();
}

namespace {
// Takes every error the system queued on the socket (ICMP answers, with
// IP_RECVERR); the first one's errno, 0 when none was queued.
int TakeQueuedErrors(int fd) {
    int first = 0;
    // The bound keeps a steady flow of errors from holding the thread here; normally recvmsg()
    // fails first, once the queue is empty.
    for (int i = 0; i < 64; ++i) {
        char data[64];
        char control[512];
        sockaddr_in offender{};
        iovec io{data, sizeof data};
        msghdr header{};
        header.msg_name = &offender;
        header.msg_namelen = sizeof offender;
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        if (::recvmsg(fd, &header, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
            sock_extended_err error{};
            // Copied out rather than cast, so that nothing depends on the alignment of the control
            // data.
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            // Later errors are taken off the queue but not returned: with ECONNREFUSED queued
            // before EHOSTUNREACH the result is ECONNREFUSED.
            if (first == 0) first = static_cast<int>(error.ee_errno);
        }
    }
    return first;
}
}  // namespace

// Reports a queued error, if there is one, and then still tries to receive, since a datagram may
// be waiting behind it. When there was only the error, recvfrom() gives EAGAIN and the new buffer
// is freed without another report. One call takes at most one datagram; poll() returns again for
// the next.
void CAsyncSocket::OnReadable() {
    // A refused port shows as an ICMP error queued on the socket (the socket
    // is not connected: the peer answers from a port of its choice).
    if (const int queued = TakeQueuedErrors(m_socket); queued != 0) {
        if (queued == ECONNREFUSED || queued == ECONNRESET)
            ReportError(socket_result::kConnectionReset);
        else if (queued == EHOSTUNREACH || queued == ENETUNREACH)
            ReportError(socket_result::kHostUnreachable);
    }
    CByteBuffer* buffer = new CByteBuffer(kReceiveSize);
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // With MSG_TRUNC the result is the datagram's real length, even if it was cut: 5000 bytes sent
    // give n = 5000 with 4096 copied, which the check below recognises.
    const ssize_t n = ::recvfrom(m_socket, buffer->GetData(), kReceiveSize, MSG_TRUNC | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
        // Saved first, because delete and the calls after it may change errno.
        const int error = errno;
        delete buffer;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return;
        // Empties the error queue without looking at it, so that the failure reported below does
        // not come up again from the queue in the next round.
        TakeQueuedErrors(m_socket);
        if (error == ECONNRESET || error == ECONNREFUSED)
            ReportError(socket_result::kConnectionReset);
        else if (error == ENETDOWN || error == ETIMEDOUT)
            ReportError(socket_result::kNetworkDown);
        else
            ReportError(socket_result::kReceiveFailed);
        return;
    }
    if (static_cast<size_t>(n) > kReceiveSize) {
        // Cut by the receive buffer: never handed on as a whole datagram.
        delete buffer;
        ReportError(socket_result::kReceiveFailed);
        return;
    }
    CSocketAddress sender;
    sender.Raw() = from;
    // The system does not filter by peer, as connect() is never called on the socket. A connected
    // socket drops other senders here, comparing address and port; in state DatagramOpen every
    // sender passes.
    if (m_state == DatagramConnected && !sender.IsEqual(m_remote)) {
        delete buffer;
        return;
    }
    buffer->SetLength(static_cast<size_t>(n));
    m_owner->OnReceived(m_cookie, buffer, sender);
}

// Makes at most two attempts; the second one's result is returned whatever it is. It uses no
// members, so both the socket's thread and SendToNow's caller can run it.
ssize_t CAsyncSocket::SendDatagram(int fd, const CSocketAddress& to, const CByteBuffer& buffer) {
    for (int attempt = 0;; ++attempt) {
        const ssize_t n = ::sendto(fd, buffer.GetData(), buffer.GetLength(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&to.Raw()), sizeof(sockaddr_in));
        if (n >= 0 || attempt > 0) return n;
        // An earlier datagram's refused port or unreachable host is reported
        // on the next send, which then sends nothing: once more, so that the
        // datagram goes out after all.
        if (errno != ECONNREFUSED && errno != ECONNRESET && errno != EHOSTUNREACH && errno != ENETUNREACH) return n;
    }
}

void CAsyncSocket::ReportError(uint32_t code) { m_owner->OnError(m_cookie, CResult(code)); }

// ENETUNREACH counts as network down here, whereas OnReadable reports it as an unreachable host.
uint32_t CAsyncSocket::MapSendError(int error) {
    switch (error) {
    case ENETDOWN:
    case ENETRESET:
    case ENETUNREACH:
    case ETIMEDOUT:
        return socket_result::kNetworkDown;
    case ECONNRESET:
    case ECONNREFUSED:
        return socket_result::kConnectionReset;
    case EHOSTUNREACH:
        return socket_result::kHostUnreachable;
    case EADDRNOTAVAIL:
        return socket_result::kAddressNotAvailable;
    default:
        return socket_result::kSendFailed;
    }
}

// Takes over the buffer and frees it on every path, whether or not the datagram went out.
void CAsyncSocket::DoSend(const CSocketAddress& to, CByteBuffer* buffer) {
    if (m_socket < 0) {
        delete buffer;
        ReportError(socket_result::kSendFailed);
        return;
    }
    const ssize_t n = SendDatagram(m_socket, to, *buffer);
    // Read before the delete, which may change errno; the value means something only when n is
    // negative.
    const int error = errno;
    delete buffer;
    if (n >= 0) return;
    if (error == EAGAIN || error == EWOULDBLOCK) {
        // Not sent again; the next writable event tells the owner.
        m_wouldBlock = true;
        return;
    }
    ReportError(MapSendError(error));
}

// The block starts with a flag, 1 or 0, and the address follows only after a 1, in the order in
// which Create writes them.
CResult CAsyncSocket::DoCreate(CMessageBlock* message) {
    int32_t hasAddress = 0;
    CSocketAddress local;
    message->ReadInt32(hasAddress);
    if (hasAddress != 0) ReadAddress(*message, local);
    return DoCreate(hasAddress != 0 ? &local : nullptr);
}

// Replaces any socket already held. The old one is closed before the bind, so that the same local
// port can be taken again. On failure the object stays closed, with no descriptor.
CResult CAsyncSocket::DoCreate(const CSocketAddress* given) {
    const CSocketAddress local = given != nullptr ? *given : CSocketAddress(AF_INET, INADDR_ANY, 0);
    DoClose();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return CResult(socket_result::kSocketFailed);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local.Raw()), sizeof(sockaddr_in)) != 0) {
        ::close(fd);
        return CResult(socket_result::kBindFailed);
    }
    // ICMP errors (a refused port) reach an unconnected socket only so.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    m_socket = fd;
    m_state = DatagramCreated;
    return CResult(0);
}

// May be called again on a closed socket and then succeeds. The fields are reset even when close()
// fails, so that the descriptor number, which the system may hand out again, is never closed
// twice.
CResult CAsyncSocket::DoClose() {
    m_state = Closed;
    CResult result(0);
    if (m_socket >= 0 && ::close(m_socket) != 0) result = CResult(socket_result::kCloseFailed);
    m_socket = -1;
    m_remote.Clear();
    m_wouldBlock = false;
    return result;
}

// Connecting only records the peer and changes the state; nothing is sent. UDP has no handshake to
// wait for, so the owner hears at once that it is connected and may write.
void CAsyncSocket::OnMessage(int32_t id, CMessageBlock* message) {
    if (id == kConnect && message != nullptr) {
        CSocketAddress remote;
        if (!ReadAddress(*message, remote)) return;
        m_remote = remote;
        if (m_socket < 0) {
            ReportError(socket_result::kConnectFailed);
            return;
        }
        m_state = DatagramConnected;
        m_owner->OnConnected(m_cookie, m_remote);
        m_owner->OnWritable(m_cookie);
        return;
    }
    CMessageThread::OnMessage(id, message);
}

// Runs on the socket's thread. The query orders carry a pointer to the caller's own variable, and
// the answer is written straight through it, so the type cast to here must match what the public
// getter passes.
void CAsyncSocket::OnSyncMessage(int32_t id, CMessageBlock* message, CResult* result) {
    void* out = nullptr;
    switch (id) {
    case kCreate:
        *result = DoCreate(message);
        break;
    case kListen:
        m_state = DatagramOpen;
        *result = CResult(0);
        break;
    case kClose:
        *result = DoClose();
        break;
    case kGetOwner:
        if (message->ReadPointer(out)) *static_cast<CAsyncSocketOwner**>(out) = m_owner;
        break;
    case kSetCookie: {
        int32_t cookie = 0;
        // Callbacks made from now on carry the new cookie.
        if (message->ReadInt32(cookie)) m_cookie = static_cast<uint32_t>(cookie);
        break;
    }
    case kGetCookie:
        if (message->ReadPointer(out)) *static_cast<uint32_t*>(out) = m_cookie;
        break;
    case kGetLocalAddress: {
        if (!message->ReadPointer(out)) break;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        // Asks the system rather than remembering the address given to Create: after a bind to
        // port 0 only the system knows the port it chose.
        if (m_socket < 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            *result = CResult(socket_result::kLocalAddressFailed);
            break;
        }
        static_cast<CSocketAddress*>(out)->Raw() = local;
        break;
    }
    case kGetState:
        if (message->ReadPointer(out)) *static_cast<int32_t*>(out) = m_state;
        break;
    default:
        break;
    }
}

// The attached object belongs to this method: each path either deletes it or gives it to DoSend,
// which frees it.
void CAsyncSocket::OnBoundedMessage(int32_t id, CMessageBlock* message, CBaseObject* object) {
    CByteBuffer* buffer = dynamic_cast<CByteBuffer*>(object);
    if (buffer == nullptr) {
        delete object;
        return;
    }
    if (id == kSendTo) {
        CSocketAddress to;
        if (!ReadAddress(*message, to)) {
            delete buffer;
            return;
        }
        DoSend(to, buffer);
    } else if (id == kSend) {
        DoSend(m_remote, buffer);
    } else {
        delete buffer;
    }
}

// Closes the socket on its own thread before the base class handles the stop.
void CAsyncSocket::OnStop(CMessageBlock* message) {
    DoClose();
    CMessageThread::OnStop(message);
}

CResult CAsyncSocket::Create(const CSocketAddress* local) {
    // Before the thread runs nothing else touches the socket: no hand-over.
    if (!m_threadStarted) return DoCreate(local);
    auto* block = new CMessageBlock();
    block->WriteInt32(local != nullptr ? 1 : 0);
    if (local != nullptr) WriteAddress(*block, *local);
    return PostAndWait(kCreate, block);
}

// Before the thread runs the state is set directly, and only then is the thread started, so that
// its first poll() already includes the socket.
CResult CAsyncSocket::Listen(uint16_t backlog) {
    if (!m_threadStarted) {
        m_state = DatagramOpen;
        EnsureStarted();
        return CResult(0);
    }
    auto* block = new CMessageBlock();
    block->WriteInt32(backlog);
    return PostAndWait(kListen, block);
}



CResult CAsyncSocket::Close() {
    if (!m_threadStarted) return DoClose();
    return PostAndWait(kClose, new CMessageBlock());
}

// Returns without waiting; the outcome reaches the owner as OnConnected, or as OnError when there
// is no socket.
void CAsyncSocket::Connect(const CSocketAddress& remote) {
    EnsureStarted();
    auto* block = new CMessageBlock();
    WriteAddress(*block, remote);
    Post(kConnect, block);
}

void CAsyncSocket::Send(uint32_t flags, CByteBuffer* buffer) {
    EnsureStarted();
    auto* block = new CMessageBlock();
    block->WriteInt32(static_cast<int32_t>(flags));
    PostBounded(kSend, block, buffer);
}

void CAsyncSocket::SendTo(const CSocketAddress& address, CByteBuffer* buffer) {
    EnsureStarted();
    auto* block = new CMessageBlock();
    WriteAddress(*block, address);
    PostBounded(kSendTo, block, buffer);
}

void CAsyncSocket::SendToNow(const CSocketAddress& address, CByteBuffer* buffer) {
    const int fd = m_socket;
    if (fd >= 0) {
        // The datagram may overtake ones still queued by SendTo, because it does not pass through
        // the queue.
        const ssize_t n = SendDatagram(fd, address, *buffer);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            // Other failures are the transfer's to notice: it times out.
            delete buffer;
            return;
        }
    }
    // The buffer has not been freed on this path, so the queued order takes it over unchanged.
    SendTo(address, buffer);
}

void CAsyncSocket::SetCookie(uint32_t cookie) {
    EnsureStarted();
    auto* block = new CMessageBlock();
    block->WriteInt32(static_cast<int32_t>(cookie));
    PostAndWait(kSetCookie, block);
}

uint32_t CAsyncSocket::GetCookie() {
    EnsureStarted();
    uint32_t cookie = 0;
    PostQuery(kGetCookie, &cookie);
    return cookie;
}

CAsyncSocketOwner* CAsyncSocket::GetOwner() {
    EnsureStarted();
    CAsyncSocketOwner* owner = nullptr;
    PostQuery(kGetOwner, &owner);
    return owner;
}

CResult CAsyncSocket::GetLocalAddress(CSocketAddress& address) {
    EnsureStarted();
    return PostQuery(kGetLocalAddress, &address);
}

int32_t CAsyncSocket::GetState() {
    EnsureStarted();
    // Stays Closed if the query writes no answer.
    int32_t state = Closed;
    PostQuery(kGetState, &state);
    return state;
}
