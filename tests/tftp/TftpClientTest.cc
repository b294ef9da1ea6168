#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/config/tftp/TftpClient.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"
#include "tests/fixtures/tftp/FaultyLine.h"
#include "tests/fixtures/tftp/TftpPeer.h"
#include "tests/tftp/TftpBytes.h"

namespace {

using fwtest::TftpPeer;

// Waits for the engine's verdicts.
class Outcomes : public CTftpObserver {
public:
    void OnTransferCompleted(uint32_t id) override { Record(id, CResult(6010)); }
    void OnTransferFailed(const CResult& result, uint32_t id) override { Record(id, result); }
    void OnTransferFailed(const CResult& result, uint32_t id, const std::string& detail) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_details[id] = detail;
        }
        Record(id, result);
    }
    std::string Detail(uint32_t id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_details[id];
    }

    // The outcome of the transfer, or 0 when none came in time.
    uint32_t WaitFor(uint32_t id, int seconds = 20) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return m_results.count(id) != 0; });
        return m_results.count(id) != 0 ? m_results[id] : 0;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results.size();
    }

private:
    void Record(uint32_t id, const CResult& result) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results[id] = result.GetCode();
        m_cv.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<uint32_t, uint32_t> m_results;
    std::map<uint32_t, std::string> m_details;
};

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        bytes[i] = static_cast<char>(x);
    }
    return bytes;
}

STftpClientSettings FastSettings() {
    STftpClientSettings settings;
    settings.tickMs = 50;
    settings.firstLocalPort = 0;
    return settings;
}

struct PeerCase {
    TftpPeer::Kind kind;
    std::vector<std::string> refuse;
    const char* name;
};

