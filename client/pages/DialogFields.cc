#include "client/pages/DialogFields.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

QLineEdit* AddField(QGridLayout* grid, QWidget* parent, const char* label, int row, int column, int span)
{
    auto* edit = new QLineEdit(parent);
    auto* text = new QLabel(label, parent);
    text->setBuddy(edit);
    grid->addWidget(text, row, column);
    grid->addWidget(edit, row, column + 1, 1, span);
    return edit;
}

QComboBox* AddCombo(QGridLayout* grid, QWidget* parent, QLabel* label, int row, int column)
{
    auto* combo = new QComboBox(parent);
    label->setBuddy(combo);
    grid->addWidget(label, row, column);
    grid->addWidget(combo, row, column + 1);
    return combo;
}

void STimeRangeControls::Update(bool rangeSupported, bool rangeEmpty) const
{
    deprecated->setVisible(rangeSupported);
    deprecated->setEnabled(rangeSupported && rangeEmpty);
    range->setEnabled(rangeSupported);
    rangeLabel->setEnabled(rangeSupported);
    timeOfDayLabel->setEnabled(!rangeSupported || rangeEmpty);
    timeOfDay->setEnabled(!rangeSupported || rangeEmpty);
}
