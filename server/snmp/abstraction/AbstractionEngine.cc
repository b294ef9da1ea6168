/*
 * Reads and writes settings held in CORBA structs, tests conditions and runs actions, all over
 * SNMP. Each call finds a model entry by name (for settings, the struct's repository id), turns
 * the entry's OIDs into a request for one table row or for the scalar group, and hands it to
 * ISnmpUnitAccess. Reads pass through FetchResults and writes through WriteAbstractionValues.
 * Values are paired with OIDs and struct members by position alone, so the order of the group's
 * list has to be kept from end to end. A unitTypeId of -1 stands for a registered unit; other
 * values go with a unit addressed directly.
 */
#include "server/snmp/abstraction/AbstractionEngine.h"

#include <mutex>

#include <omniORB4/dynAny.h>

#include "idl/OrbInit.h"
#include "server/snmp/abstraction/AbstractionIndex.h"
#include "server/snmp/abstraction/SnmpUnitAccess.h"

namespace {

constexpr uint32_t kNoSuchName = 15075;

DynamicAny::DynAnyFactory_ptr DynAnyFactory()
{
    static std::once_flag once;
    static DynamicAny::DynAnyFactory_var factory;
    // If the lookup throws, call_once leaves the flag unset and the next caller tries again. The
    // exception itself goes on to the caller, so calls belong inside a try block for CORBA
    // exceptions.
    std::call_once(once, [] {
        // The process's ORB (ORB_init hands back the one already made).
        int argc = 0;
        CORBA::ORB_var orb = InitOrb(argc, nullptr);
        CORBA::Object_var object = orb->resolve_initial_references("DynAnyFactory");
        factory = DynamicAny::DynAnyFactory::_narrow(object);
    });
    // The pointer is borrowed: the static variable keeps the reference, and callers must not
    // release it.
    return factory.in();
}

// Destroys the dynamic any on every path.
class CDynStructHolder {
public:
    ~CDynStructHolder()
    {
        if (!CORBA::is_nil(m_any)) {
            // Dropping the reference does not free a dynamic any, so destroy() is needed as well.
            // Its exception is swallowed because a destructor that throws while another exception
            // unwinds would end the process.
            try {
                m_any->destroy();
            } catch (const CORBA::Exception&) {
            }
        }
    }
    // False when the any holds no struct.
    bool Open(const CORBA::Any& value)
    {
        // Open a holder only once: a second call would replace m_any without destroying the first
        // one.
        m_any = DynAnyFactory()->create_dyn_any(value);
        // The narrowed reference names the same object as m_any, which is why the destructor
        // destroys only one of them.
        m_struct = DynamicAny::DynStruct::_narrow(m_any);
        return !CORBA::is_nil(m_struct);
    }
    DynamicAny::DynStruct_ptr Struct() { return m_struct.in(); }

private:
    DynamicAny::DynAny_var m_any;
    DynamicAny::DynStruct_var m_struct;
};

// The repository id of a struct any; false for type codes without one.
bool RepositoryId(const CORBA::Any& value, std::string& name)
{
    // Borrowed: no reference of its own to take and give back.
    CORBA::TypeCode_ptr type = value.NP_type();
    // For any other kind `name` keeps its old text, so callers must test the result before they
    // use it.
    if (type->kind() != CORBA::tk_struct) return false;
    name = type->id();
    return true;
}

// Fills the struct from a GET's values while the response is at hand, so
// no results are made of them; the filled struct stands once the read
// proves the unit.
class CStructTaker : public ISnmpValueTaker {
public:
    // Only a reference to the shape is held, so the caller's any must outlive the taker and stay
    // unchanged until MoveInto.
    explicit CStructTaker(const CORBA::Any& shape) : m_shape(shape) {}
    bool Take(size_t count, const char* const* texts) override
    {
        // A fresh set of values cancels an earlier Keep, so m_kept can only speak for the latest
        // one.
        m_kept = false;
        // Inside the exchange: nothing may leave by an exception.
        try {
            // Filled in a local and swapped in when complete, so a failure halfway never leaves a
            // partly filled struct in m_filled.
            CORBA::Any filled;
            if (!FillStructLike(m_shape, filled, count, texts))
                return false;
            m_filled.NP_swap(filled);
            return true;
        } catch (...) {
            return false;
        }
    }
    void Keep() override { m_kept = true; }
    // The filled struct into `value` when the read kept it.
    bool MoveInto(CORBA::Any& value)
    {
        if (!m_kept)
            return false;
        // The swap leaves the client's former content in m_filled, where it goes away with the
        // taker.
        value.NP_swap(m_filled);
        return true;
    }

private:
    const CORBA::Any& m_shape;
    CORBA::Any m_filled;
    bool m_kept = false;
};

int32_t KindOf(int32_t kind, bool internal)
{
    // Internal kinds are numbered 10 above their counterparts, so kind 1 becomes 11.
    return internal ? kind + 10 : kind;
}

// The entry's variables read in one GET, in the group's order.
CResult FetchResults(CAbstractionItemEntry& entry, const VxCore::CString& unitText, int32_t unitTypeId, int32_t row,
                     const CSnmpPreferences* snmpPref, int32_t snmpPrefMode, CSnmpVariableList& results,
                     ISnmpValueTaker* taker = nullptr)
{
    const CAbstractionGroup* group = entry.GetGroup();
    if (group == nullptr) return AbstractionResult::kInternalError;
    CSnmpVariableList made;
    // The ready-made list serves only if it has an entry for each OID of the group; otherwise the
    // results would no longer line up with the members, and the list is built from the OIDs
    // instead.
    const bool scalar = row < 0 && group->m_readList.size() == group->m_oids.size();
    if (!scalar) {
        std::vector<VxCore::CString> oids;
        // For a table row this may walk the index column first, under the entry's lock. The lock
        // belongs to GetRowOids and is not held during the GET below.
        CResult result = GetRowOids(entry, row, unitText, unitTypeId, oids);
        if (result.IsFailure()) return result;
        made.reserve(oids.size());
        for (const VxCore::CString& oid : oids) made.emplace_back(oid.GetText(), 0);
    }
    // A scalar group's list is the model's own, sent as it is.
    const CSnmpVariableList& request = scalar ? group->m_readList : made;
    ISnmpUnitAccess* access = ISnmpUnitAccess::GetInstance();
    if (access == nullptr) return AbstractionResult::kInternalError;
    if (taker != nullptr)
        return access->GetSnmpTaking(request, results, *taker, false, unitText, unitTypeId != -1, unitTypeId,
                                     snmpPref, snmpPrefMode);
    return access->GetSnmp(request, results, false, unitText, unitTypeId != -1, unitTypeId, snmpPref, snmpPrefMode);
}

// Tries three ways to fill the struct, cheapest first: the taker during the exchange, then the
// results as a whole, then a dynamic any member by member. The SNMP read happens once, whichever
// way succeeds.
CResult ReadIntoStruct(CAbstractionItemEntry& entry, const VxCore::CString& unitText, int32_t unitTypeId,
                       int32_t row, const CSnmpPreferences* snmpPref, int32_t snmpPrefMode, CORBA::Any& value)
{
    try {
        if (value.NP_type()->kind() != CORBA::tk_struct) return AbstractionResult::kInternalError;
        CSnmpVariableList results;
        CStructTaker taker(value);
        CResult result = FetchResults(entry, unitText, unitTypeId, row, snmpPref, snmpPrefMode, results, &taker);
        if (result.IsFailure()) return result;
        if (taker.MoveInto(value)) return 0;
        if (FillStructFromResults(value, results)) return 0;
        // A member of another kind keeps what the client sent: member by member.
        CDynStructHolder dyn;
        if (!dyn.Open(value)) return AbstractionResult::kInternalError;
        DynamicAny::NameValuePairSeq_var members = dyn.Struct()->get_members();
        // Members and results are paired by position, so a different count means the struct does
        // not fit the group, and indexing the results could run past their end.
        if (members->length() != results.size()) return AbstractionResult::kInternalError;
        for (CORBA::ULong i = 0; i < members->length(); ++i)
            SetMemberFromText(members[i].value, results[i].ValueRef().GetText());
        // get_members() handed out copies, so the changed values have to be written back before
        // to_any() can see them.
        dyn.Struct()->set_members(members.in());
        CORBA::Any_var filled = dyn.Struct()->to_any();
        // The caller's any is assigned only here, after every member has been set, so an exception
        // in the dynamic path leaves it as the client sent it.
        value = filled.in();
        return 0;
    } catch (const CORBA::Exception&) {
        return AbstractionResult::kInternalError;
    }
}

// The warning "not a table" with row 0 reads the scalar.
bool AcceptFound(CResult& found, int32_t& row)
{
    if (found.GetCode() == AbstractionResult::kIsNotTable && row == 0) {
        found = 0;
        row = -1;
    }
    return found.IsSuccess();
}

// Tests one alternative. "!ab*" takes off the "!" first, then compares the prefix "ab": "abc"
// matches the prefix and gives false, "xab" gives true. A "*" anywhere but at the end is an
// ordinary character, and "*" alone matches every subject.
bool MatchAlternative(const std::string& subject, std::string alternative)
{
    bool negate = false;
    if (!alternative.empty() && alternative[0] == '!') {
        negate = true;
        alternative.erase(0, 1);
    }
    bool match;
    if (!alternative.empty() && alternative.back() == '*') {
        std::string prefix = alternative.substr(0, alternative.size() - 1);
        match = subject.compare(0, prefix.size(), prefix) == 0 && subject.size() >= prefix.size();
    } else {
        match = subject == alternative;
    }
    return negate ? !match : match;
}

} // namespace

