// The reference matrix on its own: it learns every shipped template, splits
// commands that arrive without line ends, and answers with texts the console
// reads the way its reply parser and device query read them.
#include "helpers.h"
#include "matrixdevice.h"
#include "matrixsimserver.h"
#include "testprogramfolder.h"

#include <QRegExp>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {
// Appends bytes to the session's buffer, then executes each command that next() returns and joins
// all the replies. A partial command stays buffered for the next call. The default session is 1.
QByteArray feed(MatrixDevice &device, const QByteArray &bytes, int session = 1)
{
    device.append(session, bytes);
    QByteArray out;
    MatrixDevice::Command command;
    while (device.next(session, &command))
        out += device.execute(session, command);
    return out;
}

// Adds offset to each byte modulo 256. For example, 'A' (65) with offset 37 becomes 102.
QByteArray encoded(const QByteArray &text, int offset)
{
    QByteArray out;
    for (char c : text)
        out += char((uchar(c) + offset) % 256);
    return out;
}

// The route map as the console's reply parser builds it from these lines
// (its "Closed." with a number, switch report and status list steps).
void applyLikeTheParser(QMap<int, int> &routes, const QString &raw)
{
    // Lines are handled one at a time. The first branch that matches wins, so a switch report is
    // never read as a status list.
    const QString line = raw.trimmed();
    const QList<int> n = VortanHelper::extractIntegers(line);
    // "Out5 Closed." gives n = [5] and sets routes[4] = -2. This is the only branch that writes
    // -2.
    if (line.contains(QLatin1String("Closed."))) {
        if (!n.isEmpty() && n.first() >= 1)
            routes[n.first() - 1] = -2;
    } else if (line.contains(QLatin1String("A:")) || line.contains(QLatin1String("V:"))) {
        // For "AV:3->1", rest is "3->1", so in = 3, out = 1 and routes[0] = 2.
        const QString rest = line.mid(line.indexOf(QLatin1Char(':')) + 1).trimmed();
        const int in = rest.left(rest.indexOf(QLatin1String("->"))).toInt();
        const int out = rest.mid(rest.lastIndexOf(QLatin1String("->")) + 2).toInt();
        if (out >= 1)
            routes[out - 1] = in - 1;
    } else if (QRegExp(QStringLiteral("(\\d+[A\\AV\\V])")).indexIn(line) >= 0) {
        for (int i = 1; i < n.size(); ++i)
            if (n.at(i) >= 1)
                routes[n.at(i) - 1] = n.first() - 1;
    }
}

// Whether a line would make the console's reply parser act.
bool parserActsOn(const QString &line)
{
    // Returns true if any parser token appears in the line, or if a number is followed by A or V.
    // It is used to show that a reply would not be mistaken for a route change.
    for (const char *token : {"Closed.", "A:", "V:", "AV:", "Recall", "To All", "All Through.",
                              "Open.", "Factory Default"})
        if (line.contains(QLatin1String(token)))
            return true;
    return QRegExp(QStringLiteral("(\\d+[A\\AV\\V])")).indexIn(line) >= 0;
}
} // namespace

// Drives MatrixDevice directly through feed(), with no process and no network. It checks command
// scanning, replies, settings, scenes, EDID, IP cards, name and model.
class TestMatrixSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folder = std::make_unique<TestProgramFolder>(); }
    void failureModeNames();
    void everyTemplateIsRecognised();
    void commandsArriveInPieces_data();
    void commandsArriveInPieces();
    void cardListsAsTheLoginReadsThem();
    void statusRebuildsTheRouteMap();
    void settingRepliesAreNoRouteReports();
    void scenesAndReportsToOtherSessions();
    void edidTransfers();
    void ipCardAddresses();
    void previewAddressOption_data();
    void previewAddressOption();
    void nameAndModel();

private:
    std::unique_ptr<MatrixDevice> makeDevice(int model = 8, const QString &in = QString(),
                                             const QString &out = QString());
    std::unique_ptr<TestProgramFolder> m_folder;
};

// Builds a device from the folder's "data" subdirectory. A configure error is only logged, so a
// test then fails on its own checks.
std::unique_ptr<MatrixDevice> TestMatrixSim::makeDevice(int model, const QString &in,
                                                        const QString &out)
{
    auto device = std::make_unique<MatrixDevice>();
    MatrixOptions options;
    options.dataDir = m_folder->filePath(QStringLiteral("data"));
    options.model = model;
    options.inCards = in;
    options.outCards = out;
    QString error;
    if (!device->configure(options, &error))
        qWarning() << error;
    return device;
}

