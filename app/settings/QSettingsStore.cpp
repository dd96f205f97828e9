/*
 * Reads and writes settings through QSettings, or in memory when a profile file is something other
 * than a regular file. The constructor decides this once, and a null settings_ is the sign by
 * which the reading and writing methods turn to defaults_. Texts, numbers and raw bytes go through
 * the same section-and-key naming, and sync() pushes pending changes out when there is a profile.
 */
#include "app/settings/QSettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include <sys/stat.h>

namespace lumo {
namespace {
// QSettings takes the slash as its group separator: "Settings" and "ComPort" give
// "Settings/ComPort", the entry ComPort in the group Settings.
QString keyOf(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

const QString kOrganization = QStringLiteral("Corlith-inc");
const QString kApplication = QStringLiteral("LUMO");

} // namespace

std::string QSettingsStore::unusableSettingsFile() {
    // The files QSettings reads on this platform for the profile, the user's folder first.
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        for (const QString& name :
             {kOrganization + QStringLiteral("/") + kApplication + QStringLiteral(".conf"),
              kOrganization + QStringLiteral(".conf")}) {
            // stat() wants the name as the file system's bytes, so the QString is encoded first.
            const QByteArray file = QFile::encodeName(folder + QStringLiteral("/") + name);
            struct stat st {};
            // A path that stat() cannot look at, as when the file does not exist yet, is passed
            // over like a regular file. stat() follows links, so a link is judged by what it
            // points to.
            if (::stat(file.constData(), &st) != 0 || S_ISREG(st.st_mode)) continue;
            const char* kind = S_ISFIFO(st.st_mode)   ? "a FIFO"
                               : S_ISDIR(st.st_mode)  ? "a folder"
                               : S_ISSOCK(st.st_mode) ? "a socket"
                                                      : "a device";
            return "The settings file " + file.toStdString() + " is not a regular file (" + kind +
                   "): the default settings are used, and nothing is saved to it.";
        }
    }
    return {};
}

QSettingsStore::QSettingsStore() : problem_(unusableSettingsFile()) {
    // QSettings is created only after the check found nothing, because creating it can already
    // open the files.
    if (problem_.empty()) settings_ = std::make_unique<QSettings>(kOrganization, kApplication);
}

// Defined here, where QSettings is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
QSettingsStore::~QSettingsStore() = default;

std::optional<std::string> QSettingsStore::readString(const std::string& section,
                                                      const std::string& key) const {
    if (!settings_) return defaults_.readString(section, key);
    const QVariant v = settings_->value(keyOf(section, key));
    // QSettings returns an invalid QVariant for a key that is not stored, which becomes nullopt so
    // that the caller's fallback applies.
    if (!v.isValid()) return std::nullopt;
    // A text that was not UTF-8 (a file name of the system's) was stored as its bytes.
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().toStdString();
    return v.toString().toStdString();
}

std::optional<int> QSettingsStore::readInt(const std::string& section,
                                           const std::string& key) const {
    if (!settings_) return defaults_.readInt(section, key);
    const QVariant v = settings_->value(keyOf(section, key));
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    // An INI file gives numbers back as text, so toInt() does the conversion: "3" gives 3, and
    // "abc" clears ok.
    const int value = v.toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

void QSettingsStore::writeString(const std::string& section, const std::string& key,
                                 const std::string& value) {
    if (!settings_) return defaults_.writeString(section, key, value);
    // Texts are stored as text; one whose bytes are not UTF-8 (a file name need not be) as its
    // bytes, which a QString would change.
    const QString text = QString::fromStdString(value);
    // The trip through QString and back is the test. A lone byte E9 is not UTF-8 and would come
    // back as the three bytes EF BF BD, so such a value is stored as a QByteArray.
    if (text.toStdString() == value)
        settings_->setValue(keyOf(section, key), text);
    else
        settings_->setValue(keyOf(section, key), QByteArray::fromStdString(value));
}

void QSettingsStore::writeInt(const std::string& section, const std::string& key, int value) {
    if (!settings_) return defaults_.writeInt(section, key, value);
    settings_->setValue(keyOf(section, key), value);
}

std::optional<std::string> QSettingsStore::readBytes(const std::string& section,
                                                     const std::string& key) const {
    if (!settings_) return defaults_.readBytes(section, key);
    const QVariant v = settings_->value(keyOf(section, key));
    if (!v.isValid()) return std::nullopt;
    const QByteArray bytes = v.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void QSettingsStore::writeBytes(const std::string& section, const std::string& key,
                                const std::string& bytes) {
    if (!settings_) return defaults_.writeBytes(section, key, bytes);
    // The size is passed along, so zero bytes inside the value are kept.
    settings_->setValue(keyOf(section, key),
                        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void QSettingsStore::sync() {
    if (settings_) settings_->sync();
}

} // namespace lumo
