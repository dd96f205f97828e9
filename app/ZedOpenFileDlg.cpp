#include "app/ZedOpenFileDlg.h"

#include "app/CSortListCtrl.h"
#include "app/FileNameText.h"
#include "app/NoFocusFrameDelegate.h"
#include "app/settings/CAppInfo.h"
#include "app/settings/SettingsStore.h"
#include "core/CFormat.h"
#include "core/PathJoin.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "library/IndexedRecord.h"
#include "library/PlaceState.h"
#include "records/CtIdentity.h"
#include "records/RecordFileScan.h"
#include "records/luTest.h"

#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace lumo {
namespace fs = std::filesystem;

namespace {

constexpr int kListId = 1001;
// The CTs due for a test: a list of its own, with its own columns and their kept widths.
constexpr int kDueListId = 1002;

// Compares the endings from the back, without regard to case. The name must be longer than the
// ending, which keeps std::equal inside the name and turns away a file called just ".txt".
bool hasExtension(const std::string& name, const std::string& ext) {
    if (name.size() <= ext.size()) return false;
    return std::equal(ext.rbegin(), ext.rend(), name.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

// The date column shows each blank of the record's date as six, which sets the time apart.
std::string spacedDate(const std::string& date) {
    std::string out;
    for (char c : date)
        out += c == ' ' ? std::string(6, ' ') : std::string(1, c);
    return out;
}

// Whether any of the texts holds the search text, in any case, by the rule the record library
// searches with: the serial number and the manufacturer by their CT keys ("sn004101" finds
// "SN-0041 01"), the other texts with their case folded.
bool matches(const std::vector<std::string>& texts, const std::vector<std::string>& keyed,
             const std::string& search) {
    if (search.empty()) return true;
    const std::string folded = foldedCase(search);
    const std::string key = ctKey(search);
    const auto holds = [](const std::string& text, const std::string& part) {
        return !part.empty() && text.find(part) != std::string::npos;
    };
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return holds(foldedCase(t), folded); }) ||
           std::any_of(keyed.begin(), keyed.end(),
                       [&](const std::string& t) { return holds(ctKey(t), key); });
}

} // namespace

ZedOpenFileDlg::ZedOpenFileDlg(SettingsStore& store, CAppInfo& appInfo, QWidget* parent)
    : QDialog(parent), store_(store), appInfo_(appInfo), folder_(appInfo.filePath) {
    setWindowTitle(QStringLiteral("Open Test"));
    auto* layout = new QVBoxLayout(this);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("Search:"), this));
    search_ = new QLineEdit(this);
    search_->setClearButtonEnabled(true);
    searchRow->addWidget(search_, 1);
    // Test dates, both ends included; a box that holds no whole date does not filter.
    for (QLineEdit** edit : {&from_, &to_}) {
        searchRow->addWidget(
            new QLabel(edit == &from_ ? QStringLiteral("From:") : QStringLiteral("To:"), this));
        *edit = new QLineEdit(this);
        (*edit)->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
        (*edit)->setClearButtonEnabled(true);
        (*edit)->setMaxLength(10);
        (*edit)->setFixedWidth(
            (*edit)->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 40);
        searchRow->addWidget(*edit);
    }
    searchRow->addWidget(new QLabel(QStringLiteral("Look in:"), this));
    scope_ = new QComboBox(this);
    scope_->addItems({QStringLiteral("Folder"), QStringLiteral("Library")});
    searchRow->addWidget(scope_);
    layout->addLayout(searchRow);

    list_ = new CSortListCtrl(kListId, this);
    list_->setDateFormat(appInfo_.dateFormat);
    // Nothing is chosen when the dialog opens, and nothing looks chosen: the row frame goes.
    list_->setAllColumnsShowFocus(false);
    list_->setItemDelegate(new NoFocusFrameDelegate(list_));
    layout->addWidget(list_, 1);
    dueList_ = new CSortListCtrl(kDueListId, this);
    dueList_->setAllColumnsShowFocus(false);
    dueList_->setItemDelegate(new NoFocusFrameDelegate(dueList_));
    dueList_->setVisible(false);
    layout->addWidget(dueList_, 1);
    note_ = new QLabel(this);
    note_->setVisible(false);
    layout->addWidget(note_);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Shot Path:"), this));
    folderEdit_ = new QLineEdit(this);
    folderEdit_->setReadOnly(true);
    folderRow->addWidget(folderEdit_, 1);
    folderButton_ = new QPushButton(QStringLiteral("Shot Path"), this);
    folderButton_->setAutoDefault(false);
    folderRow->addWidget(folderButton_);
    useFolderButton_ = new QPushButton(QStringLiteral("Use as the record folder"), this);
    useFolderButton_->setAutoDefault(false);
    useFolderButton_->setEnabled(false);
    useFolderButton_->setToolTip(QStringLiteral(
        "Make the folder listed the record folder, where downloads and runs save their records"));
    folderRow->addWidget(useFolderButton_);
    layout->addLayout(folderRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &ZedOpenFileDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(folderButton_, &QPushButton::clicked, this, &ZedOpenFileDlg::OnShotPath);
    connect(useFolderButton_, &QPushButton::clicked, this, &ZedOpenFileDlg::OnUseAsRecordFolder);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
    connect(dueList_, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
    connect(search_, &QLineEdit::textChanged, this, [this] {
        if (prepared_) FillList();
    });
    connect(scope_, &QComboBox::currentIndexChanged, this, [this] {
        if (prepared_) FillList();
    });
    for (QLineEdit* edit : {from_, to_})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (prepared_) FillList();
        });
    resize(1140, 480);
}