class TftpAgainstServer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(TftpAgainstServer, ReceivedFileEqualsOursByteForByte) {
    TftpPeer peer(GetParam().kind, GetParam().refuse);
    ASSERT_TRUE(peer.Start()) << TftpPeer::Program(GetParam().kind);
    Outcomes outcomes;
    // A request sent again reaches the server as a second request; tftpd-hpa
    // then opens (and empties) the file once more. The tick stays long
    // enough that a busy machine does not make the first answer look late.
    STftpClientSettings settings = FastSettings();
    settings.tickMs = 500;
    CTftpClient client(&outcomes, 255, settings);
    const size_t sizes[] = {1, 511, 512, 1019, 1020, 1021, 2040, 524288};
    for (size_t size : sizes) {
        const std::string name = "f" + std::to_string(size) + ".cfg";
        const std::string bytes = Pattern(size);
        CChunkBuffer data(0x20000);
        data.Append(bytes.data(), bytes.size());
        uint32_t id = 0;
        const CResult started = client.Upload(CSocketAddress(peer.Address().c_str(), peer.Port()), name, &data, &id);
        ASSERT_TRUE(started.IsSuccess()) << std::hex << started.GetCode();
        EXPECT_EQ(outcomes.WaitFor(id), 6010u) << "size " << size;
        std::string received;
        ASSERT_TRUE(peer.WaitForFile(name, size, received)) << "size " << size;
        EXPECT_TRUE(received == bytes) << "size " << size;
    }
    EXPECT_EQ(client.GetTransferCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TftpAgainstServer,
    ::testing::Values(PeerCase{TftpPeer::Kind::Hpa, {}, "hpa"},
                      PeerCase{TftpPeer::Kind::Hpa, {"blksize"}, "hpa_no_blksize"},
                      PeerCase{TftpPeer::Kind::Hpa, {"blksize", "tsize", "timeout"}, "hpa_no_options"},
                      PeerCase{TftpPeer::Kind::Atftpd, {}, "atftpd"},
                      PeerCase{TftpPeer::Kind::Atftpd, {"blksize", "tsize", "timeout"}, "atftpd_no_options"}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

// A peer played by the test: a UDP socket that answers as told.
class ScriptedPeer {
public:
    ScriptedPeer() {
        m_fd = OpenOn(m_address, m_port);
    }
    ~ScriptedPeer() {
        if (m_fd >= 0) ::close(m_fd);
    }
    static int OpenOn(std::string& address, uint16_t& port) {
        if (!fwtest::PickLoopbackEndpoint(address, port)) return -1;
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa = Endpoint(address, port);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    static sockaddr_in Endpoint(const std::string& address, uint16_t port) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        return sa;
    }
    // The next datagram, or false after timeoutMs.
    bool Receive(std::string& packet, sockaddr_in& from, int timeoutMs = 5000, int fd = -1) {
        if (fd < 0) fd = m_fd;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return false;
        char buffer[70000];
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) return false;
        packet.assign(buffer, static_cast<size_t>(n));
        return true;
    }
    void Send(const std::string& packet, const sockaddr_in& to, int fd = -1) {
        ::sendto(fd < 0 ? m_fd : fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
    }
    CSocketAddress Address() const { return CSocketAddress(m_address.c_str(), m_port); }
    // Uploads `bytes` (kept in `data`) to this peer and takes the request:
    // the connection id, 0 when the upload did not start or asked nothing.
    uint32_t Begin(CTftpClient& client, CChunkBuffer& data, const std::string& bytes, std::string& request,
                   sockaddr_in& from) {
        data.Append(bytes.data(), bytes.size());
        uint32_t id = 0;
        if (m_fd < 0 || client.Upload(Address(), "x.cfg", &data, &id).IsFailure()) return 0;
        return Receive(request, from) ? id : 0;
    }

    int m_fd = -1;
    std::string m_address;
    uint16_t m_port = 0;
};

std::string Error(uint16_t code) {
    return Lit("\0\5\0") + static_cast<char>(code) + "x" + std::string(1, '\0');
}

TEST(TftpClientPeers, ErrorAnswersBecomeTheirResults) {
    struct Case {
        uint16_t code;
        uint32_t expected;
    };
    const Case cases[] = {{1, CResult::kError + 6002}, {2, CResult::kError + 6003}, {0, CResult::kError + 6001},
                          {9, CResult::kError + 6001}, {6, CResult::kError + 6007}};
    Outcomes outcomes;
    CTftpClient client(&outcomes, 255, FastSettings());
    for (const Case& c : cases) {
        ScriptedPeer peer;
        CChunkBuffer data(0x20000);
        std::string wrq;
        sockaddr_in from{};
        const uint32_t id = peer.Begin(client, data, "abc", wrq, from);
        ASSERT_NE(id, 0u);
        peer.Send(Error(c.code), from);
        EXPECT_EQ(outcomes.WaitFor(id), c.expected) << "code " << c.code;
        // The peer's own text ("x") stays in what the failure says.
        EXPECT_EQ(outcomes.Detail(id), "the peer answered error " + std::to_string(c.code) + ": x");
    }
}

TEST(TftpClientPeers, RefusedOptionsAreAskedAgainWithoutThem) {
    for (uint16_t code : {4, 5, 8}) {
        Outcomes outcomes;
        CTftpClient client(&outcomes, 255, FastSettings());
        ScriptedPeer peer;
        CChunkBuffer data(0x20000);
        std::string packet;
        sockaddr_in from{};
        uint32_t id = peer.Begin(client, data, "hello", packet, from);
        ASSERT_NE(id, 0u);
        EXPECT_NE(packet.find("blksize"), std::string::npos);
        peer.Send(Error(code), from);
        // The second request carries no option and is a WRQ, never an OACK.
        ASSERT_TRUE(peer.Receive(packet, from));
        EXPECT_EQ(packet, Lit("\0\2x.cfg\0octet\0"));
        peer.Send(Lit("\0\4\0\0"), from);
        ASSERT_TRUE(peer.Receive(packet, from));
        EXPECT_EQ(packet, Lit("\0\3\0\1hello"));
        peer.Send(Lit("\0\4\0\1"), from);
        EXPECT_EQ(outcomes.WaitFor(id), 6010u);
        // A second refusal is final.
        ASSERT_TRUE(client.Upload(peer.Address(), "y.cfg", &data, &id).IsSuccess());
        ASSERT_TRUE(peer.Receive(packet, from));
        peer.Send(Error(code), from);
        ASSERT_TRUE(peer.Receive(packet, from));
        peer.Send(Error(code), from);
        EXPECT_EQ(outcomes.WaitFor(id), CResult::kError + 6001 + code);
    }
}

TEST(TftpClientPeers, SilentPeerTimesOutAfterRetransmissions) {
    Outcomes outcomes;
    STftpClientSettings settings = FastSettings();
    settings.tickMs = 20;
    CTftpClient client(&outcomes, 255, settings);
    ScriptedPeer peer;
    ASSERT_GE(peer.m_fd, 0);
    CChunkBuffer data(0x20000);
    data.Append("abc", 3);
    uint32_t id = 0;
    ASSERT_TRUE(client.Upload(peer.Address(), "x.cfg", &data, &id).IsSuccess());
    EXPECT_EQ(outcomes.WaitFor(id), CResult::kError + 6012);
    // The first request, then again after 2, 4, 8 and 16 ticks.
    int requests = 0;
    std::string packet;
    sockaddr_in from{};
    while (peer.Receive(packet, from, 100)) {
        EXPECT_EQ(packet.substr(0, 2), Lit("\0\2"));
        ++requests;
    }
    EXPECT_EQ(requests, 5);
    EXPECT_EQ(client.GetTransferCount(), 0u);
}

TEST(TftpClientPeers, AnswersFromAnotherAddressOrPortAreIgnored) {
    Outcomes outcomes;
    CTftpClient client(&outcomes, 255, FastSettings());
    ScriptedPeer peer;
    ASSERT_GE(peer.m_fd, 0);
    // The peer's transfer port, and an intruder on another loopback address.
    std::string intruderAddress;
    uint16_t intruderPort = 0;
    const int intruder = ScriptedPeer::OpenOn(intruderAddress, intruderPort);
    ASSERT_GE(intruder, 0);
    // The peer's transfer port and a stray port, both on the peer's address.
    const int own = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in ownAddress = ScriptedPeer::Endpoint(peer.m_address, 0);
    ASSERT_EQ(::bind(own, reinterpret_cast<sockaddr*>(&ownAddress), sizeof ownAddress), 0);
    const int stray = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(stray, reinterpret_cast<sockaddr*>(&ownAddress), sizeof ownAddress), 0);

    CChunkBuffer data(0x20000);
    std::string packet;
    sockaddr_in client_{};
    const uint32_t id = peer.Begin(client, data, Pattern(1500), packet, client_);
    ASSERT_NE(id, 0u);
    // Another host answers first: ignored.
    peer.Send(Error(1), client_, intruder);
    peer.Send(Lit("\0\6blksize\0" "1020\0"), client_, own);
    sockaddr_in from{};
    ASSERT_TRUE(peer.Receive(packet, from, 5000, own));
    EXPECT_EQ(packet.substr(0, 4), Lit("\0\3\0\1"));
    // Once the transfer port is known, another port of the same host is ignored.
    peer.Send(Error(2), client_, stray);
    peer.Send(Lit("\0\4\0\1"), client_, own);
    ASSERT_TRUE(peer.Receive(packet, from, 5000, own));
    EXPECT_EQ(packet.substr(0, 4), Lit("\0\3\0\2"));
    EXPECT_EQ(packet.size(), 4u + 480u);
    peer.Send(Lit("\0\4\0\2"), client_, own);
    EXPECT_EQ(outcomes.WaitFor(id), 6010u);
    ::close(intruder);
    ::close(own);
    ::close(stray);
}

// The peer echoes a wrong tsize and takes 512-byte blocks: the whole file still
// goes out, and a file of whole blocks ends with an empty one.
TEST(TftpClientPeers, WholeFileGoesOutWhateverTheTsizeEcho) {
    Outcomes outcomes;
    CTftpClient client(&outcomes, 255, FastSettings());
    for (size_t size : {size_t{700}, size_t{1024}, size_t{0}}) {
        ScriptedPeer peer;
        const std::string bytes = Pattern(size);
        CChunkBuffer data(0x20000);
        std::string packet;
        sockaddr_in from{};
        const uint32_t id = peer.Begin(client, data, bytes, packet, from);
        ASSERT_NE(id, 0u);
        EXPECT_NE(packet.find("tsize" + std::string(1, '\0') + std::to_string(size) + std::string(1, '\0')),
                  std::string::npos);
        peer.Send(Lit("\0\6tsize\0" "10\0blksize\0" "512\0"), from);
        std::string received;
        uint16_t block = 1;
        for (;; ++block) {
            ASSERT_TRUE(peer.Receive(packet, from)) << "size " << size << " block " << block;
            ASSERT_GE(packet.size(), 4u);
            EXPECT_EQ(static_cast<uint8_t>(packet[3]), block);
            received += packet.substr(4);
            peer.Send(Lit("\0\4\0") + static_cast<char>(block), from);
            if (packet.size() < 4 + 512) break;
        }
        EXPECT_EQ(block, size / 512 + 1);
        EXPECT_EQ(outcomes.WaitFor(id), 6010u);
        EXPECT_TRUE(received == bytes) << "size " << size;
    }
}

TEST(TftpClientPeers, ConnectionIdsAndPortsInUseArePassedOver) {
    // The peer first, so that the range below cannot take its port.
    ScriptedPeer peer;
    ASSERT_GE(peer.m_fd, 0);
    // A private odd range whose seven ports are free now (other programs on
    // the machine hold ports too); one port of it is then held by someone else.
    uint16_t base = 0;
    int holder = -1;
    for (int attempt = 0; attempt < 50 && holder < 0; ++attempt) {
        std::string address;
        ASSERT_TRUE(fwtest::PickLoopbackEndpoint(address, base));
        base = static_cast<uint16_t>((base | 1) > 60000 ? 40001 + 8 * attempt : (base | 1));
        std::vector<int> probes;
        for (uint16_t port = base; port <= base + 6; ++port) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in at = ScriptedPeer::Endpoint("0.0.0.0", port);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
                ::close(fd);
                break;
            }
            probes.push_back(fd);
        }
        for (size_t i = 0; i < probes.size(); ++i) {
            if (probes.size() == 7 && i == 2) {
                holder = probes[i];
            } else {
                ::close(probes[i]);
            }
        }
    }
    ASSERT_GE(holder, 0) << "no free range of seven ports";

