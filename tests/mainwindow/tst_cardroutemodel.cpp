#include "cardcommands.h"
#include "cardroutemodel.h"
#include "cchelper.h"
#include "devicereplyparser.h"
#include "publicclass.h"
#include "settingskeys.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QRandomGenerator>
#include <QtTest>
#include <functional>
#include <unistd.h>

using RouteMap = QMap<int, int>;
Q_DECLARE_METATYPE(RouteMap)

namespace {
QJsonObject half(const CardRouteModel &model, int id, const char *side)
{
    return model.cardInfo(id).value(QLatin1String(side)).toObject();
}

RouteMap routes(const CardRouteModel &model)
{
    RouteMap map;
    for (int o : model.routedOutputs())
        map.insert(o, model.routeOf(o));
    return map;
}
} // namespace

class TstCardRouteModel : public QObject
{
    Q_OBJECT
private slots:
    void letterTypes_data();
    void letterTypes();
    void loadRebuildsCardTypes();
    void loadWithoutFileOrLetters();
    void malformedFileIsKept();
    void entryWithoutValidIdIsSkipped_data();
    void entryWithoutValidIdIsSkipped();
    void saveRoundTripAndAtomicWrite();
    void setCardInfoWritesAtOnce();
    void setCardValueMergesOneKey();
    void cardCommands_data();
    void cardCommands();
    void routesAndBulkUpdates();
    void routesChangedAnnouncesEveryChange();
    void parser_data();
    void parser();
    void noisyLinesRouteNothing();
    void reportForms_data();
    void reportForms();
    void hostileLinesAreCheap_data();
    void hostileLinesAreCheap();
    void recallPendingPreviewOnlyForPorts_data();
    void recallPendingPreviewOnlyForPorts();
};

void TstCardRouteModel::letterTypes_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<bool>("input");
    QTest::addColumn<QList<int>>("types"); // ports 0..3

    QTest::newRow("HDMI in") << "a" << true << QList<int>{1, 1, 1, 1};
    QTest::newRow("HDMI&SDI in") << "i" << true << QList<int>{11, 11, 12, 12};
    QTest::newRow("HDMI&VGA in") << "k" << true << QList<int>{15, 15, 16, 16};
    QTest::newRow("HDMI&SDI out") << "i" << false << QList<int>{13, 13, 14, 14};
    QTest::newRow("HDMI&VGA out") << "k" << false << QList<int>{17, 17, 18, 18};
    QTest::newRow("4K alias 0") << "0" << true << QList<int>{25, 25, 25, 25};
    QTest::newRow("4K HDBT alias 3 out") << "3" << false << QList<int>{30, 30, 30, 30};
    QTest::newRow("IP in") << "f" << true << QList<int>{159, 159, 159, 159};
    QTest::newRow("IP letter on output") << "f" << false << QList<int>{0, 0, 0, 0};
    QTest::newRow("preview out") << "e" << false << QList<int>{158, 158, 158, 158};
    QTest::newRow("DVI C out") << "r" << false << QList<int>{161, 161, 161, 161};
    QTest::newRow("empty slot") << "*" << true << QList<int>{0, 0, 0, 0};
}

void TstCardRouteModel::letterTypes()
{
    QFETCH(QString, letter);
    QFETCH(bool, input);
    QFETCH(QList<int>, types);
    QList<int> got;
    for (int p = 0; p < 4; ++p)
        got << CardRouteModel::cardTypeForLetter(letter.at(0), p, input);
    QCOMPARE(got, types);
}

void TstCardRouteModel::loadRebuildsCardTypes()
{
    TestProgramFolder folder(false);
    folder.writeFile(CardRouteModel::FileName, R"({"card-list": [
        {"id": 1, "in-card": {"card_type": 5, "name": "Camera"}, "out-card": {"name": "Wall"}},
        {"id": 20, "in-card": {"card_type": 3, "brightness": 40}},
        {"in-card": {"name": "no id"}}
    ]})");
    CardRouteModel model;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("card entry without a valid port index skipped"));
    model.load("ai", "*e");
    // The stored type is replaced from the letters; other keys stay.
    QCOMPARE(half(model, 1, "in-card").value("card_type").toInt(), 1);
    QCOMPARE(half(model, 1, "in-card").value("name").toString(), QString("Camera"));
    QCOMPARE(half(model, 1, "out-card").value("name").toString(), QString("Wall"));
    QCOMPARE(half(model, 1, "out-card").value("card_type").toInt(), 0);
    QCOMPARE(half(model, 6, "in-card").value("card_type").toInt(), 12);
    QCOMPARE(half(model, 5, "out-card").value("card_type").toInt(), 158);
    // Beyond the letter lists: type 0, other keys kept.
    QCOMPARE(half(model, 20, "in-card").value("card_type").toInt(), 0);
    QCOMPARE(half(model, 20, "in-card").value("brightness").toInt(), 40);
    // A card without id names no port: it is not read as port 0.
    QCOMPARE(half(model, 0, "in-card"), (QJsonObject{{"card_type", 1}}));
    QCOMPARE(model.cardCount(), 9); // ports 0-7 and 20
    QCOMPARE(CardRouteModel::previewCardCount("*e*e"), 2);
}

