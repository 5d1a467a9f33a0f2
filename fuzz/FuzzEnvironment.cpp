#include "FuzzEnvironment.h"

#include "data/FileNames.h"
#include "foundation/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace FuzzEnvironment {

namespace {

class QuietPresenter : public IMessageBoxPresenter
{
public:
    int Present(const MessageBoxRequest& request) override
    {
        if (m_verbose)
            std::fprintf(stderr, "box: %s\n", request.text.toLocal8Bit().constData());
        const QList<MsgResult> buttons = ButtonsOf(request.buttons);
        return buttons.value(request.defaultButton, buttons.first());
    }

private:
    const bool m_verbose = qEnvironmentVariableIntValue("STAT3ZK_FUZZ_VERBOSE") != 0;
};

QuietPresenter g_presenter;
// Removed with everything in it when the fuzzer ends normally.
std::unique_ptr<QTemporaryDir> g_root;
QString g_temp;
QString g_currentFolder;

[[noreturn]] void Abort(const char* what, const QString& detail)
{
    std::fprintf(stderr, "==fuzz== %s: %s\n", what, detail.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

// A run that crashed ends without removing its folder (the fuzzer leaves at once): the
// folders of runs whose process is gone are removed by the next run.
void RemoveFoldersOfEndedRuns(const QString& base)
{
    static const QRegularExpression name(QStringLiteral("^stat3zk-fuzz-(\\d+)-"));
    for (const QString& entry : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = name.match(entry);
        if (match.hasMatch() && ::kill(static_cast<pid_t>(match.captured(1).toLongLong()), 0) != 0 &&
            errno == ESRCH)
            QDir(base + QLatin1Char('/') + entry).removeRecursively();
    }
}

} // namespace

void Initialize(int* argc, char*** argv)
{
    // In memory where the system has such a folder: the readers sync what they write, and a
    // sync to disk costs more than the rest of a run.
    const QString base =
        QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    RemoveFoldersOfEndedRuns(base);
    g_root = std::make_unique<QTemporaryDir>(base + QStringLiteral("/stat3zk-fuzz-") +
                                             QString::number(QCoreApplication::applicationPid()) +
                                             QStringLiteral("-XXXXXX"));
    if (!g_root->isValid())
        Abort("cannot create the private folder", g_root->errorString());
    g_currentFolder = QDir::currentPath();
    const QString root = g_root->path();
    g_temp = root + QStringLiteral("/tmp");
    for (const char* name : {"tmp", "config", "state", "data"})
        QDir(root).mkdir(QString::fromLatin1(name));
    // Read on every call by Qt and SQLite: the readers' working folders and temporary files
    // land here, and the user's own settings are never touched.
    qputenv("TMPDIR", QFile::encodeName(g_temp));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + QStringLiteral("/state")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    static QCoreApplication app(*argc, *argv);
    SetProgramFolder(QStringLiteral(STAT3ZK_PROGRAM_DIR));
    SetMessageBoxPresenter(&g_presenter);
    SetFatalExitHandler([] { Abort("fatal error of the program", QString()); });
    // The log stays closed: nothing is written beside the program.
}

QString WriteInput(const uint8_t* data, size_t size, const QString& suffix)
{
    const QString path = g_temp + QStringLiteral("/input") + suffix;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size))
        Abort("cannot write the input", path);
    return path;
}

void Finish(const QString& inputPath)
{
    // The data module makes the program folder the current one; the fuzzer's own paths
    // (corpus, artifacts) may be relative to where it was started.
    QDir::setCurrent(g_currentFolder);
    QFile::remove(inputPath);
    const QStringList left =
        QDir(g_temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!left.isEmpty())
        Abort("left in the temporary folder", left.join(QStringLiteral(", ")));
}

} // namespace FuzzEnvironment
