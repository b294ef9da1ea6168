#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QStringList>

#include "client/model/GroupHolders.h"
#include "client/pages/SipCredentials.h"

class CPrompter;
class CTableEditCtrl;
class QPushButton;

// "SIP Authentication": realm, user and password of SIP credentials, taken
// from one user agent's credentials text, from a user agent's share of the
// authentication table, or (fifth generation) from the unit's table with
// where each credential applies. Stored passwords are shown masked and stay
// unless their cell is changed.
class CSipAuthenticationDlg : public QDialog {
    Q_OBJECT
public:
    CSipAuthenticationDlg(CPrompter& prompter, QWidget* parent, bool gen5);

    void SetRealmText(const std::string& text) { m_realmText = text; }
    void SetAuthenticationRows(const std::vector<CSipAuthentication>& rows) { m_rows = rows; }
    void SetAuthentication_gen5Rows(const std::vector<CSipAuthentication_gen5>& rows) { m_gen5Rows = rows; }
    void SetUserAgents_gen5(const std::vector<CSipUA_gen5>& rows) { m_userAgents = rows; }
    // Before exec: loads the rows into the grid.
    void Prepare();

    void GetRealmText(std::string& text) const { text = m_realmText; }
    void GetAuthenticationRows(std::vector<CSipAuthentication>& rows) const { rows = m_rows; }
    void GetAuthentication_gen5Rows(std::vector<CSipAuthentication_gen5>& rows) const { rows = m_gen5Rows; }

    // "" then the non-empty end-point names of the user agents.
    QStringList GetEndPointChoices() const;

    CTableEditCtrl* Grid() const { return m_grid; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

public slots:
    void accept() override;
    void OnAdd();
    void OnDelete();
    void UpdateControls();

private:
    bool TextMode() const { return !m_gen5 && m_rows.empty(); }
    void LoadCredentials();
    void SetUpGrid();
    SipCredentialRow ReadGridRow(int row) const;

    CPrompter& m_prompter;
    const bool m_gen5;
    std::string m_realmText;
    std::vector<CSipAuthentication> m_rows;
    std::vector<CSipAuthentication_gen5> m_gen5Rows;
    std::vector<CSipUA_gen5> m_userAgents;
    std::vector<SipCredentialRow> m_working;
    // Set when the text could not be read whole: OK would drop the rest.
    bool m_textBroken = false;
    size_t m_textErrorPos = 0;
    int m_addCount = 0;

    CTableEditCtrl* m_grid;
    QPushButton* m_add;
    QPushButton* m_delete;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
