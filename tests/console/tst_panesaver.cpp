#include "console/linestore.h"
#include "console/panesaver.h"

#include "support/filemode.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using bw::LineStore;
using bw::PaneSaver;

class TestPaneSaver : public QObject {
    Q_OBJECT

private slots:
    // A saved pane holds the same lines as the session log, so it is kept
    // to its owner as that is: whether the file is new or replaces one that
    // others could read.
    void savedPaneIsReadableByItsOwnerOnly_data() {
        QTest::addColumn<int>("existingMode"); // 0: no file there yet
        QTest::newRow("new file") << 0;
        QTest::newRow("replaces a 0644 file") << 0644;
        QTest::newRow("replaces a 0666 file") << 0666;
        QTest::newRow("replaces a 0600 file") << 0600;
    }
    void savedPaneIsReadableByItsOwnerOnly() {
        QFETCH(int, existingMode);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("pane.txt");
        if (existingMode != 0) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("older text\n");
            old.close();
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(existingMode)), 0);
            QCOMPARE(modeOf(path), mode_t(existingMode));
        }
        // As a desktop session usually has it: new files readable by all.
        const mode_t umaskBefore = ::umask(022);

        LineStore store;
        store.append(u"first line", 0);
        store.append(QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"), 0);
        PaneSaver saver;
        QSignalSpy finished(&saver, &PaneSaver::finished);
        const bool started = saver.start(store, path);
        ::umask(umaskBefore);
        QVERIFY2(started, qPrintable(saver.error()));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.last().at(0).toBool(), true);
        QCOMPARE(finished.last().at(1).value<qsizetype>(), qsizetype(2));

        QCOMPARE(modeOf(path), mode_t(0600));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("first line\ncaf\xc3\xa9 \xe2\x82\xac\n"));
    }
};

QTEST_GUILESS_MAIN(TestPaneSaver)
#include "tst_panesaver.moc"