    Outcomes outcomes;
    STftpClientSettings settings = FastSettings();
    settings.firstLocalPort = base;
    settings.lastLocalPort = static_cast<uint16_t>(base + 6);
    CTftpClient client(&outcomes, 255, settings);
    CChunkBuffer data(0x20000);
    data.Append("abc", 3);
    std::vector<uint32_t> ids;
    std::vector<uint16_t> ports;
    for (int i = 0; i < 3; ++i) {
        uint32_t id = 0;
        const CResult started = client.Upload(peer.Address(), "x.cfg", &data, &id);
        if (!started.IsSuccess()) {
            ids.push_back(0);
            break;
        }
        ids.push_back(id);
        std::string packet;
        sockaddr_in from{};
        ASSERT_TRUE(peer.Receive(packet, from));
        ports.push_back(ntohs(from.sin_port));
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 3, 5}));
    EXPECT_EQ(ports, (std::vector<uint16_t>{base, static_cast<uint16_t>(base + 4),
                                            static_cast<uint16_t>(base + 6)}));
    // Every port of the range is in use: the next transfer cannot start.
    uint32_t id = 0;
    EXPECT_TRUE(client.Upload(peer.Address(), "x.cfg", &data, &id).IsFailure());
    ::close(holder);
}

TEST(TftpClientPeers, ConnectionLimitRefusesTheNextTransfer) {
    Outcomes outcomes;
    CTftpClient client(&outcomes, 2, FastSettings());
    ScriptedPeer peer;
    ASSERT_GE(peer.m_fd, 0);
    CChunkBuffer data(0x20000);
    uint32_t id = 0;
    EXPECT_TRUE(client.Upload(peer.Address(), "a", &data, &id).IsSuccess());
    EXPECT_TRUE(client.Upload(peer.Address(), "b", &data, &id).IsSuccess());
    id = 77;
    EXPECT_EQ(client.Upload(peer.Address(), "c", &data, &id).GetCode(), CResult::kError + 6021);
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(client.GetTransferCount(), 2u);
}

