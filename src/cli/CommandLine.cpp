/*
 * Runs the program's commands that need no window. The info commands print the usage or the
 * versions to standard output. The export commands open a data file and write the form or the
 * summary workbook. Run checks the argument count, puts a progress line on the terminal when
 * standard error is one, and makes both paths absolute. It then opens the log and creates an
 * export-kind data module, and Export runs inside that module's lifetime. Export picks the licence
 * or the company and hands the work to a report object that is reachable through a global pointer
 * while it builds.
 */
#include "CommandLine.h"

#include "data/DM.h"
#include "data/FileNames.h"
#include "data/SqlLiterals.h"
#include "files/DataFileFormat.h"
#include "files/DataFiles.h"
#include "files/HeadlessHost.h"
#include "files/WorkRecovery.h"
#include "foundation/Errors.h"
#include "foundation/Log.h"
#include "foundation/Messages.h"
#include "foundation/Progress.h"
#include "reports/DM_Form3ZK.h"
#include "reports/DM_Report.h"

#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace CommandLine {

namespace {

const QString kExportForm = QStringLiteral("--export-form");
const QString kHelp = QStringLiteral("--help");
const QString kShortHelp = QStringLiteral("-h");
const QString kVersion = QStringLiteral("--version");

QString UsageText()
{
    return QStringLiteral("Статистика 3-ЖК: годовой отчёт недропользователя по форме №3-ЖК.\n"
                          "\n"
                          "Использование:\n"
                          "  stat3zk [ФАЙЛ_ДАННЫХ]\n"
                          "      открыть программу и в ней файл данных (.3zz или .3zk)\n"
                          "  stat3zk --export-form ФАЙЛ_ДАННЫХ КНИГА.xlsx [ЛИЦЕНЗИЯ]\n"
                          "      построить форму №3-ЖК (по лицензии, например \"ОМС 12345 НЭ\", или по всем\n"
                          "      лицензиям) и записать её в КНИГА.xlsx, без окон\n"
                          "  stat3zk --export-summary ФАЙЛ_ДАННЫХ КНИГА.xlsx\n"
                          "      построить сводную таблицу и записать её в КНИГА.xlsx, без окон\n"
                          "  stat3zk --help\n"
                          "      показать эту справку\n"
                          "  stat3zk --version\n"
                          "      показать версию программы и формата файлов данных\n"
                          "\n"
                          "Коды завершения команд экспорта: 0 - готово, 1 - ошибка, 2 - неверные аргументы.");
}
const QString kExportSummary = QStringLiteral("--export-summary");

// Messages go to standard error in the local 8-bit encoding and are flushed at once, so they
// appear in order with the progress line, which writes to the same stream.
void Print(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// One line on a terminal, rewritten at every step.
class TerminalProgress : public SilentProgress
{
public:
    // The base class updates its caption, operation and counters first; each override redraws only
    // after that, so the line always shows the new state.
    void SetOperation(const QString& text) override
    {
        SilentProgress::SetOperation(text);
        Show();
    }
    bool Step() override
    {
        const bool result = SilentProgress::Step();
        Show();
        return result;
    }
    // Overwrites the progress line with the closing text, padded to 78 columns, and ends the line,
    // so later messages start on a fresh line.
    void Finish(const QString& text) override
    {
        SilentProgress::Finish(text);
        std::fprintf(stderr, "\r%-78s\n", text.toLocal8Bit().constData());
    }
    // Only ends the line: the last progress text stays visible and later output starts below it.
    void CloseNow() override
    {
        SilentProgress::CloseNow();
        std::fprintf(stderr, "\n");
    }

private:
    // The carriage return goes back to the start of the same line, and the text is cut and padded
    // to 78 columns so that a shorter line fully covers a longer one. For example, caption
    // "Отчёт", operation "Листы", position 3 and maximum 10 give "Отчёт: Листы 3/10".
    void Show()
    {
        const QString line =
            QStringLiteral("%1: %2 %3/%4").arg(m_caption, m_operation).arg(m_position).arg(m_maximum);
        std::fprintf(stderr, "\r%-78s", line.left(78).toLocal8Bit().constData());
        std::fflush(stderr);
    }
};

// Each request gets a new terminal progress, and the shared one lives inside the factory. Run
// keeps the factory on its stack and unregisters it before returning.
class TerminalProgressFactory : public IProgressFactory
{
public:
    std::unique_ptr<IProgress> CreateProgress() override { return std::make_unique<TerminalProgress>(); }
    IProgress& SharedProgress() override { return m_shared; }

private:
    TerminalProgress m_shared;
};

// Existence is checked first so that a missing file gets its own message. The reader is then
// chosen by the lower-cased suffix, so ".3ZZ" opens like ".3zz". Any other suffix is refused
// without reading the file.
bool OpenDataFile(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        Print(QStringLiteral("Файл «%1» не найден").arg(path));
        return false;
    }
    HeadlessHost host;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("3zz"))
        return DataFiles::OpenZippedDataFile(host, path);
    if (suffix == QLatin1String("3zk"))
        return DataFiles::OpenPlainDataFile(host, path);
    Print(QStringLiteral("Файл «%1» не является файлом данных (.3zz или .3zk)").arg(path));
    return false;
}

