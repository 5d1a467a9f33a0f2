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

    // Appends the bytes of text to out: at most one byte a character, written in place.
    void Append(QStringView text, QByteArray& out)
    {
        if (!m_codec) {
            out += text.toLocal8Bit();
            return;
        }
        const qsizetype start = out.size();
        out.resize(start + text.size());
        char* const begin = out.data();
        char* p = begin + start;
        for (const QChar ch : text) {
            // ASCII stays as it is and the Russian letters but Ё and ё make one block from
            // 0xC0: most of a log is statements and Russian texts.
            const char16_t c = ch.unicode();
            if (c < 0x80) {
                *p++ = static_cast<char>(c);
                continue;
            }
            if (c >= 0x410 && c <= 0x44F) {
                *p++ = static_cast<char>(c - 0x410 + 0xC0);
                continue;
            }
            const qint16 byte = Byte(ch);
            if (byte >= 0) {
                *p++ = static_cast<char>(byte);
            } else if (byte == kWhole) {
                out.truncate(start);
                out += m_codec->fromUnicode(text);
                return;
            }
        }
        out.truncate(p - begin);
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

// One for each thread that writes entries or makes them ahead (QueryEntry): the table of
// bytes fills as characters come.
Cp1251& Encoder()
{
    thread_local Cp1251 encoder;
    return encoder;
}

// The bytes of the last text given, kept: an import writes the same few texts (the head of a
// statement, the outcome of a statement) tens of thousands of times. The text is known again
// by its characters' address, which the copy kept here holds on to.
class RepeatedText
{
public:
    void Append(const QString& text, QByteArray& out)
    {
        if (text.constData() != m_text.constData() || text.size() != m_text.size()) {
            m_text = text;
            m_bytes.clear();
            Encoder().Append(m_text, m_bytes);
        }
        out += m_bytes;
    }

private:
    QString m_text;
    QByteArray m_bytes;
};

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

// Entries not yet written: filled while a batch lives, written out past kHoldLimit.
QByteArray g_held;
int g_batches = 0;
constexpr qsizetype kHoldLimit = 64 * 1024;

// One entry: the stamp line (or nothing), the text in one or two pieces, an empty line.
// Outside a batch it is written at once, so that it is on disk as soon as it is written and
// survives a crash of the program.
void EndEntry()
{
    g_held += kLineBreak;
    g_held += kLineBreak;
    if (g_batches == 0 || g_held.size() >= kHoldLimit)
        Log::Flush();
}

void WriteEntry(const QByteArray& stamp, QStringView head, QStringView text)
{
    g_held += stamp;
    Encoder().Append(head, g_held);
    Encoder().Append(text, g_held);
    EndEntry();
}

const QString& QueryHead()
{
    static const QString head = QStringLiteral("Выполнение запроса:") + QLatin1String(kLineBreak);
    return head;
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
    g_held.reserve(kHoldLimit + 4096);
    WriteLog(QStringLiteral("*** Программа запущена ***"));
    return true;
}

void Close()
{
    if (!g_file)
        return;
    try {
        WriteLog(QStringLiteral("*** Завершение работы программы ***"));
        Flush();
    } catch (const Exception&) {
        // The closing line is the last thing a run writes; a full disk cannot stop the exit.
    }
    g_held.clear();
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

void Flush()
{
    if (g_held.isEmpty())
        return;
    if (!g_file) {
        g_held.resize(0);
        return;
    }
    const bool written = g_file->write(g_held) == g_held.size();
    g_held.resize(0); // the capacity stays for the next entries
    if (!written)
        throw EInOutError(QStringLiteral("Ошибка записи в файл журнала: ") + g_file->errorString());
}

Batch::Batch()
{
    ++g_batches;
}

Batch::~Batch()
{
    try {
        End();
    } catch (const std::exception&) {
        // Nothing may leave a destructor; on the normal path End() has raised it already.
    }
}

void Batch::End()
{
    if (!m_open)
        return;
    m_open = false;
    if (--g_batches == 0)
        Flush();
}

} // namespace Log

void WriteLog(const QString& text)
{
    if (!g_file)
        return;
    WriteEntry(StampLine(), {}, text);
}

void WriteLogRaw(const QString& text)
{
    if (!g_file)
        return;
    static RepeatedText last;
    last.Append(text, g_held);
    EndEntry();
}

void LogQuery(const QString& statement)
{
    if (!g_file)
        return;
    WriteEntry(StampLine(), QueryHead(), statement);
}

namespace {

// Written piece by piece: the statement's text is not put together only to be logged.
void AppendQuery(const QStringList& parts, const QStringList& values, QByteArray& out)
{
    thread_local RepeatedText statementHead;
    Encoder().Append(QueryHead(), out);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i == 0)
            statementHead.Append(parts.at(i), out);
        else
            Encoder().Append(parts.at(i), out);
        if (i < values.size())
            Encoder().Append(values.at(i), out);
    }
}

} // namespace

void LogQuery(const QStringList& parts, const QStringList& values)
{
    if (!g_file)
        return;
    g_held += StampLine();
    AppendQuery(parts, values, g_held);
    EndEntry();
}

QByteArray QueryEntry(const QStringList& parts, const QStringList& values)
{
    QByteArray entry;
    AppendQuery(parts, values, entry);
    return entry;
}

void WriteQueryEntry(const QByteArray& entry)
{
    if (!g_file)
        return;
    g_held += StampLine();
    g_held += entry;
    EndEntry();
}