// Through a line that drops, repeats and reorders a tenth of the packets each
// way, every file still arrives whole: repeated ACKs are ignored and a lost
// packet is sent again on time-out.
TEST(TftpFaultyLine, UploadsArriveWholeThroughDropsDuplicatesAndReordering) {
    TftpPeer server(TftpPeer::Kind::Hpa);
    ASSERT_TRUE(server.Start());
    Outcomes outcomes;
    STftpClientSettings settings = FastSettings();
    settings.tickMs = 40;
    CTftpClient client(&outcomes, 255, settings);
    uint64_t duplicated = 0;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        fwtest::FaultyLine line(server.Address(), server.Port(), {0.1, 0.1, 0.1, seed});
        ASSERT_TRUE(line.Start());
        const size_t size = 60000 + seed * 1021;
        const std::string name = "line" + std::to_string(seed) + ".cfg";
        const std::string bytes = Pattern(size);
        CChunkBuffer data(0x20000);
        data.Append(bytes.data(), bytes.size());
        uint32_t id = 0;
        ASSERT_TRUE(client.Upload(CSocketAddress(line.Address().c_str(), line.Port()), name, &data, &id).IsSuccess());
        EXPECT_EQ(outcomes.WaitFor(id, 60), 6010u) << "seed " << seed << ": " << outcomes.Detail(id);
        std::string received;
        ASSERT_TRUE(server.WaitForFile(name, size, received)) << "seed " << seed;
        EXPECT_TRUE(received == bytes) << "seed " << seed;
        const fwtest::FaultyLine::Counts counts = line.GetCounts();
        EXPECT_GT(counts.dropped, 0u);
        EXPECT_GT(counts.reordered, 0u);
        duplicated += counts.duplicated;
    }
    EXPECT_GT(duplicated, 4u);
}

