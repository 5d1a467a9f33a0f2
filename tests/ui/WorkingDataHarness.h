#pragma once

#include "data/DM.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <QtTest>

#include <memory>

// A data module over a fresh working database of a private program folder, with the given
// statements run into it and the change flag cleared, and scripted message boxes. The windows
// of the licence data are opened on top of it by the tests themselves.
class TWorkingDataHarness
{
public:
    explicit TWorkingDataHarness(const QStringList& statements = {})
    {
        dm = std::make_unique<TDM>();
        for (const QString& statement : statements)
            dm->ExecSQL(statement);
        dm->Modified = false;
    }

    QVariant Value(const QString& query) const { return dm->QueryValue(query); }
    int Count(const QString& query) const { return dm->QueryValue(query).toInt(); }

    // Types text key by key into the widget that has the focus (QTest's keyClicks takes
    // Latin-1 only).
    static void Type(const QString& text)
    {
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }

    // Replaces an editor's text by typing.
    static void TypeInto(QLineEdit* editor, const QString& text)
    {
        editor->setFocus(Qt::MouseFocusReason);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    TestProgramFolder folder;
    ScriptedMessages messages;
    std::unique_ptr<TDM> dm;
};
