#pragma once

#include <functional>
#include <string>

#include "client/pages/GroupDialog.h"

class CTableEditCtrl;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// What the SIP dialogs of both generations share: the registrar and the
// proxy, the user agents' grid under the servers, the "Authentication..."
// button that edits the credentials, and whether they were edited.
class CSipDialogBase : public CGroupDialog {
    Q_OBJECT
public:
    bool IsAuthenticationEdited() const { return m_authenticationEdited; }
    CTableEditCtrl* Grid() const { return m_grid; }
    QPushButton* AuthenticationButton() const { return m_authentication; }
    QLineEdit* RegistrarEdit() const { return m_registrar; }
    QLineEdit* ProxyEdit() const { return m_proxy; }

public slots:
    virtual void OnAuthentication() = 0;
    virtual void UpdateControls() = 0;
    // Keeps the grid's column widths of the table it showed.
    void done(int result) override;

protected:
    using CGroupDialog::CGroupDialog;
    // The grid, the button and OK/Cancel below what the dialog laid out.
    void AddUserAgents(QVBoxLayout* layout, int gridHeight);
    void TargetsChosen() override { UpdateControls(); }
    // The name the grid's column widths are kept under.
    virtual const char* GridKind() const = 0;
    // The registrar's and the proxy's host names go through as typed, of
    // any length, while `active` says their group was read.
    void BindServers(std::function<bool()> active);

    bool m_authenticationEdited = false;
    CTableEditCtrl* m_grid = nullptr;
    QPushButton* m_authentication = nullptr;
    std::string m_registrarValue;
    std::string m_proxyValue;
    QLineEdit* m_registrar = nullptr;
    QLineEdit* m_proxy = nullptr;
};
