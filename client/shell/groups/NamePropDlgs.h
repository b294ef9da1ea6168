/*
 * Declares a name prompt with a protected constructor, so it is opened through one of two
 * subclasses that choose its wording. The checked accept() is shared by both.
 */
#pragma once

#include <string>

#include <QDialog>

class CPrompter;
class QLineEdit;

// Asks for the name of a virtual group or an instance: 1 to 32 characters.
class CNamePropDlg : public QDialog {
    Q_OBJECT
public:
    QLineEdit* NameEdit() const { return m_edit; }
    std::string GetName() const;
    void SetName(const std::string& name);

public slots:
    void accept() override;

protected:
    CNamePropDlg(const char* caption, const char* label, const char* refusal, const char* refusalCaption,
                 CPrompter& prompter, QWidget* parent);

private:
    CPrompter& m_prompter;
    // Only the pointer is kept, so the text must outlive the dialog; the subclasses pass string
    // literals.
    const char* m_refusal;
    const char* m_refusalCaption;
    QLineEdit* m_edit = nullptr;
};

class CVirtualGroupPropDlg : public CNamePropDlg {
    Q_OBJECT
public:
    CVirtualGroupPropDlg(bool isNew, CPrompter& prompter, QWidget* parent = nullptr);
};

class CInstancePropDlg : public CNamePropDlg {
    Q_OBJECT
public:
    CInstancePropDlg(bool isNew, CPrompter& prompter, QWidget* parent = nullptr);
};
