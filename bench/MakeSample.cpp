// stat3zk_makesample N OUT.3zk|OUT.3zz [--awkward] : writes a data file of one subsoil user
// with N licences and every table filled (the synthetic data of the benchmarks).
#include "SampleData.h"

#include "data/DM.h"
#include "data/FileNames.h"
#include "files/DataArchive.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts as the first argument, so fewer than three means the count or the
    // path is missing; exit code 2 keeps this apart from the 1 of a failed write.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: stat3zk_makesample N OUT.3zk|OUT.3zz [--awkward]\n");
        return 2;
    }
    SetProgramFolder(QStringLiteral(STAT3ZK_PROGRAM_DIR));
    SampleData::Options options;
    // A count that is not a number reads as 0, which still writes the company with no licences.
    options.licences = args[1].toInt();
    options.awkwardTexts = args.contains(QStringLiteral("--awkward"));
    const QString out = QFileInfo(args[2]).absoluteFilePath();
    TDM dm;
    SampleData::Fill(DM->DB, options);
    // The connection is closed before the database file is copied or archived.
    DM->DB.Close();
    // QFile::copy does not overwrite, so an existing output is removed first.
    QFile::remove(out);
    // A ".3zz" path gets an archive whose single entry is the database; any other path gets a
    // plain copy.
    if (out.endsWith(QLatin1String(".3zz"))) {
        QString error;
        if (DataArchive::WriteSingleEntry(out, DM->WorkingDatabasePath(), QStringLiteral("db.3zk"), &error) !=
            DataArchive::WriteResult::Written) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
    } else if (!QFile::copy(DM->WorkingDatabasePath(), out)) {
        return 1;
    }
    return 0;
}
