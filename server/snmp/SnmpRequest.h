#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/snmp/SnmpSession.h"
#include "server/snmp/SnmpVariable.h"

// Takes the values of a GET's tail as texts while the response is at hand,
// in place of results: nothing is made of them that the taker does not keep.
class ISnmpValueTaker {
public:
    virtual ~ISnmpValueTaker() = default;
    // The tail's value texts in order, the texts results would hold, lent for
    // this call only. False leaves them to be read into results as usual.
    virtual bool Take(size_t count, const char* const* texts) = 0;
    // The texts taken last are the read's outcome: the response proved to
    // come from the unit asked. Until then they may be anything's.
    virtual void Keep() = 0;
};

// One synchronous exchange with a unit: prepare, open, one PDU, close.
class SnmpRequest : public SnmpSession {
public:
    // Outcome of the last exchange.
    enum {
        kStatusNone = -1,
        kStatusDone = 0,
        kStatusSnmpError = 1,
        kStatusTimeout = 2,
        kStatusSessionError = 3,
        kStatusBadValue = 4,
        kStatusErrorStatus = 5,
        kStatusBadOid = 6,
        kStatusValueTooLong = 7,
    };
    static constexpr size_t kMaxValueText = 2559;
    static constexpr size_t kMaxSubIds = MAX_OID_LEN;

    SnmpRequest() = default;
    explicit SnmpRequest(SnmpSession* kept) : SnmpSession(kept) {}
    ~SnmpRequest() override = default;

    virtual CResult Get(const CSnmpVariableList& variables);
    virtual CResult GetNext(const CSnmpVariableList& variables);
    virtual CResult Set(const CSnmpVariableList& variables);
    virtual CResult GetBulk(const char* oid);
    // One GET of `head` followed by `tail`, neither copied into a list of
    // their own. headBytesOnly: the head's OCTET STRING values are kept as
    // bytes alone (GetResultOctets) and their texts left empty, for a caller
    // that reads only the bytes.
    // taker: offered the tail's values when the response names every OID as
    // sent; the results then hold the head alone.
    CResult GetJoined(const CSnmpVariableList& head, const CSnmpVariableList& tail, bool headBytesOnly = false,
                      ISnmpValueTaker* taker = nullptr);

    int CopyResults(CSnmpVariableList& out) const;
    void ResetResults();
    const CSnmpVariableList& Results() const { return m_results; }
    // Moves the results out, the first `skip` left behind; the request holds
    // none afterwards.
    void TakeResults(CSnmpVariableList& out, size_t skip = 0);
    // True when every result's OID text is the text sent at its position (the
    // response named the same OIDs in the same order): a caller's checks of
    // names and order would find nothing to do.
    bool ResultsNameSentOids() const { return m_namedAsSent; }
    // True when the taker GetJoined was given took the tail's values.
    bool TailTaken() const { return m_tailTaken; }
    // The raw bytes of result i when it is an OCTET STRING (the value text is
    // a display form and loses bytes).
    bool GetResultOctets(size_t index, std::string& octets) const;

    int32_t GetErrorIndex() const { return m_errorIndex; }
    int32_t GetErrorStatus() const { return m_errorStatus; }
    int32_t GetRequestStatus() const { return m_requestStatus; }

    CResult MapRequestStatus() const;
    static CResult MapErrorStatus(long errorStatus);
    static char GetTypeLetter(int32_t typeCode);
    // Dotted decimal to sub-identifiers; false for anything else or too long.
    static bool ParseOid(const char* text, std::vector<oid>& subIds);
    // The same into `subIds` (room for kMaxSubIds); `count` is set on success.
    static bool ParseOid(const char* text, oid* subIds, size_t& count);
    // Type code of an ASN.1 type; failure for the three exception values.
    static CResult MapAsnType(u_char asnType, int32_t& typeCode);
    static VxCore::CString Unescape(const std::string& text);

protected:
    // Builds the variable list once the session is open (row requests need the
    // unit's engine ID); false when it cannot be made.
    using ListBuilder = std::function<bool(CSnmpVariableList&)>;

    CResult Send(int pduType, const CSnmpVariableList& variables);
    // rowRequest: library failures of the exchange report 15095 instead of
    // their own code.
    CResult SendBuilt(int pduType, const ListBuilder& builder, bool rowRequest);

private:
    // Sends `given` then `tail` (may be null), or the list `builder` makes
    // when `given` is null.
    CResult SendList(int pduType, const CSnmpVariableList* given, const CSnmpVariableList* tail,
                     const ListBuilder* builder, bool rowRequest);

protected:
    bool BuildVarBinds(netsnmp_pdu* pdu, const CSnmpVariableList& variables, int pduType);
    CResult ReadResponse(netsnmp_pdu* response);
    // Offers the response's tail to m_taker; true when it took the values.
    bool OfferTail(netsnmp_pdu* response);

private:
    int32_t m_errorIndex = -1;
    int32_t m_errorStatus = -1;
    int32_t m_requestStatus = -1;
    CSnmpVariableList m_results;
    // Per result: the OCTET STRING's bytes where its text is not those bytes,
    // empty where it is.
    std::vector<std::string> m_resultOctets;
    // Leading bindings of the response whose OCTET STRINGs get no text.
    size_t m_bytesOnly = 0;
    bool m_namedAsSent = false;
    bool m_tailTaken = false;
    // Offered the bindings from m_takeFrom on (GetJoined's tail).
    ISnmpValueTaker* m_taker = nullptr;
    size_t m_takeFrom = 0;
};

// Single GET, GETNEXT and SET exchanges.
class SnmpSimpleRequest : public SnmpRequest {
public:
    SnmpSimpleRequest() = default;
    explicit SnmpSimpleRequest(SnmpSession* kept) : SnmpRequest(kept) {}
    ~SnmpSimpleRequest() override = default;
    int GetResults(CSnmpVariableList& out) const { return CopyResults(out); }
};

// Sub-identifier helpers for walks: the OID parts of a received OID text.
class CSnmpOid {
public:
    static bool Parse(const VxCore::CString& text, std::vector<oid>& subIds);
    // True when candidate lies strictly below root.
    static bool IsBelow(const std::vector<oid>& root, const std::vector<oid>& candidate);
    // -1, 0, 1 in lexicographic sub-identifier order.
    static int Compare(const std::vector<oid>& a, const std::vector<oid>& b);
    // ".1.3.6..." form.
    static VxCore::CString ToText(const std::vector<oid>& subIds);
};
