#include "server/snmp/abstraction/AbstractionValue.h"

#include <cstdio>
#include <cstdlib>

#include <omniORB4/CORBA.h>
#include <omniORB4/internal/typecode.h>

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

namespace {

// atoi's value. A bare decimal of up to nine digits, what a unit's numbers
// read as, is worked out here: atoi goes through the locale-aware strtol.
int TextToInt(const char* text)
{
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    int value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9' && digits < 10; ++p, ++digits) value = value * 10 + (*p - '0');
    if (*p != '\0' || digits == 0 || digits > 9) return std::atoi(text);
    return negative ? -value : value;
}

// Converts an SNMP value text by a member's type kind and hands the result to
// `sink`; false for kinds without a text form here.
template <typename Sink>
bool ConvertText(CORBA::TCKind kind, const char* text, Sink&& sink)
{
    if (text == nullptr) text = "";
    switch (kind) {
    case CORBA::tk_short:
        sink(static_cast<CORBA::Short>(TextToInt(text)));
        return true;
    case CORBA::tk_long:
        sink(static_cast<CORBA::Long>(TextToInt(text)));
        return true;
    case CORBA::tk_ushort:
        sink(static_cast<CORBA::UShort>(TextToInt(text)));
        return true;
    case CORBA::tk_ulong:
        sink(static_cast<CORBA::ULong>(static_cast<uint32_t>(TextToInt(text))));
        return true;
    case CORBA::tk_float:
        sink(static_cast<CORBA::Float>(std::atof(text)));
        return true;
    case CORBA::tk_double:
        sink(static_cast<CORBA::Double>(std::atof(text)));
        return true;
    case CORBA::tk_boolean:
        sink(TextToInt(text) != 0);
        return true;
    case CORBA::tk_char:
        sink(text[0]);
        return true;
    case CORBA::tk_string:
        sink(text);
        return true;
    default:
        return false;
    }
}

struct CAnySink {
    CORBA::Any& any;
    template <typename T>
    void operator()(T v) { any <<= v; }
    void operator()(bool v) { any <<= CORBA::Any::from_boolean(v); }
    void operator()(char v) { any <<= CORBA::Any::from_char(v); }
};

struct CStreamSink {
    cdrStream& stream;
    template <typename T>
    void operator()(T v) { v >>= stream; }
    void operator()(bool v) { stream.marshalBoolean(v); }
    void operator()(char v) { stream.marshalChar(v); }
    void operator()(const char* v) { stream.marshalString(v); }
};

// The kinds of a struct's members and a way to the text of each.
template <typename TextAt>
struct CStructTexts {
    const std::vector<CORBA::TCKind>* kinds;
    TextAt textAt;
};

template <typename TextAt>
void MarshalStructTexts(cdrStream& stream, void* data)
{
    const CStructTexts<TextAt>& members = *static_cast<const CStructTexts<TextAt>*>(data);
    for (size_t i = 0; i < members.kinds->size(); ++i)
        ConvertText((*members.kinds)[i], members.textAt(i), CStreamSink{stream});
}

template <typename TextAt>
bool FillStructInto(const CORBA::Any& shape, CORBA::Any& filled, size_t count, TextAt textAt)
{
    // Borrowed from the any, which stays as it is until the end.
    CORBA::TypeCode_ptr type = shape.NP_type();
    if (type->kind() != CORBA::tk_struct || type->member_count() != count)
        return false;
    // Kept by the thread: a read sizes it once, not on every call.
    thread_local std::vector<CORBA::TCKind> kinds;
    kinds.resize(count);
    // Lent by the struct's type code, which the any holds: member_type would
    // count a reference under the ORB's one lock for type codes, per member
    // and per read.
    const omni::TypeCode_base* structType = omni::ToTcBase_Checked(type);
    for (CORBA::ULong i = 0; i < count; ++i) {
        kinds[i] = structType->NP_member_type(i)->NP_kind();
        if (!ConvertText(kinds[i], "", [](auto) {}))
            return false;
    }
    CStructTexts<TextAt> members{&kinds, textAt};
    filled.PR_insert(type, MarshalStructTexts<TextAt>, &members);
    return true;
}

template <typename TextAt>
bool FillStruct(CORBA::Any& value, size_t count, TextAt textAt)
{
    // Marshalled into a fresh any first: a failure leaves the caller's as it was.
    CORBA::Any filled;
    if (!FillStructInto(value, filled, count, textAt))
        return false;
    // Swapped, not assigned: each type code reference count takes a lock
    // every ORB thread shares.
    value.NP_swap(filled);
    return true;
}

} // namespace

void SetMemberFromText(CORBA::Any& member, const char* text)
{
    CORBA::TypeCode_var type = member.type();
    ConvertText(type->kind(), text, CAnySink{member});
}

bool FillStructFromTexts(CORBA::Any& value, const std::vector<std::string>& texts)
{
    return FillStruct(value, texts.size(), [&texts](size_t i) { return texts[i].c_str(); });
}

bool FillStructFromResults(CORBA::Any& value, const CSnmpVariableList& results)
{
    return FillStruct(value, results.size(), [&results](size_t i) { return results[i].ValueRef().GetText(); });
}

bool FillStructLike(const CORBA::Any& shape, CORBA::Any& filled, size_t count, const char* const* texts)
{
    return FillStructInto(shape, filled, count, [texts](size_t i) { return texts[i]; });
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
