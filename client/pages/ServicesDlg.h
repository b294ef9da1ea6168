#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/CopiesDialog.h"
#include "client/pages/GroupGrid.h"

class QGroupBox;

struct SServicesCopies {
    TGroupCopy<CServiceCallWaitingDigitMap> digitMap;
    TGroupCopy<std::vector<CServiceBlindTransfer>> blindTransfer;
    TGroupCopy<std::vector<CServiceConference>> conference;
    TGroupCopy<std::vector<CServicesCommonGroup>> commonGroup;
    auto Groups() { return std::tie(digitMap, blindTransfer, conference, commonGroup); }
};

// "Subscriber services": the digits that cancel call waiting and, port by
// port, which services are enabled, for the unit and its targets.
class CServicesDlg : public TCopiesDialog<SServicesCopies> {
    Q_OBJECT
public:
    // The dialog looks the unit type's descriptions up itself.
    CServicesDlg(CGroupItem& item, CAbstractionInfoCollection& infos, CPrompter& prompter, QWidget* parent);

    QLineEdit* DigitMapEdit() const { return m_digitMap; }
    QGroupBox* CallWaitingBox() const { return m_callWaiting; }
    // Made when the copies are in.
    CGroupGrid* Grid() const { return m_grid; }
    // The grid column of a service (index into ServiceEntries()), -1 when
    // the unit has none.
    int ServiceColumn(size_t service) const { return service < m_columns.size() ? m_columns[service] : -1; }

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;

private:
    bool Present(int flag) const;
    // The Enable member of a service in row `row`, null when its table has
    // no such row.
    CORBA::Long* Enable(size_t service, int row);

    CAbstractionInfoCollection& m_infos;
    std::string m_digitMapValue;
    std::vector<int> m_columns;
    int m_rows = 0;
    QGroupBox* m_callWaiting;
    QLineEdit* m_digitMap;
    QGroupBox* m_services;
    CGroupGrid* m_grid = nullptr;
};
