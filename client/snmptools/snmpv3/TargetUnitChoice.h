#pragma once

#include <functional>
#include <vector>

#include "client/session/UnitInfo.h"

class CFleetwardenClientDoc;
class ISnmpToolsHost;
class QDialog;
class QDialogButtonBox;
class QPushButton;
class QWidget;

// OK, Cancel and the dialog's "Set Target Unit..." button in one row; `ok`
// receives the OK button.
QDialogButtonBox* MakeTargetButtonBox(QDialog& dialog, QPushButton* targetButton, QPushButton*& ok);

// The "Set Target Unit..." of the SNMPv3 dialogs: the targets always start
// with the unit; the choice offers the other units with the same SNMP
// version whose type takes part in multi-unit changes, looked up on the
// first press and kept while there are any. With none it says so instead.
class CTargetUnitChoice {
public:
    static const char* const kNoOtherTarget;
    CTargetUnitChoice(const CUnitId& unit, CFleetwardenClientDoc* document)
        : m_unit(unit), m_document(document), m_targets{unit}
    {
    }
    // The lookup runs off the window's thread, `parent` held meanwhile (the
    // wait's context too); then the choice. `chosen` runs after an OK.
    // Nothing is chosen without a document (the caller says so), without
    // other units (after the message) or on Cancel.
    void Choose(ISnmpToolsHost& host, QWidget* parent, std::function<void()> chosen);
    const std::vector<CUnitId>& Targets() const { return m_targets; }
    bool HasDocument() const { return m_document != nullptr; }
    int Lookups() const { return m_lookups; }

private:
    void Offer(ISnmpToolsHost& host, QWidget* parent, const std::function<void()>& chosen);

    CUnitId m_unit;
    CFleetwardenClientDoc* m_document;
    std::vector<CUnitId> m_candidates;
    std::vector<CUnitId> m_targets;
    int m_lookups = 0;
};
