/*
 * Turns a table row number into the OIDs of that row. An entry's index rule yields a list of index
 * texts, either computed from an expression or read from the unit by walking a column, and the
 * list is kept in the entry's cache under its lock. GetRowOids then puts the chosen index in place
 * of each "x" in the group's OIDs. EvaluateIndexExpression does the arithmetic for computed rules.
 */
#include "server/snmp/abstraction/AbstractionIndex.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "server/snmp/abstraction/SnmpUnitAccess.h"

namespace {

constexpr int kMaxOpenGroups = 127;

bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == 'E';
}

struct CToken {
    bool number = false;
    double value = 0.0;
    char op = 0;
};

// State of one parenthesis level while reading from right to left. `sum` holds the finished terms,
// `factor` the multipliers and divisors of the current term, and `power` the exponent less one, so
// that 0 means no exponent.
struct CGroupState {
    double sum = 0.0;
    double factor = 1.0;
    double power = 0.0;
};

void ReplaceAll(std::string& text, char what, const std::string& with)
{
    std::string out;
    out.reserve(text.size() + with.size());
    for (char c : text) {
        if (c == what)
            out += with;
        else
            out += c;
    }
    text.swap(out);
}

// The rule "[x+1,3]" gives the expression "x+1" and the count 3; with x as 0, 1 and 2 the list
// becomes 1, 2, 3. Fractions are cut toward zero.
CResult BuildLiteralList(const std::string& rule, VxCore::CVector<VxCore::CString>& list)
{
    size_t comma = rule.find(',');
    if (comma == std::string::npos) return AbstractionResult::kInternalError;
    std::string expression = rule.substr(1, comma - 1);
    int count = std::atoi(rule.c_str() + comma + 1);
    VxCore::CVector<VxCore::CString> built;
    for (int i = 0; i < count; ++i) {
        std::string text = expression;
        ReplaceAll(text, 'x', std::to_string(i));
        double value = 0.0;
        // An expression that cannot be evaluated is a fault of the reference
        // data: refuse the table rather than repeat the previous row's index.
        if (!EvaluateIndexExpression(text, value)) return AbstractionResult::kInternalError;
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(std::trunc(value)));
        built.Add(VxCore::CString(buffer));
    }
    // Assigned only when complete, so after a failure the cache is still empty and the next call
    // tries again.
    list = std::move(built);
    return 0;
}

CResult BuildWalkedList(const std::string& rule, const VxCore::CString& unitText, int32_t unitTypeId,
                        VxCore::CVector<VxCore::CString>& list)
{
    size_t comma = rule.find(',');
    std::string base = comma == std::string::npos ? std::string() : rule.substr(0, comma);
    ISnmpUnitAccess* access = ISnmpUnitAccess::GetInstance();
    if (access == nullptr) return AbstractionResult::kInternalError;
    CSnmpVariableList columns{CSnmpVariable(base.c_str(), 0)};
    CSnmpVariableList cells;
    int32_t rows = 0;
    int32_t columnCount = 0;
    CResult result = access->GetSnmpTable(columns, rows, columnCount, cells, false, unitText, unitTypeId != -1,
                                          unitTypeId);
    if (result.IsFailure()) return result;
    VxCore::CVector<VxCore::CString> built;
    for (const CSnmpVariable& cell : cells) {
        const std::string& oid = cell.OidRef().str();
        // Skips the column's OID and the dot after it: with base "1.3.6.1.9" ten characters go,
        // and "1.3.6.1.9.4.2" leaves "4.2". This counts characters, so the cell OIDs must be
        // spelled like the base.
        size_t skip = base.size() + 1;
        built.Add(VxCore::CString(oid.size() > skip ? oid.substr(skip).c_str() : ""));
    }
    list = std::move(built);
    return result;
}

// Holding the entry's lock.
CResult EnsureIndexList(CAbstractionItemEntry& entry, const VxCore::CString& unitText, int32_t unitTypeId)
{
    VxCore::CVector<VxCore::CString>& cache = entry.IndexCache();
    // An empty list counts as not built, so a table without rows is worked out again on each call.
    if (!cache.IsEmpty()) return 0;
    const std::string& rule = entry.GetIndexRule();
    if (!rule.empty() && rule[0] == '[') return BuildLiteralList(rule, cache);
    return BuildWalkedList(rule, unitText, unitTypeId, cache);
}

} // namespace

