#pragma once

#include <QByteArray>
#include <QString>

// Settings of the exchange-file import. The program's settings live in "stat3zk.ini" beside
// the program; a missing file or key leaves the built-in value.
namespace ExchangeSettings {

// Section [exchange], key ArchivePassword: the password of the entries of ".wpz" archives
// (traditional PKWARE encryption), UTF-8. Never written to the log or shown.
QByteArray ArchivePassword();

// The settings file of the program folder.
QString SettingsFilePath();

} // namespace ExchangeSettings
