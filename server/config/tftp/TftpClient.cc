/*
 * Runs TFTP uploads and downloads side by side, each with its own UDP socket and connection id, on
 * one timed message thread. Callers' requests and the sockets' callbacks arrive as messages, so
 * the transfer table is changed on that thread alone until the destructor has joined it. A request
 * fills the template, from which a session is made; packets and timer ticks then drive the
 * transfer until it completes or fails, and the observer is told. The connection id doubles as the
 * socket's cookie and leads each event back to its transfer.
 */
#include "server/config/tftp/TftpClient.h"

#include <arpa/inet.h>

#include <cstdio>

#include "server/runtime/MessageBlock.h"

using tftp_result::Fail;

namespace {

// kPacketReceived comes with a buffer through the bounded queue and kSocketError as a plain
// message, both from socket threads; the others are synchronous requests.
enum EMessage : int32_t {
    kSetObserver = 5,
    kStartDownload = 6,
    kReset = 7,
    kStartUpload = 8,
    kPacketReceived = 9,
    kSocketError = 10,
    kCount = 20,
};

}  // namespace

// The thread is started last, when the settings and limits it works with are already in place.
CTftpClient::CTftpClient(CTftpObserver* observer, uint8_t connectionLimit, const STftpClientSettings& settings)
    : CTimedMessageThread(4, settings.tickMs, 100),
      m_settings(settings),
      m_nextLocalPort(settings.firstLocalPort),
      m_connectionLimit(connectionLimit),
      m_observer(observer) {
    SetName("CTftpClient");
    Start();
}

// Reset ends the transfers on the client's own thread while it still runs. After Join no other
// thread uses the table, so whatever is left in it can be closed from here.
CTftpClient::~CTftpClient() {
    Reset();
    RequestStop();
    Join();
    CloseAll(Fail(tftp_result::kShuttingDown));
}

// The fields must be written in the order in which StartTransfer reads them: address, name, data,
// id variable, netascii. Only pointers to the data and the id variable travel; the latter is
// filled before the wait ends. The result tells whether the transfer started, while its end is
// told to the observer.
CResult CTftpClient::PostTransfer(int32_t id, const CSocketAddress& remote, const std::string& fileName,
                                  CChunkBuffer* data, uint32_t* connectionId, uint32_t netascii) {
    auto* block = new CMessageBlock();
    block->WriteField(&remote.Raw(), sizeof(sockaddr_in));
    if (!block->WriteText(fileName)) {
        // The block has not been posted yet, so it must be freed here.
        delete block;
        return Fail(tftp_result::kUndefined);
    }
    block->WritePointer(data);
    block->WritePointer(connectionId);
    block->WriteInt32(static_cast<int32_t>(netascii));
    return PostAndWait(id, block);
}

CResult CTftpClient::Upload(const CSocketAddress& remote, const std::string& fileName, CChunkBuffer* data,
                            uint32_t* connectionId, uint32_t netascii) {
    return PostTransfer(kStartUpload, remote, fileName, data, connectionId, netascii);
}

CResult CTftpClient::StartDownload(const CSocketAddress& remote, const std::string& fileName, CChunkBuffer* data,
                                   uint32_t* connectionId, uint32_t netascii) {
    return PostTransfer(kStartDownload, remote, fileName, data, connectionId, netascii);
}

CResult CTftpClient::SetObserver(CTftpObserver* observer) {
    auto* block = new CMessageBlock();
    block->WritePointer(observer);
    return PostAndWait(kSetObserver, block);
}

CResult CTftpClient::Reset() { return PostAndWait(kReset, new CMessageBlock()); }

size_t CTftpClient::GetTransferCount() {
    size_t count = 0;
    PostQuery(kCount, &count);
    return count;
}

// Called on a socket's thread. It touches no transfer and only passes the packet on, so that the
// table needs no lock.
void CTftpClient::OnReceived(uint32_t cookie, CByteBuffer* buffer, const CSocketAddress& sender) {
    auto* block = new CMessageBlock();
    block->WriteInt32(static_cast<int32_t>(cookie));
    block->WriteField(&sender.Raw(), sizeof(sockaddr_in));
    // Beyond the bounded limit the packet is dropped (message and buffer).
    PostBounded(kPacketReceived, block, buffer);
}

