/*
 * Converts the stored detection settings into the dialog's values and back, field by field. The
 * two functions mirror each other: a field added to one needs its line in the other, or an edit in
 * the dialog is lost. Both work on plain copies and check no ranges.
 */
#include "client/shell/DetectionValues.h"

#include <algorithm>

CAutoDetectValues AutoDetectValuesOf(const CDetectionSettings& d)
{
    CAutoDetectValues values;
    std::copy(d.subIp, d.subIp + 3, values.subnet);
    values.timeoutMs = static_cast<int>(d.defTimeout);
    values.retries = static_cast<int>(d.defRetry);
    // Any nonzero flag counts as set and is stored back as 1.
    values.specificTimeout = d.changeTimeout != 0;
    // Only type 1 selects choice 1. A stored 7 is shown as 0, and storing the untouched values
    // then writes 0.
    values.prefsChoice = d.type == 1 ? 1 : 0;
    VxCore::UnitSnmpPref& p = values.specific.pref;
    p.lRemotePort = static_cast<CORBA::Long>(d.port);
    p.lSnmpVersion = static_cast<CORBA::Long>(d.version);
    p.lTimeout = static_cast<CORBA::Long>(d.timeout);
    p.lRetries = static_cast<CORBA::Long>(d.retry);
    // constData() gives a const char*, which the CORBA string member duplicates, so the temporary
    // byte array may go at the end of the statement.
    p.strCommunityName = d.community.toUtf8().constData();
    p.lMaxRepetitions = static_cast<CORBA::Long>(d.maxRep);
    p.lNonRepeaters = static_cast<CORBA::Long>(d.nonRep);
    p.strSecurityName = d.securityName.toUtf8().constData();
    p.strContextName = d.contextName.toUtf8().constData();
    p.lAuthProtocol = static_cast<CORBA::Long>(d.authProto);
    p.lPrivProtocol = static_cast<CORBA::Long>(d.privProto);
    p.lSecurityLevel = static_cast<CORBA::Long>(d.securityLevel);
    values.specific.authPass = d.authPass.toStdString();
    values.specific.privPass = d.privPass.toStdString();
    return values;
}

void StoreAutoDetectValues(const CAutoDetectValues& values, CDetectionSettings& d)
{
    std::copy(values.subnet, values.subnet + 3, d.subIp);
    // The cast wraps a negative number: -1 becomes 4294967295.
    d.defTimeout = static_cast<uint32_t>(values.timeoutMs);
    d.defRetry = static_cast<uint32_t>(values.retries);
    d.changeTimeout = values.specificTimeout ? 1 : 0;
    d.type = static_cast<uint32_t>(values.prefsChoice);
    const VxCore::UnitSnmpPref& p = values.specific.pref;
    d.port = static_cast<uint32_t>(p.lRemotePort);
    d.version = static_cast<uint32_t>(p.lSnmpVersion);
    d.timeout = static_cast<uint32_t>(p.lTimeout);
    d.retry = static_cast<uint32_t>(p.lRetries);
    // in() only lends the characters; the QString makes its own copy and the preferences keep
    // theirs.
    d.community = QString::fromUtf8(p.strCommunityName.in());
    d.maxRep = static_cast<uint32_t>(p.lMaxRepetitions);
    d.nonRep = static_cast<uint32_t>(p.lNonRepeaters);
    d.securityName = QString::fromUtf8(p.strSecurityName.in());
    d.contextName = QString::fromUtf8(p.strContextName.in());
    d.authProto = static_cast<uint32_t>(p.lAuthProtocol);
    d.privProto = static_cast<uint32_t>(p.lPrivProtocol);
    d.securityLevel = static_cast<uint32_t>(p.lSecurityLevel);
    d.authPass = QString::fromStdString(values.specific.authPass);
    d.privPass = QString::fromStdString(values.specific.privPass);
}
