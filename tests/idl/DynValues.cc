/*
 * Walks IDL values through DynAny, steered by type codes at run time, so no code is tied to one
 * structure. FillDistinct writes test values into a value and DescribeValue reads a value back as
 * text; both recurse through structures, sequences and unions in the same order. Their text
 * formats must stay identical, because RemoteTest compares the text returned by the first with
 * what the second gives for the value that came back. Both strip aliases before they choose a
 * case, while StructSignature keeps alias names.
 */
#include "tests/idl/DynValues.h"

#include <cstdio>
#include <stdexcept>

namespace {

// Follows content_type() until the kind is no alias, so a typedef of a typedef of long ends at
// long. Only the outer layers go; members inside the result keep their aliases. The caller owns
// the returned reference.
CORBA::TypeCode_ptr Unaliased(CORBA::TypeCode_ptr tc)
{
    // The _var releases what it holds, so it needs its own reference to the borrowed tc.
    CORBA::TypeCode_var t = CORBA::TypeCode::_duplicate(tc);
    while (t->kind() == CORBA::tk_alias) {
        t = t->content_type();
    }
    return t._retn();
}

std::string DoubleText(CORBA::Double d)
{
    // Seventeen significant digits tell any two different finite doubles apart, so equal texts
    // mean equal values; 3.125 still prints as 3.125.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

std::string BoolText(bool b) { return b ? "true" : "false"; }

std::string KindName(CORBA::TypeCode_ptr tc)
{
    // An alias is not resolved here: it falls to the default case and gives its own name, as
    // structures and enums do. name() raises BadKind for types without a name, such as a bare
    // sequence.
    switch (tc->kind()) {
    case CORBA::tk_short: return "short";
    case CORBA::tk_ushort: return "ushort";
    case CORBA::tk_long: return "long";
    case CORBA::tk_ulong: return "ulong";
    case CORBA::tk_double: return "double";
    case CORBA::tk_float: return "float";
    case CORBA::tk_boolean: return "boolean";
    case CORBA::tk_char: return "char";
    case CORBA::tk_octet: return "octet";
    case CORBA::tk_string: return "string";
    case CORBA::tk_any: return "any";
    default: return tc->name();
    }
}

}  // namespace

std::string FillDistinct(DynamicAny::DynAny_ptr dyn, CORBA::ULong& counter, const std::string& path)
{
    CORBA::TypeCode_var declared = dyn->type();
    CORBA::TypeCode_var tc = Unaliased(declared);
    // Containers take a number too: a structure filled with the counter at 300 uses 301 and its
    // first member 302.
    const CORBA::ULong n = ++counter;
    switch (tc->kind()) {
    case CORBA::tk_short: {
        // The modulo keeps the result between -1 and -30000, inside the 16-bit range: 5 gives -6,
        // and 30000 gives -1 again.
        auto v = static_cast<CORBA::Short>(-static_cast<CORBA::Short>(n % 30000) - 1);
        dyn->insert_short(v);
        return std::to_string(v);
    }
    case CORBA::tk_ushort: {
        // Above 32767 so a signed/unsigned mix-up shows.
        auto v = static_cast<CORBA::UShort>(65535 - n % 30000);
        dyn->insert_ushort(v);
        return std::to_string(v);
    }
    case CORBA::tk_long: {
        // 3 gives -23757; the product fits 32 bits while the counter stays below about 271000.
        auto v = static_cast<CORBA::Long>(-7919 * static_cast<CORBA::Long>(n));
        dyn->insert_long(v);
        return std::to_string(v);
    }
    case CORBA::tk_ulong: {
        CORBA::ULong v = 4000000000u - n;
        dyn->insert_ulong(v);
        return std::to_string(v);
    }
    case CORBA::tk_double: {
        CORBA::Double v = n * 1.5 + 0.125;
        dyn->insert_double(v);
        return DoubleText(v);
    }
    case CORBA::tk_boolean: {
        bool v = n % 2 == 1;
        dyn->insert_boolean(v);
        return BoolText(v);
    }
    case CORBA::tk_string: {
        // UTF-8 beyond Latin-1, and the path so every text is unique.
        std::string v = path + "#" + std::to_string(n) + " \xC3\xA9\xE2\x82\xAC";
        dyn->insert_string(v.c_str());
        return v;
    }
    case CORBA::tk_enum: {
        DynamicAny::DynEnum_var e = DynamicAny::DynEnum::_narrow(dyn);
        e->set_as_ulong(n % tc->member_count());
        CORBA::String_var s = e->get_as_string();
        return s.in();
    }
    case CORBA::tk_struct: {
        DynamicAny::DynStruct_var s = DynamicAny::DynStruct::_narrow(dyn);
        std::string text = "{";
        for (CORBA::ULong i = 0; i < s->component_count(); ++i) {
            // seek() must come before the name and component calls, which both refer to the
            // current position. The component belongs to the parent, so filling it fills the
            // structure.
            s->seek(static_cast<CORBA::Long>(i));
            CORBA::String_var name = s->current_member_name();
            DynamicAny::DynAny_var member = s->current_component();
            text += std::string(i ? ";" : "") + name.in() + "=" + FillDistinct(member, counter, path + "." + name.in());
        }
        return text + "}";
    }
    case CORBA::tk_sequence: {
        DynamicAny::DynSequence_var s = DynamicAny::DynSequence::_narrow(dyn);
        s->set_length(2);
        std::string text = "[";
        for (CORBA::Long i = 0; i < 2; ++i) {
            s->seek(i);
            DynamicAny::DynAny_var element = s->current_component();
            text += std::string(i ? "," : "") + FillDistinct(element, counter, path + "[" + std::to_string(i) + "]");
        }
        return text + "]";
    }
    case CORBA::tk_union: {
        DynamicAny::DynUnion_var u = DynamicAny::DynUnion::_narrow(dyn);
        // One choice beyond the branches: the implicit default, no member.
        CORBA::ULong choice = n % (tc->member_count() + 1);
        if (choice == tc->member_count()) {
            // With two members, choice runs from 0 to 2 and 2 lands here. The call raises
            // TypeMismatch for a union that has an explicit default or uses up all discriminator
            // values.
            u->set_to_no_active_member();
        } else {
            // Setting the discriminator activates the matching branch, so member_name() and
            // member() must come after it.
            CORBA::Any_var label = tc->member_label(choice);
            DynamicAny::DynAny_var disc = u->get_discriminator();
            disc->from_any(label.in());
            u->set_discriminator(disc);
            CORBA::String_var name = u->member_name();
            DynamicAny::DynAny_var member = u->member();
            FillDistinct(member, counter, path + "." + name.in());
        }
        // Union texts come from DescribeValue: the discriminator's text is
        // the ORB's, not ours.
        return DescribeValue(dyn);
    }
    default:
        throw std::runtime_error("no test value for type " + KindName(tc));
    }
}

std::string DescribeValue(DynamicAny::DynAny_ptr dyn)
{
    // Values stay unchanged, though seek() moves the position in the containers visited. A kind
    // without a case gives a marker such as ?float, where FillDistinct throws.
    CORBA::TypeCode_var declared = dyn->type();
    CORBA::TypeCode_var tc = Unaliased(declared);
    switch (tc->kind()) {
    case CORBA::tk_short: return std::to_string(dyn->get_short());
    case CORBA::tk_ushort: return std::to_string(dyn->get_ushort());
    case CORBA::tk_long: return std::to_string(dyn->get_long());
    case CORBA::tk_ulong: return std::to_string(dyn->get_ulong());
    case CORBA::tk_double: return DoubleText(dyn->get_double());
    case CORBA::tk_boolean: return BoolText(dyn->get_boolean());
    case CORBA::tk_string: {
        CORBA::String_var s = dyn->get_string();
        return s.in();
    }
    case CORBA::tk_enum: {
        DynamicAny::DynEnum_var e = DynamicAny::DynEnum::_narrow(dyn);
        CORBA::String_var s = e->get_as_string();
        return s.in();
    }
    case CORBA::tk_struct: {
        DynamicAny::DynStruct_var s = DynamicAny::DynStruct::_narrow(dyn);
        std::string text = "{";
        for (CORBA::ULong i = 0; i < s->component_count(); ++i) {
            s->seek(static_cast<CORBA::Long>(i));
            CORBA::String_var name = s->current_member_name();
            DynamicAny::DynAny_var member = s->current_component();
            text += std::string(i ? ";" : "") + name.in() + "=" + DescribeValue(member);
        }
        return text + "}";
    }
    case CORBA::tk_sequence: {
        DynamicAny::DynSequence_var s = DynamicAny::DynSequence::_narrow(dyn);
        std::string text = "[";
        for (CORBA::ULong i = 0; i < s->get_length(); ++i) {
            s->seek(static_cast<CORBA::Long>(i));
            DynamicAny::DynAny_var element = s->current_component();
            text += std::string(i ? "," : "") + DescribeValue(element);
        }
        return text + "]";
    }
    case CORBA::tk_union: {
        DynamicAny::DynUnion_var u = DynamicAny::DynUnion::_narrow(dyn);
        DynamicAny::DynAny_var disc = u->get_discriminator();
        // A union reads like <FilterVirtualGroup:lInstanceId=9>. With no active member only the
        // discriminator stands between the brackets, as member() would raise InvalidValue.
        std::string text = "<" + DescribeValue(disc);
        if (!u->has_no_active_member()) {
            CORBA::String_var name = u->member_name();
            DynamicAny::DynAny_var member = u->member();
            text += std::string(":") + name.in() + "=" + DescribeValue(member);
        }
        return text + ">";
    }
    default:
        return "?" + KindName(tc);
    }
}

std::string StructSignature(CORBA::TypeCode_ptr tc)
{
    // Two members give a text like a:long b:double, none gives an empty text. An alias must be
    // stripped by the caller, since member_count() raises BadKind on it.
    std::string sig;
    for (CORBA::ULong i = 0; i < tc->member_count(); ++i) {
        CORBA::TypeCode_var member = tc->member_type(i);
        sig += std::string(i ? " " : "") + tc->member_name(i) + ":" + KindName(member);
    }
    return sig;
}
