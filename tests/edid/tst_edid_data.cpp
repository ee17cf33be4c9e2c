/*
 * Unit tests for the static EDID helpers: checking blocks by length and by each 128-byte checksum,
 * counting announced extensions, the hex text layout, export file names, remembered import and
 * export folders, writing and reading binary files, and the list of EDID-capable card types. The
 * sealedBlocks helper builds valid input, which each row then damages, trims or lengthens. QtTest
 * data functions feed rows to the test slot of the same name. File tests work in temporary
 * folders, and fullDiskKeepsFile lowers the process file-size limit, restoring it before any check
 * can return.
 */
#include "ediddata.h"
#include "publicclass.h"
#include "settingskeys.h"
#include "testprogramfolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// A block of n * 128 bytes with varied content whose every block sums to 0.
QByteArray sealedBlocks(int blocks)
{
    // Zero-filled first, so every byte not written below stays 0 and the size is exactly blocks *
    // 128.
    QByteArray data(blocks * 128, '\0');
    for (int b = 0; b < blocks; ++b) {
        quint8 sum = 0;
        for (int i = 0; i < 127; ++i) {
            // Byte i of block b is i*7 + b*31 + 0x80, taken mod 256; for block 0 that gives 0x80,
            // 0x87, 0x8E and so on, and each block gets a different pattern.
            const quint8 v = quint8(i * 7 + b * 31 + 0x80);
            data[b * 128 + i] = char(v);
            sum = quint8(sum + v);
        }
        // Block 0's first 127 bytes sum to 72263, which is 71 mod 256, so byte 127 becomes 256 -
        // 71 = 185 and the block sums to 0 mod 256.
        data[b * 128 + 127] = char(quint8(0x100 - sum));
    }
    return data;
}
} // namespace

class TstEdidData : public QObject
{
    Q_OBJECT
private slots:
    void check_data();
    void check();
    void checkRead_data();
    void checkRead();
    void everySingleByteChangeIsCaught();
    void hexText_data();
    void hexText();
    void exportName();
    void folderMemory_data();
    void folderMemory();
    void fileRoundTrip_data();
    void fileRoundTrip();
    void overwriteLeavesExactLength();
    void readFileFailures();
    void fullDiskKeepsFile();
    void capableTypes();
};

void TstEdidData::check_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("expected");

    // The enums are compared as ints so that the column type needs no metatype registration.
    const int valid = int(EdidData::Check::Valid);
    const int length = int(EdidData::Check::BadLength);
    const int checksum = int(EdidData::Check::BadChecksum);
    QByteArray one = sealedBlocks(1);
    QByteArray two = sealedBlocks(2);
    QTest::newRow("128 sealed") << one << valid;
    QTest::newRow("256 sealed") << two << valid;
    // All zeros sum to 0, so a length of 128 alone makes this block valid: nothing else in the
    // content is judged.
    QTest::newRow("128 zeros") << QByteArray(128, '\0') << valid;
    QByteArray secondBad = two;
    // Byte 200 lies in the second block (128..255), so only that block's sum is off.
    secondBad[200] = char(secondBad.at(200) + 1);
    QTest::newRow("256 second block wrong") << secondBad << checksum;
    QByteArray firstBad = two;
    // A xor with 0x10 changes the byte by 16 either way, so the first block's sum can't stay 0.
    firstBad[3] = char(firstBad.at(3) ^ 0x10);
    QTest::newRow("256 first block wrong") << firstBad << checksum;
    // Each block off by +1 / -1: the sum of all 256 bytes is 0, the blocks are not.
    QByteArray compensating = two;
    // Byte 5 is in block 0 and byte 133 in block 1, so a check over the whole 256 bytes would miss
    // it, but a check per block does not.
    compensating[5] = char(compensating.at(5) + 1);
    compensating[133] = char(compensating.at(133) - 1);
    QTest::newRow("256 blocks compensate") << compensating << checksum;
    // Lengths are judged before any sum: also when the bytes would sum up.
    QTest::newRow("empty") << QByteArray() << length;
    QTest::newRow("127") << one.left(127) << length;
    // 129 bytes made of a valid block plus one zero byte sum to 0, so the length alone must reject
    // them.
    QTest::newRow("129") << one + QByteArray(1, '\0') << length;
    QTest::newRow("255") << two.left(255) << length;
    QTest::newRow("257") << two + QByteArray(1, '\0') << length;
    // 384 bytes is three whole blocks; only one or two blocks pass.
    QTest::newRow("384") << one + two << length;
}

