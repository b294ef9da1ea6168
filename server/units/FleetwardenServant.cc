#include "server/units/FleetwardenServant.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <sys/random.h>
#include <thread>
#include <unistd.h>

#include <omniORB4/callHandle.h>
#include <omniORB4/giopEndpoint.h>
#include <omniORB4/omniIOR.h>
#include <openssl/crypto.h>

#include "common/vxcore/Digest.h"
#include "fw_version.h"
#include "platform/service/SystemLog.h"
#include "server/units/CallbackConfinement.h"

const char* const kNoLoginUserMessage =
    "login refused: no login user is configured; set User and Password in the Settings key with the "
    "configuration helper";
const char* const kNoLoginPasswordMessage =
    "login refused: no login password is configured; set Password in the Settings key with the configuration "
    "helper";

namespace {

constexpr const char* kUnknownComputerName = "=Unknown=";
constexpr size_t kComputerNameMax = 15;

// Digest kinds of a challenge answer.
constexpr CORBA::Long kDigestMd5 = 0;
constexpr CORBA::Long kDigestSha1Hex = 1;
constexpr size_t kMd5Length = 16;

// The peer address of the call being dispatched on this thread.
thread_local std::string t_peerAddress;

const char* ShownPeer(const std::string& peer)
{
    return peer.empty() ? "unknown" : peer.c_str();
}

// Every address the callback reference names.
std::vector<std::string> CallbackEndpoints(VxCore::SecurityChallenge_ptr challenger)
{
    std::vector<std::string> endpoints;
    omniIOR* ior = challenger->_PR_getobj()->_getIOR();
    if (ior == nullptr) {
        return endpoints;
    }
    try {
        for (const omni::giopAddress* address : ior->getIORInfo()->addresses()) {
            endpoints.emplace_back(address->address());
        }
    } catch (...) {
        endpoints.clear();
    }
    ior->release();
    return endpoints;
}

// The numeric hosts of checked callback endpoints.
std::vector<std::string> HostsOf(const std::vector<std::string>& endpoints)
{
    std::vector<std::string> hosts;
    for (const auto& endpoint : endpoints) {
        std::string host;
        if (HostOfTcpEndpoint(endpoint, host)) {
            hosts.push_back(host);
        }
    }
    return hosts;
}

std::string JoinHosts(const std::vector<std::string>& endpoints)
{
    std::string out;
    for (const auto& host : HostsOf(endpoints)) {
        out += (out.empty() ? "" : ", ") + host;
    }
    return out;
}

// Holds one of the throttle's places for a login from host for a scope.
class PendingPlace {
public:
    PendingPlace(CLoginThrottle& throttle, const std::string& host)
        : m_throttle(throttle), m_host(host), m_admission(throttle.Enter(host))
    {
    }
    ~PendingPlace()
    {
        if (Held()) {
            m_throttle.Leave(m_host);
        }
    }
    PendingPlace(const PendingPlace&) = delete;
    PendingPlace& operator=(const PendingPlace&) = delete;
    bool Held() const { return m_admission == CLoginThrottle::Admission::Admitted; }
    CLoginThrottle::Admission Admission() const { return m_admission; }

private:
    CLoginThrottle& m_throttle;
    const std::string m_host;
    const CLoginThrottle::Admission m_admission;
};

// Where the client's answer goes.
struct ChallengeAnswer {
    CORBA::String_var& user;
    CORBA::Long& kind;
    VxCore::ChallengeDigest_var& digest;
};

// Whether a call failed without an answer on a connection the peer had
// closed: the ORB keeps a connection to an ended client until it is found
// idle, and a new client listening on the same port gets the request on it.
bool FailedOnClosedConnection(const CORBA::SystemException& e)
{
    if (e.completed() == CORBA::COMPLETED_YES) {
        return false;
    }
    return CORBA::COMM_FAILURE::_downcast(&e) != nullptr ||
           (CORBA::TRANSIENT::_downcast(&e) != nullptr && e.minor() == omni::TRANSIENT_ConnectionClosed);
}

// Calls the challenge callback, only at hosts (a forward reply from it ends
// the call; redirectedTo then says where it pointed), within timeoutMs (0:
// no limit). A call that failed on a kept connection the peer had closed is
// made once more within the same time, on a new connection: the client
// never saw it and is still waiting.
bool CallChallenge(VxCore::SecurityChallenge_ptr challenger, CORBA::Long challenge,
                   const std::vector<std::string>& hosts, unsigned long timeoutMs, const ChallengeAnswer& answer,
                   std::string& redirectedTo)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int attempt = 0;; ++attempt) {
        unsigned long limitMs = timeoutMs;
        if (attempt > 0 && timeoutMs > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            limitMs = static_cast<unsigned long>(left.count());
        }
        CCallbackConfinement confinement(hosts);
        try {
            omniORB::setClientCallTimeout(challenger, static_cast<CORBA::ULong>(limitMs));
            challenger->Challenge(challenge, answer.user.out(), answer.kind, answer.digest.out());
            return true;
        } catch (const CORBA::SystemException& e) {
            if (confinement.Refused()) {
                redirectedTo = confinement.RefusedTarget();
                return false;
            }
            if (attempt > 0 || !confinement.ReusedConnection() || !FailedOnClosedConnection(e)) {
                return false;
            }
        } catch (...) {
            return false;
        }
    }
}

