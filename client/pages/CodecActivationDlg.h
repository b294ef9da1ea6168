#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/CodecActivationTemplate.h"
#include "client/pages/CopiesDialog.h"
#include "client/pages/GroupGrid.h"

struct SCodecActivationCopies {
    TGroupCopy<std::vector<CCodecActivationG711>> g711;
    TGroupCopy<std::vector<CCodecActivationG723G729>> g723g729;
    TGroupCopy<std::vector<CCodecActivationG726>> g726;
    TGroupCopy<std::vector<CCodecActivationG729>> g729;
};

// "Codec Activation": which codecs each port may use, for the unit and its
// targets. Each codec column takes the labels of its own member.
class CCodecActivationDlg : public TCopiesDialog<SCodecActivationCopies> {
    Q_OBJECT
public:
    CCodecActivationDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    bool SetG711Rows(const std::vector<CCodecActivationG711>& rows, const CUnitAbstractionInfo& info);
    bool SetG723G729Rows(const std::vector<CCodecActivationG723G729>& rows, const CUnitAbstractionInfo& info);
    bool SetG726Rows(const std::vector<CCodecActivationG726>& rows, const CUnitAbstractionInfo& info);
    bool SetG729Rows(const std::vector<CCodecActivationG729>& rows, const CUnitAbstractionInfo& info);
    // After OK: the rows the grid showed, with the cells the operator changed.

    // Made when the copies are in.
    CGroupGrid* Grid() const { return m_grid; }
    int Layout() const { return m_layout; }

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;

private:
    std::vector<bool> Flags() const;
    // The member of row `row` of the column's table, null when the table
    // has no such row.
    CORBA::Long* Member(int table, const std::string& member, int row);

    CUnitAbstractionInfo m_infos[4];
    std::vector<SCodecColumn> m_columns;
    int m_layout = 4;
    int m_rows = 0;
    QWidget* m_box;
    CGroupGrid* m_grid = nullptr;
};
