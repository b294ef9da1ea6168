// Any datagram, parsed alone and then fed to write and read transfers in
// every state the bytes lead them to.
#include <cstddef>
#include <cstdint>

#include "server/config/tftp/TftpTransfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTftpSession alone;
    alone.blockSizeCheck = (size & 1) != 0;
    alone.blockSize = 512;
    ParsePacket(alone, data, size);

    CChunkBuffer file(4096);
    static const unsigned char kBytes[3000] = {1, 2, 3};
    file.Append(kBytes, sizeof kBytes);
    for (int kind = 0; kind < 2; ++kind) {
        auto* session = new CTftpSession();
        session->data = &file;
        session->optionsRequested = true;
        session->blockSizeOption = session->timeoutOption = session->transferSizeOption = true;
        CTftpTransfer* transfer = nullptr;
        if (kind == 0)
            transfer = new CTftpWriteTransfer(session, nullptr, 1);
        else
            transfer = new CTftpReadTransfer(session, nullptr, 1);
        transfer->Start();
        // The input split at its 0xFF 0xFF pairs into several packets.
        size_t begin = 0;
        for (size_t i = 0; i + 1 <= size; ++i) {
            const bool cut = i + 1 == size || (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0xFF);
            if (!cut) continue;
            const size_t end = i + 1 == size ? size : i;
            if (end < begin) continue;  // two separators in a row
            const CResult result = transfer->OnPacket(data + begin, end - begin);
            transfer->OnTick();
            begin = i + 2;
            if (result.IsFailure() || result.GetCode() == 6010) break;
        }
        delete transfer;
    }
    return 0;
}