CResult FetchAbstractionValues(CAbstractionItemEntry& entry, const VxCore::CString& unitText, int32_t unitTypeId,
                               int32_t row, const CSnmpPreferences* snmpPref, int32_t snmpPrefMode,
                               std::vector<CAbstractionValue>& values)
{
    CSnmpVariableList results;
    CResult result = FetchResults(entry, unitText, unitTypeId, row, snmpPref, snmpPrefMode, results);
    if (result.IsFailure()) return result;
    // Built aside and swapped in at the end, so `values` keeps its content when the read fails.
    std::vector<CAbstractionValue> read(results.size());
    for (size_t i = 0; i < results.size(); ++i) read[i].SetText(results[i].ValueRef().GetText());
    values.swap(read);
    return result;
}

CResult GetAbstractionStruct(const std::string& macAddress, CORBA::Any& value, bool internal, int32_t row,
                             const CSnmpPreferences* snmpPref, int32_t snmpPrefMode)
{
    // Every negative row becomes -1, and row >= 0 below tells the lookup that a table is wanted.
    if (row < 0) row = -1;
    // The thread's own: a repository id is longer than a string holds inline.
    thread_local std::string name;
    if (!RepositoryId(value, name)) return AbstractionResult::kInternalError;
    CAbstractionItemEntry* entry = nullptr;
    CResult found = FindUnitAbstraction(macAddress, name, KindOf(kAbstractionSettings, internal), row >= 0, entry);
    if (!AcceptFound(found, row)) return found;
    return ReadIntoStruct(*entry, macAddress.c_str(), -1, row, snmpPref, snmpPrefMode, value);
}

