/*
 * Holds the state of one TFTP exchange and translates between that state and packets on the wire.
 * The builders read the session and return a new buffer that the caller owns; the parsers check a
 * received packet and write its fields back into the session. CTftpTransfer drives both: it parses
 * a packet, acts on lastOpcodeReceived, then builds the answer from the updated fields. Option
 * flags set while parsing therefore decide what later requests carry and how long later packets
 * may be.
 */
#include "server/config/tftp/TftpSession.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "server/config/tftp/AsyncSocket.h"

namespace tftp_result {

// Codes 1 to 8 map to consecutive message numbers, so 8 becomes 6009, kOptionNegotiation. Zero and
// anything above 8 collapse into kUndefined.
uint32_t FromTftpErrorCode(uint32_t code) {
    if (code == 0 || code > 8) return kUndefined;
    return kUndefined + code;
}

// The mask strips whatever a CResult carries above its low 16 bits before the base is subtracted:
// 6005 gives 4.
uint16_t ToTftpErrorCode(const CResult& result) {
    return static_cast<uint16_t>((result.GetCode() & 0xFFFF) - kUndefined);
}

}  // namespace tftp_result

CTftpSession::CTftpSession() { Reset(); }

// The socket is not copied because each session deletes its own, and a shared pointer would be
// deleted twice. The received payload is dropped too, since it points into a packet buffer the
// session does not own.
CTftpSession::CTftpSession(const CTftpSession& other)
    : fileName(other.fileName),
      transferSize(other.transferSize),
      timeout(other.timeout),
      netascii(other.netascii),
      socket(nullptr),
      remote(other.remote),
      data(other.data),
      optionsRequested(other.optionsRequested),
      blockSize(other.blockSize),
      tickCount(other.tickCount),
      retransmitInterval(other.retransmitInterval),
      blockNumber(other.blockNumber),
      lastOpcodeSent(other.lastOpcodeSent),
      lastReaskedBlock(other.lastReaskedBlock),
      closed(other.closed),
      engaged(other.engaged),
      lastBlockSent(other.lastBlockSent),
      receivedErrorCode(other.receivedErrorCode),
      lastOpcodeReceived(other.lastOpcodeReceived),
      receivedPayload(nullptr),
      receivedPayloadLength(0),
      timeoutOption(other.timeoutOption),
      blockSizeOption(other.blockSizeOption),
      transferSizeOption(other.transferSizeOption),
      blockSizeCheck(other.blockSizeCheck),
      receivedBlockNumber(other.receivedBlockNumber),
      remotePortTaken(other.remotePortTaken) {}

CTftpSession::~CTftpSession() { delete socket; }

// Leaves timeout, netascii and blockSize as they were; on construction those come from the member
// initializers in the class.
void CTftpSession::Reset() {
    fileName.clear();
    transferSize = 0;
    delete socket;
    socket = nullptr;
    remote = CSocketAddress("0.0.0.0", 0);
    data = nullptr;
    optionsRequested = true;
    tickCount = 0;
    // CTftpTransfer::OnTick doubles this up to timeout without restarting tickCount. With a
    // timeout of 32 an unanswered packet is sent again at ticks 2, 4, 8 and 16, and the transfer
    // fails at 32.
    retransmitInterval = 2;
    blockNumber = 0;
    lastOpcodeSent = kTftpNone;
    // Block numbers run from 0 to 65535, so -1 matches none and the first re-ask of a block is not
    // taken for a second one.
    lastReaskedBlock = -1;
    closed = false;
    engaged = false;
    lastBlockSent = false;
    receivedErrorCode = 9;
    lastOpcodeReceived = kTftpNone;
    receivedPayload = nullptr;
    receivedPayloadLength = 0;
    timeoutOption = false;
    blockSizeOption = false;
    transferSizeOption = false;
    blockSizeCheck = false;
    receivedBlockNumber = 0;
    remotePortTaken = false;
}

// With all these flags off, BuildRequestPacket writes a request without options, and
// CTftpTransfer::OnErrorPacket will not retry again.
void CTftpSession::DropOptions() {
    optionsRequested = false;
    timeoutOption = false;
    blockSizeOption = false;
    transferSizeOption = false;
    blockSizeCheck = true;
    blockSize = kPlainBlockSize;
}

namespace {

CByteBuffer* NewPacket(size_t capacity) {
    return new CByteBuffer(capacity < CByteBuffer::kInlineCapacity ? CByteBuffer::kInlineCapacity : capacity);
}

// Network order, high byte first: 1020 is written as 03 FC.
void Append16(CByteBuffer& buffer, uint32_t value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>((value >> 8) & 0xFF),
                                    static_cast<unsigned char>(value & 0xFF)};
    buffer.Append(bytes, 2);
}

