#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Decoder of stringified IORs, to look inside references in tests.
struct IiopProfileInfo {
    int major = 0;
    int minor = 0;
    std::string host;
    uint16_t port = 0;
    std::vector<uint8_t> objectKey;
    uint32_t nativeCharCodeSet = 0;  // from TAG_CODE_SETS; 0 when absent
    size_t componentCount = 0;
    // TAG_ALTERNATE_IIOP_ADDRESS components: further "host:port" texts.
    std::vector<std::string> alternates;
};

struct IorInfo {
    std::string typeId;
    std::vector<IiopProfileInfo> iiopProfiles;
};

// False for anything that is not a well-formed "IOR:" string.
bool ParseIor(const std::string& ior, IorInfo& out);

constexpr uint32_t kCodeSetUtf8 = 0x05010001;
constexpr uint32_t kCodeSetIso8859_1 = 0x00010001;