bool EvaluateIndexExpression(const std::string& expression, double& value)
{
    std::vector<CToken> tokens;
    int opened = 0;
    int closed = 0;
    for (size_t i = 0; i < expression.size();) {
        char c = expression[i];
        if (IsNumberChar(c)) {
            size_t end = i;
            // A minus directly after "E" belongs to the number, so "2E-3" is one token; elsewhere
            // it is an operator.
            while (end < expression.size() &&
                   (IsNumberChar(expression[end]) || (expression[end] == '-' && end > 0 && expression[end - 1] == 'E')))
                ++end;
            CToken token;
            token.number = true;
            token.value = std::strtod(expression.substr(i, end - i).c_str(), nullptr);
            tokens.push_back(token);
            i = end;
            continue;
        }
        if (c == '(') ++opened;
        if (c == ')') ++closed;
        CToken token;
        token.op = c;
        tokens.push_back(token);
        ++i;
    }
    if (opened != closed || tokens.empty()) return false;
    const CToken& last = tokens.back();
    if (!last.number && last.op != ')' && last.op != 'p') return false;

    std::vector<CGroupState> groups(1);
    double q = 0.0;
    // Reading from the right, q is the operand seen last, and an operator applies to the operand
    // on its right. For "10-4/2" the "/" makes the factor 0.5, the "-" adds -(4*0.5) to the sum,
    // and the final q of 10 gives 8.
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        CGroupState& g = groups.back();
        if (it->number) {
            q = it->value;
            continue;
        }
        switch (it->op) {
        case '^':
            g.power = q - 1;
            q = 0;
            break;
        case '*':
            g.factor *= std::pow(q, g.power + 1);
            g.power = 0;
            q = 0;
            break;
        case '/':
            g.factor /= std::pow(q, g.power + 1);
            g.power = 0;
            q = 0;
            break;
        case '+':
        case '-': {
            double term = std::pow(q, g.power + 1) * g.factor;
            g.sum += it->op == '+' ? term : -term;
            g.factor = 1;
            g.power = 0;
            q = 0;
            break;
        }
        case ')':
            // From the right, ")" opens a level and "(" closes it. 127 nested levels pass and the
            // next one is refused. emplace_back may move the states, so g must not be used after
            // it.
            if (static_cast<int>(groups.size()) > kMaxOpenGroups) return false;
            groups.emplace_back();
            break;
        case '(':
            if (groups.size() < 2) return false;
            // The level's value becomes the operand of the level around it: in "(1+2)*3" q turns
            // into 3 and meets the waiting factor 3, giving 9.
            q = std::pow(q, g.power + 1) * g.factor + g.sum;
            groups.pop_back();
            break;
        default:
            break;
        }
    }
    const CGroupState& outer = groups.back();
    if (groups.size() != 1) return false;
    double result = std::pow(q, outer.power + 1) * outer.factor + outer.sum;
    // Division by zero ends here: "1/0" yields infinity, and `value` stays untouched.
    if (!std::isfinite(result)) return false;
    value = result;
    return true;
}

CResult GetRowCount(CAbstractionItemEntry& entry, const VxCore::CString& macAddress, int32_t& rowCount)
{
    if (entry.GetIndexRule().empty()) {
        // An entry without an index rule is a scalar group and counts as one row.
        rowCount = 1;
        return 0;
    }
    CLockGuard guard(&entry.Lock());
    guard.Lock();
    CResult result = EnsureIndexList(entry, macAddress, -1);
    rowCount = result.IsFailure() ? -1 : entry.IndexCache().GetCount();
    return result;
}

CResult GetRowOids(CAbstractionItemEntry& entry, int32_t row, const VxCore::CString& unitText, int32_t unitTypeId,
                   std::vector<VxCore::CString>& oids)
{
    const CAbstractionGroup* group = entry.GetGroup();
    if (group == nullptr) return AbstractionResult::kInternalError;
    // The scalar form returns the stored OIDs as they are and needs no lock, since it does not
    // touch the cache.
    if (row < 0) {
        std::vector<VxCore::CString> stored;
        stored.reserve(group->m_oids.size());
        for (const CSnmpAbstractionOidRecord& oid : group->m_oids) stored.emplace_back(oid.m_OID.c_str());
        oids.swap(stored);
        return 0;
    }
    CLockGuard guard(&entry.Lock());
    guard.Lock();
    CResult result = EnsureIndexList(entry, unitText, unitTypeId);
    if (result.IsFailure()) return result;
    const VxCore::CVector<VxCore::CString>& cache = entry.IndexCache();
    // With the cached list 1, 2, 5, row 2 selects index 5 and row 3 is refused.
    if (row >= cache.GetCount()) return AbstractionResult::kBadIndex;
    const std::string index = cache[row].str();
    std::vector<VxCore::CString> made;
    made.reserve(group->m_oids.size());
    for (const CSnmpAbstractionOidRecord& oid : group->m_oids) {
        std::string text = oid.m_OID;
        ReplaceAll(text, 'x', index);
        made.emplace_back(text.c_str());
    }
    oids.swap(made);
    return 0;
}
