#include "server/snmp/SnmpRequest.h"

#include <algorithm>
#include <iterator>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "server/snmp/MibTreeLock.h"
#include "server/runtime/ResultNumbers.h"

namespace {
constexpr uint32_t kCodeNoSuchObject = 15109;
constexpr uint32_t kCodeNoSuchInstance = 15110;
constexpr uint32_t kCodeEndOfMibView = 15111;

// The library's printing buffer of this thread, kept from one response to
// the next so that printing a value allocates nothing once it is big enough.
struct CPrintBuffer {
    u_char* data = nullptr;
    size_t size = 0;
    ~CPrintBuffer() { free(data); }
};

// The value's text; valid until this thread prints the next one. The caller
// holds the MIB tree's read lock.
std::string_view PrintValue(const netsnmp_variable_list* binding)
{
    thread_local CPrintBuffer buffer;
    size_t used = 0;
    sprint_realloc_value(&buffer.data, &buffer.size, &used, 1, binding->name, binding->name_length,
                         binding);
    if (buffer.data == nullptr)
        return {};
    return std::string_view(reinterpret_cast<const char*>(buffer.data), used);
}

VxCore::CString PrintOid(const oid* name, size_t count)
{
    // Numeric output is set for the whole process; built here directly so
    // no MIB lookup is needed and the form is always ".1.3.6...".
    char buffer[MAX_OID_LEN * 21];
    char* out = buffer;
    for (size_t i = 0; i < count && i < MAX_OID_LEN; ++i) {
        *out++ = '.';
        out = std::to_chars(out, buffer + sizeof buffer, name[i]).ptr;
    }
    return VxCore::CString(std::string_view(buffer, static_cast<size_t>(out - buffer)));
}
// Parsed OIDs by their text, one table per thread: reads ask for the same
// few OIDs again and again. Bounded, no lock; a text that collides takes
// the slot, and a text that is no OID is never kept.
class COidCache {
public:
    struct CEntry {
        std::string text;
        std::vector<oid> names;
        bool kept = false;
        // The text is the form a received OID is printed in.
        bool printed = false;
        // Which number types the MIB tree prints as bare decimals at this
        // OID (no labels, hints or units), learnt at tree generation
        // `plainAt` (0: nothing learnt yet).
        uint64_t plainAt = 0;
        uint8_t probed = 0;
        uint8_t plain = 0;
        // Moves on each time the slot takes another text.
        uint32_t serial = 0;
    };
    // Null when the text is not an OID.
    CEntry* Find(const std::string& text)
    {
        // A long text (a name may repeat its dots) is parsed but not kept.
        CEntry& slot = text.size() <= kMaxKeptText ? m_slots[Slot(text)] : m_scratch;
        if (slot.kept && slot.text == text)
            return &slot;
        oid parts[SnmpRequest::kMaxSubIds];
        size_t count = 0;
        slot.kept = false;
        if (!SnmpRequest::ParseOid(text.c_str(), parts, count))
            return nullptr;
        slot.text = text;
        slot.names.assign(parts, parts + count);
        slot.printed = PrintOid(parts, count).str() == text;
        slot.plainAt = 0;
        ++slot.serial;
        slot.kept = true;
        return &slot;
    }

private:
    static constexpr size_t kSlots = 256;
    static constexpr size_t kMaxKeptText = 256;
    // OIDs of one list share their heads: length and last bytes tell them apart.
    static size_t Slot(const std::string& text)
    {
        uint64_t tail = 0;
        const size_t n = std::min(text.size(), sizeof tail);
        std::memcpy(&tail, text.data() + text.size() - n, n);
        return static_cast<size_t>(((tail ^ text.size()) * 0x9E3779B97F4A7C15ull) >> 56) % kSlots;
    }
    std::array<CEntry, kSlots> m_slots;
    CEntry m_scratch;
};

COidCache& OidCache()
{
    thread_local COidCache cache;
    return cache;
}

// What this thread's request sent, by position: a response OID equal to the
// one sent takes the sent text instead of being printed again.
struct CSentNames {
    struct CName {
        const VxCore::CString* text;
        bool printed;   // the text is the form a received OID is printed in
        // The text's parsed entry while its slot still holds it.
        COidCache::CEntry* entry;
        uint32_t serial;
        size_t offset;
        size_t length;
        COidCache::CEntry* Entry() const { return entry->serial == serial ? entry : nullptr; }
    };
    std::vector<CName> names;
    std::vector<oid> parts;

