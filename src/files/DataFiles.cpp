#include "DataFiles.h"

#include "BusyScope.h"
#include "Conversion.h"
#include "data/DM.h"
#include "data/FileNames.h"
#include "data/RunFormats.h"
#include "DataArchive.h"
#include "DataFileFormat.h"
#include "foundation/Errors.h"
#include "foundation/Log.h"
#include "foundation/Messages.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace DataFiles {

namespace {

const QString kWrongFormat =
    QStringLiteral("Выбранный файл имеет неверный формат (возможно, создан в более новой версии программы). "
                   "Открыть такой файл данной программой невозможно!");

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

void ConnectWorkingDatabase()
{
    if (!DM->DB.IsConnected() && !TDM::OpenDatabaseFile(DM->DB, DM->WorkingDatabasePath()))
        throw EDatabaseError(QStringLiteral("Не удалось подключиться к рабочей базе данных!"));
}

struct NotADatabase
{
};

// A database copied while the working database could not leave its write-ahead mode would
// need the log's side files wherever it is opened; a data file must be one plain file.
void MakePlainDatabase(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray header = file.read(20);
    file.close();
    // Bytes 18 and 19 of the header are the write and read format versions: 2 is the log.
    if (header.size() < 20 || (header.at(18) != 2 && header.at(19) != 2))
        return;
    TConnection copy;
    if (copy.Open(path))
        QSqlQuery(copy.Database()).exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
}

QString ResultText(bool result)
{
    return result ? QStringLiteral("True") : QStringLiteral("False");
}

// Checks the database just moved into place and converts an older one. Any error is
// shown with its own message and makes the file unacceptable.
bool AcceptWorkingDatabase(const QString& path)
{
    bool result = false;
    try {
        // A file that is no database at all has no message of its own: it is simply refused.
        if (!TDM::OpenDatabaseFile(DM->DB, DM->WorkingDatabasePath()))
            throw NotADatabase();
        const DataFileFormat::Identity identity = DataFileFormat::ReadIdentity();
        const double version = DataFileFormat::VersionNumber(identity.versionText);
        const DataFileFormat::Treatment treatment = DataFileFormat::TreatmentOf(identity.identifier, version);
        if (treatment != DataFileFormat::Treatment::Refused) {
            WriteLog(QStringLiteral("Открывается файл 3zz, версия в файле: ") + identity.versionText +
                     QStringLiteral(", версия программы: ") +
                     RunFormats::FormatFloat(DataFileFormat::kProgramVersion));
        }
        switch (treatment) {
        case DataFileFormat::Treatment::Refused:
            result = false;
            break;
        case DataFileFormat::Treatment::TransformTo2DB:
            WriteLog(QStringLiteral("*** TransformTo2DB ***"));
            ShowMsg(
                QStringLiteral("Внимание! Преобразование возможно только для данных по недропользователю и "
                               "лицензиям, все остальные данные будут утеряны!"),
                QStringLiteral("Преобразование файла в формат версии 2.0!"), mkWarning, mbOK);
            result = Conversion::TransformTo2DB(path, version);
            WriteLog(QStringLiteral("*** End of TransformTo2DB. Result = ") + ResultText(result) +
                     QStringLiteral(" ***"));
            break;
        case DataFileFormat::Treatment::UpgradeTo24:
            WriteLog(QStringLiteral("*** TransformTo2DB ***"));
            result = Conversion::UpgradeTo24(path, version);
            WriteLog(QStringLiteral("*** End of TransformTo2DB. Result = ") + ResultText(result) +
                     QStringLiteral(" ***"));
            break;
        case DataFileFormat::Treatment::Current:
            result = true;
            break;
        }
    } catch (const NotADatabase&) {
        result = false;
    } catch (const std::exception& e) {
        ShowError(ExceptionMessage(e));
        result = false;
    }
    DM->DB.Close();
    if (!result) {
        DM->ResetWorkingDatabase();
        ShowError(kWrongFormat);
    }
    return result;
}

} // namespace

void SetCurrentFile(IDataFileHost& host, const QString& path)
{
    DM->SetSourceFile(path);
    host.SetCurrentFile(path);
}

