/*
 * Reads and rewrites CORBA structures whose type is known only at run time. Both helpers load an
 * Any into a dynamic any from one shared factory, narrow it to a structure and walk its name-value
 * pairs. One turns the members into texts through GetValueFromMember; the other puts a different
 * value into members of the kinds it handles and packs the result into a new Any. The Any passed
 * in must hold a structure.
 */
#include "tests/abstraction/StructTexts.h"

#include <omniORB4/dynAny.h>

#include "idl/OrbInit.h"
#include "server/snmp/abstraction/AbstractionValue.h"

DynamicAny::DynAnyFactory_ptr DynAnyFactoryForTests()
{
    // Built once, on the first call. The static _var keeps the reference, so callers get a
    // borrowed pointer they must not release.
    static DynamicAny::DynAnyFactory_var factory = [] {
        int argc = 0;
        CORBA::ORB_var orb = InitOrb(argc, nullptr);
        CORBA::Object_var object = orb->resolve_initial_references("DynAnyFactory");
        return DynamicAny::DynAnyFactory::_narrow(object);
    }();
    return factory.in();
}

std::vector<std::string> MemberTexts(const CORBA::Any& any)
{
    DynamicAny::DynAny_var dyn = DynAnyFactoryForTests()->create_dyn_any(any);
    DynamicAny::DynStruct_var st = DynamicAny::DynStruct::_narrow(dyn);
    DynamicAny::NameValuePairSeq_var members = st->get_members();
    std::vector<std::string> texts;
    for (CORBA::ULong i = 0; i < members->length(); ++i) {
        CAbstractionValue value;
        GetValueFromMember(members[i].value, value);
        texts.push_back(value.GetText());
    }
    dyn->destroy();
    return texts;
}

// Every member changed: booleans flipped, numbers raised, texts extended.
CORBA::Any Changed(const CORBA::Any& any)
{
    DynamicAny::DynAny_var dyn = DynAnyFactoryForTests()->create_dyn_any(any);
    DynamicAny::DynStruct_var st = DynamicAny::DynStruct::_narrow(dyn);
    DynamicAny::NameValuePairSeq_var members = st->get_members();
    for (CORBA::ULong i = 0; i < members->length(); ++i) {
        CORBA::Any& m = members[i].value;
        CORBA::TypeCode_var type = m.type();
        switch (type->kind()) {
        case CORBA::tk_boolean: {
            CORBA::Boolean b = false;
            m >>= CORBA::Any::to_boolean(b);
            m <<= CORBA::Any::from_boolean(!b);
            break;
        }
        case CORBA::tk_short: { CORBA::Short v = 0; m >>= v; m <<= static_cast<CORBA::Short>(v + 1); break; }
        case CORBA::tk_long: { CORBA::Long v = 0; m >>= v; m <<= static_cast<CORBA::Long>(v + 1); break; }
        case CORBA::tk_ushort: { CORBA::UShort v = 0; m >>= v; m <<= static_cast<CORBA::UShort>(v + 1); break; }
        case CORBA::tk_ulong: { CORBA::ULong v = 0; m >>= v; m <<= static_cast<CORBA::ULong>(v + 1); break; }
        case CORBA::tk_double: { CORBA::Double v = 0; m >>= v; m <<= static_cast<CORBA::Double>(v + 1.5); break; }
        case CORBA::tk_string: {
            const char* s = nullptr;
            m >>= s;
            // The copy comes first because s points into m, whose content the next insertion
            // replaces.
            std::string text = std::string(s) + " w";
            m <<= text.c_str();
            break;
        }
        default:
            break;
        }
    }
    // get_members returned copies, so the changes reach the structure only here.
    st->set_members(members.in());
    CORBA::Any_var out = st->to_any();
    // st refers to the same object as dyn, so one destroy ends both.
    dyn->destroy();
    return out.in();
}

