#pragma once

#include <QString>

// The browser's options, shared by every browser while the program runs.
struct CMibBrowserOptions {
    bool automaticGet = false;
    bool enableLastResult = false;
    QString findText;
    bool wholeWord = false;
    bool matchCase = false;
    bool fromRoot = false;
};
CMibBrowserOptions& MibBrowserOptions();