    void Clear()
    {
        names.clear();
        parts.clear();
    }
    void Add(const VxCore::CString& text, COidCache::CEntry& entry)
    {
        names.push_back({&text, entry.printed, &entry, entry.serial, parts.size(), entry.names.size()});
        parts.insert(parts.end(), entry.names.begin(), entry.names.end());
    }
    // The text sent at `position` when the response OID there is the same.
    const CName* Sent(size_t position, const oid* name, size_t length) const
    {
        if (position >= names.size())
            return nullptr;
        const CName& sent = names[position];
        if (sent.length != length ||
            !std::equal(name, name + length, parts.begin() + static_cast<long>(sent.offset)))
            return nullptr;
        return &sent;
    }
};

// Bit of a number type whose bare decimal text can be made here; 0 for the
// others (time ticks, 64-bit counters, addresses...).
uint8_t PlainTypeBit(u_char type)
{
    switch (type) {
    case ASN_INTEGER: return 1;
    case ASN_GAUGE: return 2;   // also Unsigned32
    case ASN_COUNTER: return 4;
    default: return 0;
    }
}

// The decimal text the library prints for a number of this type when the
// MIB says nothing more of it. `out` holds 24 characters.
size_t PlainNumberText(u_char type, long number, char* out)
{
    char* end = type == ASN_INTEGER
                    ? std::to_chars(out, out + 24, number).ptr
                    : std::to_chars(out, out + 24, static_cast<uint32_t>(number & 0xffffffffL)).ptr;
    return static_cast<size_t>(end - out);
}

// True when the MIB tree prints the binding's number as its bare decimal.
// Learnt once per OID, type and tree generation: the node carries no labels,
// hint or units, and two probe values print as bare decimals (a node of
// another type would add a warning). The read lock is taken when the tree
// has to be asked.
bool PrintsPlain(COidCache::CEntry& entry, const netsnmp_variable_list* binding,
                 std::optional<CMibTreeReadGuard>& tree)
{
    const uint8_t bit = PlainTypeBit(binding->type);
    if (bit == 0)
        return false;
    std::atomic<uint64_t>& generation = CMibTreeLock::Generation();
    if (entry.plainAt == generation.load(std::memory_order_acquire) && (entry.probed & bit) != 0)
        return (entry.plain & bit) != 0;
    if (!tree)
        tree.emplace();
    const uint64_t now = generation.load(std::memory_order_acquire);
    if (entry.plainAt != now) {
        entry.plainAt = now;
        entry.probed = 0;
        entry.plain = 0;
    }
    entry.probed |= bit;
    const struct tree* node = get_tree(binding->name, binding->name_length, get_tree_head());
    if (node == nullptr || node->enums != nullptr || node->hint != nullptr || node->units != nullptr)
        return false;
    for (long probe : {7L, -2147483647L - 1L}) {
        netsnmp_variable_list sample{};
        sample.name = binding->name;
        sample.name_length = binding->name_length;
        sample.type = binding->type;
        sample.val.integer = &probe;
        sample.val_len = sizeof probe;
        char expected[24];
        const size_t length = PlainNumberText(binding->type, probe, expected);
        if (PrintValue(&sample) != std::string_view(expected, length))
            return false;
    }
    entry.plain |= bit;
    return true;
}

CSentNames& SentNames()
{
    thread_local CSentNames sent;
    return sent;
}

// Text without NULs or backslashes: its own text, nothing to unescape.
bool IsPlainText(const char* bytes, size_t length)
{
    return std::memchr(bytes, 0, length) == nullptr && std::memchr(bytes, '\\', length) == nullptr;
}

// An OCTET STRING as text: its bytes, or the printed form when they hold a
// NUL, without the quotes. The caller holds the MIB tree's read lock.
std::string OctetText(const netsnmp_variable_list* binding)
{
    const char* bytes = reinterpret_cast<const char*>(binding->val.string);
    size_t length = bytes != nullptr ? binding->val_len : 0;
    if (std::memchr(bytes != nullptr ? bytes : "", 0, length) == nullptr)
        return std::string(bytes != nullptr ? bytes : "", length);
    std::string text(PrintValue(binding));
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

// The text a result holds for a binding: the response's own bytes for plain
// text, else made in a buffer of this thread's (valid until it makes the
// next). Empty for an OCTET STRING read as bytes only (a MAC address): a text
// would be thrown away.
std::string_view ValueText(const netsnmp_variable_list* binding, const CSentNames::CName* sentName, bool bytesOnly,
                           std::optional<CMibTreeReadGuard>& tree)
{
    thread_local std::string made;
    thread_local char digits[24];
    if (binding->type == ASN_OCTET_STR) {
        const char* bytes = reinterpret_cast<const char*>(binding->val.string);
        const size_t length = bytes != nullptr ? binding->val_len : 0;
        if (bytesOnly || length == 0)
            return {};
        if (IsPlainText(bytes, length))
            return std::string_view(bytes, length);
        if (!tree)
            tree.emplace();
        made = SnmpRequest::Unescape(OctetText(binding)).str();
        return made;
    }
    // A number the MIB says nothing more of is its decimal: made here,
    // without the tree's printer.
    COidCache::CEntry* known = sentName != nullptr ? sentName->Entry() : nullptr;
    if (known != nullptr && binding->val.integer != nullptr && PrintsPlain(*known, binding, tree)) {
        return std::string_view(digits, PlainNumberText(binding->type, *binding->val.integer, digits));
    }
    if (!tree)
        tree.emplace();
    return PrintValue(binding);
}

} // namespace

CResult SnmpRequest::Get(const CSnmpVariableList& variables)
{
    return Send(SNMP_MSG_GET, variables);
}

CResult SnmpRequest::GetJoined(const CSnmpVariableList& head, const CSnmpVariableList& tail, bool headBytesOnly,
                               ISnmpValueTaker* taker)
{
    m_bytesOnly = headBytesOnly ? head.size() : 0;
    m_taker = taker;
    m_takeFrom = head.size();
    CResult result = SendList(SNMP_MSG_GET, &head, &tail, nullptr, false);
    m_bytesOnly = 0;
    m_taker = nullptr;
    return result;
}

CResult SnmpRequest::GetNext(const CSnmpVariableList& variables)
{
    return Send(SNMP_MSG_GETNEXT, variables);
}

CResult SnmpRequest::Set(const CSnmpVariableList& variables)
{
    return Send(SNMP_MSG_SET, variables);
}

CResult SnmpRequest::GetBulk(const char* oidText)
{
    CSnmpVariableList list{CSnmpVariable(oidText, 0)};
    return Send(SNMP_MSG_GETBULK, list);
}

int SnmpRequest::CopyResults(CSnmpVariableList& out) const
{
    out = m_results;
    return static_cast<int>(out.size());
}

void SnmpRequest::TakeResults(CSnmpVariableList& out, size_t skip)
{
    if (skip == 0) {
        out = std::move(m_results);
    } else {
        // Moved into the caller's list rather than erased from the front of
        // this one: nothing shifts, and this list keeps its room for the next
        // response.
        const auto first = m_results.begin() + static_cast<long>(std::min(skip, m_results.size()));
        out.assign(std::make_move_iterator(first), std::make_move_iterator(m_results.end()));
    }
    m_results.clear();
    m_resultOctets.clear();
    m_namedAsSent = false;
    m_tailTaken = false;
}

void SnmpRequest::ResetResults()
{
    m_results.clear();
    m_resultOctets.clear();
    m_namedAsSent = false;
    m_tailTaken = false;
    m_errorIndex = -1;
    m_errorStatus = -1;
    m_requestStatus = -1;
}

bool SnmpRequest::GetResultOctets(size_t index, std::string& octets) const
{
    if (index >= m_results.size() || m_results[index].GetType() != kSnmpTypeOctetStr)
        return false;
    // Kept apart only where the text is not the bytes themselves.
    const std::string& kept = m_resultOctets[index];
    octets = kept.empty() ? m_results[index].ValueRef().str() : kept;
    return true;
}

CResult SnmpRequest::Send(int pduType, const CSnmpVariableList& variables)
{
    return SendList(pduType, &variables, nullptr, nullptr, false);
}

CResult SnmpRequest::SendBuilt(int pduType, const ListBuilder& builder, bool rowRequest)
{
    return SendList(pduType, nullptr, nullptr, &builder, rowRequest);
}

CResult SnmpRequest::SendList(int pduType, const CSnmpVariableList* given, const CSnmpVariableList* tail,
                              const ListBuilder* builder, bool rowRequest)
{
    ResetResults();
    SnmpSession* shared = SharedSession();
    bool open = false;
    if (shared != nullptr) {
        // A kept session: retries and time-out are this request's own.
        netsnmp_session* session = GetLibrarySession();
        open = session != nullptr;
        if (open) {
            session->retries = Settings().retries;
            session->timeout = static_cast<long>(Settings().timeout) * 1000L;
        }
    } else {
        PrepareSession();
        if (Settings().version == SNMP_VERSION_3)
            PrepareV3();
        open = Open();
    }

    bool succeeded = false;
    CResult readResult;
    if (!open) {
        m_requestStatus = kStatusSessionError;
    } else {
        netsnmp_pdu* pdu = snmp_pdu_create(pduType);
        if (pduType == SNMP_MSG_GETBULK) {
            pdu->non_repeaters = Settings().nonRepeaters;
            pdu->max_repetitions = Settings().maxRepetitions;
        }
        CSnmpVariableList built;
        const bool listed = given != nullptr || (*builder)(built);
        // After the builder, which may run exchanges of its own.
        SentNames().Clear();
        if (!listed) {
            snmp_free_pdu(pdu);
            m_requestStatus = kStatusNone;
        } else if (!BuildVarBinds(pdu, given != nullptr ? *given : built, pduType) ||
                   (tail != nullptr && !BuildVarBinds(pdu, *tail, pduType))) {
            snmp_free_pdu(pdu);
        } else {
            netsnmp_pdu* response = nullptr;
            int status = snmp_sess_synch_response(GetHandle(), pdu, &response);
            if (status == STAT_TIMEOUT) {
                m_requestStatus = kStatusTimeout;
            } else if (status != STAT_SUCCESS || response == nullptr) {
                m_requestStatus = rowRequest ? kStatusSnmpError : kStatusSessionError;
                netsnmp_session* session = GetLibrarySession();
                SetLastError(session != nullptr && session->s_snmp_errno != 0
                                 ? session->s_snmp_errno
                                 : SNMPERR_GENERR);
            } else {
                m_errorIndex = static_cast<int32_t>(response->errindex);
                m_errorStatus = static_cast<int32_t>(response->errstat);
                if (response->errstat != SNMP_ERR_NOERROR) {
                    m_requestStatus = kStatusErrorStatus;
                    if (response->errindex != 0)
                        ReadResponse(response);
                } else {
                    m_requestStatus = kStatusDone;
                    readResult = ReadResponse(response);
                    succeeded = readResult.IsSuccess();
                }
            }
            if (response != nullptr)
                snmp_free_pdu(response);
        }
    }
    if (shared == nullptr)
        Close();
    else if (m_requestStatus == kStatusTimeout || m_requestStatus == kStatusSessionError ||
             m_requestStatus == kStatusSnmpError)
        shared->MarkFailed();
    if (succeeded)
        return CResult();
    if (m_requestStatus != kStatusDone)
        return MapRequestStatus();
    return readResult;
}

bool SnmpRequest::BuildVarBinds(netsnmp_pdu* pdu, const CSnmpVariableList& variables, int pduType)
{
    COidCache& cache = OidCache();
    CSentNames& sent = SentNames();
    for (const CSnmpVariable& variable : variables) {
        COidCache::CEntry* parsed = cache.Find(variable.OidRef().str());
        if (parsed == nullptr) {
            m_requestStatus = kStatusBadOid;
            return false;
        }
        sent.Add(variable.OidRef(), *parsed);
        oid none[1] = {0};
        const oid* name = parsed->names.empty() ? none : parsed->names.data();
        const size_t length = parsed->names.size();
        if (pduType == SNMP_MSG_SET) {
            char letter = GetTypeLetter(variable.GetType());
            const VxCore::CString& value = variable.ValueRef();
            if (static_cast<size_t>(value.GetLength()) > kMaxValueText) {
                m_requestStatus = kStatusValueTooLong;
                return false;
            }
            if (letter == 0 ||
                snmp_add_var(pdu, name, length, letter, value.GetText()) != 0) {
                // The value itself may be a secret: only the OID and type go
                // to the log.
                snmp_log(LOG_ERR, "%s: value of type '%c' refused\n",
                         variable.OidRef().GetText(), letter != 0 ? letter : '?');
                m_requestStatus = kStatusBadValue;
                return false;
            }
        } else {
            snmp_add_null_var(pdu, name, length);
        }
    }
    return true;
}

bool SnmpRequest::OfferTail(netsnmp_pdu* response)
{
    const CSentNames& sent = SentNames();
    thread_local std::string texts;
    thread_local std::vector<size_t> starts;
    thread_local std::vector<const char*> lent;
    texts.clear();
    starts.clear();
    std::optional<CMibTreeReadGuard> tree;
    size_t position = 0;
    for (netsnmp_variable_list* binding = response->variables; binding != nullptr;
         binding = binding->next_variable, ++position) {
        const CSentNames::CName* sentName = sent.Sent(position, binding->name, binding->name_length);
        if (sentName == nullptr || !sentName->printed)
            return false;
        if (position < m_takeFrom)
            continue;
        int32_t typeCode = 0;
        if (MapAsnType(binding->type, typeCode).IsFailure())
            return false;
        starts.push_back(texts.size());
        texts.append(ValueText(binding, sentName, false, tree));
        texts.push_back('\0');
    }
    if (position != sent.names.size())
        return false;
    tree.reset();
    lent.clear();
    for (size_t start : starts)
        lent.push_back(texts.data() + start);
    return m_taker->Take(lent.size(), lent.data());
}

CResult SnmpRequest::ReadResponse(netsnmp_pdu* response)
{
    size_t count = 0;
    for (const netsnmp_variable_list* binding = response->variables; binding != nullptr;
         binding = binding->next_variable)
        ++count;
    const CSentNames& sent = SentNames();
    bool namedAsSent = m_results.empty() && count == sent.names.size();
    // The tail taken as texts: the results hold the head alone.
    const bool offered = m_taker != nullptr && namedAsSent && response->errstat == SNMP_ERR_NOERROR;
    m_tailTaken = offered && OfferTail(response);
    const size_t read = m_tailTaken ? m_takeFrom : count;
    m_results.reserve(m_results.size() + read);
    m_resultOctets.reserve(m_resultOctets.size() + read);
    // Taken once for the whole response, when the tree is asked at all.
    std::optional<CMibTreeReadGuard> tree;
    size_t position = 0;
    for (netsnmp_variable_list* binding = response->variables; binding != nullptr && position < read;
         binding = binding->next_variable, ++position) {
        const CSentNames::CName* sentName = sent.Sent(position, binding->name, binding->name_length);
        int32_t typeCode = 0;
        CResult mapped = MapAsnType(binding->type, typeCode);
        if (mapped.IsFailure())
            return mapped;
        const bool bytesOnly = position < m_bytesOnly;
        VxCore::CString value(ValueText(binding, sentName, bytesOnly, tree));
        std::string octets;
        if (binding->type == ASN_OCTET_STR && binding->val.string != nullptr && binding->val_len > 0) {
            const char* bytes = reinterpret_cast<const char*>(binding->val.string);
            // A plain text is its own bytes: no second copy.
            if (bytesOnly || !IsPlainText(bytes, binding->val_len))
                octets.assign(bytes, binding->val_len);
        }
        const bool asSent = sentName != nullptr && sentName->printed;
        namedAsSent = namedAsSent && asSent;
        m_results.emplace_back(asSent ? VxCore::CString(*sentName->text)
                                      : PrintOid(binding->name, binding->name_length),
                               typeCode, std::move(value));
        m_resultOctets.push_back(std::move(octets));
    }
    m_namedAsSent = namedAsSent;
    return CResult();
}

VxCore::CString SnmpRequest::Unescape(const std::string& text)
{
    if (text.find('\\') == std::string::npos)
        return VxCore::CString(std::string_view(text));
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 == text.size())
            break;
        char next = text[i + 1];
        if (next == '"' || next == '\\') {
            out += next;
        } else {
            out += c;
            out += next;
        }
        ++i;
    }
    return VxCore::CString(std::string_view(out));
}