void TstCardRouteModel::loadWithoutFileOrLetters()
{
    TestProgramFolder folder(false);
    CardRouteModel model;
    model.load(QString(), QString());
    QCOMPARE(model.cardCount(), 0);
    QVERIFY(model.cardInfo(7).isEmpty());
    QCOMPARE(model.cardCount(), 0);
    QVERIFY(!model.setCardInfo(-1, QJsonObject{{"id", -1}}));
    QCOMPARE(model.cardCount(), 0);
}

void TstCardRouteModel::malformedFileIsKept()
{
    TestProgramFolder folder(false);
    const QByteArray broken = R"({"card-list": [ {"id": 1, )";
    folder.writeFile(CardRouteModel::FileName, broken);
    CardRouteModel model;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("card file cannot be read"));
    model.load("a", "");
    QVERIFY(model.loadFoundMalformedFile());
    QCOMPARE(model.cardCount(), 4);
    QFile kept(folder.filePath(QString(CardRouteModel::FileName) + ".bad"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), broken);
}

void TstCardRouteModel::entryWithoutValidIdIsSkipped_data()
{
    QTest::addColumn<QByteArray>("entry"); // a card-list element after port 0's

    QTest::newRow("missing id") << QByteArray(R"({"in-card": {"name": "stray"}})");
    QTest::newRow("id as text") << QByteArray(R"({"id": "5", "in-card": {"name": "stray"}})");
    QTest::newRow("id zero as text") << QByteArray(R"({"id": "0", "in-card": {"name": "stray"}})");
    QTest::newRow("id null") << QByteArray(R"({"id": null, "in-card": {"name": "stray"}})");
    QTest::newRow("id not whole") << QByteArray(R"({"id": 0.5, "in-card": {"name": "stray"}})");
    QTest::newRow("id out of range") << QByteArray(R"({"id": 256, "in-card": {"name": "stray"}})");
    QTest::newRow("id far out of range")
        << QByteArray(R"({"id": 4294967296, "in-card": {"name": "stray"}})");
    QTest::newRow("id negative") << QByteArray(R"({"id": -1, "in-card": {"name": "stray"}})");
    QTest::newRow("not an object") << QByteArray(R"("card")");
}

void TstCardRouteModel::entryWithoutValidIdIsSkipped()
{
    QFETCH(QByteArray, entry);
    TestProgramFolder folder(false);
    folder.writeFile(CardRouteModel::FileName,
                     R"({"card-list": [
        {"id": 0, "in-card": {"name": "Studio", "audio": 2}, "out-card": {"name": "Wall"}},
        )" + entry + R"(,
        {"id": 255, "in-card": {"name": "Last"}}
    ]})");
    const QJsonObject studio{{"card_type", 1}, {"name", "Studio"}, {"audio", 2}};

    CardRouteModel model;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("card entry without a valid port index skipped"));
    model.load("a", "");
    QCOMPARE(half(model, 0, "in-card"), studio);
    QCOMPARE(half(model, 0, "out-card").value("name").toString(), QString("Wall"));
    QCOMPARE(half(model, 255, "in-card").value("name").toString(), QString("Last"));
    QCOMPARE(model.cardCount(), 5); // ports 0-3 and 255, nothing for the stray entry
    for (int id : model.cardIds())
        QVERIFY2(half(model, id, "in-card").value("name").toString() != "stray",
                 qPrintable(QString::number(id)));

    // Saved and read again, port 0 keeps its record.
    QVERIFY(model.save());
    CardRouteModel reread;
    reread.load("a", "");
    QCOMPARE(half(reread, 0, "in-card"), studio);
    QCOMPARE(reread.cardCount(), 5);
}

