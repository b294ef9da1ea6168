/*
 * Describes three settings structures through one common set of static functions, so that a
 * template can take any of the classes as its parameter. Each class derives from CStructHolder for
 * one VxCore struct and adds a key, a shared default instance, message texts, and lists of
 * dependent keys and enum members. The classes add no data members of their own, and the functions
 * can be called in any order. What the texts do with the row number and the exception text differs
 * from class to class.
 */
#pragma once

#include <string>
#include <vector>

#include "client/session/AbstractionDataCollection.h"

// Settings groups as the access layer will describe them.
class CSyslogGroup : public CStructHolder<VxCore::Syslog> {
public:
    static const char* Key() { return "IDL:VxCore/Syslog:1.0"; }
    // The default is a function-local static, built on the first call and the same object on every
    // later one, so the reference stays good until the program ends.
    static const CSyslogGroup& Default()
    {
        static const CSyslogGroup instance;
        return instance;
    }
    static std::string UnsupportedText() { return "Syslog settings unsupported by unit"; }
    static std::string SuccessText(int) { return "Syslog"; }
    static std::string DisplayText(int) { return "Syslog"; }
    static std::string ExceptionText(const std::string& text, int) { return "Syslog: WardenException " + text; }
    static std::vector<std::string> DependentKeys() { return {"IDL:VxCore/SyslogCurrentIpConfig:1.0"}; }
    static std::vector<CEnumMember<VxCore::Syslog>> EnumMembers()
    {
        // The member pointer lets generic code read this field from any Syslog value without
        // knowing its name.
        return {{"lMsgSeverity", "Message severity", &VxCore::Syslog::lMsgSeverity}};
    }
};

class CCodecG711Group : public CStructHolder<VxCore::CodecActivationG711> {
public:
    static const char* Key() { return "IDL:VxCore/CodecActivationG711:1.0"; }
    static const CCodecG711Group& Default()
    {
        static const CCodecG711Group instance;
        return instance;
    }
    static std::string UnsupportedText() { return "G.711 settings unsupported by unit"; }
    // Rows count from 0 and the text from 1, so row 0 reads "G.711 #1".
    static std::string SuccessText(int row) { return "G.711 #" + std::to_string(row + 1); }
    static std::string DisplayText(int) { return "G.711"; }
    static std::string ExceptionText(const std::string& text, int row)
    {
        return "WardenException " + text + " - G.711 #" + std::to_string(row + 1);
    }
    static std::vector<std::string> DependentKeys() { return {}; }
    static std::vector<CEnumMember<VxCore::CodecActivationG711>> EnumMembers() { return {}; }
};

class CPortGroup : public CStructHolder<VxCore::Port> {
public:
    static const char* Key() { return "IDL:VxCore/Port:1.0"; }
    static const CPortGroup& Default()
    {
        static const CPortGroup instance;
        return instance;
    }
    static std::string UnsupportedText() { return "Port settings unsupported by unit"; }
    static std::string SuccessText(int row) { return "Port #" + std::to_string(row + 1); }
    static std::string DisplayText(int) { return "Port"; }
    // Unlike the other two groups, this text has no "WardenException", and the row is dropped.
    static std::string ExceptionText(const std::string& text, int) { return "Port: " + text; }
    static std::vector<std::string> DependentKeys() { return {}; }
    static std::vector<CEnumMember<VxCore::Port>> EnumMembers() { return {}; }
};

