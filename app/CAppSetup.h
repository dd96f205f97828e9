#pragma once
// The Application Setup dialog: edits the settings record (port, orientation, folders,
// frequency, date format, tap order, logo) and the automatic export switches. OK applies the
// changes at once (current folder, record settings, device link) and saves both objects;
// Cancel changes nothing.

#include "export/OutputKinds.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace lumo {

class DeviceContext;

class AppSettings;
class CAppInfo;
class LibrarySetupBox;
class CSortListCtrl;
class SettingsStore;

inline constexpr int kTapOrderRows = 10;

class CAppSetup : public QDialog {
  public:
    // device: the link that OK gives the new port settings. devFolder is where the serial
    // ports are looked for (tests give a folder of their own).
    CAppSetup(CAppInfo& appInfo, AppSettings& settings, SettingsStore& store, DeviceContext& device,
              QWidget* parent = nullptr, const std::string& devFolder = "/dev");

    // The tap names of the list, in list order.
    std::vector<std::string> tapNames() const;
    // Moves the selected tap row by step rows (negative: up); beyond the ends nothing moves.
    void moveSelectedTap(int step);
    void OnBrowseRecordFolder();
    void OnBrowsePlanFolder();
    void OnBrowseLogo();
    // Takes the dialog's values, applies and saves them, and closes the dialog.
    void OnOK();

    // The logo file chooser (start folder in, chosen path out); tests replace it.
    std::function<std::optional<std::string>(const std::string& start)> chooseLogoFile;
    // Sets the default printer's orientation (nonzero: landscape); unset, OK leaves the
    // printer alone.
    std::function<void(int landscape)> setPrinterOrientation;

    QComboBox* portCombo() const { return port_; }
    QComboBox* speedCombo() const { return speed_; }
    QCheckBox* usbCheck() const { return usb_; }
    QRadioButton* landscapeRadio() const { return landscape_; }
    QRadioButton* portraitRadio() const { return portrait_; }
    QLineEdit* recordFolderEdit() const { return recordFolder_; }
    QLineEdit* planFolderEdit() const { return planFolder_; }
    QComboBox* frequencyCombo() const { return frequency_; }
    QComboBox* dateFormatCombo() const { return dateFormat_; }
    CSortListCtrl* tapList() const { return taps_; }
    QLineEdit* logoEdit() const { return logo_; }
    // The automatic export's check box of an output; nullptr for one made only with another.
    QCheckBox* outputCheck(OutputKind kind) const {
        return outputs_[static_cast<std::size_t>(kind)];
    }
    QPushButton* recordBrowseButton() const { return recordBrowse_; }
    QPushButton* planBrowseButton() const { return planBrowse_; }
    QPushButton* logoBrowseButton() const { return logoBrowse_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }
    LibrarySetupBox* libraryBox() const { return library_; }

  private:
    void fill(const std::string& devFolder);
    void fillTaps();
    void browseFolder(QLineEdit* edit);

    CAppInfo& appInfo_;
    AppSettings& settings_;
    SettingsStore& store_;
    DeviceContext& device_;

    QComboBox* port_;
    QComboBox* speed_;
    QCheckBox* usb_;
    QRadioButton* landscape_;
    QRadioButton* portrait_;
    QLineEdit* recordFolder_;
    QPushButton* recordBrowse_;
    QLineEdit* planFolder_;
    QPushButton* planBrowse_;
    QComboBox* frequency_;
    QComboBox* dateFormat_;
    CSortListCtrl* taps_;
    QToolButton* up_;
    QToolButton* down_;
    LibrarySetupBox* library_ = nullptr;
    QLineEdit* logo_;
    QPushButton* logoBrowse_;
    // One check box an output the user can choose, by output id (nullptr for the others).
    std::array<QCheckBox*, kOutputKinds> outputs_{};
};

// Refreshes the modification time of the report template in the installation folder, so the
// report generator notices a new logo. False when the template is not there.
bool touchReportTemplate(const std::string& installDir);

} // namespace lumo