void TstCardRouteModel::saveRoundTripAndAtomicWrite()
{
    TestProgramFolder folder(false);
    QVERIFY(QDir().mkpath(folder.filePath("data")));
    CardRouteModel model;
    model.load("a", "e");
    QJsonObject card = model.cardInfo(2);
    QJsonObject in = card.value("in-card").toObject();
    in.insert("name", "Studio");
    card.insert("in-card", in);
    QVERIFY(model.setCardInfo(2, card));

    QFile file(folder.filePath(CardRouteModel::FileName));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    file.close();
    const QJsonArray list = QJsonDocument::fromJson(first).object().value("card-list").toArray();
    QCOMPARE(list.size(), 4);
    for (int i = 0; i < list.size(); ++i)
        QCOMPARE(list.at(i).toObject().value("id").toInt(), i);
    QVERIFY(first.contains("\n    ")); // indented form

    // Loading and saving an unchanged file gives the same bytes.
    CardRouteModel again;
    again.load("a", "e");
    QCOMPARE(again.cardInfo(2).value("in-card").toObject().value("name").toString(),
             QString("Studio"));
    QVERIFY(again.save());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), first);
    file.close();

    // An unwritable folder: saving fails and the last good file stays whole.
    if (geteuid() != 0) {
        QFile::setPermissions(folder.filePath("data"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(!again.save());
        QFile::setPermissions(folder.filePath("data"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), first);
    }
}

void TstCardRouteModel::setCardInfoWritesAtOnce()
{
    TestProgramFolder folder(false);
    QVERIFY(QDir().mkpath(folder.filePath("data")));
    CardRouteModel model;
    model.load("", "");
    QVERIFY(!QFile::exists(folder.filePath(CardRouteModel::FileName)));
    QVERIFY(model.setCardInfo(9, QJsonObject{{"in-card", QJsonObject{{"ip", "10.0.0.9"}}}}));
    CardRouteModel reread;
    reread.load("", "");
    QCOMPARE(reread.cardInfo(9).value("in-card").toObject().value("ip").toString(),
             QString("10.0.0.9"));
}

void TstCardRouteModel::setCardValueMergesOneKey()
{
    TestProgramFolder folder(false);
    QVERIFY(QDir().mkpath(folder.filePath("data")));
    CardRouteModel model;
    model.load("a", "e");
    QVERIFY(model.setCardInfo(1, QJsonObject{{"in-card", QJsonObject{{"card_type", 1}, {"name", "Cam"}}},
                                             {"out-card", QJsonObject{{"card_type", 45}}}}));
    // One page renames the input, another then stores its address: each key
    // is merged into the card as it stands, so neither loses the other's.
    QVERIFY(model.setCardValue(1, "in-card", "name", "Desk"));
    QVERIFY(model.setCardValue(1, "in-card", "ip", "10.0.0.7"));
    QCOMPARE(half(model, 1, "in-card"),
             (QJsonObject{{"card_type", 1}, {"name", "Desk"}, {"ip", "10.0.0.7"}}));
    QCOMPARE(half(model, 1, "out-card"), (QJsonObject{{"card_type", 45}}));
    // A half the card lacks is made; a port without a card gets one.
    QVERIFY(model.setCardValue(7, "out-card", "preview-Ip", "10.0.0.8"));
    QCOMPARE(half(model, 7, "out-card").value("preview-Ip").toString(), QString("10.0.0.8"));
    QVERIFY(!model.setCardValue(-1, "in-card", "name", "x"));
    QVERIFY(!model.hasCard(-1));
    // Saved at once.
    CardRouteModel reread;
    reread.load("a", "e");
    QCOMPARE(half(reread, 1, "in-card").value("name").toString(), QString("Desk"));
    QCOMPARE(half(reread, 1, "in-card").value("ip").toString(), QString("10.0.0.7"));
}

void TstCardRouteModel::cardCommands_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("address");
    QTest::newRow("address") << QByteArray("\x01\x0a\x00\x00\x07", 5) << "10.0.0.7";
    QTest::newRow("high octets") << QByteArray("\x02\xc0\xa8\xff\xfe", 5) << "192.168.255.254";
    QTest::newRow("line end after") << QByteArray("P\xc0\xa8\x00\xc8\r\n", 7) << "192.168.0.200";
    QTest::newRow("newline after") << QByteArray("P\x0a\x00\x00\x0a\n", 6) << "10.0.0.10";
    QTest::newRow("carriage return after") << QByteArray("I\x7f\x00\x00\x01\r", 6) << "127.0.0.1";
    QTest::newRow("extra byte") << QByteArray("\x02\xc0\xa8\xff\xfe\x00", 6) << QString();
    QTest::newRow("extra bytes before the line end")
        << QByteArray("P\xc0\xa8\x00\xc8xy\r\n", 9) << QString();
    QTest::newRow("two line ends") << QByteArray("P\xc0\xa8\x00\xc8\r\n\r\n", 9) << QString();
    QTest::newRow("text reply") << QByteArray("Error: no IP card in slot 1.\r\n") << QString();
    QTest::newRow("report before the address")
        << QByteArray("AV:1->2\r\nP\xc0\xa8\x00\xc8\r\n", 16) << QString();
    QTest::newRow("short") << QByteArray("\x01\x0a\x00\x00", 4) << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TstCardRouteModel::cardCommands()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, address);
    QCOMPARE(CardCommands::addressFromReply(reply), address);
    using CardCommands::Side;
    QCOMPARE(CardCommands::selectSlot(Side::Input, 2), QString("USER/I/9:0863%;"));
    QCOMPARE(CardCommands::selectSlot(Side::Output, 0), QString("USER/O/1:0861%;"));
    QCOMPARE(CardCommands::portPrefix(Side::Input, 10), QString("USER/I/11:"));
    QCOMPARE(CardCommands::portPrefix(Side::Output, 3), QString("USER/O/4:"));
}

void TstCardRouteModel::routesAndBulkUpdates()
{
    CardRouteModel model;
    QCOMPARE(model.routeOf(3), -1);
    for (int o = 0; o < 8; ++o)
        model.setRoute(o, 7 - o);
    model.setRoute(-1, 2);
    QCOMPARE(model.routedOutputs().size(), 8);
    model.setRoute(2, 5);
    QCOMPARE(model.outputsOfInput(5), QList<int>({2}));
    QVERIFY(model.updateRoutes(3, 0, 0));
    for (int o = 0; o < 8; ++o)
        QCOMPARE(model.routeOf(o), o);
    QCOMPARE(model.routeOf(8), -1);           // no entry is created
    QVERIFY(model.updateRoutes(2, 4, 0));
    QCOMPARE(model.outputsOfInput(3).size(), 8);
    QVERIFY(model.updateRoutes(1, 0, 0));
    QCOMPARE(model.outputsOfInput(-1).size(), 8);
    QVERIFY(model.updateRoutes(0, 6, 2));
    QCOMPARE(model.routeOf(1), 5);
    QVERIFY(!model.updateRoutes(9, 1, 1));
}

