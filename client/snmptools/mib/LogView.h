#pragma once

#include <QTextEdit>
#include <string>

// The browser's log: result texts in the colour-tag markup, drawn as runs
// of text with character formats (never as rich text, so an agent's string
// cannot bring markup of its own).
class CLogView : public QTextEdit {
    Q_OBJECT
public:
    explicit CLogView(QWidget* parent = nullptr);
    // Starts a new line, then the runs in their colours; "" does nothing.
    void AppendMarkup(const std::string& text);
    void DeleteContents() { clear(); }
    // The colour of a tag's runs.
    static QColor Colour(int tag);
};
