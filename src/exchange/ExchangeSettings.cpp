#include "ExchangeSettings.h"

#include "data/FileNames.h"

#include <QSettings>

namespace ExchangeSettings {

namespace {
// The password every exchange archive of the older programs was packed with.
const char kDefaultArchivePassword[] = "$846_Exchange95_712&";
} // namespace

QString SettingsFilePath()
{
    return ProgramFolder() + QStringLiteral("stat3zk.ini");
}

QByteArray ArchivePassword()
{
    const QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("exchange/ArchivePassword"));
    if (value.isValid() && !value.toString().isEmpty())
        return value.toString().toUtf8();
    return QByteArray(kDefaultArchivePassword);
}

} // namespace ExchangeSettings