void TstCardRouteModel::routesChangedAnnouncesEveryChange()
{
    CardRouteModel model;
    QSignalSpy changed(&model, &CardRouteModel::routesChanged);
    // Each step: what it does, and whether the route map changed.
    const QList<QPair<std::function<void()>, bool>> steps{
        {[&] { model.setRoute(0, 3); }, true},
        {[&] { model.setRoute(0, 3); }, false}, // the same route again
        {[&] { model.setRoute(-1, 3); }, false},
        {[&] { model.setRoute(1, 1); }, true},
        {[&] { model.updateRoutes(3, 0, 0); }, true}, // all through: 0->0 changes
        {[&] { model.updateRoutes(3, 0, 0); }, false},
        {[&] { model.updateRoutes(2, 2, 0); }, true},
        {[&] { model.updateRoutes(0, 5, 2); }, true},
        {[&] { model.updateRoutes(0, 5, 9); }, false}, // output without entry
        {[&] { model.updateRoutes(1, 0, 0); }, true},
        {[&] { model.updateRoutes(7, 1, 1); }, false},
        {[&] { model.clearRoutes(); }, true},
        {[&] { model.clearRoutes(); }, false},
        // A batch announces many changes once, at the end of the outermost.
        {[&] {
             CardRouteModel::RouteBatch outer(model);
             for (int o = 0; o < 160; ++o)
                 model.setRoute(o, 4);
             CardRouteModel::RouteBatch inner(model);
             model.clearRoutes();
             model.setRoute(0, 2);
         },
         true},
        {[&] {
             CardRouteModel::RouteBatch batch(model);
             model.setRoute(0, 2);
         },
         false},
    };
    for (int i = 0; i < steps.size(); ++i) {
        changed.clear();
        steps.at(i).first();
        QVERIFY2(changed.count() == (steps.at(i).second ? 1 : 0), qPrintable(QString::number(i)));
    }
}

