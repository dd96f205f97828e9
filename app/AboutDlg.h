#pragma once
// The About box: the connected device's reply to the version query (empty when it does not
// answer; the query runs once the box is on the screen), the program version and the release.

#include <QDialog>

#include <functional>
#include <string>

class QLabel;

namespace lumo {

class CAboutDlg : public QDialog {
  public:
    CAboutDlg(const std::string& version, std::function<bool(std::string&)> versionQuery,
              QWidget* parent = nullptr);

    QLabel* deviceVersion() const { return deviceVersion_; }   // control 1000
    QLabel* programVersion() const { return programVersion_; } // control 1063
    QLabel* releaseLabel() const { return releaseVersion_; }   // "Release 0.1.0"

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::function<bool(std::string&)> versionQuery_;
    QLabel* deviceVersion_;
    QLabel* programVersion_;
    QLabel* releaseVersion_;
    bool queried_ = false;
};

} // namespace lumo
