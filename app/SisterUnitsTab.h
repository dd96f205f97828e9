#pragma once
// The "Sister units" tab of CT History: the CT set against the other CTs of its manufacturer
// and model with the same nameplate on a tap (library/SisterUnits.h), one block of rows a tap:
// the CT, each sister unit, the sisters' median and MAD, and the CT's z with its verdict, the
// outlying figures in red. Filled once the record library's thread has answered.

#include "library/SisterUnits.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QTableWidget;

namespace lumo {

// The table's texts, one vector a row, the first the titles.
std::vector<std::vector<std::string>> sisterUnitsTable(const SisterUnits& units);

// The lines above the table: what was compared with what, and the rule of an outlier.
std::string sisterUnitsSummary(const SisterUnits& units);

class SisterUnitsTab : public QWidget {
  public:
    explicit SisterUnitsTab(QWidget* parent = nullptr);

    // The comparison the library gave, or why there is none (error).
    void showUnits(const std::optional<SisterUnits>& units, const std::string& error);

    QLabel* summary() const { return summary_; }
    QTableWidget* table() const { return table_; }

  private:
    QLabel* summary_ = nullptr;
    QTableWidget* table_ = nullptr;
};

} // namespace lumo
