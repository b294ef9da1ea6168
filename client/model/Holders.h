#pragma once

#include <string>

#include "VxCore.h"
#include "client/model/UnitData.h"

// Names of the signalling conditions and keys (repository ids) of the
// abstractions the fleet model reads itself.
extern const char* const g_nameIsCurrentSignalingProtocolSip;
extern const char* const g_nameIsCurrentSignalingProtocolMgcp;
extern const char* const g_nameIsCurrentSignalingProtocolNcs;
extern const char* const g_keyLastResult;
extern const char* const g_keyUnitVersion;
extern const char* const g_keySignalingProtocol;

// The result of a condition the server evaluates for a unit.
class CAbstractionCondition : public CUnitData {
public:
    // Keeps the low 8 bits of the server's result; loaded.
    void SetFromValue(long value);
    long GetValue() const { return m_value; }
    bool IsTrue() const { return m_value != 0; }

private:
    long m_value = 0;
};

class CLastResult : public CStructHolder<VxCore::LastResult> {
public:
    static const char* Key() { return g_keyLastResult; }
    std::string GetLastResultText() const { return Shown(m_data.strLastResult.in()); }
};

// The unit's versions, kept as plain texts.
class CUnitVersion : public CUnitData {
public:
    static const char* Key() { return g_keyUnitVersion; }
    void SetFromStruct(const VxCore::UnitVersion& source);
    std::string GetSoftwareVersionText() const;
    const std::string& GetSoftwareVersion() const { return m_software; }
    const std::string& GetHardwareVersion() const { return m_hardware; }

private:
    std::string m_software;
    std::string m_hardware;
};

class CSignalingProtocol : public CStructHolder<VxCore::SignalingProtocol> {
public:
    static const char* Key() { return g_keySignalingProtocol; }
};

// Default instances: never changed after start-up; copies of them are
// handed out for units that are offline or do not support a group.
extern const CAbstractionCondition g_defaultAbstractionCondition;
extern const CLastResult g_defaultLastResult;
extern const CUnitVersion g_defaultUnitVersion;
extern const CSignalingProtocol g_defaultSignalingProtocol;
