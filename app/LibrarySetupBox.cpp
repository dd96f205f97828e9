/*
 * Lets the user choose between the local library and a server, with one string standing for both:
 * empty means this PC. setUrl() shows such a string and url() reads it back, checking a server's
 * URL on the way.
 */
#include "app/LibrarySetupBox.h"

#include "library/LibraryLocation.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>

namespace lumo {

LibrarySetupBox::LibrarySetupBox(QWidget* parent) : QGroupBox("Record library:", parent) {
    auto* grid = new QGridLayout(this);
    thisPc_ = new QRadioButton("On this PC", this);
    server_ = new QRadioButton("Shared server", this);
    url_ = new QLineEdit(this);
    url_->setPlaceholderText("postgresql://user@host[:port]/database");
    url_->setToolTip("The password comes from the PostgreSQL password file (~/.pgpass), never "
                     "from LUMO's settings");
    auto* group = new QButtonGroup(this);
    group->addButton(thisPc_);
    group->addButton(server_);
    grid->addWidget(thisPc_, 0, 0);
    grid->addWidget(server_, 1, 0);
    grid->addWidget(url_, 1, 1);
    grid->setColumnStretch(1, 1);
    connect(server_, &QRadioButton::toggled, url_, &QLineEdit::setEnabled);
    setUrl({});
}

void LibrarySetupBox::setUrl(const std::string& url) {
    (url.empty() ? thisPc_ : server_)->setChecked(true);
    // Set directly because toggled fires only on a change: at construction the server button is
    // already off, so the connection alone would leave the field enabled.
    url_->setEnabled(!url.empty());
    url_->setText(QString::fromStdString(url));
}

std::optional<std::string> LibrarySetupBox::url(std::string& error) const {
    // Text left in the disabled field is ignored.
    if (thisPc_->isChecked()) return std::string();
    const std::string text = url_->text().trimmed().toStdString();
    if (text.empty()) {
        error = "Give the shared server's URL (postgresql://user@host[:port]/database), or "
                "choose On this PC.";
        return std::nullopt;
    }
    const LibraryLocationParse parsed = parseLibraryUrl(text);
    if (!parsed.location) {
        error = parsed.error;
        return std::nullopt;
    }
    // Returns the trimmed text as typed; parsing only checks it.
    return text;
}

} // namespace lumo