// Called on a socket's thread as well, hence the message instead of a direct look at the table.
void CTftpClient::OnError(uint32_t cookie, const CResult& result) {
    // A datagram too long for the buffer is only lost (its block comes again
    // on time-out).
    if (result.GetCode() == socket_result::kReceiveFailed) return;
    auto* block = new CMessageBlock();
    block->WriteInt32(static_cast<int32_t>(cookie));
    block->WriteInt32(static_cast<int32_t>(result.GetCode()));
    Post(kSocketError, block);
}

void CTftpClient::OnSocketError(CMessageBlock* message) {
    int32_t cookie = 0;
    int32_t code = 0;
    if (!message->ReadInt32(cookie) || !message->ReadInt32(code)) return;
    const int index = FindTransfer(static_cast<uint32_t>(cookie));
    // The transfer may have ended while the message was waiting in the queue.
    if (index < 0) return;
    CTftpTransfer& transfer = *m_transfers[static_cast<size_t>(index)];
    const std::string peer = transfer.Session().remote.ToString();
    // Nothing the socket reports ends a transfer: a refused port or a route
    // that is not there yet may be a unit whose TFTP server is still coming
    // up. The transfer ends by its retransmissions and time-out, which then
    // says what the socket last reported.
    switch (static_cast<uint32_t>(code)) {
    case socket_result::kConnectionReset:
        transfer.NoteSocketError("port refused by " + peer + " (nothing listens there)");
        break;
    case socket_result::kHostUnreachable:
        transfer.NoteSocketError("host " + peer + " is unreachable");
        break;
    case socket_result::kNetworkDown:
        transfer.NoteSocketError("network down on the way to " + peer);
        break;
    default:
        transfer.NoteSocketError("cannot send to " + peer);
        break;
    }
}

void CTftpClient::OnMessage(int32_t id, CMessageBlock* message) {
    if (id == kSocketError)
        OnSocketError(message);
    else
        CTimedMessageThread::OnMessage(id, message);
}

// The id and the detail are copied first, because CloseTransfer destroys the transfer. The
// observer is called last, when the table no longer holds it.
void CTftpClient::FailTransfer(int index, const CResult& result) {
    const uint32_t connectionId = m_transfers[static_cast<size_t>(index)]->GetConnectionId();
    const std::string detail = m_transfers[static_cast<size_t>(index)]->FailureDetail();
    CloseTransfer(index, result);
    if (m_observer != nullptr) m_observer->OnTransferFailed(result, connectionId, detail);
}

void CTftpClient::OnSyncMessage(int32_t id, CMessageBlock* message, CResult* result) {
    switch (id) {
    case kSetObserver: {
        void* observer = nullptr;
        message->ReadPointer(observer);
        m_observer = static_cast<CTftpObserver*>(observer);
        // A null observer is stored all the same, which ends the notifications; the result code
        // tells the caller so.
        if (m_observer == nullptr) *result = Fail(tftp_result::kNoObserver);
        break;
    }
    case kStartDownload:
        *result = StartTransfer(message, false);
        break;
    case kStartUpload:
        *result = StartTransfer(message, true);
        break;
    case kReset:
        CloseAll(Fail(tftp_result::kShuttingDown));
        m_template.Reset();
        m_template.timeout = CTftpSession::kDefaultTimeout;
        m_template.transferSize = 0;
        m_template.blockSize = CTftpSession::kDefaultBlockSize;
        break;
    case kCount: {
        void* out = nullptr;
        if (message->ReadPointer(out)) *static_cast<size_t*>(out) = m_transfers.size();
        break;
    }
    default:
        break;
    }
}