// The extra byte copies the terminating zero, which separates the fields of a request.
void AppendText(CByteBuffer& buffer, const char* text) { buffer.Append(text, std::strlen(text) + 1); }

void AppendOption(CByteBuffer& buffer, const char* name, const char* format, long value) {
    // A 64-bit long needs at most 20 characters and the zero, so nothing is cut off.
    char digits[24];
    std::snprintf(digits, sizeof digits, format, value);
    AppendText(buffer, name);
    AppendText(buffer, digits);
}

uint16_t Read16(const unsigned char* bytes) {
    return static_cast<uint16_t>((static_cast<unsigned>(bytes[0]) << 8) | bytes[1]);
}

// Length of the zero-ended text at bytes, or npos when no zero comes first.
size_t TextLength(const unsigned char* bytes, size_t length) {
    const void* zero = std::memchr(bytes, 0, length);
    return zero == nullptr ? std::string::npos : static_cast<size_t>(static_cast<const unsigned char*>(zero) - bytes);
}

}  // namespace

CByteBuffer* BuildRequestPacket(const CTftpSession& session, int32_t opcode, CResult* result) {
    CResult outcome(0);
    if (session.blockSize > CTftpSession::kMaxBlockSize) outcome = tftp_result::Fail(tftp_result::kBadBlockSize);
    if (session.timeout == 0) outcome = tftp_result::Fail(tftp_result::kBadTimeout);
    if (result != nullptr) *result = outcome;
    if (outcome.IsFailure()) return nullptr;
    if (opcode != kTftpRrq && opcode != kTftpWrq && opcode != kTftpOack) return nullptr;
    // Apart from the name, the opcode, zero, mode and three options take at most 55 bytes, so 128
    // leaves room to spare.
    CByteBuffer* packet = NewPacket(session.fileName.size() + 128);
    Append16(*packet, static_cast<uint32_t>(opcode));
    if (opcode != kTftpOack) {
        packet->Append(session.fileName.data(), session.fileName.size());
        packet->AppendByte(0);
        AppendText(*packet, session.netascii != 0 ? "netascii" : "octet");
    }
    // A read request asks for every option unless the peer refused them.
    const bool all = opcode == kTftpRrq && session.optionsRequested;
    // "%lu" keeps sizes of 2 GB and more positive where long has 32 bits.
    if (session.transferSizeOption || all) AppendOption(*packet, "tsize", "%lu", static_cast<long>(session.transferSize));
    if (session.blockSizeOption || all) AppendOption(*packet, "blksize", "%ld", session.blockSize);
    if (session.timeoutOption || all) AppendOption(*packet, "timeout", "%ld", session.timeout);
    return packet;
}

// Changes nothing in the session, so calling it again with the same blockNumber rebuilds the same
// block for a retransmission.
CByteBuffer* BuildDataPacket(const CTftpSession& session) {
    if (session.blockNumber == 0) return nullptr;
    // Blocks count from 1. With 512-byte blocks and 1300 bytes, block 3 starts at 1024 and carries
    // 276. With exactly 1024 bytes, block 3 is empty, which is the short block that ends the
    // transfer.
    const size_t offset = static_cast<size_t>(session.blockSize) * (session.blockNumber - 1u);
    size_t count = 0;
    if (offset < session.transferSize) count = std::min<size_t>(session.blockSize, session.transferSize - offset);
    CByteBuffer* packet = NewPacket(count + 4);
    Append16(*packet, kTftpData);
    Append16(*packet, session.blockNumber);
    if (count > 0 && session.data != nullptr) session.data->CopyTo(*packet, offset, count);
    return packet;
}

CByteBuffer* BuildAckPacket(uint16_t blockNumber) {
    CByteBuffer* packet = NewPacket(4);
    Append16(*packet, kTftpAck);
    Append16(*packet, blockNumber);
    return packet;
}

CByteBuffer* BuildErrorPacket(const CResult& result) {
    const char* text = result.GetMessage();
    // Five bytes cover the opcode, the error code and the terminating zero.
    CByteBuffer* packet = NewPacket(std::strlen(text) + 5);
    Append16(*packet, kTftpError);
    Append16(*packet, tftp_result::ToTftpErrorCode(result));
    AppendText(*packet, text);
    return packet;
}