CResult SnmpRequest::MapRequestStatus() const
{
    switch (m_requestStatus) {
    case kStatusSnmpError:
        return CResult::Error(15095);
    case kStatusTimeout:
        return CResult::Error(fw::result::kTimeout);
    case kStatusSessionError:
        return MapSessionError();
    case kStatusBadValue:
        return CResult::Error(15097);
    case kStatusErrorStatus:
        return MapErrorStatus(m_errorStatus);
    case kStatusBadOid:
        return CResult::Error(15098);
    case kStatusValueTooLong:
        return CResult::Error(15099);
    default:
        return CResult::Error(15100);
    }
}

CResult SnmpRequest::MapErrorStatus(long errorStatus)
{
    if (errorStatus >= SNMP_ERR_TOOBIG && errorStatus <= SNMP_ERR_INCONSISTENTNAME)
        return CResult::Error(static_cast<uint32_t>(15073 + errorStatus));
    return CResult::Error(15094);
}

char SnmpRequest::GetTypeLetter(int32_t typeCode)
{
    switch (typeCode) {
    case 0:
    case 10:
        return 0;
    case 1:
        return 'o';
    case 2:
    case 12:
        return 's';
    case 3:
    case 16:
        return 'i';
    case 4:
    case 5:
    case 13:
        return 'a';
    case 6:
        return 'c';
    case 7:
    case 14:
    case 15:
        return 'u';
    case 8:
        return 't';
    case 9:
    case 11:
        return 'U';
    default:
        return static_cast<char>(typeCode & 0xFF);
    }
}

