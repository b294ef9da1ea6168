#pragma once

#include <vector>

#include <QDialog>

#include "client/model/GroupHolders.h"
#include "client/pages/EditedItem.h"

class CAbstractionInfoCollection;
class CPrompter;
class CTableEditCtrl;
class QPushButton;

// "Direct Gateway Call": per port, whether calls go straight to a gateway
// and to which one. Edits the H.323 dialog's rows in place on OK.
class CH323DirectGatewayCallDlg : public QDialog {
    Q_OBJECT
public:
    CH323DirectGatewayCallDlg(std::vector<CH323IfTelephonyAttributes>& rows, const CEditedItem& item,
                              CAbstractionInfoCollection& infos, CPrompter& prompter, QWidget* parent);

    CTableEditCtrl* Grid() const { return m_grid; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

public slots:
    void accept() override;
    void done(int result) override;

private:
    std::vector<CH323IfTelephonyAttributes>& m_rows;
    const CEditedItem m_item;
    CAbstractionInfoCollection& m_infos;
    CTableEditCtrl* m_grid;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
