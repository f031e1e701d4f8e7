// A program of its own: the mark it sets lasts for the whole process, and
// other tests must run as they would without it.

#include "platform/processcontrol.h"

#include <QTest>

#include <sys/prctl.h>

class TestForbidCoreDumps : public QObject {
    Q_OBJECT

private slots:
    // Keys and passwords are in memory from the start: after the call the
    // process is not dumpable, so no core file and no same-user reader gets
    // that memory.
    void processIsNoLongerDumpable() {
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1)
            QSKIP("this process was started not dumpable: the call could not be seen to act");
        QVERIFY(bw::forbidCoreDumps());
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
        // Asked again, it stays so.
        QVERIFY(bw::forbidCoreDumps());
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    }
};

QTEST_GUILESS_MAIN(TestForbidCoreDumps)
#include "tst_forbidcoredumps.moc"