bool WriteDataFile(IDataFileHost& host, const QString& path, bool silent)
{
    // An entry that breaks its pattern keeps the company's edits from the working database:
    // saving now would write a file without them and clear Modified, so that they could be
    // lost on closing without a question. The editor has said what is wrong.
    if (!host.CommitCompany()) {
        ShowError(QStringLiteral("Во время сохранения данных произошла ошибка! Операция прервана."));
        return false;
    }
    BusyScope busy(host);
    host.CloseLicense();
    DM->DB.Close();

    bool saved = false;
    const QString copy = DM->WorkFolder + DataFileFormat::kArchiveEntry;
    QFile::remove(copy);
    if (QFile::copy(DM->WorkingDatabasePath(), copy)) {
        MakePlainDatabase(copy);
        QString error;
        switch (DataArchive::WriteSingleEntry(path, copy, DataFileFormat::kArchiveEntry, &error)) {
        case DataArchive::WriteResult::Written:
            saved = true;
            break;
        case DataArchive::WriteResult::ArchiverError:
            WriteLog(QStringLiteral("Ошибка архиватора: ") + error);
            busy.End();
            ShowError(QStringLiteral("Ошибка сохранения файла!"));
            break;
        case DataArchive::WriteResult::TargetNotReplaceable:
            WriteLog(QStringLiteral("Не удалось заменить файл ") + Quoted(path) + QStringLiteral(": ") +
                     error);
            break;
        }
    }
    busy.End();
    if (saved) {
        DM->Modified = false;
        SetCurrentFile(host, path);
        if (!silent)
            ShowPlatformBox(QStringLiteral("Файл успешно сохранён!"), QStringLiteral("Процесс завершён"),
                            MsgIcon::Information);
    } else {
        ShowError(QStringLiteral("Во время сохранения данных произошла ошибка! Операция прервана."));
    }
    ConnectWorkingDatabase();
    host.ReopenEditors();
    return saved;
}

bool OpenZippedDataFile(IDataFileHost& host, const QString& path)
{
    BusyScope busy(host);
    const QString extracted = DM->WorkFolder + DataFileFormat::kArchiveEntry;
    // A copy left by an earlier save must not stand in for an entry the archive lacks.
    QFile::remove(extracted);
    QString error;
    if (!DataArchive::ExtractEntry(path, DataFileFormat::kArchiveEntry, DM->WorkFolder, &error)) {
        WriteLog(QStringLiteral("Ошибка распаковки файла ") + Quoted(path) + QStringLiteral(": ") + error);
        busy.End();
        ShowError(
            QStringLiteral("Во время распаковки файла произошла ошибка! Чтение данных не произведено!"));
        return false;
    }
    if (!QFileInfo::exists(extracted)) {
        // Said as it is, not as a missing file of the working folder.
        WriteLog(QStringLiteral("В архиве ") + Quoted(path) + QStringLiteral(" нет файла ") +
                 DataFileFormat::kArchiveEntry);
        busy.End();
        ShowError(QStringLiteral("Во время распаковки файла произошла ошибка! Чтение данных не произведено!"),
                  QStringLiteral("Архив не содержит данных: в нём нет файла данных «%1».")
                      .arg(DataFileFormat::kArchiveEntry));
        return false;
    }
    const bool result = OpenPlainDataFile(host, extracted);
    QFile::remove(extracted);
    if (result)
        SetCurrentFile(host, path);
    return result;
}

bool OpenPlainDataFile(IDataFileHost& host, const QString& path, bool takeFile)
{
    BusyScope busy(host);
    bool result = false;
    QString systemError;
    const QString temp = NewTempFileName(QStringLiteral(".mdb"));
    QFile source(path);
    if (!(takeFile ? source.rename(temp) : source.copy(temp))) {
        WriteLog(QStringLiteral("Не удалось скопировать файл ") + Quoted(path) + QStringLiteral(" в ") +
                 Quoted(temp));
        systemError = source.errorString();
    } else {
        QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Company edits that cannot be written (the editor has said why) must not be dropped
        // by replacing the database under them: nothing is opened.
        if (!host.CommitCompany()) {
            QFile::remove(temp);
            return false;
        }
        host.CloseLicense();
        DM->DB.Close();

        const QString target = DM->WorkingDatabasePath();
        bool replaced = false;
        QFile previous(target);
        if (!previous.remove()) {
            WriteLog(QStringLiteral("Не удалось удалить файл ") + Quoted(target));
            systemError = previous.errorString();
        } else {
            QFile moved(temp);
            replaced = moved.rename(target);
            if (!replaced) {
                WriteLog(QStringLiteral("Не удалось переместить файл ") + Quoted(temp) +
                         QStringLiteral(" в ") + Quoted(target));
                systemError = moved.errorString();
            }
        }
        QFile::remove(temp);

        if (!QFileInfo::exists(target))
            DM->ResetWorkingDatabase();
        else if (replaced)
            result = AcceptWorkingDatabase(path);
        host.LoadWorkingDatabase();
        SetCurrentFile(host, QString());
    }
    busy.End();
    if (!systemError.isEmpty())
        ShowPlatformBox(systemError, QStringLiteral("При попытке открыть файл произошла ошибка"),
                        MsgIcon::Stop);
    return result;
}

bool NewDataFile(IDataFileHost& host)
{
    if (!host.CommitCompany())
        return false;
    host.CloseLicense();
    DM->DB.Close();
    DM->ResetWorkingDatabase();
    host.LoadWorkingDatabase();
    SetCurrentFile(host, QString());
    return true;
}

} // namespace DataFiles