// Reads the request, fills the template, creates the transfer and starts it. A failure at any step
// goes back to the waiting caller as the result, and the observer is not called for it.
CResult CTftpClient::StartTransfer(CMessageBlock* message, bool upload) {
    // Checked before anything is read or created, so a refused request leaves the running
    // transfers and the template untouched.
    if (m_transfers.size() >= m_connectionLimit) return Fail(tftp_result::kTooManyConnections);
    CSocketAddress remote;
    uint16_t length = 0;
    std::string fileName;
    void* data = nullptr;
    void* idVariable = nullptr;
    int32_t netascii = 0;
    if (!message->ReadField(&remote.Raw(), sizeof(sockaddr_in), length) || length != sizeof(sockaddr_in) ||
        !message->ReadText(fileName) || !message->ReadPointer(data) || !message->ReadPointer(idVariable) ||
        !message->ReadInt32(netascii))
        return Fail(tftp_result::kUndefined);
    if (!remote.HasPort()) remote.SetPort(m_settings.defaultPeerPort);
    // No address was made of the name (or none given): said at once, never
    // sent to the broadcast or any address.
    if (remote.Raw().sin_addr.s_addr == htonl(INADDR_NONE) || remote.Raw().sin_addr.s_addr == htonl(INADDR_ANY))
        return Fail(tftp_result::kUnknownHost);
    // The template holds the settings of the next session only; CreateTransfer copies it and then
    // resets it, so each request has to set these fields again.
    m_template.remote = remote;
    m_template.fileName = fileName;
    m_template.data = static_cast<CChunkBuffer*>(data);
    m_template.netascii = netascii != 0 ? 1 : 0;
    m_template.optionsRequested = true;
    m_template.timeoutOption = true;
    m_template.blockSizeOption = true;
    m_template.blockSizeCheck = true;
    if (upload) {
        m_template.transferSizeOption = true;
        // An upload's size is known beforehand and can be announced; without data it is 0.
        m_template.transferSize = m_template.data != nullptr ? static_cast<uint32_t>(m_template.data->GetLength()) : 0;
    }
    uint32_t connectionId = 0;
    const CResult created = CreateTransfer(upload, connectionId);
    if (created.IsFailure()) return created;
    // Written before Start, so the caller's variable holds the id even if starting then fails.
    if (idVariable != nullptr) *static_cast<uint32_t*>(idVariable) = connectionId;
    const int index = FindTransfer(connectionId);
    if (index < 0) return Fail(tftp_result::kNoHandler);
    const CResult started = m_transfers[static_cast<size_t>(index)]->Start();
    if (started.IsFailure()) {
        // Fetched before CloseTransfer destroys the transfer that holds it.
        const std::string detail = m_transfers[static_cast<size_t>(index)]->FailureDetail();
        CloseTransfer(index, started);
        if (!detail.empty()) std::fprintf(stderr, "TFTP transfer of %s refused: %s\n", fileName.c_str(), detail.c_str());
    }
    return started;
}

bool CTftpClient::ConnectionIdInUse(uint32_t id) const { return FindTransfer(id) >= 0; }

// Port 0 is never in use: it is what m_ports records for a transfer whose port the system chose,
// and several may have it at once.
bool CTftpClient::PortInUse(uint16_t port) const {
    for (uint16_t used : m_ports)
        if (used == port && port != 0) return true;
    return false;
}

// Ids go up in steps of two, 7 being followed by 9, and start again at 1 after the last. The loop
// makes enough tries to pass each id of that cycle once; 0 means that all are taken.
uint32_t CTftpClient::TakeConnectionId() {
    for (uint32_t tries = 0; tries <= kLastConnectionId / 2; ++tries) {
        const uint32_t id = m_nextConnectionId;
        m_nextConnectionId = id >= kLastConnectionId ? 1 : id + 2;
        if (!ConnectionIdInUse(id)) return id;
    }
    return 0;
}

