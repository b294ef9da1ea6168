#include "server/units/FleetwardenServant.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <sys/random.h>
#include <syslog.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include "client/session/vxcore/Digest.h"
#include "fw_version.h"

const char* const kNoLoginUserMessage =
    "login refused: no login user is configured; set User and Password in the Settings key with the "
    "configuration helper";

namespace {

constexpr const char* kUnknownComputerName = "=Unknown=";
constexpr size_t kComputerNameMax = 15;

// Digest kinds of a challenge answer.
constexpr CORBA::Long kDigestMd5 = 0;
constexpr CORBA::Long kDigestSha1Hex = 1;
constexpr size_t kMd5Length = 16;

void LogRefusal(const std::string& text)
{
    // Fixed texts only: nothing the client sent and never a secret.
    syslog(LOG_WARNING, "%s", text.c_str());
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
}

CFleetwardenServant::~CFleetwardenServant() = default;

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

VxCore::WardenModuleSeq* CFleetwardenServant::GetWardenModules(VxCore::SecurityChallenge_ptr challenger)
{
    if (!CheckChallenge(challenger)) {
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

bool CFleetwardenServant::CheckChallenge(VxCore::SecurityChallenge_ptr challenger)
{
    try {
        VxCore::CString user;
        VxCore::CString password;
        std::string error;
        if (!CServerSettings(m_keyName.c_str()).ReadLoginSettings(user, password, &error)) {
            LogRefusal("login refused: the login settings cannot be read (" + error + ")");
            return false;
        }
        // Nobody gets in until a user is configured.
        if (user.IsEmpty()) {
            LogRefusal(kNoLoginUserMessage);
            return false;
        }
        if (CORBA::is_nil(challenger)) {
            LogRefusal("login refused: no challenge callback was given");
            return false;
        }
        uint32_t challenge = 0;
        if (!DrawChallenge(challenge)) {
            LogRefusal("login refused: the system's random source failed");
            return false;
        }
        const std::string challengeText = std::to_string(challenge);

        CORBA::String_var answerUser;
        CORBA::Long kind = -1;
        VxCore::ChallengeDigest_var digest;
        try {
            omniORB::setClientCallTimeout(challenger, static_cast<CORBA::ULong>(m_challengeTimeoutMs.load()));
            challenger->Challenge(static_cast<CORBA::Long>(challenge), answerUser.out(), kind, digest.out());
        } catch (...) {
            LogRefusal("login refused: the client's challenge callback failed");
            return false;
        }
        if (answerUser.in() == nullptr || user != answerUser.in()) {
            LogRefusal("login refused: unknown user name");
            return false;
        }

        std::string expected;
        if (kind == kDigestMd5) {
            const auto md5 = ComputeChallengeMd5(user, password, challengeText.c_str());
            expected.assign(reinterpret_cast<const char*>(md5.data()), md5.size());
        } else if (kind == kDigestSha1Hex) {
            expected = Sha1HexDigestOfParts(user, password, challengeText.c_str());
        } else {
            LogRefusal("login refused: unknown digest kind");
            return false;
        }
        if (expected.size() != (kind == kDigestMd5 ? kMd5Length : kSha1HexLength) ||
            digest->length() != expected.size()) {
            LogRefusal("login refused: the digest has the wrong length");
            return false;
        }
        if (CRYPTO_memcmp(digest->get_buffer(), expected.data(), expected.size()) != 0) {
            LogRefusal("login refused: wrong digest");
            return false;
        }
        return true;
    } catch (const std::exception&) {
        LogRefusal("login refused: the expected digest could not be computed");
        return false;
    }
}