void TstCardRouteModel::parser_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<RouteMap>("before");
    QTest::addColumn<RouteMap>("after");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<int>("statusQueries");
    QTest::addColumn<int>("storedScene"); // CurrentSencce afterwards, -1 none

    const RouteMap four{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    QTest::newRow("Closed. without number closes all") << "Closed." << four
        << RouteMap{{0, -1}, {1, -1}, {2, -1}, {3, -1}} << 1 << 0 << -1;
    QTest::newRow("Closed. with number") << "Out 3 Closed." << four
        << RouteMap{{0, 0}, {1, 1}, {2, -2}, {3, 3}} << 1 << 0 << -1;
    // The close report at the line's end, but the number before "Closed."
    // follows neither "Out" nor the line's start: it may hold what came
    // before. Nothing is closed; the routing is read again.
    QTest::newRow("Closed. and A: is a doubtful close") << "A:1->2 Closed." << four << four << 0
                                                         << 1 << -1;
    QTest::newRow("A:3->0 sets no route") << "A:3->0" << four << four << 1 << 0 << -1;
    QTest::newRow("AV:3->7") << "AV:3->7" << four
        << RouteMap{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {6, 2}} << 1 << 0 << -1;
    QTest::newRow("V:12->1") << "  V:12->1\r\n" << four
        << RouteMap{{0, 11}, {1, 1}, {2, 2}, {3, 3}} << 1 << 0 << -1;
    // One refresh for the whole list.
    QTest::newRow("status list") << "1V 3 4 5" << RouteMap{}
        << RouteMap{{2, 0}, {3, 0}, {4, 0}} << 1 << 0 << -1;
    QTest::newRow("status list with A") << "2A 1" << RouteMap{} << RouteMap{{0, 1}} << 1 << 0 << -1;
    QTest::newRow("Recall 4 stores the scene") << "Recall 4 OK" << four << four << 0 << 1 << 4;
    QTest::newRow("Recall 12 only queries") << "Recall 12" << four << four << 0 << 1 << -1;
    QTest::newRow("Recall without number") << "Recall" << four << four << 0 << 0 << -1;
    QTest::newRow("To All") << "3 To All" << four
        << RouteMap{{0, 2}, {1, 2}, {2, 2}, {3, 2}} << 1 << 0 << -1;
    // Something went to every output, but the matrix did not say what.
    QTest::newRow("To All without number") << "To All" << four << four << 0 << 1 << -1;
    QTest::newRow("All Through.") << "All Through." << RouteMap{{0, 5}, {1, -1}}
        << RouteMap{{0, 0}, {1, 1}} << 1 << 0 << -1;
    QTest::newRow("Open.") << "Open." << four << four << 0 << 1 << -1;
    QTest::newRow("Factory Default") << "Factory Default" << RouteMap{{0, 5}, {1, -1}}
        << RouteMap{{0, 0}, {1, 1}} << 1 << 0 << -1;
    QTest::newRow("unknown line") << "Hello 12" << four << four << 0 << 0 << -1;
    // Reports count only when the whole line has their form: a noisy line
    // that merely holds a piece of one routes nothing. When it ends in one,
    // the report may have been lost in it: the routing is read again.
    QTest::newRow("status list with a closing point") << "1V 3,4, 5." << RouteMap{}
        << RouteMap{{2, 0}, {3, 0}, {4, 0}} << 1 << 0 << -1;
    QTest::newRow("AV report with blanks and a point") << "AV: 3 -> 7 ." << four
        << RouteMap{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {6, 2}} << 1 << 0 << -1;
    QTest::newRow("noise before a status list") << "\x7f#k1V 3 4" << four << four << 0 << 1 << -1;
    QTest::newRow("noise after a status list") << "1V 3 4 q\x01" << four << four << 0 << 0 << -1;
    QTest::newRow("number and V inside noise") << "x9;2V 1$%" << four << four << 0 << 0 << -1;
    QTest::newRow("status list without outputs") << "2V" << four << four << 0 << 0 << -1;
    QTest::newRow("noise before a switch report") << "zz AV:3->7" << four << four << 0 << 1 << -1;
    QTest::newRow("noise after a switch report") << "AV:3->7 ~q" << four << four << 0 << 0 << -1;
    QTest::newRow("switch report with two arrows") << "V:1->2->3" << four << four << 0 << 0 << -1;
    QTest::newRow("lower-case v is no status") << "1v 3" << four << four << 0 << 0 << -1;

    // Numbers that name no port of the 16 x 16 matrix under test are ignored,
    // whatever their size or sign.
    // A signed number is not the report's form: the line reports nothing.
    QTest::newRow("AV: input INT_MIN") << "AV:-2147483648->1" << four << four << 0 << 0 << -1;
    QTest::newRow("AV: input beyond int") << "AV:2147483648->1" << four << four << 1 << 0 << -1;
    QTest::newRow("AV: input INT_MAX") << "AV:2147483647->2" << four << four << 1 << 0 << -1;
    QTest::newRow("AV: output INT_MIN") << "AV:1->-2147483648" << four << four << 0 << 0 << -1;
    QTest::newRow("AV: negative output") << "V:2->-3" << four << four << 0 << 0 << -1;
    QTest::newRow("AV: input 0") << "AV:0->2" << four << four << 1 << 0 << -1;
    QTest::newRow("AV: input beyond the model") << "AV:17->1" << four << four << 1 << 0 << -1;
    QTest::newRow("AV: output beyond 256") << "AV:1->257" << four << four << 1 << 0 << -1;
    QTest::newRow("AV: last port of the model") << "AV:16->16" << four
        << RouteMap{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {15, 15}} << 1 << 0 << -1;
    QTest::newRow("Closed. beyond the model") << "Out 17 Closed." << four << four << 1 << 0 << -1;
    QTest::newRow("Closed. beyond int") << "Out 99999999999 Closed." << four << four << 1 << 0
                                        << -1;
    QTest::newRow("To All beyond the model") << "300 To All" << four << four << 0 << 0 << -1;
    QTest::newRow("status list input beyond the model") << "17V 1 2" << four << four << 0 << 0
                                                        << -1;
    QTest::newRow("status list skips outside outputs") << "1V 3 17 99999999999 0 4" << RouteMap{}
        << RouteMap{{2, 0}, {3, 0}} << 1 << 0 << -1;
    // A long status line, near the longest read as a report: routed once
    // each, refreshed once.
    QString longLine = QStringLiteral("2V");
    for (int i = 0; i < 500; ++i)
        longLine += QStringLiteral(" %1").arg(i % 20);
    longLine += QStringLiteral(" ") + QString(400, QLatin1Char('9'));
    QVERIFY(longLine.size() <= DeviceReplyParser::maxReportChars());
    RouteMap allToTwo;
    for (int o = 0; o < 16; ++o)
        allToTwo.insert(o, 1);
    QTest::newRow("long status line") << longLine << RouteMap{} << allToTwo << 1 << 0 << -1;
    // A status list of the largest matrix, its outputs apart by a comma and
    // blanks: read whole (the outputs beyond this model are skipped).
    QString largest = QStringLiteral("1AV");
    for (int o = 1; o <= 256; ++o)
        largest += QStringLiteral(",   %1").arg(o);
    largest += QLatin1Char('.');
    QVERIFY(largest.size() <= DeviceReplyParser::maxReportChars());
    RouteMap allToOne;
    for (int o = 0; o < 16; ++o)
        allToOne.insert(o, 0);
    QTest::newRow("status list of the largest matrix") << largest << RouteMap{} << allToOne << 1
                                                       << 0 << -1;
    // Longer than any report (about 300 KB): no report, and nothing to doubt.
    QString overlong = QStringLiteral("2V");
    for (int i = 0; i < 50000; ++i)
        overlong += QStringLiteral(" %1").arg(i % 20);
    overlong += QStringLiteral(" ") + QString(5000, QLatin1Char('9'));
    QTest::newRow("overlong status line") << overlong << RouteMap{} << RouteMap{} << 0 << 0 << -1;
    // Longer than any report, ending in one: the report may be real, its
    // line cut into noise; the routing is read again.
    QTest::newRow("overlong line ending in a switch report")
        << QString(3000, QLatin1Char('#')) + QStringLiteral("AV:3->7") << four << four << 0 << 1
        << -1;
}