// Reads pairs of zero-ended name and value. A pair cut off at the end stops the loop without
// failing, and the options read before it stand; unknown names are skipped. Only a bad blksize or
// timeout value rejects the packet.
bool ParseOptions(CTftpSession& session, const unsigned char* bytes, size_t length) {
    session.blockSizeOption = false;
    session.timeoutOption = false;
    session.optionsRequested = false;
    bool sizeSeen = false;
    size_t at = 0;
    while (at < length && !(sizeSeen && session.timeoutOption && session.blockSizeOption)) {
        const size_t nameLength = TextLength(bytes + at, length - at);
        if (nameLength == std::string::npos) break;
        const char* name = reinterpret_cast<const char*>(bytes + at);
        const size_t valueAt = at + nameLength + 1;
        if (valueAt >= length) break;
        const size_t valueLength = TextLength(bytes + valueAt, length - valueAt);
        if (valueLength == std::string::npos) break;
        // Text that is not a number yields 0, which the blksize and timeout checks below refuse.
        const long value = std::atol(reinterpret_cast<const char*>(bytes + valueAt));
        if (std::strcmp(name, "tsize") == 0) {
            session.transferSize = static_cast<uint32_t>(value);
            session.transferSizeOption = true;
            session.optionsRequested = true;
            sizeSeen = true;
        } else if (std::strcmp(name, "blksize") == 0) {
            if (value > CTftpSession::kMaxBlockSize || value < CTftpSession::kMinBlockSize) return false;
            session.blockSize = static_cast<uint16_t>(value);
            session.blockSizeOption = true;
            session.blockSizeCheck = true;
            session.optionsRequested = true;
        } else if (std::strcmp(name, "timeout") == 0) {
            // Only the low byte is stored, so 256 would become 0, a timeout BuildRequestPacket
            // refuses.
            if ((value & 0xFF) == 0) return false;
            session.timeout = static_cast<uint8_t>(value);
            session.timeoutOption = true;
            session.optionsRequested = true;
        }
        // For "blksize" and "1020" starting at 0, the value is at 8 and the next name at 13.
        at = valueAt + valueLength + 1;
    }
    // A peer that leaves blksize out has not agreed to another size, so 512 applies, even if a
    // larger one was requested.
    if (!session.blockSizeOption) {
        session.blockSize = CTftpSession::kPlainBlockSize;
        session.blockSizeCheck = true;
    }
    if (!session.timeoutOption) session.timeout = CTftpSession::kDefaultTimeout;
    return true;
}

bool ParsePacket(CTftpSession& session, const unsigned char* bytes, size_t length) {
    // Cleared first so that a packet that fails to parse leaves no pointer to an earlier one.
    session.receivedPayload = nullptr;
    session.receivedPayloadLength = 0;
    if (bytes == nullptr || length < 2) return false;
    // The 4 bytes are the opcode and block number: at 512 the limit is 516. It applies to every
    // opcode, but only once a block size is settled.
    if (session.blockSizeCheck && length > static_cast<size_t>(session.blockSize) + 4) return false;
    const int32_t opcode = Read16(bytes);
    session.lastOpcodeReceived = opcode;
    switch (opcode) {
    case kTftpRrq:
    case kTftpWrq: {
        const size_t nameLength = TextLength(bytes + 2, length - 2);
        if (nameLength == std::string::npos) return false;
        const size_t modeAt = 2 + nameLength + 1;
        if (modeAt >= length) return false;
        const size_t modeLength = TextLength(bytes + modeAt, length - modeAt);
        if (modeLength == std::string::npos) return false;
        std::string mode(reinterpret_cast<const char*>(bytes + modeAt), std::min<size_t>(modeLength, 50));
        for (char& c : mode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Compares just the leading characters; a shorter mode does not match.
        if (mode.compare(0, 5, "octet") == 0)
            session.netascii = 0;
        else if (mode.compare(0, 8, "netascii") == 0)
            session.netascii = 1;
        else
            return false;
        session.fileName.assign(reinterpret_cast<const char*>(bytes + 2), nameLength);
        // With name "a.txt" and mode "octet", the mode starts at 8 and the options at 14. With no
        // options left the length is 0, and ParseOptions just sets the defaults.
        const size_t optionsAt = modeAt + modeLength + 1;
        return ParseOptions(session, bytes + optionsAt, length - optionsAt);
    }
    case kTftpOack:
        return ParseOptions(session, bytes + 2, length - 2);
    case kTftpData:
        if (length < 4) return false;
        session.receivedBlockNumber = Read16(bytes + 2);
        // Points into the caller's bytes, so it must be used before CTftpTransfer::OnPacket
        // deletes the buffer.
        session.receivedPayload = bytes + 4;
        session.receivedPayloadLength = static_cast<uint16_t>(length - 4);
        return true;
    case kTftpAck:
        if (length < 4) return false;
        session.receivedBlockNumber = Read16(bytes + 2);
        return true;
    case kTftpError:
        if (length < 4) return false;
        session.receivedErrorCode = Read16(bytes + 2);
        session.receivedPayload = bytes + 4;
        // Clamped because a plain cast would wrap a longer length to a small one.
        session.receivedPayloadLength = static_cast<uint16_t>(std::min<size_t>(length - 4, 0xFFFF));
        return true;
    default:
        // Unknown opcodes count as parsed, so that OnPacket can answer them with kIllegalOperation
        // instead of kParseFailed.
        return true;
    }
}
