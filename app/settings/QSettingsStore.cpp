#include "app/settings/QSettingsStore.h"

#include <QSettings>
#include <QString>

namespace lumo {
namespace {
QString keyOf(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}
} // namespace

QSettingsStore::QSettingsStore()
    : settings_(
          std::make_unique<QSettings>(QStringLiteral("Corlith-inc"), QStringLiteral("LUMO"))) {}

QSettingsStore::~QSettingsStore() = default;

std::optional<std::string> QSettingsStore::readString(const std::string& section,
                                                      const std::string& key) const {
    const QVariant v = settings_->value(keyOf(section, key));
    if (!v.isValid()) return std::nullopt;
    // A text that was not UTF-8 (a file name of the system's) was stored as its bytes.
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().toStdString();
    return v.toString().toStdString();
}

std::optional<int> QSettingsStore::readInt(const std::string& section,
                                           const std::string& key) const {
    const QVariant v = settings_->value(keyOf(section, key));
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const int value = v.toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

void QSettingsStore::writeString(const std::string& section, const std::string& key,
                                 const std::string& value) {
    // Texts are stored as text; one whose bytes are not UTF-8 (a file name need not be) as its
    // bytes, which a QString would change.
    const QString text = QString::fromStdString(value);
    if (text.toStdString() == value)
        settings_->setValue(keyOf(section, key), text);
    else
        settings_->setValue(keyOf(section, key), QByteArray::fromStdString(value));
}

void QSettingsStore::writeInt(const std::string& section, const std::string& key, int value) {
    settings_->setValue(keyOf(section, key), value);
}

std::optional<std::string> QSettingsStore::readBytes(const std::string& section,
                                                     const std::string& key) const {
    const QVariant v = settings_->value(keyOf(section, key));
    if (!v.isValid()) return std::nullopt;
    const QByteArray bytes = v.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void QSettingsStore::writeBytes(const std::string& section, const std::string& key,
                                const std::string& bytes) {
    settings_->setValue(keyOf(section, key),
                        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void QSettingsStore::sync() {
    settings_->sync();
}

} // namespace lumo
