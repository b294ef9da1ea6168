#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/CopiesDialog.h"
#include "client/pages/GroupGrid.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QVBoxLayout;

struct SUnitPortCopies {
    TGroupCopy<CPortLocale> locale;
    TGroupCopy<std::vector<CPort>> port;
    TGroupCopy<std::vector<CPortWithoutT38>> withoutT38;
    TGroupCopy<std::vector<CPort_v2>> v2;
};

// "Port": the ports' settings and the country, for the unit and its
// targets. Each port table the unit type has gets a grid of its own, with
// the labels of its own description.
class CUnitPortDlg : public TCopiesDialog<SUnitPortCopies> {
    Q_OBJECT
public:
    enum ETable { kPort, kPortWithoutT38, kPort_v2 };

    CUnitPortDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    bool SetLocale(const CPortLocale& value, const CUnitAbstractionInfo& info);
    bool SetPortRows(const std::vector<CPort>& rows, const CUnitAbstractionInfo& info);
    bool SetPortWithoutT38Rows(const std::vector<CPortWithoutT38>& rows, const CUnitAbstractionInfo& info);
    bool SetPort_v2Rows(const std::vector<CPort_v2>& rows, const CUnitAbstractionInfo& info);

    QComboBox* CountryCombo() const { return m_country; }
    QGroupBox* LocaleBox() const { return m_localeBox; }
    QGroupBox* PortBox() const { return m_portBox; }
    // Null when the unit type has no such table.
    CGroupGrid* Grid(ETable table) const { return m_grids[table]; }

public slots:
    void accept() override;

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;

private:
    CGroupGrid* AddGrid(ETable table, const char* kind, const CUnitAbstractionInfo& info, bool labelled);

    CUnitAbstractionInfo m_localeInfo;
    CUnitAbstractionInfo m_infos[3];
    CGroupGrid* m_grids[3] = {nullptr, nullptr, nullptr};
    // Per grid: the columns of the edited members, -1 where absent.
    struct SColumns {
        int state = -1;
        int codec = -1;
        int t38 = -1;
        int input = -1;
        int output = -1;
        int silence = -1;
    } m_columns[3];

    QGroupBox* m_localeBox;
    QLabel* m_countryLabel;
    QComboBox* m_country;
    QGroupBox* m_portBox;
    QVBoxLayout* m_portLayout;
};
