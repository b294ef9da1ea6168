#pragma once

#include <string>

#include <QDialog>

class CPrompter;
class QLabel;
class QLineEdit;

// Asks for the name of a copy, proposing "Copy of <source>".
class CCopyDlg : public QDialog {
    Q_OBJECT
public:
    CCopyDlg(const std::string& caption, const std::string& prompt, const std::string& sourceName,
             CPrompter& prompter, QWidget* parent = nullptr);

    // After OK: the typed name.
    std::string GetNewName() const { return m_newName; }
    QLineEdit* NameEdit() const { return m_edit; }

public slots:
    void accept() override;

private:
    CPrompter& m_prompter;
    QLabel* m_prompt = nullptr;
    QLineEdit* m_edit = nullptr;
    std::string m_newName;
};