void TestMatrixSim::failureModeNames()
{
    // Each of the eight modes must survive a trip from value to name and back, with ok set. An
    // unknown name must clear ok.
    for (SimFailure mode :
         {SimFailure::None, SimFailure::Delay, SimFailure::Split, SimFailure::Drop,
          SimFailure::Corrupt, SimFailure::Close, SimFailure::Refuse, SimFailure::Stall}) {
        bool ok = false;
        QCOMPARE(simFailureFromName(simFailureName(mode), &ok), mode);
        QVERIFY(ok);
    }
    bool ok = true;
    simFailureFromName(QStringLiteral("explode"), &ok);
    QVERIFY(!ok);
}

void TestMatrixSim::everyTemplateIsRecognised()
{
    auto device = makeDevice();
    const CommandSet &set = device->commands();
    // More than 300 templates must be loaded. Every entry of every pattern is then tried.
    QVERIFY(set.templateCount() > 300);
    for (const CommandSet::Pattern &p : set.patterns()) {
        for (const CommandSet::Entry &e : p.entries) {
            QString cmd = e.text;
            cmd.replace(QLatin1String("%1"), QStringLiteral("5"));
            // The subtitle entry gets a text with a point inside it. This checks that its match
            // does not stop at the inner point.
            cmd.replace(QLatin1String("%2"), e.key == QLatin1String("SubTitleContent")
                                                 ? QStringLiteral("hi. there")
                                                 : QStringLiteral("7,8"));
            CommandSet::Match m;
            // "Status." is appended, so the match must end exactly at the end of cmd without
            // taking in the next command. It must also point to this very pattern.
            const QString buffer = cmd + QStringLiteral("Status.");
            QCOMPARE(set.scan(buffer, &m), CommandSet::Scan::Complete);
            QCOMPARE(m.length, cmd.size());
            QVERIFY2(m.pattern == &p, qPrintable(e.file + " " + e.key + " " + cmd));
        }
    }
}

void TestMatrixSim::commandsArriveInPieces_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("piece");
    QTest::addColumn<QByteArray>("replies");
    // piece is the slice size in bytes. The last slice may be shorter than the others.
    QTest::newRow("byte by byte") << QByteArray("3V1,2.Close5.") << 1
                                  << QByteArray("AV:3->1\r\nAV:3->2\r\nOut5 Closed.\r\n");
    QTest::newRow("with line ends") << QByteArray("3V1,2.\r\nClose5.\r\n") << 4
                                    << QByteArray("AV:3->1\r\nAV:3->2\r\nOut5 Closed.\r\n");
    // The braces carry points that must not end the subtitle command.
    QTest::newRow("subtitle holding points") << QByteArray("1SUB{a.b}.1BRI07.") << 2
                                             << QByteArray("Input 1 subtitle set.\r\n"
                                                           "Input 1 Brightness 07 done.\r\n");
    QTest::newRow("unknown then known") << QByteArray("Hello.CloseAll.") << 5
                                        << QByteArray("Error: unknown command.\r\n"
                                                      "All Closed.\r\n");
    // Port 9 is out of range on the default 8-port model. A piece of 100 sends the whole command
    // at once.
    QTest::newRow("port out of range")
        << QByteArray("9V1.") << 100 << QByteArray("Error: port out of range.\r\n");
}

void TestMatrixSim::commandsArriveInPieces()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, piece);
    QFETCH(QByteArray, replies);
    auto device = makeDevice();
    QByteArray out;
    for (int i = 0; i < bytes.size(); i += piece)
        out += feed(*device, bytes.mid(i, piece));
    QCOMPARE(out, replies);
}

