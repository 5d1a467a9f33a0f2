#include "Log.h"

#include "Clock.h"
#include "Errors.h"

#include <QDateTime>
#include <QFile>
#include <QTextCodec>

#include <memory>

namespace {

std::unique_ptr<QFile> g_file;
const char* const kLineBreak = "\r\n";

QByteArray ToCp1251(const QString& text)
{
    static QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    return codec ? codec->fromUnicode(text) : text.toLocal8Bit();
}

void WriteBytes(const QByteArray& bytes)
{
    if (g_file->write(bytes) != bytes.size() || !g_file->flush())
        throw EInOutError(QStringLiteral("Ошибка записи в файл журнала: ") + g_file->errorString());
}

} // namespace

namespace Log {

bool Open(const QString& path)
{
    Close();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    g_file = std::move(file);
    WriteLog(QStringLiteral("*** Программа запущена ***"));
    return true;
}

void Close()
{
    if (!g_file)
        return;
    try {
        WriteLog(QStringLiteral("*** Завершение работы программы ***"));
    } catch (const Exception&) {
        // The closing line is the last thing a run writes; a full disk cannot stop the exit.
    }
    g_file->close();
    g_file.reset();
}

bool IsOpen()
{
    return g_file != nullptr;
}

QString FilePath()
{
    return g_file ? g_file->fileName() : QString();
}

} // namespace Log

void WriteLog(const QString& text)
{
    const QString stamp = Clock::Now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    WriteLogRaw(QLatin1Char('[') + stamp + QLatin1Char(']') + QLatin1String(kLineBreak) + text);
}

void WriteLogRaw(const QString& text)
{
    if (!g_file)
        return;
    WriteBytes(ToCp1251(text) + kLineBreak + kLineBreak);
}

void LogQuery(const QString& statement)
{
    WriteLog(QStringLiteral("Выполнение запроса:") + QLatin1String(kLineBreak) + statement);
}
