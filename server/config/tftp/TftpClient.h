#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/config/tftp/AsyncSocket.h"
#include "server/config/tftp/TftpTransfer.h"
#include "server/runtime/TimedMessageThread.h"

// Told the outcome of every transfer, on the engine's thread.
class CTftpObserver {
public:
    virtual ~CTftpObserver() = default;
    virtual void OnTransferCompleted(uint32_t connectionId) = 0;
    virtual void OnTransferFailed(const CResult& result, uint32_t connectionId) = 0;
    // The same with what the result's fixed text cannot say (the peer's own
    // error text, the refused port, the size that does not fit); empty when
    // there is nothing more to say.
    virtual void OnTransferFailed(const CResult& result, uint32_t connectionId, const std::string& detail) {
        (void)detail;
        OnTransferFailed(result, connectionId);
    }
};

// Settings of the engine; the defaults are the production values, tests
// shorten the tick and move the ports.
struct STftpClientSettings {
    uint32_t tickMs = 1000;
    // Local ports: odd numbers from first to last. A first port of 0 lets
    // the system pick one for every transfer.
    uint16_t firstLocalPort = 10001;
    uint16_t lastLocalPort = 10499;
    // Where a remote address without a port is sent.
    uint16_t defaultPeerPort = 69;
};

// The server's TFTP client: any number of simultaneous transfers, each over
// a socket thread of its own, driven by a one-second tick on this thread.
class CTftpClient : public CTimedMessageThread, public CAsyncSocketOwner {
public:
    static constexpr uint32_t kLastConnectionId = 499;

    // Starts the thread "CTftpClient".
    CTftpClient(CTftpObserver* observer, uint8_t connectionLimit,
                const STftpClientSettings& settings = STftpClientSettings());
    // Closes every transfer with kShuttingDown (the observer is not told)
    // and waits for the thread to end.
    ~CTftpClient() override;

    // A write request of `data` (kept alive by the caller until the outcome)
    // as `fileName`; the connection id is written before the call returns.
    CResult Upload(const CSocketAddress& remote, const std::string& fileName, CChunkBuffer* data,
                   uint32_t* connectionId, uint32_t netascii = 0);
    // A read request into `data`.
    CResult StartDownload(const CSocketAddress& remote, const std::string& fileName, CChunkBuffer* data,
                          uint32_t* connectionId, uint32_t netascii = 0);
    CResult SetObserver(CTftpObserver* observer);
    // Closes every transfer with kShuttingDown and resets the template.
    CResult Reset();
    // Live transfers (asked on the engine's thread).
    size_t GetTransferCount();

    // Socket callbacks, on the socket threads.
    void OnReceived(uint32_t cookie, CByteBuffer* buffer, const CSocketAddress& sender) override;
    void OnError(uint32_t cookie, const CResult& result) override;

protected:
    void OnMessage(int32_t id, CMessageBlock* message) override;
    void OnSyncMessage(int32_t id, CMessageBlock* message, CResult* result) override;
    void OnBoundedMessage(int32_t id, CMessageBlock* message, CBaseObject* object) override;
    void OnTimerTick() override;

private:
    CResult PostTransfer(int32_t id, const CSocketAddress& remote, const std::string& fileName, CChunkBuffer* data,
                         uint32_t* connectionId, uint32_t netascii);
    CResult StartTransfer(CMessageBlock* message, bool upload);
    CResult CreateTransfer(bool upload, uint32_t& connectionId);
    int FindTransfer(uint32_t connectionId) const;
    void CloseTransfer(int index, const CResult& result);
    void CloseAll(const CResult& result);
    // Closes the transfer at `index` with a failure and tells the observer.
    void FailTransfer(int index, const CResult& result);
    void OnSocketError(CMessageBlock* message);
    bool ConnectionIdInUse(uint32_t id) const;
    bool PortInUse(uint16_t port) const;
    uint32_t TakeConnectionId();

    STftpClientSettings m_settings;
    std::vector<std::unique_ptr<CTftpTransfer>> m_transfers;
    std::vector<uint16_t> m_ports;  // local port of each transfer, same order
    CTftpSession m_template;
    uint32_t m_nextConnectionId = 1;
    uint16_t m_nextLocalPort;
    uint8_t m_connectionLimit;
    CTftpObserver* m_observer;
};