void TestMatrixSim::cardListsAsTheLoginReadsThem()
{
    auto device = makeDevice(16, QStringLiteral("af*"), QStringLiteral("ez"));
    QString in = QString::fromLatin1(feed(*device, "/*InCard.")).trimmed();
    QString out = QString::fromLatin1(feed(*device, "/*OutCard.")).trimmed();
    // Strips the three-character prefix and the final point, so "In:af*a." gives "af*a". The
    // output list is padded with 'a' to four letters.
    QCOMPARE(in.mid(3, in.length() - 4), QStringLiteral("af*a"));
    QCOMPARE(out.mid(3, out.length() - 4), QStringLiteral("ezaa"));
    QCOMPARE(feed(*device, "/~Lock."), QByteArray("Keyboard Unlocked.\r\n"));
    device->setKeyboardLocked(true);
    QVERIFY(feed(*device, "/~Lock.").contains("Locked"));
    const QByteArray version = feed(*device, "/^FrontVer.");
    // The version text must end in CRLF and contain nothing that the reply parser would act on.
    QVERIFY(version.endsWith("\r\n") && !parserActsOn(QString::fromLatin1(version)));

    // A matrix of another wording starts its lists with its own prefixes.
    MatrixOptions options;
    options.dataDir = m_folder->filePath(QStringLiteral("data"));
    options.model = 16;
    options.inCards = QStringLiteral("azfb");
    options.outCards = QStringLiteral("abzb");
    // The configured prefixes replace the default list prefixes. Four letters are given on each
    // side, so the lists need no padding.
    options.inListPrefix = QStringLiteral("INP");
    options.outListPrefix = QStringLiteral("OUT");
    MatrixDevice other;
    QVERIFY(other.configure(options));
    QCOMPARE(feed(other, "/*InCard."), QByteArray("INPazfb.\r\n"));
    QCOMPARE(feed(other, "/*OutCard."), QByteArray("OUTabzb.\r\n"));
}

void TestMatrixSim::statusRebuildsTheRouteMap()
{
    auto device = makeDevice(16);
    // Input 2 goes to outputs 1, 3 and 16, outputs 4 and 5 are closed, and input 9 goes to output
    // 7.
    feed(*device, "2V1,3,16.Close4,5.9V7.");
    const QByteArray status = feed(*device, "Status.");
    QMap<int, int> routes;
    for (const QByteArray &line : status.split('\n'))
        if (!line.trimmed().isEmpty())
            applyLikeTheParser(routes, QString::fromLatin1(line));
    // All 16 outputs must be in the map. Since -2 only comes from Closed. lines, the status must
    // list each closed output that way.
    QCOMPARE(routes.size(), 16);
    for (int o = 1; o <= 16; ++o) {
        // An output with a route maps to its zero-based input; any other output must read -2.
        const int expected = device->routeOf(o) > 0 ? device->routeOf(o) - 1 : -2;
        QCOMPARE(routes.value(o - 1), expected);
    }
    // Output 1 (index 0) carries input 2, stored as 1. Output 4 (index 3) is closed.
    QCOMPARE(routes.value(0), 1);
    QCOMPARE(routes.value(3), -2);
}

void TestMatrixSim::settingRepliesAreNoRouteReports()
{
    // Every card kind on both sides.
    auto device =
        makeDevice(64, QStringLiteral("abcjdikltmz1vfra"), QStringLiteral("abcjdikltmz1vera"));
    int accepted = 0;
    for (const CommandSet::Pattern &p : device->commands().patterns()) {
        // Only the first entry of each pattern is sent, and SYSTEM entries are skipped.
        const CommandSet::Entry &e = p.entries.first();
        if (e.file == QLatin1String("SYSTEM"))
            continue;
        bool someone = false;
        for (int port = 1; port <= 64; ++port) {
            QString cmd = e.text;
            cmd.replace(QLatin1String("%1"), QString::number(port));
            // Each command is sent for every port from 1 to 64 with %2 set to 42. Every reply must
            // end in CRLF and must not look like a route report.
            cmd.replace(QLatin1String("%2"), QStringLiteral("42"));
            const QString reply = QString::fromLatin1(feed(*device, cmd.toLatin1()));
            QVERIFY(reply.endsWith(QLatin1String("\r\n")));
            QVERIFY2(!parserActsOn(reply), qPrintable(cmd + " -> " + reply));
            // "rror" catches both "Error" and "error". At least one port per command must answer
            // without it.
            if (!reply.contains(QLatin1String("rror")))
                someone = true;
        }
        QVERIFY2(someone, qPrintable(e.file + " " + e.group + " " + e.key));
        ++accepted;
    }
    QVERIFY2(accepted >= 40, qPrintable(QString::number(accepted)));
    // One of the commands sent above has stored 42 as input 1's Brightness.
    QCOMPARE(device->setting(QStringLiteral("in"), 1, QStringLiteral("Brightness")),
             QStringLiteral("42"));
}

