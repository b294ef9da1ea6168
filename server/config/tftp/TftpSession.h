#pragma once

#include <cstdint>
#include <string>

#include "server/config/tftp/SocketAddress.h"
#include "server/runtime/Buffers.h"
#include "server/runtime/Result.h"

class CAsyncSocket;

// TFTP opcodes; 7 stands for "none".
enum ETftpOpcode : int32_t {
    kTftpRrq = 1,
    kTftpWrq = 2,
    kTftpData = 3,
    kTftpAck = 4,
    kTftpError = 5,
    kTftpOack = 6,
    kTftpNone = 7,
};

// Message numbers of the TFTP layer; failures carry CResult::kError.
namespace tftp_result {
constexpr uint32_t kUndefined = 6001;
constexpr uint32_t kIllegalOperation = 6005;
constexpr uint32_t kOptionNegotiation = 6009;
constexpr uint32_t kCompleted = 6010;
constexpr uint32_t kTimedOut = 6012;
constexpr uint32_t kShuttingDown = 6013;
constexpr uint32_t kNoHandler = 6014;
constexpr uint32_t kParseFailed = 6015;
constexpr uint32_t kBadBlockSize = 6016;
constexpr uint32_t kBadTimeout = 6017;
constexpr uint32_t kBadFileSize = 6018;
constexpr uint32_t kPoorLine = 6019;
constexpr uint32_t kNoObserver = 6020;
constexpr uint32_t kTooManyConnections = 6021;
constexpr uint32_t kSecondRequest = 6022;

// The socket layer's "Unknown host": no address could be made of the name.
constexpr uint32_t kUnknownHost = 15003;
// Block numbers are 16 bits: a write needs at most this many blocks (the last
// one short or empty).
constexpr uint32_t kMaxBlocks = 65535;

inline CResult Fail(uint32_t number) { return CResult::Error(number); }
// The message number a received TFTP error code stands for.
uint32_t FromTftpErrorCode(uint32_t code);
// The TFTP error code sent for a result.
uint16_t ToTftpErrorCode(const CResult& result);
}  // namespace tftp_result

// Parameters and progress of one TFTP exchange.
class CTftpSession {
public:
    static constexpr uint16_t kDefaultBlockSize = 1020;
    static constexpr uint16_t kPlainBlockSize = 512;
    static constexpr uint16_t kMaxBlockSize = 65464;
    static constexpr uint16_t kMinBlockSize = 8;
    static constexpr uint8_t kDefaultTimeout = 32;

    CTftpSession();
    // Copies every member; only the engine's template, which never holds a
    // socket, is copied.
    CTftpSession(const CTftpSession& other);
    CTftpSession& operator=(const CTftpSession&) = delete;
    virtual ~CTftpSession();

    void Reset();
    // Options dropped after the peer took none: 512-byte blocks, checked.
    void DropOptions();

    std::string fileName;
    uint32_t transferSize = 0;
    uint8_t timeout = kDefaultTimeout;
    uint32_t netascii = 0;
    CAsyncSocket* socket = nullptr;  // owned
    CSocketAddress remote;
    CChunkBuffer* data = nullptr;  // not owned
    bool optionsRequested = true;
    uint16_t blockSize = kDefaultBlockSize;
    uint8_t tickCount = 0;
    uint8_t retransmitInterval = 2;
    uint16_t blockNumber = 0;
    int32_t lastOpcodeSent = kTftpNone;
    int32_t lastReaskedBlock = -1;
    bool closed = false;
    bool engaged = false;
    bool lastBlockSent = false;
    uint32_t receivedErrorCode = 9;
    int32_t lastOpcodeReceived = kTftpNone;
    const unsigned char* receivedPayload = nullptr;
    uint16_t receivedPayloadLength = 0;
    bool timeoutOption = false;
    bool blockSizeOption = false;
    bool transferSizeOption = false;
    bool blockSizeCheck = false;
    uint16_t receivedBlockNumber = 0;
    // Whether the peer's port has been taken over as the transfer port.
    bool remotePortTaken = false;
};

// Packet builders: a new pool buffer, or null with the reason in `result`.
CByteBuffer* BuildRequestPacket(const CTftpSession& session, int32_t opcode, CResult* result = nullptr);
CByteBuffer* BuildDataPacket(const CTftpSession& session);
CByteBuffer* BuildAckPacket(uint16_t blockNumber);
CByteBuffer* BuildErrorPacket(const CResult& result);

// Reads a received packet into the session; false when it cannot be read.
// Never reads past `length`. The payload pointer refers into `bytes`.
bool ParsePacket(CTftpSession& session, const unsigned char* bytes, size_t length);
bool ParseOptions(CTftpSession& session, const unsigned char* bytes, size_t length);
