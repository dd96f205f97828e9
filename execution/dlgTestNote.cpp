#include "execution/dlgTestNote.h"

#include "app/ui/DisplayText.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "execution/FormText.h"
#include "records/luTest.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace lumo {

namespace {
// The name of the file the record was read from; the name stored inside a record is where it
// was first written, which a copy or a rename leaves behind.
std::string recordFileName(const luTest& record) {
    if (record.filePath.empty()) return record.filename;
    return std::filesystem::path(record.filePath).filename().string();
}
} // namespace

std::string testNoteSubject(const luTest& record) {
    // The file name is the system's; the record's texts are in its code page.
    std::string subject = fileNameToUtf8(recordFileName(record));
    std::string details;
    for (const std::string* part :
         {&record.company, &record.station, &record.circuit, &record.testdatetime}) {
        if (part->empty()) continue;
        if (!details.empty()) details += ", ";
        details += codePageToUtf8(*part);
    }
    if (!subject.empty() && !details.empty()) subject += ": ";
    return subject + details;
}

dlgTestNote::dlgTestNote(UserInterface& channel, QWidget* parent)
    : QDialog(parent), channel_(channel) {
    setWindowTitle(QStringLiteral("Test Note"));
    auto* layout = new QVBoxLayout(this);
    subject_ = new QLabel;
    subject_->setTextFormat(Qt::PlainText);
    subject_->setWordWrap(true);
    subject_->setVisible(false);
    layout->addWidget(subject_);
    edit_ = new QPlainTextEdit;
    layout->addWidget(edit_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("OK"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] {
        // A character the record's code page cannot hold keeps the dialog open.
        if (const auto refused = unstorableText("Test Note", typed())) {
            channel_.ShowMessage(*refused);
            return;
        }
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    edit_->setFocus();
}

void dlgTestNote::setRecord(const luTest& record) {
    const std::string name = recordFileName(record);
    if (!name.empty())
        setWindowTitle(QStringLiteral("Test Note \u2013 ") + displayText(fileNameToUtf8(name)));
    const std::string subject = testNoteSubject(record);
    subject_->setText(displayText(subject));
    subject_->setVisible(!subject.empty());
}

void dlgTestNote::setText(const std::string& text) {
    edit_->setPlainText(displayText(formText(text)));
}

std::string dlgTestNote::typed() const {
    // The report breaks a note's lines at CR; the record keeps CR LF line ends.
    std::string out;
    for (const char c : edit_->toPlainText().toStdString()) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string dlgTestNote::text() const {
    return storedText(typed(), {});
}

} // namespace lumo
