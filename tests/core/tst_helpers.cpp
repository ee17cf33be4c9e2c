#include "helpers.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstring>

class TstHelpers : public QObject
{
    Q_OBJECT
private slots:
    void ipAddress_data();
    void ipAddress();
    void integers_data();
    void integers();
    void sleepLetsTimersFire();
    void sleepZeroReturnsAtOnce();
    void sleepDoesNotSpin();
    void textFile();
    void charBuffer_data();
    void charBuffer();
    void pingRefusesOptionLikeAddress();
    void pingLoopback();
    void pingFake();
    void probeTcp();
};

void TstHelpers::ipAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "192.168.0.178" << true;
    QTest::newRow("leading zero, three digits") << "192.168.000.017" << true;
    QTest::newRow("255") << "255.255.255.255" << true;
    QTest::newRow("part 256") << "192.168.0.256" << false;
    QTest::newRow("three parts") << "192.168.0" << false;
    QTest::newRow("trailing blank") << "192.168.0.1 " << false;
    QTest::newRow("leading blank") << " 192.168.0.1" << false;
    QTest::newRow("four digits") << "192.168.0.0001" << false;
    QTest::newRow("empty") << "" << false;
}

void TstHelpers::ipAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(VortanHelper::isIpAddress(text), valid);
}

void TstHelpers::integers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("number letter arrow number") << "12V->3" << QList<int>{12, 3};
    QTest::newRow("no digits") << "Closed." << QList<int>{};
    QTest::newRow("separated runs") << "1V 3 4 5" << QList<int>{1, 3, 4, 5};
    QTest::newRow("too long for int") << "99999999999 7" << QList<int>{0, 7};
}

void TstHelpers::integers()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, numbers);
    QCOMPARE(VortanHelper::extractIntegers(text), numbers);
}

void TstHelpers::sleepLetsTimersFire()
{
    int fired = 0;
    QTimer timer;
    timer.setInterval(100);
    connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
    timer.start();
    QElapsedTimer clock;
    clock.start();
    VortanHelper::sleepMs(200);
    const qint64 elapsed = clock.elapsed();
    // Returns once the time is up (a loaded machine may add some delay), and
    // the timer ran inside the wait as often as the wait allowed.
    QVERIFY2(elapsed >= 200 && elapsed < 1000, qPrintable(QString::number(elapsed)));
    QVERIFY2(fired >= 1 && fired <= elapsed / 100, qPrintable(QString::number(fired)));
}

void TstHelpers::sleepZeroReturnsAtOnce()
{
    QElapsedTimer clock;
    clock.start();
    VortanHelper::sleepMs(0);
    QVERIFY(clock.elapsed() < 20);
}

void TstHelpers::sleepDoesNotSpin()
{
    // CPU time spent during a 300 ms wait stays far below the wall time.
    const clock_t before = std::clock();
    VortanHelper::sleepMs(300);
    const double cpuMs = double(std::clock() - before) * 1000.0 / CLOCKS_PER_SEC;
    QVERIFY2(cpuMs < 100, qPrintable(QString::number(cpuMs)));
}

void TstHelpers::textFile()
{
    QTemporaryDir dir;
    QFile f(dir.filePath("a.qss"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("abc\xe9", 4) + QByteArray(1, '\0') + "tail");
    f.close();
    QCOMPARE(VortanHelper::readTextFile(dir.filePath("a.qss")), QString::fromLatin1("abc\xe9"));
    QCOMPARE(VortanHelper::readTextFile(dir.filePath("missing.qss")), QString());
    QVERIFY(VortanHelper::dirExists(dir.path()));
    QVERIFY(!VortanHelper::dirExists(dir.filePath("nope")));
}

void TstHelpers::charBuffer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::newRow("short") << "Admin" << true;
    QTest::newRow("exactly size-1 bytes") << QString(7, 'a') << true;
    QTest::newRow("size bytes") << QString(8, 'a') << false;
    // "中文" is 6 bytes; a third CJK character would need 9 with the NUL 10.
    QTest::newRow("multibyte fits") << QString::fromUtf8("中文") << true;
    QTest::newRow("multibyte would be split") << QString::fromUtf8("中文字") << false;
}

void TstHelpers::charBuffer()
{
    QFETCH(QString, text);
    QFETCH(bool, fits);
    char buffer[10];
    std::memset(buffer, 0x7f, sizeof buffer);
    QCOMPARE(VortanHelper::copyToCharBuffer(buffer, text, 8), fits);
    QCOMPARE(buffer[8], char(0x7f)); // never beyond the field
    QCOMPARE(buffer[9], char(0x7f));
    if (fits)
        QCOMPARE(QString::fromUtf8(buffer), text);
    else
        QCOMPARE(buffer[0], '\0');
}

void TstHelpers::pingRefusesOptionLikeAddress()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("touched");
    QVERIFY(!VortanHelper::pingHost("-c 1 127.0.0.1", 500));
    QVERIFY(!VortanHelper::pingHost("127.0.0.1; touch " + marker, 500));
    QVERIFY(!VortanHelper::pingHost("", 500));
    QVERIFY(!QFile::exists(marker));
}

void TstHelpers::pingLoopback()
{
    if (QStandardPaths::findExecutable("ping").isEmpty())
        QSKIP("ping is not installed");
    // A machine may forbid ICMP to this user altogether; then there is
    // nothing to compare with.
    if (QProcess::execute("ping", {"-c", "1", "-W", "2", "--", "127.0.0.1"}) != 0)
        QSKIP("this machine does not let ping reach the loopback address");
    // The loopback address answers; a name that cannot resolve does not.
    QVERIFY(VortanHelper::pingHost("127.0.0.1", 3000));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!VortanHelper::pingHost("no-such-host.invalid", 1000));
    QVERIFY(clock.elapsed() < 3000);
}

void TstHelpers::pingFake()
{
    QStringList asked;
    auto previous = VortanHelper::setPingFunction([&asked](const QString &a, int) {
        asked << a;
        return a == "10.0.0.1";
    });
    QVERIFY(VortanHelper::pingHost("10.0.0.1", 3000));
    QVERIFY(!VortanHelper::pingHost("10.0.0.2", 3000));
    VortanHelper::setPingFunction(previous);
    QCOMPARE(asked, QStringList({"10.0.0.1", "10.0.0.2"}));
}

void TstHelpers::probeTcp()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const int port = server.serverPort();
    QVERIFY(VortanHelper::probeTcpHost("127.0.0.1", port, 2000));
    server.close();
    QVERIFY(!VortanHelper::probeTcpHost("127.0.0.1", port, 2000));
}

QTEST_GUILESS_MAIN(TstHelpers)
#include "tst_helpers.moc"
