/*
 * Checks cp1252::decode and cp1252::encode against each other over the whole byte range, against
 * fixed pairs of bytes and text, and for characters the code page cannot hold. The last group runs
 * through encode only, since a question mark cannot be turned back into what it replaced.
 */
#include "wire/cp1252.h"

#include <QTest>

using namespace bw;

class TestCp1252 : public QObject {
    Q_OBJECT
private slots:
    // Windows-1252 leaves five byte values undefined, 0x81 among them. They too must decode to one
    // distinct character each, or the size or the way back would differ.
    void everyByteRoundTrips() {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = cp1252::decode(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(cp1252::encode(text), all);
    }

    void characters_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("users") << "users";
        QTest::newRow("euro") << QByteArray("\x80") << QString::fromUtf8("€");
        QTest::newRow("y diaeresis") << QByteArray("\xFF") << QString::fromUtf8("ÿ");
        QTest::newRow("quotes and dashes")
            << QByteArray("\x93x\x94\x96") << QString::fromUtf8("“x”–");
        QTest::newRow("latin-1 range") << QByteArray("Zo\xEB") << QString::fromUtf8("Zoë");
        // The length 3 is needed: without it QByteArray would stop at the NUL and hold only "a".
        QTest::newRow("NUL kept") << QByteArray("a\0b", 3)
                                  << QString(QStringLiteral("a") + QChar(0) + u'b');
    }
    void characters() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(cp1252::decode(bytes), text);
        QCOMPARE(cp1252::encode(text), bytes);
    }

    void unrepresentableBecomesQuestionMark_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cjk") << QString::fromUtf8("日本") << QByteArray("??");
        QTest::newRow("emoji is one character") << QString::fromUtf8("a😀b") << QByteArray("a?b");
        QTest::newRow("cyrillic") << QString::fromUtf8("Ж") << QByteArray("?");
    }
    void unrepresentableBecomesQuestionMark() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(cp1252::encode(text), bytes);
    }
};

QTEST_GUILESS_MAIN(TestCp1252)
#include "tst_cp1252.moc"