ZedOpenFileDlg::~ZedOpenFileDlg() = default;

void ZedOpenFileDlg::showEvent(QShowEvent* event) {
    prepare();
    QDialog::showEvent(event);
}

void ZedOpenFileDlg::prepare() {
    if (prepared_) return;
    prepared_ = true;
    list_->setSelectionMode(multiple_ ? QAbstractItemView::ExtendedSelection
                                      : QAbstractItemView::SingleSelection);
    list_->SetHeadings("Filename,120;Date,150;# Tests,75;Company,150;Station,150;Circuit,150;"
                       "Serial No.,100;Manufacturer,120");
    list_->LoadColumnInfo(store_);
    dueList_->setSelectionMode(list_->selectionMode());
    dueList_->SetHeadings("Filename,120;Due,90;Last Test,90;Verdict,90;Company,150;Station,150;"
                          "Circuit,150;Serial No.,100;Manufacturer,120");
    dueList_->LoadColumnInfo(store_);
    dueList_->LoadSortInfo(store_);
    if (!title_.empty()) setWindowTitle(QString::fromStdString(title_));
    if (searchDue) scope_->addItem(QStringLiteral("Due for test"));
    if (!searchLibrary && !searchDue) scope_->setEnabled(false);
    folderEdit_->setText(fileNameText(folder_));
    FillList();
    list_->LoadSortInfo(store_);
}

void ZedOpenFileDlg::fitFilenameColumn() {
    // Downloaded names are long ("SUB1-030324-002.tst-lumo") and the stock width, or one kept
    // from an earlier folder, cuts them: the column grows to the longest name, up to a third
    // of the dialog. It never shrinks, so a width the user chose wider stays.
    const int wanted = std::min(list_->ContentWidth(0) + 8, width() / 3);
    if (wanted > list_->columnWidth(0)) list_->setColumnWidth(0, wanted);
}

std::string ZedOpenFileDlg::dateIn(QLineEdit* edit) {
    const QString text = edit->text().trimmed();
    // The day must exist in the calendar: 2024-02-30 fails. A text that passes can be compared as
    // a string, since the year comes first.
    const bool whole = QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
    // A date being typed, or one that is no calendar date, is shown as such.
    const bool wrong = !text.isEmpty() && !whole;
    edit->setStyleSheet(wrong ? QStringLiteral("color: red") : QString());
    edit->setToolTip(wrong ? QStringLiteral("Not a date written YYYY-MM-DD: not used") : QString());
    return whole ? text.toStdString() : std::string();
}

