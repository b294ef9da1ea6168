/*
 * Gives tests a prompter that stores the text and caption of each box in call order instead of
 * showing it, and one QApplication that is built on the first call and shared by later ones.
 */
#pragma once

#include <QApplication>
#include <QWidget>
#include <string>
#include <vector>

#include "tools/common/Prompter.h"

// Records every box and answers Yes/No questions with `answer`.
class CScriptedPrompter : public CPrompter {
public:
    EAnswer MessageBox(QWidget*, const QString& text, const QString& caption, EIcon, EButtons buttons) override {
        texts.push_back(text.toStdString());
        captions.push_back(caption.toStdString());
        return buttons == kYesNo ? answer : kAnswerOk;
    }
    bool Asked(const std::string& text) const {
        for (const std::string& t : texts)
            if (t.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> texts;
    std::vector<std::string> captions;
    EAnswer answer = kAnswerYes;
};

inline QApplication& TestApplication() {
    // QApplication keeps references to argc and argv, so both are static and outlive this call.
    static int argc = 1;
    static char name[] = "config_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
