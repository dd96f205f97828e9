#pragma once
// What the form dialogs (Test Plan, Edit Test) share between their plain-data forms and their
// widgets: text both ways and a drop-down list shown from its ChoiceList.

#include "execution/FormLists.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QString>

#include <string>
#include <string_view>

namespace lumo {

inline QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string ss(const QString& s) {
    return s.toStdString();
}

// Replaces the box's entries by the list's and selects its choice, without signalling.
inline void showChoices(QComboBox* box, const ChoiceList& list) {
    const QSignalBlocker quiet(box);
    box->clear();
    for (const std::string& entry : list.entries)
        box->addItem(qs(entry));
    box->setCurrentIndex(list.selected);
}

} // namespace lumo