bool ZedOpenFileDlg::inLibrary() const {
    // An unset searchLibrary counts as folder mode whatever the box says, so fillFromLibrary never
    // calls an empty function.
    return scope_->currentIndex() == 1 && searchLibrary;
}

bool ZedOpenFileDlg::inDue() const {
    return scope_->currentIndex() == 2 && searchDue;
}

void ZedOpenFileDlg::fillDue() {
    const int number = ++searchNumber_;
    searching_ = true;
    note_->setText(QStringLiteral("Looking for the CTs due for a test..."));
    note_->setVisible(true);
    searchDue([self = QPointer<ZedOpenFileDlg>(this), number](std::optional<DueList> list,
                                                              const std::string& error) {
        if (!self || number != self->searchNumber_) return;
        self->searching_ = false;
        self->note_->setVisible(false);
        if (!list) {
            ui().ShowWarning(error);
            return;
        }
        if (self->inDue()) self->showDue(*list);
    });
}

void ZedOpenFileDlg::showDue(const DueList& list) {
    dueList_->DeleteAllItems();
    listed_.clear();
    const std::string search = search_->text().trimmed().toStdString();
    for (const DueCt& d : list.due) {
        if (static_cast<int>(listed_.size()) >= kMaxListedFiles) break;
        const FoundRecord& f = d.last;
        const std::vector<std::string> texts{fileNameToUtf8(fs::path(f.path).filename().string()),
                                             d.dueOn,
                                             f.date,
                                             d.verdict,
                                             f.company,
                                             f.station,
                                             f.circuit,
                                             f.serialnumber,
                                             f.manufacturer};
        if (!matches({texts.begin(), texts.begin() + 7}, {f.serialnumber, f.manufacturer}, search))
            continue;
        const int row = dueList_->AddItem(texts);
        dueList_->SetItemValue(row, static_cast<int>(listed_.size()));
        listed_.push_back(f.path);
    }
    // What the list cannot show is said under it, once.
    std::string note = list.due.empty()
                           ? std::string("No CT is due for a test by today.")
                           : cformat(list.due.size() == 1 ? "%zu CT is due for a test by today."
                                                          : "%zu CTs are due for a test by today.",
                                     list.due.size());
    if (listed_.size() < list.due.size())
        note += cformat(" The list shows %zu of them.", listed_.size());
    if (list.withoutInterval > 0)
        note += cformat(list.withoutInterval == 1
                            ? " %d CT has no test interval (in its CT Rating, or the library's "
                              "default) and is not listed."
                            : " %d CTs have no test interval (in their CT Rating, or the "
                              "library's default) and are not listed.",
                        list.withoutInterval);
    if (list.undated > 0)
        note += cformat(list.undated == 1 ? " %d CT has no dated record and is not listed."
                                          : " %d CTs have no dated record and are not listed.",
                        list.undated);
    note_->setText(QString::fromStdString(note));
    note_->setVisible(true);
    // The soonest due first, unless the user sorted otherwise.
    const int column = dueList_->sortColumn();
    dueList_->SortColumn(column < 0 ? 1 : column, column < 0 ? true : dueList_->ascending());
}

void ZedOpenFileDlg::fillFromLibrary() {
    FindFilter filter;
    filter.any = search_->text().trimmed().toStdString();
    filter.from = dateIn(from_);
    filter.to = dateIn(to_);
    const int number = ++searchNumber_;
    searching_ = true;
    note_->setText(QStringLiteral("Searching the record library..."));
    note_->setVisible(true);
    searchLibrary(filter,
                  [self = QPointer<ZedOpenFileDlg>(this), number](
                      std::optional<std::vector<FoundRecord>> found, const std::string& error) {
                      if (!self || number != self->searchNumber_) return;
                      self->searching_ = false;
                      self->note_->setVisible(false);
                      if (!found) {
                          ui().ShowWarning(error);
                          return;
                      }
                      if (self->inLibrary()) self->showFound(*found);
                  });
}