void TestMatrixSim::scenesAndReportsToOtherSessions()
{
    auto device = makeDevice();
    QSignalSpy reports(device.get(), &MatrixDevice::report);
    // An empty scene gives an error. Scene 3 is then saved while input 2 goes to all outputs, and
    // it is recalled after CloseAll.
    QCOMPARE(feed(*device, "Recall3."), QByteArray("Error: scene 3 is empty.\r\n"));
    feed(*device, "2All.");
    QCOMPARE(feed(*device, "Save3."), QByteArray("Scene 3 saved.\r\n"));
    feed(*device, "CloseAll.");
    reports.clear();
    // The recall comes from session 7. On the 8-output model it re-sends 8 AV lines, one per
    // output.
    const QByteArray recall = feed(*device, "Recall3.", 7);
    QVERIFY(recall.startsWith("Recall scene 3.\r\nAV:2->1\r\n"));
    QCOMPARE(recall.count("AV:2->"), 8);
    QCOMPARE(device->routeOf(8), 2);
    // The recall raises exactly one report, carrying session 7 and the same bytes that session 7
    // received.
    QCOMPARE(reports.count(), 1);
    QCOMPARE(reports.at(0).at(0).toInt(), 7); // not echoed to the session that asked
    QCOMPARE(reports.at(0).at(1).toByteArray(), recall);
    QCOMPARE(feed(*device, "Clear3."), QByteArray("Scene 3 cleared.\r\n"));
    QVERIFY(!device->hasScene(3));
    // A front panel switch has no session, so its report carries -1.
    device->frontPanelSwitch(4, {1});
    QCOMPARE(reports.last().at(0).toInt(), -1);
    QCOMPARE(reports.last().at(1).toByteArray(), QByteArray("AV:4->1\r\n"));
}

void TestMatrixSim::edidTransfers()
{
    auto device = makeDevice();
    const QByteArray block = MatrixDevice::makeEdid(QStringLiteral("NEW"), true);
    QCOMPARE(feed(*device, "EDIDUpgrade2."), QByteArray("Please send the EDID file\r\n"));
    // The first 128 bytes announce an extension block, so the device waits without replying until
    // the rest arrives.
    QCOMPARE(feed(*device, block.left(128)), QByteArray()); // extension announced: wait
    QCOMPARE(feed(*device, block.mid(128)), QByteArray("EDID of input 2 updated.\r\n"));
    QCOMPARE(device->inputEdid(2), block);

    QByteArray bad = MatrixDevice::makeEdid(QStringLiteral("BAD"), false);
    // Changing byte 20 breaks the checksum of the block without an extension.
    bad[20] = char(bad.at(20) + 1);
    feed(*device, "EDIDUpgrade3.");
    QCOMPARE(feed(*device, bad), QByteArray("EDID checksum error.\r\n"));
    QCOMPARE(feed(*device, "CloseAll."), QByteArray("All Closed.\r\n")); // back to commands

    // The reply to GetOutEDID is the raw EDID bytes of output 4.
    QCOMPARE(feed(*device, "GetOutEDID4."), device->outputEdid(4));
    QCOMPARE(feed(*device, "CopyEDID4To6."),
             QByteArray("EDID copied from output 4 to input 6.\r\n"));
    QCOMPARE(device->inputEdid(6), device->outputEdid(4));
    QVERIFY(feed(*device, "1EDM08.").startsWith("Input 1 uses built-in EDID 4K60-2D-2.0."));
    // The built-in EDID chosen by EDM08 is stored as 256 bytes.
    QCOMPARE(device->inputEdid(1).size(), 256);
}