void TstEdidData::check()
{
    QFETCH(QByteArray, data);
    QFETCH(int, expected);
    // Each row's expected result is compared against what EdidData::check returns for its data.
    QCOMPARE(int(EdidData::check(data)), expected);
}

void TstEdidData::checkRead_data()
{
    QTest::addColumn<QByteArray>("data");
    // -1 leaves the data as it is, for rows too short to have byte 126.
    QTest::addColumn<int>("extensions"); // byte 126, the checksum put right
    QTest::addColumn<int>("expected");
    const int valid = int(EdidData::Check::Valid);
    const int length = int(EdidData::Check::BadLength);
    const int checksum = int(EdidData::Check::BadChecksum);
    QTest::newRow("128, no extension") << sealedBlocks(1) << 0 << valid;
    // A lone base block that announces an extension is judged incomplete, and so a length error,
    // even with a correct checksum.
    QTest::newRow("128 announcing one") << sealedBlocks(1) << 1 << length;
    QTest::newRow("256 announcing one") << sealedBlocks(2) << 1 << valid;
    // 256 bytes that announce no extension still pass: the rows expect no error when there are
    // more bytes than announced, as long as the total is 256.
    QTest::newRow("256 announcing none") << sealedBlocks(2) << 0 << valid;
    QTest::newRow("256 announcing two") << sealedBlocks(2) << 2 << length;
    // 255 extensions would need far more bytes than any accepted length.
    QTest::newRow("256 announcing 255") << sealedBlocks(2) << 255 << length;
    QTest::newRow("100 bytes") << sealedBlocks(1).left(100) << -1 << length;
    // Three blocks that announce two match each other but still break the 128-or-256 rule.
    QTest::newRow("384 announcing two") << sealedBlocks(3) << 2 << length;
    QByteArray broken = sealedBlocks(2);
    broken[200] = char(broken.at(200) + 1);
    // Length and count agree here, so the checksum of the second block decides.
    QTest::newRow("256 announcing one, second block wrong") << broken << 1 << checksum;
}

void TstEdidData::checkRead()
{
    QFETCH(QByteArray, data);
    QFETCH(int, extensions);
    QFETCH(int, expected);
    if (extensions >= 0) {
        // Block 0 of sealedBlocks has 242 at byte 126; to announce 1 the change is 1 - 242 = -241,
        // and byte 127 becomes 185 + 241 = 426, which is 170 mod 256, so the byte sum still ends
        // at 0.
        const int change = extensions - quint8(data.at(126));
        data[126] = char(extensions);
        // Lowering the checksum byte by the same change keeps the block sum at 0, so only the
        // announced count differs between rows.
        data[127] = char(quint8(data.at(127)) - change);
    }
    QCOMPARE(int(EdidData::checkRead(data)), expected);
}

void TstEdidData::everySingleByteChangeIsCaught()
{
    const QByteArray one = sealedBlocks(1);
    for (int i = 0; i < one.size(); ++i) {
        QByteArray changed = one;
        // Adding 1 to any single byte moves the block sum from 0 to 1 mod 256, the checksum byte
        // included, so every position must fail.
        changed[i] = char(changed.at(i) + 1);
        // The failing index is printed so the failing byte can be found.
        QVERIFY2(EdidData::check(changed) == EdidData::Check::BadChecksum,
                 qPrintable(QString::number(i)));
    }
}

void TstEdidData::hexText_data()
{
    QTest::addColumn<int>("blocks");
    QTest::newRow("128") << 1;
    QTest::newRow("256") << 2;
}

