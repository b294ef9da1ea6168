#include "server/config/tftp/TftpTransfer.h"

#include <algorithm>

#include "server/config/tftp/AsyncSocket.h"

using tftp_result::Fail;

namespace {
constexpr size_t kMaxReserve = 1u << 20;
}

CTftpTransfer::CTftpTransfer(CTftpSession* session, CAsyncSocket* socket, uint32_t connectionId)
    : m_session(session), m_connectionId(connectionId), m_requestPort(session->remote.GetPort()) {
    m_session->socket = socket;
}

CTftpTransfer::~CTftpTransfer() { delete m_session; }

CResult CTftpTransfer::OnAck() { return CResult(CResult::kError); }
CResult CTftpTransfer::OnData() { return CResult(CResult::kError); }
CResult CTftpTransfer::OnOack() { return CResult(CResult::kError); }
void CTftpTransfer::SendAck(uint16_t) {}
void CTftpTransfer::SendData() {}

void CTftpTransfer::SendPacket(CByteBuffer* packet, int32_t opcode) {
    if (packet == nullptr) return;
    m_session->lastOpcodeSent = opcode;
    if (m_session->socket == nullptr) {
        delete packet;
        return;
    }
    m_session->socket->SendToNow(m_session->remote, packet);
}

CResult CTftpTransfer::SendRequest(int32_t opcode) {
    CResult result(0);
    CByteBuffer* packet = BuildRequestPacket(*m_session, opcode, &result);
    SendPacket(packet, opcode);
    return result;
}

void CTftpTransfer::SendErrorPacket(const CResult& result) { SendPacket(BuildErrorPacket(result), kTftpError); }

void CTftpTransfer::Abort(const CResult& result) {
    m_session->closed = true;
    if (result.GetNumber() > 6000 && m_session->engaged) SendErrorPacket(result);
}

bool CTftpTransfer::CheckPeer(const CSocketAddress& sender) {
    if (!sender.IsSameHost(m_session->remote)) return false;
    if (!m_session->remotePortTaken) {
        if (m_session->blockNumber != 0) return sender.IsEqual(m_session->remote);
        m_session->remote = sender;
        m_session->remotePortTaken = true;
        return true;
    }
    return sender.GetPort() == m_session->remote.GetPort();
}

CResult CTftpTransfer::OnPacket(CByteBuffer* buffer) {
    const CResult result = OnPacket(buffer->GetData(), buffer->GetLength());
    delete buffer;
    return result;
}

CResult CTftpTransfer::OnPacket(const unsigned char* bytes, size_t length) {
    CTftpSession& s = *m_session;
    const uint8_t ticks = s.tickCount;
    const uint8_t interval = s.retransmitInterval;
    s.tickCount = 0;
    s.retransmitInterval = 2;
    m_ignored = false;
    m_socketNote.clear();
    if (s.closed) return CResult(0);
    CResult result(0);
    if (!ParsePacket(s, bytes, length)) {
        result = Fail(tftp_result::kParseFailed);
        SendErrorPacket(result);
    } else {
        switch (s.lastOpcodeReceived) {
        case kTftpData:
            result = OnData();
            break;
        case kTftpAck:
            result = OnAck();
            break;
        case kTftpError:
            result = OnErrorPacket();
            break;
        case kTftpOack:
            result = OnOack();
            break;
        case kTftpRrq:
        case kTftpWrq:
            result = Fail(tftp_result::kSecondRequest);
            SendErrorPacket(result);
            break;
        default:
            result = Fail(tftp_result::kIllegalOperation);
            SendErrorPacket(result);
            break;
        }
    }
    s.receivedPayload = nullptr;
    s.receivedPayloadLength = 0;
    if (m_ignored) {
        // Only progress restarts the clock: duplicates keep the time-out
        // and retransmission where they were.
        s.tickCount = ticks;
        s.retransmitInterval = interval;
    }
    return result;
}

