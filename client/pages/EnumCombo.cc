/*
 * Moves an enumerated setting into a combo box and back: each entry carries its number as item
 * data, so reading never depends on the label text or the entry order.
 */
#include "client/pages/EnumCombo.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "client/model/ValueCodes.h"
#include "client/session/AbstractionInfoCollection.h"

void FillComboBox(const CUnitAbstractionInfo& info, const std::string& member, long value, QComboBox* combo)
{
    // Clearing and refilling would otherwise emit index changes the user did not make.
    const QSignalBlocker block(combo);
    combo->clear();
    CUnitAbstractionInfo::EnumEntries entries;
    // Without entries the combo stays empty at index -1, and ReadComboBox then leaves the caller's
    // value as it was.
    if (!info.GetEnumEntries(member, entries)) {
        return;
    }
    int selected = -1;
    for (const auto& entry : entries) {
        combo->addItem(QString::fromStdString(entry.second), QVariant::fromValue<qlonglong>(entry.first));
        if (entry.first == value) {
            selected = combo->count() - 1;
        }
    }
    if (selected < 0) {
        // Shown by its number and kept unless another entry is chosen.
        combo->addItem(QString::fromStdString(UnknownValueText(value)), QVariant::fromValue<qlonglong>(value));
        selected = combo->count() - 1;
    }
    combo->setCurrentIndex(selected);
}

void ReadComboBox(const QComboBox* combo, long& value)
{
    if (combo->currentIndex() >= 0) {
        value = static_cast<long>(combo->currentData().toLongLong());
    }
}