// Repeated or stale answers neither send data again nor end the transfer:
// only the ACK of the block in flight moves it on.
TEST(TftpClientPeers, RepeatedAnswersAreIgnored) {
    struct Case {
        const char* name;
        std::vector<std::string> repeats;  // sent after block 2 went out
    };
    const Case cases[] = {
        {"previous ACK three times", {Lit("\0\4\0\1"), Lit("\0\4\0\1"), Lit("\0\4\0\1")}},
        {"older ACK", {Lit("\0\4\0\0"), Lit("\0\4\0\0")}},
        {"OACK again", {Lit("\0\6blksize\0" "512\0"), Lit("\0\6blksize\0" "512\0")}},
    };
    for (const Case& c : cases) {
        Outcomes outcomes;
        STftpClientSettings settings = FastSettings();
        settings.tickMs = 5000;  // no retransmission while the test looks
        CTftpClient client(&outcomes, 255, settings);
        ScriptedPeer peer;
        CChunkBuffer data(0x20000);
        std::string packet;
        sockaddr_in from{};
        const uint32_t id = peer.Begin(client, data, Pattern(1200), packet, from);
        ASSERT_NE(id, 0u) << c.name;
        peer.Send(Lit("\0\6blksize\0" "512\0"), from);
        ASSERT_TRUE(peer.Receive(packet, from)) << c.name;
        EXPECT_EQ(packet.substr(0, 4), Lit("\0\3\0\1"));
        peer.Send(Lit("\0\4\0\1"), from);
        ASSERT_TRUE(peer.Receive(packet, from)) << c.name;
        EXPECT_EQ(packet.substr(0, 4), Lit("\0\3\0\2"));
        for (const std::string& repeat : c.repeats) peer.Send(repeat, from);
        EXPECT_FALSE(peer.Receive(packet, from, 300)) << c.name << ": sent again";
        EXPECT_EQ(outcomes.Count(), 0u) << c.name << ": ended";
        peer.Send(Lit("\0\4\0\2"), from);
        ASSERT_TRUE(peer.Receive(packet, from)) << c.name;
        EXPECT_EQ(packet.substr(0, 4), Lit("\0\3\0\3"));
        EXPECT_EQ(packet.size(), 4u + 1200u - 1024u);
        peer.Send(Lit("\0\4\0\3"), from);
        EXPECT_EQ(outcomes.WaitFor(id), 6010u) << c.name;
    }
}

