#include "server/snmp/abstraction/AbstractionValue.h"

#include <cstdio>
#include <cstdlib>

void CAbstractionValue::SetText(const char* text)
{
    Clear();
    m_tag = kText;
    m_text = text != nullptr ? text : "";
}

void CAbstractionValue::SetSigned(int32_t value)
{
    Clear();
    m_tag = kSigned;
    m_signed = value;
}

void CAbstractionValue::SetUnsigned(uint32_t value)
{
    Clear();
    m_tag = kUnsigned;
    m_unsigned = value;
}

void CAbstractionValue::SetReal(double value)
{
    Clear();
    m_tag = kReal;
    m_real = value;
}

void CAbstractionValue::Clear()
{
    m_tag = kNone;
    m_text.clear();
}

std::string CAbstractionValue::GetText() const
{
    char buffer[64];
    switch (m_tag) {
    case kText:
        return m_text;
    case kSigned:
        std::snprintf(buffer, sizeof buffer, "%d", m_signed);
        return buffer;
    case kUnsigned:
        std::snprintf(buffer, sizeof buffer, "%u", m_unsigned);
        return buffer;
    case kReal:
        std::snprintf(buffer, sizeof buffer, "%.4f", m_real);
        return buffer;
    case kNone:
        break;
    }
    return std::string();
}

void SetMemberFromText(CORBA::Any& member, const char* text)
{
    if (text == nullptr) text = "";
    CORBA::TypeCode_var type = member.type();
    switch (type->kind()) {
    case CORBA::tk_short:
        member <<= static_cast<CORBA::Short>(std::atoi(text));
        break;
    case CORBA::tk_long:
        member <<= static_cast<CORBA::Long>(std::atoi(text));
        break;
    case CORBA::tk_ushort:
        member <<= static_cast<CORBA::UShort>(std::atoi(text));
        break;
    case CORBA::tk_ulong:
        member <<= static_cast<CORBA::ULong>(static_cast<uint32_t>(std::atoi(text)));
        break;
    case CORBA::tk_float:
        member <<= static_cast<CORBA::Float>(std::atof(text));
        break;
    case CORBA::tk_double:
        member <<= static_cast<CORBA::Double>(std::atof(text));
        break;
    case CORBA::tk_boolean:
        member <<= CORBA::Any::from_boolean(std::atoi(text) != 0);
        break;
    case CORBA::tk_char:
        member <<= CORBA::Any::from_char(text[0]);
        break;
    case CORBA::tk_string:
        member <<= text;
        break;
    default:
        break;
    }
}

bool GetValueFromMember(const CORBA::Any& member, CAbstractionValue& value)
{
    value.Clear();
    CORBA::TypeCode_var type = member.type();
    switch (type->kind()) {
    case CORBA::tk_short: {
        CORBA::Short v = 0;
        member >>= v;
        value.SetSigned(v);
        return true;
    }
    case CORBA::tk_long: {
        CORBA::Long v = 0;
        member >>= v;
        value.SetSigned(v);
        return true;
    }
    case CORBA::tk_ushort: {
        CORBA::UShort v = 0;
        member >>= v;
        value.SetSigned(v);
        return true;
    }
    case CORBA::tk_ulong: {
        CORBA::ULong v = 0;
        member >>= v;
        value.SetUnsigned(v);
        return true;
    }
    case CORBA::tk_float: {
        CORBA::Float v = 0;
        member >>= v;
        value.SetReal(v);
        return true;
    }
    case CORBA::tk_double: {
        CORBA::Double v = 0;
        member >>= v;
        value.SetReal(v);
        return true;
    }
    case CORBA::tk_boolean: {
        CORBA::Boolean v = false;
        member >>= CORBA::Any::to_boolean(v);
        value.SetSigned(v ? 1 : 0);
        return true;
    }
    case CORBA::tk_char: {
        CORBA::Char v = 0;
        member >>= CORBA::Any::to_char(v);
        const char text[2] = {static_cast<char>(v), '\0'};
        value.SetText(text);
        return true;
    }
    case CORBA::tk_string: {
        const char* v = nullptr;
        member >>= v;
        value.SetText(v);
        return true;
    }
    default:
        return false;
    }
}
