#pragma once

#include <string>

#include "server/runtime/Result.h"

// What the unit-collection servant's UploadConfigFile calls: reads the
// unit's configuration from the unit and makes it the unit's configuration
// file. The configuration processor installs the implementation at start-up
// and removes it at shut-down; the MAC address is already a valid key.
class IUnitConfigUpload {
public:
    virtual ~IUnitConfigUpload() = default;
    virtual CResult UploadUnitConfigFile(const std::string& macKey) = 0;

    // The installed implementation, or null.
    static IUnitConfigUpload* GetInstance();
    static void SetInstance(IUnitConfigUpload* upload);
};

// The servant's call: the installed implementation's answer; without one,
// 0x80003E82 for a MAC the unit-collection store does not hold and
// 0x80003B02 ("Create upload config file failed") for any other, since no
// configuration file can be made.
CResult UploadUnitConfigFile(const std::string& macKey);