void TestMatrixSim::ipCardAddresses()
{
    // The input card letters are "af", so slot 1 holds 'a'; the last line shows that slot 1 has no
    // IP card.
    auto device = makeDevice(8, QStringLiteral("af"), QStringLiteral("ae"));
    QCOMPARE(feed(*device, "USER/I/5:0862%;"), QByteArray("IP card 2 ready.\r\n"));
    // Two queries in a row return addresses whose last byte differs by one.
    QCOMPARE(feed(*device, "/VIP1:2."), QByteArray("I\xc0\xa8\x00\x66\r\n", 7));
    QCOMPARE(feed(*device, "/VIP1:2."), QByteArray("I\xc0\xa8\x00\x67\r\n", 7));
    // The four raw address bytes include 0x2e, a point, which must be read as an octet and not as
    // the end of the command.
    feed(*device, QByteArray("USER/I/7:") + QByteArray("\x0a\x00\x00\x2e", 4) + "%;");
    QCOMPARE(device->ipCardAddress(2, 1), QStringLiteral("10.0.0.46")); // '.' as an octet
    feed(*device, "USER/I/5:0862%;");
    feed(*device, "/VIP1:2.");
    QCOMPARE(feed(*device, "/VIP1:2."), QByteArray("I\x0a\x00\x00\x2e\r\n", 7));
    // The USER/O form sets the preview address of output slot 2, which /VIP2 then returns with a
    // "P" prefix.
    feed(*device, QByteArray("USER/O/5:") + QByteArray("\xc0\xa8\x00\x0a", 4) + "%;");
    QCOMPARE(device->previewAddress(2), QStringLiteral("192.168.0.10"));
    QCOMPARE(feed(*device, "/VIP2:2."), QByteArray("P\xc0\xa8\x00\x0a\r\n", 7));
    QVERIFY(feed(*device, "/VIP1:1.").startsWith("Error")); // slot 1 holds no IP card
}

void TestMatrixSim::previewAddressOption_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("slot2");
    QTest::addColumn<QByteArray>("slot4");
    // Without the option, slots 2 and 4 get their own addresses.
    QTest::newRow("default per slot") << QString() << true << QByteArray("\xc0\xa8\x00\xc9", 4)
                                      << QByteArray("\xc0\xa8\x00\xcb", 4);
    QTest::newRow("loopback for all")
        << QStringLiteral("127.0.0.1") << true << QByteArray("\x7f\x00\x00\x01", 4)
        << QByteArray("\x7f\x00\x00\x01", 4);
    // An octet of 300 and an IPv6 address are both rejected, and the error text must name the
    // option.
    QTest::newRow("not an address")
        << QStringLiteral("127.0.0.300") << false << QByteArray() << QByteArray();
    QTest::newRow("IPv6") << QStringLiteral("::1") << false << QByteArray() << QByteArray();
}

void TestMatrixSim::previewAddressOption()
{
    QFETCH(QString, option);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, slot2);
    QFETCH(QByteArray, slot4);

    MatrixDevice device;
    MatrixOptions options;
    options.dataDir = m_folder->filePath(QStringLiteral("data"));
    options.model = 16;
    options.outCards = QStringLiteral("aeae");
    options.previewAddress = option;
    QString error;
    QCOMPARE(device.configure(options, &error), accepted);
    if (!accepted) {
        QVERIFY(error.contains(option));
        return;
    }
    QCOMPARE(feed(device, "/VIP2:2."), QByteArray("P") + slot2 + "\r\n");
    QCOMPARE(feed(device, "/VIP2:4."), QByteArray("P") + slot4 + "\r\n");
    // The console may still set a card's address; the option only sets the start.
    feed(device, QByteArray("USER/O/13:") + QByteArray("\x0a\x00\x00\x05", 4) + "%;");
    QCOMPARE(device.previewAddress(4), QStringLiteral("10.0.0.5"));
    QCOMPARE(feed(device, "/VIP2:2."), QByteArray("P") + slot2 + "\r\n");
}

void TestMatrixSim::nameAndModel()
{
    auto device = makeDevice();
    // The name is sent with each byte shifted by 37 and ends with ';'.
    QCOMPARE(feed(*device, "/#" + encoded("AB", 37) + ";"), QByteArray("Name set.\r\n"));
    QCOMPARE(device->deviceName(), QStringLiteral("AB"));
    feed(*device, "/#" + encoded("\xe9", 37) + ";");
    // The byte 0xe9 becomes the single character U+00E9.
    QCOMPARE(device->deviceName(), QString(QChar(0xe9)));
    // The model text is shifted by 44. After it is accepted, the input list shows four 'a' cards.
    QCOMPARE(feed(*device, "/?NewModel!" + encoded("16x16", 44) + ";"),
             QByteArray("Model set to 16x16.\r\n"));
    QCOMPARE(device->model(), 16);
    QCOMPARE(feed(*device, "/*InCard."), QByteArray("In:aaaa.\r\n"));
    // 12x12 is rejected with an error, and the model stays at 16.
    QVERIFY(feed(*device, "/?NewModel!" + encoded("12x12", 44) + ";").startsWith("Error"));
    QCOMPARE(device->model(), 16);
}

QTEST_GUILESS_MAIN(TestMatrixSim)
#include "tst_matrixsim.moc"
