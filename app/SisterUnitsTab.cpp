/*
 * Lays out the comparison of a CT with its sister units as rows of text and shows them in a table
 * under a summary. sisterUnitsTable and sisterUnitsSummary build plain strings without touching a
 * widget; showUnits copies them into the table and the label. The rows carry no type or colour, so
 * showUnits reads its formatting back from the texts: changing their wording or an empty cell can
 * change what is bold or red.
 */
#include "app/SisterUnitsTab.h"

#include "core/CFormat.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lumo {
namespace {

// The order of the figure columns. Each row is filled by walking this array, so it must match the
// last three titles in sisterUnitsTable.
constexpr SisterFigure kFigures[] = {SisterFigure::KneePerTurn, SisterFigure::IeAtKnee,
                                     SisterFigure::RatioError};

std::string figureText(SisterFigure f, const std::optional<double>& v) {
    return sisterFigureText(f, v, false);
}

std::string dateText(const FoundRecord& f) {
    return f.date.empty() ? std::string("(no date)") : f.date;
}

// "-12.10, -8.00 %: outlier"; "MAD 0, +0.00 points: within"; "not enough sister units (3)".
std::string verdictText(SisterFigure f, const SisterScore& s) {
    // These two verdicts return before z and the difference are looked at, so the wording below is
    // only for a figure that was scored.
    if (s.verdict == SisterVerdict::NotEnough)
        return cformat("not enough sister units (%d)", static_cast<int>(s.sisters));
    if (s.verdict == SisterVerdict::NoFigure) return "no figure";
    std::string out = s.z ? cformat("z %.2f", *s.z) : std::string("MAD 0");
    if (s.difference)
        out +=
            cformat(f == SisterFigure::RatioError ? ", %+.2f points" : ", %+.2f %%", *s.difference);
    // The verdict has to come last: showUnits finds an outlier by comparing the end of the cell.
    return out + ": " + sisterVerdictText(s.verdict);
}

} // namespace

std::vector<std::vector<std::string>> sisterUnitsTable(const SisterUnits& units) {
    std::vector<std::vector<std::string>> rows{{"Tap", "Unit", "Record date", "Knee per turn (V)",
                                                "Ie at this CT's knee (A)", "Ratio error (%)"}};
    // A tap with 5 sister units adds 8 rows: the CT, the five sisters, the median and the verdict.
    for (const SisterTap& t : units.taps) {
        const std::string knee =
            t.kneeVolts ? cformat(", knee %.2f V", *t.kneeVolts) : std::string(", no knee");
        std::vector<std::string> ct{t.name() + " " + t.nameplate + knee,
                                    t.ct.serialnumber + " (this CT)", dateText(t.ct.found)};
        for (const SisterFigure f : kFigures)
            ct.push_back(figureText(f, t.ct.figures[static_cast<std::size_t>(f)]));
        rows.push_back(std::move(ct));
        for (const SisterUnit& u : t.sisters) {
            // The first cell stays empty here and in the two closing rows, because text in it
            // marks the CT's own row.
            std::vector<std::string> row{"", u.serialnumber, dateText(u.found)};
            for (const SisterFigure f : kFigures)
                row.push_back(figureText(f, u.figures[static_cast<std::size_t>(f)]));
            rows.push_back(std::move(row));
        }
        std::vector<std::string> median{"", "median (MAD)", ""};
        std::vector<std::string> verdict{"", "this CT", ""};
        for (const SisterFigure f : kFigures) {
            const SisterScore& s = t.scores[static_cast<std::size_t>(f)];
            // The MAD goes through the same figure format as the median, so both read alike;
            // without a median the cell is blank.
            median.push_back(s.median ? figureText(f, s.median) + " (" + figureText(f, s.mad) + ")"
                                      : std::string());
            verdict.push_back(verdictText(f, s));
        }
        rows.push_back(std::move(median));
        rows.push_back(std::move(verdict));
    }
    return rows;
}

std::string sisterUnitsSummary(const SisterUnits& units) {
    if (units.ctRecords == 0) return "The record library holds no record of this CT.";
    const std::size_t n = units.units();
    std::string out = units.manufacturer + " " +
                      (units.model.empty() ? "(no model)" : units.model) + " " +
                      units.serialnumber + " against " + std::to_string(n) +
                      (n == 1 ? " sister unit" : " sister units") +
                      " of its model with the same nameplate on a tap, each unit's latest test.\n";
    // The z limit, the history limits and the least count are filled in from their values, but
    // 1.4826 is fixed text: a change of that factor needs this sentence edited too.
    out += cformat("Outlier: |z| > %g, z = (x - median) / (1.4826 x MAD) over the sister units "
                   "(this CT left out), or a difference from the median past the history "
                   "limits (volts %g %% for the knee per turn and Ie, ratio %g points); a MAD of 0 "
                   "leaves the limits alone. Fewer than %d: not enough sister units.",
                   kSisterOutlierZ, units.limits.voltsPercent, units.limits.ratioPercent,
                   static_cast<int>(kLeastSisterUnits));
    return out;
}

SisterUnitsTab::SisterUnitsTab(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // This text stands until the first call of showUnits replaces it.
    summary_ =
        new QLabel(QStringLiteral("Reading the sister units from the record library..."), this);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);
    table_ = new QTableWidget(this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    layout->addWidget(table_, 1);
}

void SisterUnitsTab::showUnits(const std::optional<SisterUnits>& units, const std::string& error) {
    // Emptying the table first lets showUnits be called again, and means both early returns below
    // leave no rows or titles of an earlier CT.
    table_->clear();
    table_->setRowCount(0);
    table_->setColumnCount(0);
    if (!units) {
        summary_->setText(QString::fromStdString("The sister units cannot be read: " + error));
        return;
    }
    summary_->setText(QString::fromStdString(sisterUnitsSummary(*units)));
    if (units->taps.empty()) return;
    const auto rows = sisterUnitsTable(*units);
    table_->setColumnCount(static_cast<int>(rows[0].size()));
    // Row 0 of the texts holds the titles, so text row r lands in table row r - 1, and 9 text rows
    // make 8 table rows.
    table_->setRowCount(static_cast<int>(rows.size() - 1));
    for (std::size_t c = 0; c < rows[0].size(); ++c)
        table_->setHorizontalHeaderItem(static_cast<int>(c),
                                        new QTableWidgetItem(QString::fromStdString(rows[0][c])));
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // The CT's own row opens each tap's block, in bold.
        const bool ctRow = !rows[r][0].empty();
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(rows[r][c]));
            if (ctRow) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            const std::string& text = rows[r][c];
            const std::string outlier = sisterVerdictText(SisterVerdict::Outlier);
            // The length is tested first: for a text shorter than the verdict the unsigned
            // subtraction would wrap and compare would throw.
            if (text.size() >= outlier.size() &&
                text.compare(text.size() - outlier.size(), outlier.size(), outlier) == 0)
                item->setForeground(QBrush(QColor(200, 0, 0)));
            // The table owns the item from here on.
            table_->setItem(static_cast<int>(r - 1), static_cast<int>(c), item);
        }
    }
    table_->resizeColumnsToContents();
}

} // namespace lumo
