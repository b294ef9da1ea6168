#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VxCore.h"
#include "server/runtime/ServerSettings.h"
#include "server/units/LoginGuard.h"

// The root object of the remote interface: reachable without a login at the
// fixed object key, it tells what server this is and hands out the module
// references to a client whose challenge answer is right.
class CFleetwardenServant : public POA_VxCore::Fleetwarden {
public:
    // The login values are read from the Settings section of the service key
    // named keyName, anew for every login.
    explicit CFleetwardenServant(long mibPack, const char* keyName = CServerSettings::kServiceKeyName);
    ~CFleetwardenServant() override;

    CFleetwardenServant(const CFleetwardenServant&) = delete;
    CFleetwardenServant& operator=(const CFleetwardenServant&) = delete;

    // Appends a module reference (duplicated) to the list a login returns;
    // the new count. Called during start-up, before the adapter serves.
    size_t AddModule(VxCore::WardenModule_ptr module);

    VxCore::WardenModuleSeq* GetWardenModules(VxCore::SecurityChallenge_ptr challenger) override;
    VxCore::WardenServerInfo* GetWardenServerInfo() override;

    // Challenges the client and judges its answer: true accepts. peerAddress
    // is the omniORB address of the connection the login came from.
    bool CheckChallenge(VxCore::SecurityChallenge_ptr challenger, const std::string& peerAddress);

    // How long a login waits for the client's answer before refusing, so a
    // callback that never answers cannot hold a request thread for long. A
    // client answers on loopback in a few milliseconds; the default leaves
    // room for a slow link and a busy client.
    static constexpr unsigned long kDefaultChallengeTimeoutMs = 5000;
    void SetChallengeTimeout(unsigned long milliseconds) { m_challengeTimeoutMs = milliseconds; }
    // Pending-login cap and the delay for addresses that keep failing.
    void SetThrottleLimits(const CLoginThrottle::Limits& limits) { m_throttle.SetLimits(limits); }
    // Refusal lines one address may write in full per window.
    void SetRefusalLogLimits(const CRefusalLogLimit::Limits& limits);

    // Notes the peer address of the call for GetWardenModules.
    CORBA::Boolean _dispatch(omniCallHandle& handle) override;

private:
    bool JudgeChallenge(VxCore::SecurityChallenge_ptr challenger, const std::string& peerHost,
                        const std::string& shown);
    // Logs a refusal within the address's share of the log, and the counts
    // of refusals held back whose minute is over.
    void LogRefusal(const std::string& text, const std::string& shown);
    void LogHeldRefusals(const std::vector<CRefusalLogLimit::Summary>& ended);
    // Writes each address's count once its window is over, whether or not
    // another login comes.
    void RunRefusalTimer();
    void WakeRefusalTimer();

    const long m_mibPack;
    const std::string m_keyName;
    std::atomic<unsigned long> m_challengeTimeoutMs{kDefaultChallengeTimeoutMs};
    CLoginThrottle m_throttle;
    CRefusalLogLimit m_refusalLog;
    std::mutex m_timerLock;
    std::condition_variable m_timerWake;
    bool m_timerStopping = false;
    std::thread m_refusalTimer;
    std::mutex m_modulesLock;
    std::vector<VxCore::WardenModule_var> m_modules;
};

// What a refused login logs when no user, or no password, is configured.
extern const char* const kNoLoginUserMessage;
extern const char* const kNoLoginPasswordMessage;

// The host name as the server information carries it: at most 15
// characters, each within Latin-1 (the root object answers over IIOP 1.0,
// whose strings travel as ISO-8859-1); "=Unknown=" when the name cannot be
// read or is not such a text.
std::string GetLocalComputerName();
// The same rule applied to a given UTF-8 name (null: unreadable).
std::string MakeComputerName(const char* utf8Name);

// Fills length bytes from the system's random source; false when it fails.
bool ReadSystemRandom(void* out, size_t length);

// A challenge from the system's random source, 0..2^31-1; false when the
// source fails (a login is then refused, never challenged with a guessable
// number).
bool DrawChallenge(uint32_t& challenge);

// MD5 of the challenge text, the password and the user name joined in that
// order (null parts skipped, cut at 1023 bytes).
std::array<unsigned char, 16> ComputeChallengeMd5(const char* user, const char* password, const char* challenge);
// MD5 of the text's bytes, terminator excluded.
std::array<unsigned char, 16> ComputeMd5OfText(const char* text);