// A line full of noise (random bytes, as a bad serial line delivers them)
// holds numbers followed by "A" or "V" now and then; none of it is a report.
void TstCardRouteModel::noisyLinesRouteNothing()
{
    TestProgramFolder folder(false);
    QVERIFY(QDir().mkpath(folder.filePath("data")));
    VortanHelper::Device_Type = 16;
    CardRouteModel model;
    RouteMap before;
    for (int o = 0; o < 16; ++o) {
        model.setRoute(o, o);
        before.insert(o, o);
    }
    int refreshed = 0, queried = 0;
    DeviceReplyParser parser(model, {[&] { ++refreshed; }, [&] { ++queried; }, [] { return false; },
                                     [](int, int) {}, nullptr, nullptr});
    QSignalSpy announced(&model, &CardRouteModel::routesChanged);
    // One second of a 1 MB/s noisy line; digits, "A" and "V" weighted up so
    // that report-like pieces are common.
    QRandomGenerator random(20261213);
    const QByteArray alphabet("0123456789AV ,.>-:");
    QByteArray noise;
    noise.reserve(1 << 20);
    for (int i = 0; i < (1 << 20); ++i)
        noise.append(random.bounded(2) ? alphabet.at(random.bounded(alphabet.size()))
                                       : char(random.bounded(256)));
    int lines = 0;
    for (const QByteArray &line : noise.split('\n')) {
        // What the link hands on: no "Closed.", recall or other token lines.
        const QString text = QString::fromLocal8Bit(line).trimmed();
        if (text.contains("Closed.") || text.contains("Recall") || text.contains("To All") ||
            text.contains("Through.") || text.contains("Open.") || text.contains("Factory"))
            continue;
        parser.handle(text);
        ++lines;
    }
    QVERIFY(lines > 1000);
    QCOMPARE(routes(model), before);
    QCOMPARE(announced.count(), 0);
    QCOMPARE(refreshed, 0);
}

// The reports found by a token ("Closed.", "Recall", "To All") take their
// number from their own form at the end of the line, wherever noise or a cut
// line put other digits before it; a line that merely holds the words is no
// report, for the parser and for the link alike.
void TstCardRouteModel::reportForms_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind"); // DeviceReplyParser::Kind
    QTest::addColumn<RouteMap>("after");
    QTest::addColumn<int>("statusQueries");
    QTest::addColumn<int>("storedScene"); // -1 none

    using K = DeviceReplyParser::Kind;
    const RouteMap four{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    const auto all = [](int input) {
        RouteMap map;
        for (int o = 0; o < 4; ++o)
            map.insert(o, input);
        return map;
    };
    const auto closed = [&](int index) {
        RouteMap map = four;
        map[index] = -2;
        return map;
    };

    // To All: the number that starts the line, directly before " To All".
    // Text before it may have lent it digits ("z1" then "2 To All." reads
    // "z12 To All."), and without a number the input is not named: the
    // routing is read again instead (a status query), and no route changes.
    QTest::newRow("To All, the matrix's form") << "2 To All." << int(K::ToAll) << all(1) << 0 << -1;
    QTest::newRow("To All with blanks") << " 2  To All . " << int(K::ToAll) << all(1) << 0 << -1;
    QTest::newRow("To All after noise ending in a digit") << "z12 To All." << int(K::ToAll)
                                                         << four << 1 << -1;
    QTest::newRow("To All after a cut line") << "zz3q2 To All." << int(K::ToAll) << four << 1
                                            << -1;
    QTest::newRow("To All after words") << "In 12 To All" << int(K::ToAll) << four << 1 << -1;
    QTest::newRow("To All, no number before it") << "zz3q To All." << int(K::ToAll) << four << 1
                                                << -1;
    QTest::newRow("To All inside other text") << "Set 3 To All outputs" << int(K::None) << four
                                              << 0 << -1;
    QTest::newRow("To All, number after it") << "To All 3" << int(K::None) << four << 0 << -1;
    QTest::newRow("To All beyond the model") << "300 To All." << int(K::ToAll) << four << 0 << -1;
    QTest::newRow("To Allow") << "3 To Allow." << int(K::None) << four << 0 << -1;

    // Closed.: the output directly before it; without one, all outputs.
    QTest::newRow("Closed., the matrix's form") << "Out3 Closed." << int(K::Closed) << closed(2)
                                                << 0 << -1;
    QTest::newRow("Closed. with blanks") << "Out 3 Closed ." << int(K::Closed) << closed(2) << 0
                                         << -1;
    QTest::newRow("Closed. after a cut line") << "zz3qOut4 Closed." << int(K::Closed) << closed(3)
                                              << 0 << -1;
    QTest::newRow("Closed. after noise ending in a digit")
        << "z1Out2 Closed." << int(K::Closed) << closed(1) << 0 << -1;
    QTest::newRow("Closed. with the long word") << "Output 3 Closed." << int(K::Closed) << closed(2)
                                                << 0 << -1;
    QTest::newRow("Closed. with only a number") << "3 Closed." << int(K::Closed) << closed(2) << 0
                                                << -1;
    // Neither "Out" nor the line's start before the number: it may hold
    // digits of what came before ("z1" then "3 Closed.").
    QTest::newRow("Closed. after other text") << "z13 Closed." << int(K::Closed) << four << 1
                                              << -1;
    QTest::newRow("all closed, the matrix's form") << "All Closed." << int(K::Closed) << all(-1)
                                                   << 0 << -1;
    QTest::newRow("all closed after a cut line") << "zz3qAll Closed." << int(K::Closed) << all(-1)
                                                 << 0 << -1;
    QTest::newRow("Closed. inside other text") << "Out 3 Closed. Retry 4" << int(K::None) << four
                                               << 0 << -1;
    QTest::newRow("Closed. with a number elsewhere") << "Output 3 is Closed." << int(K::None)
                                                     << four << 0 << -1;
    QTest::newRow("Closed. inside a word") << "NotClosed." << int(K::None) << four << 0 << -1;

    // Recall: the scene after the word.
    QTest::newRow("Recall, the matrix's form") << "Recall scene 4." << int(K::Recall) << four << 1
                                               << 4;
    QTest::newRow("Recall From F1") << "Recall From F1" << int(K::Recall) << four << 1 << 1;
    QTest::newRow("Recall after a cut line") << "zz3qRecall scene 4." << int(K::Recall) << four
                                             << 1 << 4;
    QTest::newRow("Recall without a scene") << "Recall done." << int(K::Recall) << four << 0 << -1;
    QTest::newRow("Recall inside a word") << "Recalled 3 items" << int(K::None) << four << 0 << -1;
    QTest::newRow("Recall with two numbers") << "Recall 3 of 7" << int(K::None) << four << 0 << -1;

    // A switch report or a status list at the end of a noisy line is no
    // report, but it may have been one: the routing is read again.
    QTest::newRow("switch report after noise") << "z1AV:2->3" << int(K::None) << four << 1 << -1;
    QTest::newRow("status list after noise") << "z11V 2 3." << int(K::None) << four << 1 << -1;
    QTest::newRow("switch report inside noise") << "z1AV:2->3 q" << int(K::None) << four << 0
                                                << -1;

    // Lines of the reply forms the console asks for are no reports.
    QTest::newRow("card list") << "Ot:abze." << int(K::None) << four << 0 << -1;
    QTest::newRow("version") << "Back panel version V2.05" << int(K::None) << four << 0 << -1;
    QTest::newRow("card value answer") << "Input 5 Brightness 70 done." << int(K::None) << four
                                       << 0 << -1;
}