void TstEdidData::hexText()
{
    QFETCH(int, blocks);
    const QByteArray data = sealedBlocks(blocks);
    // Each byte is shown as two capital hex digits and a space, 16 bytes to a line: 128 bytes give
    // 8 lines of 48 characters, and 256 bytes give 16 lines.
    const QString text = EdidData::hexText(data);
    // The last line ends in a space, not a line feed, so splitting on line feeds yields exactly
    // blocks * 8 lines with no empty tail.
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), blocks * 8);
    for (int l = 0; l < lines.size(); ++l) {
        const QString &line = lines.at(l);
        QCOMPARE(line.size(), 16 * 3);
        QVERIFY(line.endsWith(QLatin1Char(' ')));
        for (int b = 0; b < 16; ++b) {
            const QString pair = line.mid(b * 3, 2);
            QCOMPARE(pair, pair.toUpper());
            bool ok = false;
            // Line l, pair b must be byte l*16 + b of the data, read back as base 16.
            QCOMPARE(int(pair.toUInt(&ok, 16)), int(quint8(data.at(l * 16 + b))));
            QVERIFY(ok);
            QCOMPARE(line.at(b * 3 + 2), QLatin1Char(' '));
        }
    }
    // A short input is shown without padding: three bytes make "00 0A FF " with the trailing space
    // kept.
    QCOMPARE(EdidData::hexText(QByteArray::fromHex("000aff")), QStringLiteral("00 0A FF "));
}

void TstEdidData::exportName()
{
    const QDateTime at(QDate(2024, 5, 1), QTime(14, 3, 9));
    // The folder is put in front as given, with no separator added; the name is EDID, the port,
    // then the date and time with dashes in the time, then .bin.
    QCOMPARE(EdidData::exportName(QStringLiteral("C:/Users/Administrator/Desktop/"), 3, at),
             QStringLiteral("C:/Users/Administrator/Desktop/EDID3-2024-05-01 14-03-09.bin"));
    // With an empty folder the name stands alone, and a three-digit port is written in full.
    QCOMPARE(EdidData::exportName(QString(), 128, at),
             QStringLiteral("EDID128-2024-05-01 14-03-09.bin"));
}

void TstEdidData::folderMemory_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("stored");
    QTest::newRow("windows path") << "D:/edid/mon.bin"
                                  << "D:/edid/";
    QTest::newRow("unix path") << "/home/op/edid files/a.bin"
                               << "/home/op/edid files/";
    QTest::newRow("existing folder") << QDir::tempPath() + "/a.bin" << QDir::tempPath() + "/";
    // A bare file name has no folder part, so an empty string is stored.
    QTest::newRow("no slash") << "mon.bin" << QString();
}

void TstEdidData::folderMemory()
{
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    TestProgramFolder folder;
    // Other keys of the file stay as they are.
    {
        // A key of another section is written first, to prove that remembering a folder rewrites
        // only its own key.
        QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
        settings.setValue(QStringLiteral("MainWindow/LastWidth"), 1500);
    }
    // The default folder does not exist here: the dialogs start at home.
    const QString fallback = QDir::homePath() + QStringLiteral("/");
    QCOMPARE(EdidData::folder(EdidData::Folder::Import), fallback);
    QCOMPARE(EdidData::folder(EdidData::Folder::Export), fallback);

    // Only the import folder is remembered here; the export folder must stay at the home fallback.
    EdidData::rememberFolder(EdidData::Folder::Import, chosen);
    // What is stored is the chosen folder; one that does not exist here is
    // offered as home.
    const bool exists = stored.isEmpty() || QFileInfo(stored).isDir();
    QCOMPARE(EdidData::folder(EdidData::Folder::Import), exists ? stored : fallback);
    QCOMPARE(EdidData::folder(EdidData::Folder::Export), fallback);

    QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("EdidPath/Import")).toString(), stored);
    // No export key is written while only the import folder is remembered.
    QVERIFY(!settings.contains(QStringLiteral("EdidPath/Export")));
    QCOMPARE(settings.value(QStringLiteral("MainWindow/LastWidth")).toInt(), 1500);

    QTemporaryDir out;
    // The export folder taken from the chosen file's path is a temporary folder that exists, so it
    // is offered as stored and does not change the import folder.
    EdidData::rememberFolder(EdidData::Folder::Export, out.filePath(QStringLiteral("x.bin")));
    QCOMPARE(EdidData::folder(EdidData::Folder::Export), out.path() + QStringLiteral("/"));
    QCOMPARE(EdidData::folder(EdidData::Folder::Import), exists ? stored : fallback);
}

void TstEdidData::fileRoundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("128") << sealedBlocks(1);
    QTest::newRow("256") << sealedBlocks(2);
    // Bytes that a text mode would change travel unchanged.
    QByteArray raw(128, '\0');
    raw[0] = '\r';
    raw[1] = '\n';
    raw[2] = '\x1a';
    raw[3] = char(0xff);
    // 0x0D + 0x0A + 0x1A + 0xFF is 304, which is 48 mod 256, so the last byte is 256 - 48 = 208
    // and the block sums to 0.
    raw[127] = char(quint8(0x100 - (0x0d + 0x0a + 0x1a + 0xff) % 0x100));
    QTest::newRow("line ends and eof byte") << raw;
}