// A block number counts to 65535: a file that needs more blocks is refused
// with a message that says so. Any peer may refuse our options and take
// 512-byte blocks, and a write request already makes the file on the unit, so
// what cannot fit in 512-byte blocks is refused before anything is sent; a
// peer that answers with an even smaller block size is refused at its answer.
TEST(TftpClientPeers, FilesBeyondTheLastBlockNumberAreRefused) {
    const auto Fill = [](CChunkBuffer& data, size_t size) {
        const std::string chunk(1 << 20, 'b');
        for (size_t left = size; left > 0; left -= std::min(left, chunk.size()))
            data.Append(chunk.data(), std::min(left, chunk.size()));
    };
    Outcomes outcomes;
    CTftpClient client(&outcomes, 255, FastSettings());
    const struct {
        const char* name;
        size_t size;
        const char* said;
    } before[] = {
        {"too big for the asked block size", 65535u * 1020u, "needs 130559 blocks of 512 bytes"},
        // 65535 blocks of 1020 bytes, the last one short: fits as asked.
        {"too big only for 512-byte blocks", 65534u * 1020u + 4u, "needs 130557 blocks of 512 bytes"},
        {"one block past 512-byte blocks", 65535u * 512u, "needs 65536 blocks of 512 bytes"},
    };
    for (const auto& c : before) {
        ScriptedPeer peer;
        CChunkBuffer data(0x100000);
        Fill(data, c.size);
        uint32_t id = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(client.Upload(peer.Address(), "big.cfg", &data, &id).GetCode(), CResult::kError + 6018) << c.name;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
        std::string packet;
        sockaddr_in from{};
        EXPECT_FALSE(peer.Receive(packet, from, 300)) << c.name << ": a request went out";
    }
    {
        // The largest file that fits in 512-byte blocks goes out, and the
        // peer's answer of 256-byte blocks ends it.
        ScriptedPeer peer;
        CChunkBuffer data(0x100000);
        Fill(data, 65534u * 512u + 511u);
        std::string packet;
        sockaddr_in from{};
        uint32_t id = 0;
        ASSERT_TRUE(client.Upload(peer.Address(), "big.cfg", &data, &id).IsSuccess());
        ASSERT_TRUE(peer.Receive(packet, from));
        peer.Send(Lit("\0\6blksize\0" "256\0"), from);
        EXPECT_EQ(outcomes.WaitFor(id), CResult::kError + 6018);
        EXPECT_NE(outcomes.Detail(id).find("needs 131070 blocks of 256 bytes"), std::string::npos)
            << outcomes.Detail(id);
        ASSERT_TRUE(peer.Receive(packet, from));
        EXPECT_EQ(packet.substr(0, 2), Lit("\0\5")) << "the peer is told";
    }
}

// A unit whose TFTP server refuses our options is left without a file, not
// with an empty one, when ours cannot fit in its 512-byte blocks.
TEST(TftpClientPeers, AFileTooBigForAPeerWithoutOptionsLeavesNothingOnTheUnit) {
    TftpPeer peer(TftpPeer::Kind::Hpa, {"blksize", "tsize", "timeout"});
    ASSERT_TRUE(peer.Start()) << TftpPeer::Program(TftpPeer::Kind::Hpa);
    Outcomes outcomes;
    CTftpClient client(&outcomes, 255, FastSettings());
    CChunkBuffer data(0x100000);
    const std::string chunk(1 << 20, 'b');
    for (size_t left = 65535u * 512u; left > 0; left -= std::min(left, chunk.size()))
        data.Append(chunk.data(), std::min(left, chunk.size()));
    uint32_t id = 0;
    testing::internal::CaptureStderr();
    const CResult result = client.Upload(CSocketAddress(peer.Address().c_str(), peer.Port()), "big.cfg", &data, &id);
    testing::internal::GetCapturedStderr();
    // A request that went out would fail at the peer's ACK 0.
    const uint32_t outcome = result.IsFailure() ? result.GetCode() : outcomes.WaitFor(id);
    EXPECT_EQ(outcome, CResult::kError + 6018);
    EXPECT_FALSE(std::filesystem::exists(peer.FilePath("big.cfg")));
}