void TstCardRouteModel::reportForms()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(RouteMap, after);
    QFETCH(int, statusQueries);
    QFETCH(int, storedScene);

    QCOMPARE(int(DeviceReplyParser::kindOf(line)), kind);
    // What the link tells reports from answers by: the same line as it
    // arrives, line end included.
    QCOMPARE(DeviceReplyParser::isReportLine(line.toLatin1() + "\r\n"),
             kind != int(DeviceReplyParser::Kind::None));

    TestProgramFolder folder(false);
    QVERIFY(QDir().mkpath(folder.filePath("data")));
    VortanHelper::Device_Type = 16;
    CardRouteModel model;
    for (int o = 0; o < 4; ++o)
        model.setRoute(o, o);
    int queried = 0;
    DeviceReplyParser parser(
        model, {[] {}, [&] { ++queried; }, [] { return false; }, [](int, int) {}, nullptr, nullptr});
    parser.handle(line);
    QCOMPARE(routes(model), after);
    QCOMPARE(queried, statusQueries);
    QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
    QCOMPARE(settings.value(SettingsKeys::Client::CurrentScene, -1).toInt(), storedScene);
}

// Lines built to make a pattern matcher backtrack, each read by the link's
// report filter and by the parser: every one costs about what reading it
// costs, far below a millisecond, whatever forms it almost has.
void TstCardRouteModel::hostileLinesAreCheap_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind"); // -1: not checked

    using K = DeviceReplyParser::Kind;
    const auto repeated = [](const char *piece, int times) {
        return QString::fromLatin1(piece).repeated(times);
    };
    QTest::newRow("recalls, then two numbers (4 005 bytes with the line end)")
        << repeated("Recall. ", 500) + "1 1" << int(K::None);
    QTest::newRow("recalls, then two numbers, within the length of a report")
        << repeated("Recall. ", 255) + "1 1" << int(K::None);
    QTest::newRow("recalls with numbers") << repeated("Recall1 ", 255) << int(K::Recall);
    QTest::newRow("recalls, then one number") << repeated("Recall ", 290) + "7" << int(K::Recall);
    QTest::newRow("numbers, then To All") << repeated("1 ", 1000) + "To All" << int(K::ToAll);
    QTest::newRow("To All again and again") << repeated(" To All", 290) + "." << int(K::ToAll);
    QTest::newRow("Closed run together") << repeated("Closed", 340) + "." << int(K::None);
    QTest::newRow("closes, then a point") << repeated("9 Closed ", 220) + "." << int(K::Closed);
    QTest::newRow("all closed again and again") << repeated("All Closed", 200) << int(K::None);
    QTest::newRow("switch openings") << repeated("AV:1->", 340) << int(K::None);
    QTest::newRow("switch reports run together") << repeated("AV:1->2", 290) << int(K::None);
    QTest::newRow("status list, then noise") << "1V" + repeated(" 1", 1020) + " x" << int(K::None);
    QTest::newRow("digits, then V") << QString(2047, QLatin1Char('9')) + "V" << int(K::None);
    QTest::newRow("blanks inside a switch report")
        << "AV:" + QString(1000, QLatin1Char(' ')) + "1" + QString(1000, QLatin1Char(' ')) + "x"
        << int(K::None);
    QTest::newRow("a megabyte of recalls") << repeated("Recall. ", 1 << 17) + "1 1" << int(K::None);
    // Pieces of every form, shuffled.
    const QStringList pieces{"Recall", " To All", "Closed", ".", "AV:", "->", "1", "22", " ",
                             ",", "V", "A", "Out", "All", "Open", "z"};
    QRandomGenerator random(4005);
    for (int row = 0; row < 4; ++row) {
        QString mixed;
        while (mixed.size() < 2000)
            mixed += pieces.at(random.bounded(pieces.size()));
        QTest::newRow(qPrintable(QStringLiteral("shuffled pieces %1").arg(row))) << mixed << -1;
    }
}