namespace {
// The peer's error text, kept printable and short enough for a log line.
std::string PeerErrorText(const unsigned char* bytes, size_t length) {
    std::string text;
    for (size_t i = 0; i < length && bytes[i] != 0 && text.size() < 200; ++i)
        text.push_back(bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?');
    return text;
}
}  // namespace

CResult CTftpTransfer::OnErrorPacket() {
    CTftpSession& s = *m_session;
    const uint32_t code = s.receivedErrorCode;
    const std::string text = PeerErrorText(s.receivedPayload, s.receivedPayload ? s.receivedPayloadLength : 0);
    m_failureDetail = "the peer answered error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
    if (code == 0 || code > 8) return Fail(tftp_result::kUndefined);
    if ((code == 4 || code == 5 || code == 8) && !s.engaged && s.optionsRequested && !m_retriedWithoutOptions &&
        s.lastOpcodeSent == RequestOpcode()) {
        // The peer refused our options: ask once more without any. The new
        // request may be answered from another port.
        m_retriedWithoutOptions = true;
        s.DropOptions();
        s.remotePortTaken = false;
        s.remote.SetPort(m_requestPort);
        s.tickCount = 0;
        s.retransmitInterval = 2;
        m_failureDetail.clear();
        return SendRequest(RequestOpcode());
    }
    return Fail(tftp_result::FromTftpErrorCode(code));
}

CResult CTftpTransfer::OnTick() {
    CTftpSession& s = *m_session;
    ++s.tickCount;
    if (s.tickCount != s.retransmitInterval) return CResult(0);
    if (s.retransmitInterval < s.timeout) {
        s.retransmitInterval = static_cast<uint8_t>(std::min<unsigned>(s.timeout, 2u * s.retransmitInterval));
        switch (s.lastOpcodeSent) {
        case kTftpRrq:
        case kTftpWrq:
        case kTftpOack:
            return SendRequest(s.lastOpcodeSent);
        case kTftpData:
            SendData();
            break;
        case kTftpAck:
            SendAck(s.blockNumber);
            break;
        default:
            break;
        }
        return CResult(0);
    }
    m_failureDetail = "no answer from " + s.remote.ToString() + " after " + std::to_string(s.tickCount) + " ticks";
    if (!m_socketNote.empty()) m_failureDetail += "; last: " + m_socketNote;
    return Fail(tftp_result::kTimedOut);
}

// Write transfer.

CResult CTftpWriteTransfer::Start() {
    CTftpSession& s = *m_session;
    m_dataLength = s.data != nullptr ? static_cast<uint32_t>(s.data->GetLength()) : 0;
    s.transferSize = m_dataLength;
    // Decided before the request: the peer creates the file on a write
    // request, so a file it may not take must not reach it. A peer that
    // refuses our options takes 512-byte blocks; the answer's block size is
    // checked again.
    uint16_t blockSize = s.blockSize;
    if (s.optionsRequested) blockSize = std::min(blockSize, CTftpSession::kPlainBlockSize);
    const CResult fits = CheckBlockCount(blockSize);
    if (fits.IsFailure()) return fits;
    return SendRequest(kTftpWrq);
}

CResult CTftpWriteTransfer::CheckBlockCount() { return CheckBlockCount(m_session->blockSize); }

CResult CTftpWriteTransfer::CheckBlockCount(uint16_t blockSize) {
    // A full last block is followed by an empty one.
    const uint64_t blocks = blockSize == 0 ? UINT64_MAX : uint64_t{m_dataLength} / blockSize + 1;
    if (blocks <= tftp_result::kMaxBlocks) return CResult(0);
    m_failureDetail = "the file of " + std::to_string(m_dataLength) + " bytes needs " + std::to_string(blocks) +
                      " blocks of " + std::to_string(blockSize) + " bytes; TFTP counts at most " +
                      std::to_string(tftp_result::kMaxBlocks);
    return Fail(tftp_result::kBadFileSize);
}

CResult CTftpWriteTransfer::OnOack() {
    CTftpSession& s = *m_session;
    if (s.engaged) {
        // A repeated answer to the request: the data already flows.
        m_ignored = true;
        return CResult(0);
    }
    // A tsize echo never changes what we send.
    s.transferSize = m_dataLength;
    s.engaged = true;
    const CResult fits = CheckBlockCount();
    if (fits.IsFailure()) return fits;
    s.blockNumber = 1;
    s.lastBlockSent = false;
    SendData();
    return CResult(0);
}

CResult CTftpWriteTransfer::OnAck() {
    CTftpSession& s = *m_session;
    const uint16_t a = s.receivedBlockNumber;
    const uint16_t b = s.blockNumber;
    if (a == b) {
        if (!s.engaged && a == 0) {
            // Plain ACK 0: the peer took no options.
            s.DropOptions();
            s.engaged = true;
            const CResult fits = CheckBlockCount();
            if (fits.IsFailure()) return fits;
        }
        if (s.lastBlockSent && a != 0) return CResult(tftp_result::kCompleted);
        ++s.blockNumber;
        SendData();
        return CResult(0);
    }
    // Any other ACK (a duplicate of an earlier one, or a late one) is
    // ignored: answering it with data would double every later packet (the
    // sorcerer's apprentice fault). A lost block is sent again on time-out.
    m_ignored = true;
    return CResult(0);
}

void CTftpWriteTransfer::SendData() {
    CTftpSession& s = *m_session;
    CByteBuffer* packet = BuildDataPacket(s);
    if (packet == nullptr) return;
    // A short block ends the transfer; a full last block is followed by an
    // empty one, as the peer waits for a short block.
    if (packet->GetLength() - 4 < s.blockSize) s.lastBlockSent = true;
    SendPacket(packet, kTftpData);
}

// Read transfer.

CResult CTftpReadTransfer::Start() { return SendRequest(kTftpRrq); }

CResult CTftpReadTransfer::OnOack() {
    CTftpSession& s = *m_session;
    if (s.blockNumber != 0) {
        m_ignored = true;
        return CResult(0);
    }
    // The announced size is the peer's word: room is made for at most
    // kMaxReserve bytes ahead, the rest grows as the data arrives.
    if (s.transferSizeOption && s.data != nullptr) s.data->Reserve(std::min<size_t>(s.transferSize, kMaxReserve));
    s.engaged = true;
    SendAck(0);
    return CResult(0);
}

CResult CTftpReadTransfer::OnData() {
    CTftpSession& s = *m_session;
    if (s.blockNumber == 0) {
        s.engaged = true;
        if (s.lastOpcodeSent == kTftpRrq) s.DropOptions();
    }
    ++s.blockNumber;
    const uint16_t received = s.receivedBlockNumber;
    if (received < s.blockNumber) {
        --s.blockNumber;
        m_ignored = true;
        return CResult(0);
    }
    if (received > s.blockNumber) {
        --s.blockNumber;
        m_ignored = true;
        SendAck(s.blockNumber);
        return CResult(0);
    }
    if (s.data != nullptr && s.receivedPayloadLength > 0) s.data->Append(s.receivedPayload, s.receivedPayloadLength);
    if (s.receivedPayloadLength >= s.blockSize) {
        SendAck(received);
        return CResult(0);
    }
    const size_t have = s.data != nullptr ? s.data->GetLength() : 0;
    if (s.transferSizeOption && have != s.transferSize) {
        --s.blockNumber;
        if (static_cast<int32_t>(s.blockNumber) == s.lastReaskedBlock) return Fail(tftp_result::kPoorLine);
        s.lastReaskedBlock = s.blockNumber;
        SendAck(s.blockNumber);
        return CResult(0);
    }
    SendAck(received);
    s.engaged = false;
    return CResult(tftp_result::kCompleted);
}

void CTftpReadTransfer::SendAck(uint16_t blockNumber) { SendPacket(BuildAckPacket(blockNumber), kTftpAck); }
