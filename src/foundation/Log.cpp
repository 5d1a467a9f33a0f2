#include "Log.h"

#include "Clock.h"
#include "Errors.h"

#include <QDateTime>
#include <QFile>
#include <QTextCodec>

#include <array>
#include <memory>

namespace {

std::unique_ptr<QFile> g_file;
const char* const kLineBreak = "\r\n";

// Windows-1251 is at most one byte a character (the codec drops a few invisible ones). The
// codec opens a new converter at every call, which an import with thousands of entries
// feels, so the bytes of each character are asked of the codec once, when it is first
// written; a text with surrogates still goes through the codec as a whole, which knows what
// to make of pairs and of lone halves.
class Cp1251
{
public:
    Cp1251() : m_codec(QTextCodec::codecForName("Windows-1251")) { m_bytes.fill(kUnknown); }

    // Appends the bytes of text to out.
    void Append(const QString& text, QByteArray& out)
    {
        if (!m_codec) {
            out += text.toLocal8Bit();
            return;
        }
        const qsizetype start = out.size();
        for (const QChar ch : text) {
            const qint16 byte = Byte(ch);
            if (byte == kWhole) {
                out.truncate(start);
                out += m_codec->fromUnicode(text);
                return;
            }
            if (byte != kNothing)
                out += static_cast<char>(byte);
        }
    }

private:
    static constexpr qint16 kUnknown = -1;
    static constexpr qint16 kNothing = -2; // the codec writes nothing for the character
    static constexpr qint16 kWhole = -3;   // the text must go through the codec as a whole

    qint16 Byte(QChar ch)
    {
        qint16& byte = m_bytes[ch.unicode()];
        if (byte == kUnknown)
            byte = ch.isSurrogate() ? kWhole : Ask(ch);
        return byte;
    }

    qint16 Ask(QChar ch) const
    {
        const QByteArray bytes = m_codec->fromUnicode(QString(ch));
        if (bytes.isEmpty())
            return kNothing;
        return bytes.size() == 1 ? static_cast<qint16>(static_cast<unsigned char>(bytes[0])) : kWhole;
    }

    QTextCodec* m_codec;
    std::array<qint16, 0x10000> m_bytes;
};

Cp1251& Encoder()
{
    static Cp1251 encoder;
    return encoder;
}

// "[dd.MM.yyyy hh:mm:ss]" and a line break, formatted once for every second it is asked for.
const QByteArray& StampLine()
{
    static qint64 day = 0;
    static int second = -1;
    static QByteArray line;
    const QDateTime now = Clock::NowToSecond();
    const qint64 nowDay = now.date().toJulianDay();
    const int nowSecond = now.time().msecsSinceStartOfDay() / 1000;
    if (nowDay != day || nowSecond != second || line.isEmpty()) {
        line = '[' + now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toLatin1() + ']' + kLineBreak;
        day = nowDay;
        second = nowSecond;
    }
    return line;
}

// One entry: a single write straight to the file, so that an entry is on disk as soon as it
// is written and survives a crash of the program.
void WriteEntry(const QByteArray& stamp, const QString& text)
{
    QByteArray bytes;
    bytes.reserve(stamp.size() + text.size() + 4);
    bytes += stamp;
    Encoder().Append(text, bytes);
    bytes += kLineBreak;
    bytes += kLineBreak;
    if (g_file->write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("Ошибка записи в файл журнала: ") + g_file->errorString());
}

} // namespace

namespace Log {

bool Open(const QString& path)
{
    Close();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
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
    if (!g_file)
        return;
    WriteEntry(StampLine(), text);
}

void WriteLogRaw(const QString& text)
{
    if (!g_file)
        return;
    WriteEntry(QByteArray(), text);
}

void LogQuery(const QString& statement)
{
    WriteLog(QStringLiteral("Выполнение запроса:") + QLatin1String(kLineBreak) + statement);
}