bool SnmpRequest::ParseOid(const char* text, std::vector<oid>& subIds)
{
    oid parts[kMaxSubIds];
    size_t count = 0;
    subIds.clear();
    if (!ParseOid(text, parts, count))
        return false;
    subIds.assign(parts, parts + count);
    return true;
}

bool SnmpRequest::ParseOid(const char* text, oid* subIds, size_t& count)
{
    size_t parsed = 0;
    const char* p = text != nullptr ? text : "";
    while (*p != '\0') {
        if (*p == '.') {
            ++p;
            continue;
        }
        if (*p < '0' || *p > '9')
            return false;
        unsigned long long value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            if (value > 0xFFFFFFFFull)
                return false;
            ++p;
        }
        if (*p != '\0' && *p != '.')
            return false;
        if (parsed == kMaxSubIds)
            return false;
        subIds[parsed++] = static_cast<oid>(value);
    }
    count = parsed;
    return true;
}

CResult SnmpRequest::MapAsnType(u_char asnType, int32_t& typeCode)
{
    switch (asnType) {
    case ASN_INTEGER: typeCode = kSnmpTypeInteger; break;
    case ASN_BIT_STR: typeCode = kSnmpTypeBitString; break;
    case ASN_OCTET_STR: typeCode = kSnmpTypeOctetStr; break;
    case ASN_NULL: typeCode = kSnmpTypeNull; break;
    case ASN_OBJECT_ID: typeCode = kSnmpTypeObjectId; break;
    case ASN_IPADDRESS: typeCode = kSnmpTypeIpAddr; break;
    case ASN_COUNTER: typeCode = kSnmpTypeCounter; break;
    case ASN_GAUGE: typeCode = kSnmpTypeGauge; break;
    case ASN_TIMETICKS: typeCode = kSnmpTypeTimeTicks; break;
    case ASN_OPAQUE: typeCode = kSnmpTypeOpaque; break;
    case ASN_NSAP: typeCode = kSnmpTypeNsapAddress; break;
    case ASN_COUNTER64: typeCode = kSnmpTypeCounter64; break;
    case ASN_UINTEGER: typeCode = kSnmpTypeUInteger; break;
    case SNMP_NOSUCHOBJECT: return CResult::Error(kCodeNoSuchObject);
    case SNMP_NOSUCHINSTANCE: return CResult::Error(kCodeNoSuchInstance);
    case SNMP_ENDOFMIBVIEW: return CResult::Error(kCodeEndOfMibView);
    default: typeCode = asnType; break;
    }
    return CResult();
}

bool CSnmpOid::Parse(const VxCore::CString& text, std::vector<oid>& subIds)
{
    return SnmpRequest::ParseOid(text.GetText(), subIds);
}

bool CSnmpOid::IsBelow(const std::vector<oid>& root, const std::vector<oid>& candidate)
{
    return candidate.size() > root.size() &&
           std::equal(root.begin(), root.end(), candidate.begin());
}

int CSnmpOid::Compare(const std::vector<oid>& a, const std::vector<oid>& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

VxCore::CString CSnmpOid::ToText(const std::vector<oid>& subIds)
{
    return PrintOid(subIds.data(), subIds.size());
}