void ZedOpenFileDlg::showFound(const std::vector<FoundRecord>& found) {
    list_->DeleteAllItems();
    listed_.clear();
    const std::string thisHost = localHostName();
    for (const FoundRecord& f : found) {
        if (static_cast<int>(listed_.size()) >= kMaxListedFiles) break;
        // A record this PC keeps in a folder that is not there now (a drive away) stays listed.
        const bool offline = f.host == thisHost && placeState(f.path) == PlaceState::Offline;
        const int row = list_->AddItem(
            {fileNameToUtf8(fs::path(f.path).filename().string()) + (offline ? " (offline)" : ""),
             spacedDate(f.dateTime), cformat("%d", f.numtests), f.company, f.station, f.circuit,
             f.serialnumber, f.manufacturer});
        list_->SetItemValue(row, static_cast<int>(listed_.size()));
        // Library rows name their file in full: it may be in any folder.
        listed_.push_back(f.path);
    }
    if (found.size() > listed_.size()) {
        note_->setText(QString::fromStdString(
            cformat("The list shows %zu of the %zu records the library found: narrow the search "
                    "or the dates to list the others.",
                    listed_.size(), found.size())));
        note_->setVisible(true);
    }
    // The rows take the order the list shows (the user's, or the newest first).
    const int column = list_->sortColumn();
    list_->SortColumn(column < 0 ? 1 : column, column < 0 ? false : list_->ascending());
    fitFilenameColumn();
}

