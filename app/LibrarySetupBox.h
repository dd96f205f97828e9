#pragma once
// "Record library:" in Application Setup: the library on this PC, or a shared PostgreSQL
// server named by its URL. The URL never holds a password (libpq's password file does).

#include <QGroupBox>

#include <optional>
#include <string>

class QLineEdit;
class QRadioButton;

namespace lumo {

class LibrarySetupBox : public QGroupBox {
  public:
    explicit LibrarySetupBox(QWidget* parent = nullptr);

    // An empty URL is the library on this PC.
    void setUrl(const std::string& url);
    // The URL chosen: empty for this PC. nullopt, with the message in error, when the shared
    // server is chosen and its URL does not read (or holds a password).
    std::optional<std::string> url(std::string& error) const;

    QRadioButton* thisPcRadio() const { return thisPc_; }
    QRadioButton* serverRadio() const { return server_; }
    QLineEdit* urlEdit() const { return url_; }

  private:
    QRadioButton* thisPc_;
    QRadioButton* server_;
    QLineEdit* url_;
};

} // namespace lumo