void TstCardRouteModel::hostileLinesAreCheap()
{
    QFETCH(QString, line);
    QFETCH(int, kind);

    TestProgramFolder folder(false);
    QVERIFY(QDir().mkpath(folder.filePath("data")));
    VortanHelper::Device_Type = 16;
    CardRouteModel model;
    for (int o = 0; o < 16; ++o)
        model.setRoute(o, o);
    DeviceReplyParser parser(
        model, {[] {}, [] {}, [] { return false; }, [](int, int) {}, [](int) {}, [] {}});
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (kind >= 0)
        QCOMPARE(int(DeviceReplyParser::kindOf(line)), kind);

    // The best of a few rounds: what the line costs, not what the machine
    // was doing meanwhile.
    qint64 best = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        DeviceReplyParser::isReportLine(bytes);
        parser.handle(CCHelper::replyText(bytes));
        best = qMin(best, clock.nsecsElapsed());
    }
    // Reading it at all (the link's text of the bytes, once) for scale.
    QElapsedTimer clock;
    clock.start();
    const QString text = CCHelper::replyText(bytes);
    const qint64 reading = clock.nsecsElapsed();
    QVERIFY(!text.isEmpty());
    // A few microseconds in fact; the bound leaves room for a busy machine.
    QVERIFY2(best < 2'000'000 + 4 * reading,
             qPrintable(QStringLiteral("%1 characters: %2 us to classify and handle, %3 us to read")
                            .arg(line.size())
                            .arg(best / 1000)
                            .arg(reading / 1000)));
}

void TstCardRouteModel::parser()
{
    QFETCH(QString, line);
    QFETCH(RouteMap, before);
    QFETCH(RouteMap, after);
    QFETCH(int, refreshes);
    QFETCH(int, statusQueries);
    QFETCH(int, storedScene);

    TestProgramFolder folder(false);
    QVERIFY(QDir().mkpath(folder.filePath("data")));
    VortanHelper::Device_Type = 16;
    CardRouteModel model;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        model.setRoute(it.key(), it.value());
    int refreshed = 0, queried = 0;
    DeviceReplyParser parser(model, {[&] { ++refreshed; }, [&] { ++queried; }, [] { return false; },
                                     [](int, int) {}, nullptr, nullptr});
    QSignalSpy announced(&model, &CardRouteModel::routesChanged);
    parser.handle(line);
    QCOMPARE(routes(model), after);
    QCOMPARE(refreshed, refreshes);
    // The views hear of a line's changes once, however many routes it holds.
    QCOMPARE(announced.count(), after == before ? 0 : 1);
    QCOMPARE(queried, statusQueries);
    QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
    QCOMPARE(settings.value(SettingsKeys::Client::CurrentScene, -1).toInt(), storedScene);
}

void TstCardRouteModel::recallPendingPreviewOnlyForPorts_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QList<int>>("preview"); // input, output handed on; empty: none
    QTest::newRow("preview output") << "AV:3->1" << QList<int>{3, 1};
    QTest::newRow("input INT_MIN") << "AV:-2147483648->1" << QList<int>{};
    QTest::newRow("output INT_MIN") << "AV:3->-2147483648" << QList<int>{};
    QTest::newRow("output 0") << "AV:3->0" << QList<int>{};
    QTest::newRow("output beyond the model") << "AV:3->9" << QList<int>{};
}

void TstCardRouteModel::recallPendingPreviewOnlyForPorts()
{
    // While a scene recall is pending, a switch report onto a preview output
    // points that preview at the input; only real ports get that far.
    QFETCH(QString, line);
    QFETCH(QList<int>, preview);
    TestProgramFolder folder(false);
    QVERIFY(QDir().mkpath(folder.filePath("data")));
    VortanHelper::Device_Type = 8;
    CardRouteModel model;
    for (int id : {0, 8}) {
        QJsonObject out{{"card_type", int(PublicClass::eCARD_TYPE_Preview_O)}};
        model.setCardInfo(id, QJsonObject{{"id", id}, {"out-card", out}});
    }
    QList<int> seen;
    const auto pointPreview = [&](int in, int out) { seen = {in, out}; };
    DeviceReplyParser parser(model, {[] {}, [] {}, [] { return true; }, pointPreview, nullptr, nullptr});
    parser.handle(line);
    QCOMPARE(seen, preview);
}

QTEST_GUILESS_MAIN(TstCardRouteModel)
#include "tst_cardroutemodel.moc"