void ZedOpenFileDlg::FillList() {
    list_->DeleteAllItems();
    dueList_->DeleteAllItems();
    listed_.clear();
    folderButton_->setEnabled(!inLibrary() && !inDue());
    note_->setVisible(false);
    list_->setVisible(!inDue());
    dueList_->setVisible(inDue());
    // The CTs due are those due today: the test dates do not choose them.
    from_->setEnabled(!inDue());
    to_->setEnabled(!inDue());
    if (inLibrary()) {
        fillFromLibrary();
        return;
    }
    if (inDue()) {
        fillDue();
        return;
    }
    // A library answer still to come belongs to a list no longer shown.
    ++searchNumber_;
    searching_ = false;
    const std::string search = search_->text().trimmed().toStdString();
    const std::string from = dateIn(from_), to = dateIn(to_);
    std::error_code ec;
    // No folder at all means the names are bare: relative to wherever we are.
    const fs::path here(folder_.empty() ? std::string(".") : folder_);
    const RecordSettings settings = appInfo_.recordSettings();
    // The record files of the folder, the newest first: where the list must stop, the files
    // left out are the oldest, and the note says how many.
    struct Candidate {
        fs::path path;
        fs::file_time_type time;
    };
    std::vector<Candidate> candidates;
    for (fs::directory_iterator it(here, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Legacy text records, and record files by the rule every other scan uses.
        const bool record = hasExtension(name, ".txt") || isRecordFileName(name);
        if (!record || !it->is_regular_file(ec)) continue;
        // The temporary record of a PC-run test is never offered.
        if (name.find("RunTest.test") != std::string::npos) continue;
        std::error_code timeError;
        candidates.push_back({it->path(), it->last_write_time(timeError)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.time > b.time; });
    std::size_t read = 0;
    std::vector<std::string> unreadable; // record files that could not be read, newest first
    for (const Candidate& c : candidates) {
        if (static_cast<int>(listed_.size()) >= kMaxListedFiles) break;
        ++read;
        const std::string name = c.path.filename().string();
        luTest record;
        if (!record.load(c.path.string(), settings)) {
            unreadable.push_back(fileNameToUtf8(name));
            continue;
        }
        // The record's texts are in its code page; the list shows UTF-8.
        const std::vector<std::string> texts{fileNameToUtf8(name),
                                             codePageToUtf8(spacedDate(record.testdatetime)),
                                             cformat("%d", record.numtests),
                                             codePageToUtf8(record.company),
                                             codePageToUtf8(record.station),
                                             codePageToUtf8(record.circuit),
                                             codePageToUtf8(record.serialnumber),
                                             codePageToUtf8(record.manufacturer)};
        if (!matches({texts.begin(), texts.begin() + 6}, {texts[6], texts[7]}, search)) continue;
        if (!from.empty() || !to.empty()) {
            // A record without a valid date is outside every range, as in the library.
            const std::string date = isoTestDate(record);
            if (date.empty() || (!from.empty() && date < from) || (!to.empty() && date > to))
                continue;
        }
        const int row = list_->AddItem(texts);
        list_->SetItemValue(row, static_cast<int>(listed_.size()));
        listed_.push_back(name);
    }
    std::string note;
    if (read < candidates.size())
        note = cformat("The list shows the first %d records found, the newest files first; %zu "
                       "older record files of the folder were not read: narrow the search or "
                       "the dates to list them.",
                       kMaxListedFiles, candidates.size() - read);
    if (!unreadable.empty()) {
        // Named, a few at most: a file left out of the list without a word looks lost.
        std::string names;
        for (std::size_t i = 0; i < unreadable.size() && i < 3; ++i)
            names += (i ? ", " : "") + unreadable[i];
        if (unreadable.size() > 3) names += ", ...";
        note +=
            cformat("%s%zu record file%s of the folder could not be read and %s not listed: %s.",
                    note.empty() ? "" : " ", unreadable.size(), unreadable.size() == 1 ? "" : "s",
                    unreadable.size() == 1 ? "is" : "are", names.c_str());
    }
    if (!note.empty()) {
        note_->setText(QString::fromStdString(note));
        note_->setVisible(true);
    }
    list_->SortColumn(1, false);
    fitFilenameColumn();
}

void ZedOpenFileDlg::OnShotPath() {
    // Browsing lists another folder; the record folder (where downloads and runs go) moves
    // only when the user asks for it.
    const auto chosen = ui().BrowseForFolder("Select Path", folder_);
    if (!chosen) return;
    folder_ = *chosen;
    FillList();
    folderEdit_->setText(fileNameText(folder_));
    useFolderButton_->setEnabled(folder_ != appInfo_.filePath);
}

void ZedOpenFileDlg::OnUseAsRecordFolder() {
    store_.writeString(CAppInfo::kSection, "FilePath", folder_);
    appInfo_.filePath = folder_;
    std::error_code ec;
    fs::current_path(folder_, ec);
    recordFolderChosen_ = true;
    useFolderButton_->setEnabled(false);
}

std::string ZedOpenFileDlg::pathOf(const std::string& name) const {
    // Library rows name their file in full.
    if (fs::path(name).is_absolute()) return name;
    return joinPath(folder_, name);
}

void ZedOpenFileDlg::OnOK() {
    CSortListCtrl* shown = inDue() ? dueList_ : list_;
    const std::vector<int> rows = shown->selectedRows();
    if (rows.empty()) {
        ui().ShowMessage("Please select test first");
        return;
    }
    auto nameOf = [this, shown](int row) {
        const int index = shown->GetItemValue(row);
        return index >= 0 && static_cast<std::size_t>(index) < listed_.size()
                   ? listed_[static_cast<std::size_t>(index)]
                   : std::string();
    };
    if (multiple_) {
        selected_.clear();
        for (int row : rows)
            selected_.push_back(nameOf(row));
    } else {
        result_ = nameOf(rows.front());
    }
    accept();
}

void ZedOpenFileDlg::done(int result) {
    if (prepared_ && !saved_) {
        saved_ = true;
        list_->SaveColumnInfo(store_);
        list_->SaveSortInfo(store_);
        dueList_->SaveColumnInfo(store_);
        dueList_->SaveSortInfo(store_);
    }
    QDialog::done(result);
}

} // namespace lumo