CResult GetAbstractionStructForUnitType(int32_t unitTypeId, const std::string& unitAddress, CORBA::Any& value,
                                        bool internal, int32_t row, const CSnmpPreferences* snmpPref,
                                        int32_t snmpPrefMode)
{
    if (row < 0) row = -1;
    std::string name;
    if (!RepositoryId(value, name)) return AbstractionResult::kInternalError;
    CAbstractionItemEntry* entry = nullptr;
    CResult found =
        FindUnitTypeAbstraction(unitTypeId, name, KindOf(kAbstractionSettings, internal), row >= 0, entry);
    if (!AcceptFound(found, row)) return found;
    return ReadIntoStruct(*entry, unitAddress.c_str(), unitTypeId, row, snmpPref, snmpPrefMode, value);
}

CResult SetAbstractionStruct(const std::string& macAddress, const CORBA::Any& value, bool internal, int32_t row)
{
    // Same meaning of `row` as in GetAbstractionStruct, including row 0 of a scalar group.
    if (row < 0) row = -1;
    std::string name;
    if (!RepositoryId(value, name)) return AbstractionResult::kInternalError;
    CAbstractionItemEntry* entry = nullptr;
    CResult found = FindUnitAbstraction(macAddress, name, KindOf(kAbstractionSettings, internal), row >= 0, entry);
    if (!AcceptFound(found, row)) return found;
    std::vector<CAbstractionValue> values;
    try {
        CDynStructHolder dyn;
        if (!dyn.Open(value)) return AbstractionResult::kInternalError;
        DynamicAny::NameValuePairSeq_var members = dyn.Struct()->get_members();
        values.resize(members->length());
        // Values are taken in member order, which must be the order of the group's OIDs.
        for (CORBA::ULong i = 0; i < members->length(); ++i) GetValueFromMember(members[i].value, values[i]);
    } catch (const CORBA::Exception&) {
        return AbstractionResult::kInternalError;
    }
    // An exact match is required here, although WriteAbstractionValues itself would accept surplus
    // values: a struct with extra members does not belong to this group.
    if (entry->GetGroup() == nullptr || values.size() != entry->GetGroup()->m_oids.size())
        return AbstractionResult::kInternalError;
    return WriteAbstractionValues(*entry, values, macAddress.c_str(), -1, row, true);
}