// Next code point of a UTF-8 text; false on a malformed or overlong form.
bool NextCodePoint(const unsigned char*& p, uint32_t& cp)
{
    const unsigned char c = *p;
    int extra = 0;
    if (c < 0x80) {
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        extra = 3;
    } else {
        return false;
    }
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
        if ((*p & 0xC0) != 0x80) {
            return false;
        }
        cp = (cp << 6) | (*p & 0x3F);
    }
    static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    return cp >= kMinimum[extra] && cp <= 0x10FFFF;
}

}  // namespace

std::string MakeComputerName(const char* utf8Name)
{
    if (utf8Name == nullptr || *utf8Name == '\0') {
        return kUnknownComputerName;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(utf8Name);
    const auto* begin = p;
    size_t characters = 0;
    while (*p != '\0' && characters < kComputerNameMax) {
        uint32_t cp = 0;
        if (!NextCodePoint(p, cp) || cp > 0xFF || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            return kUnknownComputerName;
        }
        ++characters;
    }
    return std::string(reinterpret_cast<const char*>(begin), static_cast<size_t>(p - begin));
}

std::string GetLocalComputerName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return kUnknownComputerName;
    }
    return MakeComputerName(name);
}

bool ReadSystemRandom(void* out, size_t length)
{
    auto* bytes = static_cast<unsigned char*>(out);
    size_t got = 0;
    while (got < length) {
        const ssize_t n = getrandom(bytes + got, length - got, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

bool DrawChallenge(uint32_t& challenge)
{
    uint32_t value = 0;
    if (!ReadSystemRandom(&value, sizeof value)) {
        return false;
    }
    challenge = value & 0x7FFFFFFFu;
    return true;
}

std::array<unsigned char, 16> ComputeMd5OfText(const char* text)
{
    return Md5Digest(text);
}

std::array<unsigned char, 16> ComputeChallengeMd5(const char* user, const char* password, const char* challenge)
{
    return ComputeMd5OfText(JoinDigestParts(user, password, challenge).c_str());
}

CFleetwardenServant::CFleetwardenServant(long mibPack, const char* keyName)
    : m_mibPack(mibPack), m_keyName(keyName ? keyName : CServerSettings::kServiceKeyName)
{
    CCallbackConfinement::Install();
    try {
        m_refusalTimer = std::thread([this] { RunRefusalTimer(); });
    } catch (const std::system_error&) {
        // No thread to be had: the counts come out at the next login or at
        // shut-down.
    }
}

CFleetwardenServant::~CFleetwardenServant()
{
    {
        std::lock_guard<std::mutex> lock(m_timerLock);
        m_timerStopping = true;
    }
    m_timerWake.notify_all();
    if (m_refusalTimer.joinable()) {
        m_refusalTimer.join();
    }
    LogHeldRefusals(m_refusalLog.TakeAll());
}

void CFleetwardenServant::SetRefusalLogLimits(const CRefusalLogLimit::Limits& limits)
{
    m_refusalLog.SetLimits(limits);
    WakeRefusalTimer();
}

void CFleetwardenServant::WakeRefusalTimer()
{
    // Taken once, so the timer is either before its look at the windows or
    // already waiting: the wake-up is never lost.
    { std::lock_guard<std::mutex> lock(m_timerLock); }
    m_timerWake.notify_all();
}

void CFleetwardenServant::RunRefusalTimer()
{
    std::unique_lock<std::mutex> lock(m_timerLock);
    while (!m_timerStopping) {
        CRefusalLogLimit::Clock::time_point end;
        if (m_refusalLog.NextEnd(end)) {
            m_timerWake.wait_until(lock, end);
        } else {
            m_timerWake.wait(lock);
        }
        if (m_timerStopping) {
            break;
        }
        lock.unlock();
        LogHeldRefusals(m_refusalLog.TakeEnded());
        lock.lock();
    }
}

size_t CFleetwardenServant::AddModule(VxCore::WardenModule_ptr module)
{
    std::lock_guard<std::mutex> lock(m_modulesLock);
    m_modules.emplace_back(VxCore::WardenModule::_duplicate(module));
    return m_modules.size();
}

VxCore::WardenServerInfo* CFleetwardenServant::GetWardenServerInfo()
{
    VxCore::WardenServerInfo_var info = new VxCore::WardenServerInfo;
    info->strProductName = FW_PRODUCT_NAME;
    info->strProductVersion = FW_VERSION_STRING;
    info->strComputerName = GetLocalComputerName().c_str();
    info->lMibPack = static_cast<CORBA::Long>(m_mibPack);
    return info._retn();
}

CORBA::Boolean CFleetwardenServant::_dispatch(omniCallHandle& handle)
{
    // Only for this call: a call that does not come through here (in the
    // same process) finds no peer and is judged as an unknown client.
    struct PeerOfCall {
        explicit PeerOfCall(const char* peer) { t_peerAddress = peer ? peer : ""; }
        ~PeerOfCall() { t_peerAddress.clear(); }
    } peerOfCall(handle.peeraddress());
    return POA_VxCore::Fleetwarden::_dispatch(handle);
}

void CFleetwardenServant::LogRefusal(const std::string& text, const std::string& shown)
{
    std::vector<CRefusalLogLimit::Summary> ended;
    const bool full = m_refusalLog.Admit(shown, ended);
    LogHeldRefusals(ended);
    if (full) {
        // Fixed texts and the connection's address only: nothing else the
        // client sent and never a secret.
        fw::service::WriteSystemLog(fw::service::LogPriority::Warning,
                                    text + " (client " + ShownPeer(shown) + ")");
    } else {
        // A refusal held back: the timer writes its count when the window ends.
        WakeRefusalTimer();
    }
}

void CFleetwardenServant::LogHeldRefusals(const std::vector<CRefusalLogLimit::Summary>& ended)
{
    for (const auto& held : ended) {
        fw::service::WriteSystemLog(fw::service::LogPriority::Warning,
                                    "login refused " + std::to_string(held.count) +
                                        " more times within a minute, not logged one by one (client " +
                                        ShownPeer(held.host) + ")");
    }
}

VxCore::WardenModuleSeq* CFleetwardenServant::GetWardenModules(VxCore::SecurityChallenge_ptr challenger)
{
    if (!CheckChallenge(challenger, t_peerAddress)) {
        throw VxCore::SecurityChallengeException();
    }
    std::lock_guard<std::mutex> lock(m_modulesLock);
    const auto count = static_cast<CORBA::ULong>(m_modules.size());
    VxCore::WardenModuleSeq_var modules = new VxCore::WardenModuleSeq(count);
    modules->length(count);
    for (CORBA::ULong i = 0; i < count; ++i) {
        modules[i] = VxCore::WardenModule::_duplicate(m_modules[i].in());
    }
    return modules._retn();
}

bool CFleetwardenServant::CheckChallenge(VxCore::SecurityChallenge_ptr challenger, const std::string& peerAddress)
{
    std::string peerHost;
    if (!HostOfTcpEndpoint(peerAddress, peerHost)) {
        peerHost.clear();
    }
    const std::string& shown = peerHost.empty() ? peerAddress : peerHost;
    LogHeldRefusals(m_refusalLog.TakeEnded());
    // The back-off is slept before a place is taken, so an address that
    // keeps failing delays only itself.
    const auto delay = m_throttle.DelayFor(peerHost);
    if (delay.count() > 0) {
        std::this_thread::sleep_for(delay);
    }
    PendingPlace place(m_throttle, peerHost);
    if (place.Admission() == CLoginThrottle::Admission::Crowded) {
        LogRefusal("login refused: too many logins are waiting for their challenge answer", shown);
        return false;
    }
    if (place.Admission() == CLoginThrottle::Admission::TimedOut) {
        LogRefusal("login refused: no login place came free in time", shown);
        return false;
    }
    const bool accepted = JudgeChallenge(challenger, peerHost, shown);
    if (accepted) {
        m_throttle.RecordSuccess(peerHost);
    } else {
        m_throttle.RecordFailure(peerHost);
    }
    return accepted;
}

bool CFleetwardenServant::JudgeChallenge(VxCore::SecurityChallenge_ptr challenger, const std::string& peerHost,
                                         const std::string& shown)
{
    try {
        VxCore::CString user;
        VxCore::CString password;
        std::string error;
        if (!CServerSettings(m_keyName.c_str()).ReadLoginSettings(user, password, &error)) {
            LogRefusal("login refused: the login settings cannot be read (" + error + ")", shown);
            return false;
        }
        // Nobody gets in until a user and a password are configured.
        if (user.IsEmpty()) {
            LogRefusal(kNoLoginUserMessage, shown);
            return false;
        }
        if (password.IsEmpty()) {
            LogRefusal(kNoLoginPasswordMessage, shown);
            return false;
        }
        if (CORBA::is_nil(challenger)) {
            LogRefusal("login refused: no challenge callback was given", shown);
            return false;
        }
        // Before anyone is authenticated the server calls out only to the
        // client that asked.
        const std::vector<std::string> endpoints = CallbackEndpoints(challenger);
        if (!CallbackLeadsToPeer(endpoints, peerHost)) {
            // The exception tells the client nothing, so the log says
            // exactly what was wrong.
            if (endpoints.empty() || HostsOf(endpoints).size() != endpoints.size()) {
                LogRefusal("login refused: the challenge callback names no literal IP address over TCP (host names "
                           "are refused)",
                           shown);
            } else {
                LogRefusal("login refused: the challenge callback at " + JoinHosts(endpoints) +
                               " is not at the client's address",
                           shown);
            }
            return false;
        }
        uint32_t challenge = 0;
        if (!DrawChallenge(challenge)) {
            LogRefusal("login refused: the system's random source failed", shown);
            return false;
        }
        const std::string challengeText = std::to_string(challenge);

        CORBA::String_var answerUser;
        CORBA::Long kind = -1;
        VxCore::ChallengeDigest_var digest;
        // The call may go only where the check above looked: a forward
        // reply from the callback ends it.
        std::string redirectedTo;
        if (!CallChallenge(challenger, static_cast<CORBA::Long>(challenge), HostsOf(endpoints),
                           m_challengeTimeoutMs.load(), {answerUser, kind, digest}, redirectedTo)) {
            if (!redirectedTo.empty()) {
                LogRefusal("login refused: the challenge callback at " + JoinHosts(endpoints) +
                               " redirects the call to " + redirectedTo,
                           shown);
            } else {
                LogRefusal("login refused: the client's challenge callback failed", shown);
            }
            return false;
        }
        if (answerUser.in() == nullptr || user != answerUser.in()) {
            LogRefusal("login refused: unknown user name", shown);
            return false;
        }

        std::string expected;
        if (kind == kDigestMd5) {
            const auto md5 = ComputeChallengeMd5(user, password, challengeText.c_str());
            expected.assign(reinterpret_cast<const char*>(md5.data()), md5.size());
        } else if (kind == kDigestSha1Hex) {
            expected = Sha1HexDigestOfParts(user, password, challengeText.c_str());
        } else {
            LogRefusal("login refused: unknown digest kind", shown);
            return false;
        }
        if (expected.size() != (kind == kDigestMd5 ? kMd5Length : kSha1HexLength) ||
            digest->length() != expected.size()) {
            LogRefusal("login refused: the digest has the wrong length", shown);
            return false;
        }
        if (CRYPTO_memcmp(digest->get_buffer(), expected.data(), expected.size()) != 0) {
            LogRefusal("login refused: wrong digest", shown);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        LogRefusal("login refused: the expected digest could not be computed", shown);
        return false;
    }
}