void TstEdidData::fileRoundTrip()
{
    QFETCH(QByteArray, data);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("edid.bin"));
    QVERIFY(EdidData::writeFile(path, data));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw bytes on disk are compared first, so a fault in writeFile can't be hidden by a
    // matching fault in readFile.
    QCOMPARE(file.readAll(), data);
    QByteArray back;
    // The read goes into a separate array, so the compare below proves the bytes came back from
    // the file.
    QCOMPARE(int(EdidData::readFile(path, &back)), int(EdidData::ReadResult::Ok));
    QCOMPARE(back, data);
    QCOMPARE(EdidData::check(back), EdidData::Check::Valid);
}

void TstEdidData::overwriteLeavesExactLength()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.bin"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // A 1000-byte file, longer than any EDID, so any leftover tail of it would show in the
        // size compare.
        old.write(QByteArray(1000, 'x'));
    }
    const QByteArray data = sealedBlocks(1);
    QVERIFY(EdidData::writeFile(path, data));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // 128, not 1000: the old content beyond the new block is cut off.
    QCOMPARE(file.size(), qint64(128));
    QCOMPARE(file.readAll(), data);

    // A folder that does not exist cannot take the file.
    QVERIFY(!EdidData::writeFile(dir.filePath(QStringLiteral("no/such/dir/e.bin")), data));
}

void TstEdidData::readFileFailures()
{
    QTemporaryDir dir;
    // Any data value here is fine; it only has to stay the same across every failed read, proving
    // that no failure writes to the output.
    QByteArray data("untouched");
    QCOMPARE(int(EdidData::readFile(dir.filePath(QStringLiteral("missing.bin")), &data)),
             int(EdidData::ReadResult::Missing));
    const QString empty = dir.filePath(QStringLiteral("empty.bin"));
    {
        QFile file(empty);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(int(EdidData::readFile(empty, &data)), int(EdidData::ReadResult::Empty));
    // A folder or a pipe exists but is no file: a pipe is not even opened
    // (opening it would wait for a writer).
    QCOMPARE(int(EdidData::readFile(dir.path(), &data)), int(EdidData::ReadResult::NotRegular));
    const QString pipe = dir.filePath(QStringLiteral("pipe.bin"));
    // mkfifo makes a named pipe that no process writes to; opening it for reading would block, so
    // the call must return at once.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QCOMPARE(int(EdidData::readFile(pipe, &data)), int(EdidData::ReadResult::NotRegular));
    // A file of another length is judged by its size, never read: 720 MB
    // (sparse, so it costs no disk) would not fit the console's memory.
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize grows the file without writing data, so the size shows 720 MB while the disk
        // holds next to nothing.
        QVERIFY(file.resize(qint64(720) * 1024 * 1024));
    }
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(int(EdidData::readFile(big, &data)), int(EdidData::ReadResult::BadLength));
    // Under a second shows the size was judged from file data alone, not by reading 720 MB.
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(data, QByteArray("untouched"));
}

void TstEdidData::fullDiskKeepsFile()
{
    // A file size limit makes the write fail while the buffer is written
    // out, as a full disk does; the existing export stays as it was.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.bin"));
    const QByteArray old = sealedBlocks(1);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; when it is
    // ignored the write fails with an error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 100 bytes: the old 128-byte file is already over it, so the 256-byte write fails at once.
    small.rlim_cur = 100;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = EdidData::writeFile(path, sealedBlocks(2));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    QVERIFY(!written);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    // Only old.bin is left, so the failed write leaves no other file, such as a temporary copy,
    // behind in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.bin")});
}

void TstEdidData::capableTypes()
{
    // 18 types; every type from 0 to 162 is checked both ways, so one added or dropped from the
    // list fails.
    const QList<int> capable = {1,  2,  3,  4,  11, 13, 15, 17,  19,
                                20, 21, 22, 25, 26, 29, 30, 160, 161};
    for (int type = 0; type <= 162; ++type)
        QCOMPARE(EdidData::isEdidCapable(type), capable.contains(type));
}

QTEST_MAIN(TstEdidData)
#include "tst_edid_data.moc"
