/*
 * Holds working copies of three settings groups and the controls that show them. The owner calls
 * the setters before the dialog is filled and the getters once SaveCopies has run. A group that
 * was never set keeps its presence flag false and its controls empty or disabled.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupCopy.h"
#include "client/pages/GroupDialog.h"

class CTableEditCtrl;
class QComboBox;
class QPlainTextEdit;

// "Gateway Permissions": the FXO ports' network permissions in a grid, the
// general dial prefix, and the gateway permissions one call category at a
// time.
class CFxoGatewayDlg : public CGroupDialog {
    Q_OBJECT
public:
    // Grid column numbers, in the order InitDialog inserts the columns; SaveCopies reads cells by
    // them.
    enum { kNumber, kMode, kIncoming, kAddress };

    CFxoGatewayDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);
    ~CFxoGatewayDlg() override;

    void SetNetworkPermissions(const std::vector<CFxoNetworkPermission>& rows);
    bool SetGeneralDial(const CFxoGatewayGeneralDial& value);
    void SetGatewayPermissions(const std::vector<CFxoGatewayPermission>& rows);
    const std::vector<CFxoNetworkPermission>& GetNetworkPermissions() const { return m_network; }
    // Refers to an empty holder when SetGeneralDial was never called, so callers check their own
    // flag first.
    const CFxoGatewayGeneralDial& GetGeneralDial() const { return *m_generalDial; }
    const std::vector<CFxoGatewayPermission>& GetGatewayPermissions() const { return m_gateway; }

    CTableEditCtrl* Grid() const { return m_grid; }
    QComboBox* CategoryCombo() const { return m_category; }
    QLineEdit* GeneralDialPrefixEdit() const { return m_generalPrefixEdit; }
    QLineEdit* DialPrefixEdit() const { return m_prefixEdit; }
    QPlainTextEdit* AllowedNumbersEdit() const { return m_allowedEdit; }
    QCheckBox* AllowAllCheck() const { return m_allowAllCheck; }

    // The call categories' list texts, in row order.
    static const std::vector<const char*>& CategoryTexts();
    static const QStringList& ModeTexts();
    static const QStringList& IncomingTexts();

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;

private:
    void ShowSelectedCategory();
    void StoreShownCategory();

    std::vector<CFxoNetworkPermission> m_network;
    TGroupCopy<CFxoGatewayGeneralDial> m_generalDial;
    std::vector<CFxoGatewayPermission> m_gateway;
    // These flags tell a unit that lacks the setting from one whose list is empty.
    bool m_networkPresent = false;
    bool m_gatewayPresent = false;
    std::string m_generalPrefix;
    std::string m_prefix;
    int m_allowAll = 0;
    // Combo index of the category whose values the controls hold, -1 for none; it differs from the
    // current index while a change is handled.
    int m_shown = -1;

    CTableEditCtrl* m_grid;
    QLineEdit* m_generalPrefixEdit;
    QComboBox* m_category;
    QLineEdit* m_prefixEdit;
    QPlainTextEdit* m_allowedEdit;
    QCheckBox* m_allowAllCheck;
};