// The company row the main window would open: the current reporting year's, else the newest.
QVariant DefaultCompany()
{
    // The year is put into the statement as an SQL literal. If that year has several company rows,
    // the one with the highest ID is taken.
    const QVariant current =
        DM->QueryValue(QStringLiteral("SELECT [ID] FROM Companys WHERE [YearInfo] = ") +
                       SqlValue(CurrentReportingYear()) + QStringLiteral(" ORDER BY [ID] DESC"));
    if (!current.isNull())
        return current;
    // When the current year has no row, the latest year is taken, and within it the highest ID.
    // The result is null only when Companys has no rows.
    return DM->QueryValue(QStringLiteral("SELECT [ID] FROM Companys ORDER BY [YearInfo] DESC, [ID] DESC"));
}

// Run has already checked the count, so indexes 1 to 3 exist: the command, the data file and the
// workbook. Index 4, the licence, is optional.
int Export(const QStringList& args)
{
    const QString command = args.at(1);
    const QString dataFile = args.at(2);
    const QString output = args.at(3);
    if (!OpenDataFile(dataFile))
        return 1;
    if (command == kExportSummary) {
        TDM_Report report;
        // The global pointer refers to this stack object while the summary is built and is reset
        // to null after building returns.
        DM_Report = &report;
        const bool built = report.BuildSummaryTable(output);
        DM_Report = nullptr;
        return built ? 0 : 1;
    }
    // Only one of the two is filled below; the other reaches ExportForm as null.
    QVariant companyId, licenceId;
    if (args.size() > 4) {
        QString key = args.at(4);
        // Spaces are removed before comparing with LUID, so "ОМС 12345 НЭ" is looked up as
        // "ОМС12345НЭ". When several rows share the key, the lowest ID is used.
        key.remove(QLatin1Char(' '));
        licenceId = DM->QueryValue(QStringLiteral("SELECT [ID] FROM LicenseInfo WHERE [LUID] = ") +
                                   SqlValue(key) + QStringLiteral(" ORDER BY [ID]"));
        if (licenceId.isNull()) {
            Print(QStringLiteral("Лицензия «%1» в файле не найдена").arg(key));
            return 1;
        }
    } else {
        companyId = DefaultCompany();
        if (companyId.isNull()) {
            Print(QStringLiteral("Нет данных для экспорта"));
            return 1;
        }
    }
    TDM_Form3ZK form;
    DM_Form3ZK = &form;
    const bool built = form.ExportForm(companyId, licenceId, output);
    DM_Form3ZK = nullptr;
    return built ? 0 : 1;
}

} // namespace

// value(1) does not fail when only the program's name is given; such a start is not an info
// command.
bool IsInfoCommand(const QStringList& arguments)
{
    const QString first = arguments.value(1);
    return first == kHelp || first == kShortHelp || first == kVersion;
}

int PrintInfo(const QStringList& arguments)
{
    // "--version" prints the version macro, the data format's identifier and its program version
    // with one decimal, so 3 is written as "3.0". "--help" and "-h" get the usage text.
    const QString text = arguments.value(1) == kVersion
                             ? QStringLiteral("Статистика 3-ЖК %1\nФормат файлов данных: %2 (версия %3)")
                                   .arg(QStringLiteral(STAT3ZK_VERSION), DataFileFormat::kIdentifier,
                                        QString::number(DataFileFormat::kProgramVersion, 'f', 1))
                             : UsageText();
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
    return 0;
}

bool IsExportCommand(const QStringList& arguments)
{
    // The size is checked before at(1), which needs the index to exist.
    return arguments.size() > 1 && (arguments.at(1) == kExportForm || arguments.at(1) == kExportSummary);
}

int Run(const QStringList& arguments)
{
    // The size counts the program's name. "--export-form" takes 4 or 5 arguments because of its
    // optional licence, and "--export-summary" takes exactly 4, as in "stat3zk --export-summary
    // a.3zz b.xlsx".
    const bool form = arguments.value(1) == kExportForm;
    const int minimum = 4, maximum = form ? 5 : 4;
    if (arguments.size() < minimum || arguments.size() > maximum) {
        Print(QStringLiteral("Использование:\n  stat3zk --export-form ФАЙЛ_ДАННЫХ КНИГА.xlsx [ЛИЦЕНЗИЯ]\n"
                             "  stat3zk --export-summary ФАЙЛ_ДАННЫХ КНИГА.xlsx"));
        return 2;
    }
    TerminalProgressFactory terminal;
    // When standard error is redirected, no factory is installed here, so a log file gets no
    // carriage-return progress lines.
    if (isatty(fileno(stderr)))
        SetProgressFactory(&terminal);
    // The data module makes the program folder the current one: paths are taken before.
    QStringList args = arguments;
    args[2] = QFileInfo(args[2]).absoluteFilePath();
    args[3] = QFileInfo(args[3]).absoluteFilePath();
    OpenProgramLog();
    int result = 1;
    try {
        // An export holds no work of the user's: a later start removes its folder if it is killed.
        TDM dm(TRunState::Kind::Export);
        WorkRecovery::RemoveAbandonedFolders();
        result = Export(args);
    } catch (const std::exception& e) {
        // The log records the exception's class and message; the user sees only the message.
        WriteLog(ExceptionClassName(e) + QStringLiteral(": ") + ExceptionMessage(e));
        Print(ExceptionMessage(e));
        result = 1;
    }
    // The factory is unregistered before the local terminal object goes out of scope, and only
    // then is the log closed.
    SetProgressFactory(nullptr);
    Log::Close();
    return result;
}

} // namespace CommandLine
