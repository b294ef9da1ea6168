/*
 * Joins an operation's result lines into one text and shows it above a Close button; the first
 * showing then fixes the smallest size.
 */
#include "client/shell/commands/EditMessageLogDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QVBoxLayout>

CEditMessageLogDlg::CEditMessageLogDlg(const QString& title, const std::vector<std::string>& lines, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("Message");
    setSizeGripEnabled(true);
    QString text;
    for (const std::string& line : lines) {
        // Each entry ends in a newline, the last one too; an empty list leaves an empty log.
        text += QString::fromStdString(line) + "\n";
    }
    m_text = new QPlainTextEdit(text, this);
    // Long lines scroll sideways instead of wrapping, so a row in the log is a line of the result.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_close = new QPushButton("Close", this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(title, this));
    layout->addWidget(m_text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    // Closing reports Rejected, the same result as Escape.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 320);
}

void CEditMessageLogDlg::showEvent(QShowEvent* event)
{
    // The size it opens at is the smallest it may get.
    setMinimumSize(size());
    QDialog::showEvent(event);
}