// A port where nothing listens ends the transfer only by its time-out, which
// says what the socket last heard; a host name without an address is said at
// once.
TEST(TftpClientPeers, RefusedPortsTimeOutAndUnknownHostsAreSaidAtOnce) {
    Outcomes outcomes;
    STftpClientSettings settings = FastSettings();
    settings.tickMs = 20;
    CTftpClient client(&outcomes, 255, settings);
    std::string address;
    uint16_t port = 0;
    ASSERT_TRUE(fwtest::PickLoopbackEndpoint(address, port));
    CChunkBuffer data(0x20000);
    data.Append("abc", 3);
    uint32_t id = 0;
    ASSERT_TRUE(client.Upload(CSocketAddress(address.c_str(), port), "x.cfg", &data, &id).IsSuccess());
    EXPECT_EQ(outcomes.WaitFor(id), CResult::kError + 6012);
    EXPECT_EQ(outcomes.Detail(id), "no answer from " + address + ":" + std::to_string(port) +
                                       " after 32 ticks; last: port refused by " + address + ":" +
                                       std::to_string(port) + " (nothing listens there)");

    CSocketAddress unknown;
    // No name lookup leaves the machine here: an empty name has no address.
    EXPECT_FALSE(unknown.Resolve("", 69));
    EXPECT_TRUE(unknown.Resolve("localhost", 69));
    EXPECT_EQ(unknown.ToString(), "127.0.0.1:69");
    EXPECT_EQ(client.Upload(CSocketAddress("no-such-unit.invalid", 69), "x.cfg", &data, &id).GetCode(),
              CResult::kError + 15003);
    EXPECT_EQ(client.GetTransferCount(), 0u);
}

// A refused port is reported on the socket's next send, which then sends
// nothing: that datagram must go out all the same, or a retransmission to a
// peer that has just come up is lost.
TEST(TftpSocket, ADatagramSentAfterARefusalGoesOut) {
    struct : CAsyncSocketOwner {
        void OnReceived(uint32_t, CByteBuffer* buffer, const CSocketAddress&) override { delete buffer; }
    } owner;
    // Its thread is not started: nothing takes the refusal off the socket.
    CAsyncSocket socket(1, &owner);
    const CSocketAddress local(AF_INET, INADDR_LOOPBACK, 0);
    ASSERT_TRUE(socket.Create(&local).IsSuccess());
    std::string address;
    uint16_t port = 0;
    ASSERT_TRUE(fwtest::PickLoopbackEndpoint(address, port));
    const CSocketAddress to(address.c_str(), port);
    auto datagram = [](const char* text) {
        auto* buffer = new CByteBuffer(16);
        buffer->Append(text, std::strlen(text));
        return buffer;
    };
    socket.SendToNow(to, datagram("refused"));
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = ScriptedPeer::Endpoint(address, port);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socket.SendToNow(to, datagram("taken"));
    pollfd ready{fd, POLLIN, 0};
    char received[64];
    ssize_t length = -1;
    if (::poll(&ready, 1, 5000) == 1) length = ::recv(fd, received, sizeof received, MSG_DONTWAIT);
    ::close(fd);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(received, static_cast<size_t>(length)), "taken");
}

// A unit whose TFTP server comes up a moment after the request (its port
// refused meanwhile) is served by a retransmission.
TEST(TftpClientPeers, APeerThatComesLateIsServed) {
    TftpPeer peer;
    std::string address;
    uint16_t port = 0;
    ASSERT_TRUE(fwtest::PickLoopbackEndpoint(address, port));
    Outcomes outcomes;
    STftpClientSettings settings = FastSettings();
    settings.tickMs = 250;  // requests again after 0.5, 1, 2 and 4 s
    CTftpClient client(&outcomes, 255, settings);
    const std::string bytes = Pattern(3000);
    CChunkBuffer data(0x20000);
    data.Append(bytes.data(), bytes.size());
    uint32_t id = 0;
    ASSERT_TRUE(client.Upload(CSocketAddress(address.c_str(), port), "late.cfg", &data, &id).IsSuccess());
    // The port stays closed for the first second.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(peer.StartAt(address, port)) << TftpPeer::Program(TftpPeer::Kind::Hpa);
    EXPECT_EQ(outcomes.WaitFor(id), 6010u) << std::hex << outcomes.WaitFor(id, 0) << " " << outcomes.Detail(id);
    std::string received;
    ASSERT_TRUE(peer.WaitForFile("late.cfg", bytes.size(), received));
    EXPECT_TRUE(received == bytes);
}

}  // namespace
