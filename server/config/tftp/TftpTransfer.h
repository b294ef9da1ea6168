#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "server/config/tftp/TftpSession.h"

// One TFTP exchange with a unit, driven by the engine on its own thread.
class CTftpTransfer {
public:
    // Takes the session; the socket goes into the session and is deleted
    // with it.
    CTftpTransfer(CTftpSession* session, CAsyncSocket* socket, uint32_t connectionId);
    CTftpTransfer(const CTftpTransfer&) = delete;
    CTftpTransfer& operator=(const CTftpTransfer&) = delete;
    virtual ~CTftpTransfer();

    virtual CResult Start() = 0;
    virtual CResult OnAck();
    virtual CResult OnData();
    virtual CResult OnOack();
    virtual void SendAck(uint16_t blockNumber);
    virtual void SendData();

    // Handles one received packet (freed here). A plain kCompleted result
    // ends the transfer well, a failure ends it, anything else goes on.
    CResult OnPacket(CByteBuffer* buffer);
    CResult OnPacket(const unsigned char* bytes, size_t length);
    CResult OnTick();
    CResult OnErrorPacket();
    void Abort(const CResult& result);
    // False when the packet is to be discarded: another host, or another
    // port once the peer's transfer port is known.
    bool CheckPeer(const CSocketAddress& sender);
    CResult SendRequest(int32_t opcode);
    void SendErrorPacket(const CResult& result);
    uint32_t GetConnectionId() const { return m_connectionId; }

    CTftpSession& Session() { return *m_session; }
    // Why the transfer failed, beyond its result's fixed text: the peer's
    // own error text, the size that does not fit, the silence (with what the
    // socket last reported).
    const std::string& FailureDetail() const { return m_failureDetail; }
    // What the socket last reported (a refused port, an unreachable host):
    // it ends nothing, but a time-out says it. A packet from the peer
    // clears it.
    void NoteSocketError(std::string note) { m_socketNote = std::move(note); }

protected:
    void SendPacket(CByteBuffer* packet, int32_t opcode);
    // The opcode of the first request (RRQ or WRQ).
    virtual int32_t RequestOpcode() const = 0;

    CTftpSession* m_session;
    // Set by a handler that let a packet pass without effect (a duplicate or
    // stale one): such a packet does not restart the retransmission clock.
    bool m_ignored = false;
    std::string m_failureDetail;
    std::string m_socketNote;

private:
    uint32_t m_connectionId;
    uint16_t m_requestPort;  // the peer's request port, before its transfer port
    bool m_retriedWithoutOptions = false;
};

// WRQ: sends the session's data to the peer.
class CTftpWriteTransfer : public CTftpTransfer {
public:
    using CTftpTransfer::CTftpTransfer;
    CResult Start() override;
    CResult OnAck() override;
    CResult OnOack() override;
    void SendData() override;

protected:
    int32_t RequestOpcode() const override { return kTftpWrq; }

private:
    // Fails with kBadFileSize when the data needs more blocks than a block
    // number can count at the current (or the given) block size.
    CResult CheckBlockCount();
    CResult CheckBlockCount(uint16_t blockSize);

    uint32_t m_dataLength = 0;
};

// RRQ: fetches a file from the peer into the session's data.
class CTftpReadTransfer : public CTftpTransfer {
public:
    using CTftpTransfer::CTftpTransfer;
    CResult Start() override;
    CResult OnData() override;
    CResult OnOack() override;
    void SendAck(uint16_t blockNumber) override;

protected:
    int32_t RequestOpcode() const override { return kTftpRrq; }
};
