// Sends files with the server's TFTP client and exits: the process the
// TFTP benchmark times against the tftp-hpa client's.
//   tftp_put FILE ADDRESS PORT REMOTE [FILE ADDRESS PORT REMOTE ...]
// All transfers run at once; the exit status is 0 when every one completed.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/config/tftp/TftpClient.h"

namespace {

class Waiter : public CTftpObserver {
public:
    void OnTransferCompleted(uint32_t) override { Done(true); }
    void OnTransferFailed(const CResult& result, uint32_t id) override { OnTransferFailed(result, id, ""); }
    void OnTransferFailed(const CResult& result, uint32_t id, const std::string& detail) override {
        std::fprintf(stderr, "tftp_put: transfer %u failed: %s %s\n", id, result.GetMessage(), detail.c_str());
        Done(false);
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_done >= count; });
        return m_failed == 0;
    }

private:
    void Done(bool ok) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_done;
        if (!ok) ++m_failed;
        m_cv.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    size_t m_done = 0;
    size_t m_failed = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 1) % 4 != 0) {
        std::fprintf(stderr, "usage: tftp_put FILE ADDRESS PORT REMOTE [...]\n");
        return 2;
    }
    Waiter waiter;
    STftpClientSettings settings;
    settings.firstLocalPort = 0;  // the benchmark runs beside other programs
    CTftpClient client(&waiter, 255, settings);
    std::vector<std::unique_ptr<CChunkBuffer>> files;
    for (int i = 1; i < argc; i += 4) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        files.push_back(std::make_unique<CChunkBuffer>(0x20000));
        files.back()->Append(bytes.data(), bytes.size());
        uint32_t id = 0;
        CSocketAddress peer;
        if (!peer.Resolve(argv[i + 1], static_cast<uint16_t>(std::atoi(argv[i + 2])))) {
            std::fprintf(stderr, "tftp_put: no address for host %s\n", argv[i + 1]);
            return 1;
        }
        const CResult started = client.Upload(peer, argv[i + 3], files.back().get(), &id);
        if (started.IsFailure()) {
            std::fprintf(stderr, "tftp_put: %s\n", started.GetMessage());
            return 1;
        }
    }
    return waiter.WaitFor(files.size()) ? 0 : 1;
}
