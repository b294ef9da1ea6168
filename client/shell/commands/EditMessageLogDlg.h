#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

// "Message": a resizable text log of an operation's result lines under its
// title, never smaller than it opens.
class CEditMessageLogDlg : public QDialog {
    Q_OBJECT
public:
    CEditMessageLogDlg(const QString& title, const std::vector<std::string>& lines, QWidget* parent = nullptr);

    QPlainTextEdit* TextEdit() const { return m_text; }
    QPushButton* CloseButton() const { return m_close; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_close = nullptr;
};
