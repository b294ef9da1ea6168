#pragma once

class QCheckBox;
class QComboBox;
class QGroupBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

// Layout pieces the group dialogs share: a labelled edit and a labelled
// list in a grid, the label's buddy set.
QLineEdit* AddField(QGridLayout* grid, QWidget* parent, const char* label, int row, int column, int span = 1);
QComboBox* AddCombo(QGridLayout* grid, QWidget* parent, QLabel* label, int row, int column);
// Widens a field to show its whole text, up to kMaxFitFieldWidth pixels past
// which it scrolls: a value read from the unit is not shown cut off.
constexpr int kMaxFitFieldWidth = 480;
void FitFieldToText(QLineEdit* edit);

// The auto-update time controls of a unit that may know a time range: the
// time of day is a deprecated setting, usable only while no range is set.
struct STimeRangeControls {
    QLabel* rangeLabel = nullptr;
    QLineEdit* range = nullptr;
    QLabel* timeOfDayLabel = nullptr;
    QComboBox* timeOfDay = nullptr;
    QLabel* deprecated = nullptr;

    void Update(bool rangeSupported, bool rangeEmpty) const;
};

// The "Auto-Update" box of the download dialogs: on restart, periodic,
// the period and its unit, and the time controls.
struct SAutoUpdateBox {
    QGroupBox* box = nullptr;
    QCheckBox* restart = nullptr;
    QCheckBox* periodic = nullptr;
    QComboBox* updatePeriod = nullptr;
    QComboBox* timeUnit = nullptr;
    STimeRangeControls time;
};
SAutoUpdateBox MakeAutoUpdateBox(QWidget* parent, const char* deprecatedText);