CResult WriteAbstractionValues(CAbstractionItemEntry& entry, const std::vector<CAbstractionValue>& values,
                               const VxCore::CString& unitText, int32_t unitTypeId, int32_t row, bool batch)
{
    const CAbstractionGroup* group = entry.GetGroup();
    if (group == nullptr || values.size() < group->m_oids.size()) return AbstractionResult::kInternalError;
    std::vector<VxCore::CString> oids;
    CResult result = GetRowOids(entry, row, unitText, unitTypeId, oids);
    if (result.IsFailure()) return result;
    CSnmpVariableList variables;
    for (size_t k = 0; k < group->m_oids.size(); ++k) {
        int32_t type = group->m_oids[k].m_TYPE;
        // The row is skipped but k still advances, so OIDs and values stay paired. With the types
        // 4, 0, 2 the request carries the first and the third.
        if (type <= 0) continue;
        variables.emplace_back(oids[k].GetText(), type, values[k].GetText().c_str());
    }
    ISnmpUnitAccess* access = ISnmpUnitAccess::GetInstance();
    if (access == nullptr) return AbstractionResult::kInternalError;
    bool direct = unitTypeId != -1;
    if (batch) return access->SetSnmp(variables, 1, unitText, direct, unitTypeId, true);
    // Variables go out in the group's order, and those sent before a failure are not taken back.
    for (const CSnmpVariable& variable : variables) {
        result = access->SetSnmp(CSnmpVariableList{variable}, 1, unitText, direct, unitTypeId, true);
        if (result.IsFailure()) return result;
    }
    return 0;
}

// The alternatives are joined by "or". With "3*|!12" the value "35" passes on the first and "7" on
// the second, while "12" fails both. A row that does not use its value accepts everything.
bool ConditionMatches(const CAbstractionValue& value, const CSnmpAbstractionOidRecord& oidRow)
{
    if (!oidRow.m_USE_VALUE) return true;
    const std::string subject = value.GetText();
    const std::string& pattern = oidRow.m_VALUE;
    size_t start = 0;
    while (true) {
        size_t bar = pattern.find('|', start);
        std::string alternative = pattern.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (MatchAlternative(subject, alternative)) return true;
        if (bar == std::string::npos) return false;
        start = bar + 1;
    }
}

CResult EvaluateAbstractionCondition(const std::string& unitText, const std::string& name, bool internal,
                                     int32_t unitTypeId, const CSnmpPreferences* snmpPref, int32_t snmpPrefMode,
                                     bool& isTrue)
{
    int32_t kind = KindOf(kAbstractionCondition, internal);
    CAbstractionItemEntry* entry = nullptr;
    CResult result = unitTypeId == -1 ? FindUnitAbstraction(unitText, name, kind, false, entry)
                                      : FindUnitTypeAbstraction(unitTypeId, name, kind, false, entry);
    if (result.IsFailure()) return result;
    std::vector<CAbstractionValue> values;
    result = FetchAbstractionValues(*entry, unitText.c_str(), unitTypeId, -1, snmpPref, snmpPrefMode, values);
    bool matched = false;
    if (result.IsSuccess()) {
        // GetGroup() needs no null test here, as FetchResults has already failed for an entry
        // without a group.
        const std::vector<CSnmpAbstractionOidRecord>& rows = entry->GetGroup()->m_oids;
        if (values.size() != rows.size()) {
            result = AbstractionResult::kInternalError;
        } else {
            matched = true;
            // The rows are joined by "and", and the loop stops at the first value that does not
            // match.
            for (size_t k = 0; k < values.size() && matched; ++k) matched = ConditionMatches(values[k], rows[k]);
        }
    }
    // An agent that does not know an OID answers noSuchName: not this unit's
    // condition, so false rather than an error.
    if (result.GetSeverity() != 0 && result.GetNumber() == kNoSuchName) {
        // This has to come before the general failure return, which would otherwise report the
        // missing OID as an error and leave isTrue unset.
        isTrue = false;
        return 0;
    }
    if (result.IsFailure()) return result;
    isTrue = matched;
    return result;
}

CResult RunAbstractionAction(const std::string& macAddress, const std::string& name, bool internal)
{
    CAbstractionItemEntry* entry = nullptr;
    CResult result = FindUnitAbstraction(macAddress, name, KindOf(kAbstractionAction, internal), false, entry);
    if (result.IsFailure()) return result;
    const CAbstractionGroup* group = entry->GetGroup();
    if (group == nullptr || group->m_oids.empty()) return AbstractionResult::kInternalError;
    std::vector<CAbstractionValue> values(group->m_oids.size());
    for (size_t k = 0; k < group->m_oids.size(); ++k) {
        // Every row is checked before the first SET goes out, so an action with a missing value
        // changes nothing on the unit.
        if (!group->m_oids[k].m_USE_VALUE) return AbstractionResult::kNoDefaultValue;
        values[k].SetText(group->m_oids[k].m_VALUE.c_str());
    }
    // Sent without batching: a SET that fails stops the action, with the earlier ones already in
    // effect.
    return WriteAbstractionValues(*entry, values, macAddress.c_str(), -1, -1, false);
}