// Finds an id and a local port, opens the socket, and enters transfer and port in the table. On
// failure before that, the unique_ptr frees the socket and the table is unchanged.
CResult CTftpClient::CreateTransfer(bool upload, uint32_t& connectionId) {
    connectionId = TakeConnectionId();
    if (connectionId == 0) return Fail(tftp_result::kTooManyConnections);
    auto socket = std::make_unique<CAsyncSocket>(connectionId, this);
    // Starts as a failure, so that the port loop is entered and this result remains if every port
    // is passed over.
    CResult bound(socket_result::kBindFailed);
    uint16_t port = 0;
    if (m_settings.firstLocalPort == 0) {
        CSocketAddress any(AF_INET, INADDR_ANY, 0);
        bound = socket->Create(&any);
    } else {
        // Counts every second port, both ends included: 100 to 110 gives 10 / 2 + 1 = 6 ports, so
        // each is tried once.
        const unsigned span = (m_settings.lastLocalPort - m_settings.firstLocalPort) / 2 + 1;
        // Ports in use by a live transfer, or taken by another program, are
        // passed over.
        for (unsigned tries = 0; tries < span && bound.IsFailure(); ++tries) {
            port = m_nextLocalPort;
            // The sum is an int and cannot wrap: 65534 + 2 is 65536, above any last port, and the
            // search goes back to the first. The position is kept between calls, so a port just
            // released is not the next one tried.
            m_nextLocalPort = port + 2 > m_settings.lastLocalPort ? m_settings.firstLocalPort
                                                                  : static_cast<uint16_t>(port + 2);
            if (PortInUse(port)) continue;
            CSocketAddress local(AF_INET, INADDR_ANY, port);
            bound = socket->Create(&local);
        }
    }
    if (bound.IsFailure()) return bound;
    // Opens the socket to every sender, since a TFTP server answers from a port of its own choice;
    // CheckPeer sorts the senders out later. This also starts the socket's thread. A packet
    // arriving at once is only queued, and is handled after the transfer is in the table.
    socket->Listen(5);
    std::unique_ptr<CTftpTransfer> transfer;
    auto* session = new CTftpSession(m_template);
    if (upload)
        transfer = std::make_unique<CTftpWriteTransfer>(session, socket.release(), connectionId);
    else
        transfer = std::make_unique<CTftpReadTransfer>(session, socket.release(), connectionId);
    // Keeps one transfer's settings from reaching the next.
    m_template.Reset();
    // The tick runs only while there are transfers; CloseTransfer stops it with the last one.
    if (m_transfers.empty()) StartTick();
    // Both vectors share one index, so an entry must be added to or removed from the two together.
    m_transfers.push_back(std::move(transfer));
    m_ports.push_back(port);
    return CResult(0);
}

// The index holds only until the next erase; the connection id is what may be kept for longer.
int CTftpClient::FindTransfer(uint32_t connectionId) const {
    for (size_t i = 0; i < m_transfers.size(); ++i)
        if (m_transfers[i]->GetConnectionId() == connectionId) return static_cast<int>(i);
    return -1;
}

// Aborts the transfer only for a failure, then removes it and its port. Later entries move down by
// one, so indexes found earlier are no longer valid.
void CTftpClient::CloseTransfer(int index, const CResult& result) {
    const auto at = static_cast<size_t>(index);
    if (result.IsFailure()) m_transfers[at]->Abort(result);
    m_transfers.erase(m_transfers.begin() + index);
    m_ports.erase(m_ports.begin() + index);
    if (m_transfers.empty()) StopTick();
}

void CTftpClient::CloseAll(const CResult& result) {
    while (!m_transfers.empty()) CloseTransfer(static_cast<int>(m_transfers.size()) - 1, result);
}

// Hands a packet to its transfer and acts on the result. The buffer is deleted here when the
// packet is dropped, and is left to OnPacket otherwise.
void CTftpClient::OnBoundedMessage(int32_t id, CMessageBlock* message, CBaseObject* object) {
    auto* buffer = dynamic_cast<CByteBuffer*>(object);
    if (id != kPacketReceived || buffer == nullptr) {
        delete object;
        return;
    }
    int32_t cookie = 0;
    CSocketAddress sender;
    uint16_t length = 0;
    if (!message->ReadInt32(cookie) || !message->ReadField(&sender.Raw(), sizeof(sockaddr_in), length)) {
        delete buffer;
        return;
    }
    const auto connectionId = static_cast<uint32_t>(cookie);
    const int index = FindTransfer(connectionId);
    // Drops late packets of a transfer that has already ended, and those from a sender the
    // transfer does not accept.
    if (index < 0 || !m_transfers[static_cast<size_t>(index)]->CheckPeer(sender)) {
        delete buffer;
        return;
    }
    const CResult result = m_transfers[static_cast<size_t>(index)]->OnPacket(buffer);
    // Completion has a result code of its own and is tested before the general failure check, so
    // that it is reported as a success.
    if (result.GetCode() == tftp_result::kCompleted) {
        CloseTransfer(index, result);
        if (m_observer != nullptr) m_observer->OnTransferCompleted(connectionId);
    } else if (result.IsFailure()) {
        FailTransfer(index, result);
    }
}

void CTftpClient::OnTimerTick() {
    for (size_t i = 0; i < m_transfers.size();) {
        const CResult result = m_transfers[i]->OnTick();
        if (result.IsFailure()) {
            FailTransfer(static_cast<int>(i), result);
            // The index stays, because the erase moved the next transfer into this place: if
            // number 1 of three fails, the former number 2 is now number 1 and still gets its
            // tick.
            continue;
        }
        ++i;
    }
}
