/*
 * Checks the wire format of the decoder link. Request and reply heads are compared byte for byte
 * with golden hex and decoded back. Protobuf bodies are serialized and parsed against hand-written
 * protobuf encodings. The raw upgrade, layout and view-mode bodies are built and parsed. The test
 * also covers the reply timeout chosen per op/sub pair and the text rules that make the simulated
 * server fail. Each data-driven slot reads rows from its `_data` twin, which QTest runs first.
 */
#include "DecoderProto.pb.h"
#include "LogProto.pb.h"
#include "LoginRequestProto.pb.h"
#include "NetworkConfigProto.pb.h"
#include "VideoSourceProto.pb.h"
#include "decodersimserver.h"
#include "devicetohisilicon.h"
#include "zemmsgbodies.h"
#include "zemmsghead.h"

#include <QtTest>

using namespace com::zem::protobuf;

namespace {
// Serializes a message into a QByteArray so it can be compared with golden hex. The int cast
// limits a body to what fits in an int.
QByteArray wire(const google::protobuf::MessageLite &message)
{
    const std::string bytes = message.SerializeAsString();
    return QByteArray(bytes.data(), int(bytes.size()));
}

// Builds a cell with only its name set, so its encoding is just field 1, a length and the name
// bytes.
VideoSource namedCell(const char *name)
{
    VideoSource source;
    source.set_name(name);
    return source;
}
} // namespace

class TestDecoderMessages : public QObject
{
    Q_OBJECT
private slots:
    void requestHeadGolden_data();
    void requestHeadGolden();
    void decodeReplyHead();
    void protobufGolden_data();
    void protobufGolden();
    void protobufParse();
    void upgradeBodies();
    void rawRequestBodies();
    void replyWait_data();
    void replyWait();
    void failureRules_data();
    void failureRules();
};

void TestDecoderMessages::requestHeadGolden_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("sub");
    QTest::addColumn<int>("bodyLen");
    QTest::addColumn<QByteArray>("golden");

    // msgId 0x0102030405060708 throughout; bytes 8..15 are op, sub, result,
    // flag, bodyLen (LE), reserved.
    const QByteArray id = QByteArray::fromHex("0807060504030201");
    // Prefixes every golden tail with the shared msgId bytes. The tail is read as op, sub, result,
    // flag, bodyLen, reserved. For example, 10244 is 0x2804 and is written low byte first as
    // "0428".
    auto row = [&](const char *name, int op, int sub, int len, const char *tail) {
        QTest::newRow(name) << op << sub << len << id + QByteArray::fromHex(tail);
    };
    row("login 1/0", 1, 0, 14, "0100 0000 0e00 0000");
    row("restart 2/1", 2, 1, 0, "0201 0000 0000 0000");
    row("factory reset 2/2", 2, 2, 0, "0202 0000 0000 0000");
    // The flag is never passed to makeRequestHead. Flag 2 in this golden, and in the 3/4 and 3/8
    // rows, shows that the function picks the flag from op and sub.
    row("upgrade piece 2/3 flag 2", 2, 3, 10244, "0203 0002 0428 0000");
    row("upgrade start 2/4", 2, 4, 13, "0204 0000 0d00 0000");
    row("upgrade end 2/5", 2, 5, 0, "0205 0000 0000 0000");
    row("pan/tilt stop 2/100", 2, 100, 40, "0264 0000 2800 0000");
    row("pan/tilt 2/109", 2, 109, 40, "026d 0000 2800 0000");
    row("network get 3/1", 3, 1, 0, "0301 0000 0000 0000");
    row("camera search 3/2", 3, 2, 0, "0302 0000 0000 0000");
    row("groups get 3/3", 3, 3, 0, "0303 0000 0000 0000");
    row("layout get 3/4 flag 2", 3, 4, 2, "0304 0002 0200 0000");
    row("log search 3/5", 3, 5, 12, "0305 0000 0c00 0000");
    row("version 3/7", 3, 7, 0, "0307 0000 0000 0000");
    row("view mode get 3/8 flag 2", 3, 8, 1, "0308 0002 0100 0000");
    row("network set 4/1", 4, 1, 300, "0401 0000 2c01 0000");
    // The largest quint16 length checks that bodyLen is not truncated or sign-extended: 65535
    // becomes "ffff".
    row("groups set 4/3", 4, 3, 65535, "0403 0000 ffff 0000");
    row("layout set 4/4", 4, 4, 6, "0404 0000 0600 0000");
    row("view mode set 4/8", 4, 8, 2, "0408 0000 0200 0000");
    row("heartbeat 0xFD/0", 0xFD, 0, 0, "fd00 0000 0000 0000");
}

void TestDecoderMessages::requestHeadGolden()
{
    QFETCH(int, op);
    QFETCH(int, sub);
    QFETCH(int, bodyLen);
    QFETCH(QByteArray, golden);

    // makeRequestHead must leave msgId and result zero. The id is set only afterwards so that the
    // golden compare also covers the id bytes.
    _ZEM_MSG_HEAD_T head = ZemMsg::makeRequestHead(quint8(op), quint8(sub), quint16(bodyLen));
    QCOMPARE(head.msgId, quint64(0));
    QCOMPARE(head.result, quint8(0));
    head.msgId = 0x0102030405060708ULL;
    QCOMPARE(ZemMsg::encodeHead(head).toHex(), golden.toHex());

    // Decoding the golden must give back every field that was encoded. This makes encodeHead and
    // decodeHead agree in both directions.
    _ZEM_MSG_HEAD_T back;
    QVERIFY(ZemMsg::decodeHead(golden, &back));
    QCOMPARE(back.msgId, head.msgId);
    QCOMPARE(back.opType, head.opType);
    QCOMPARE(back.subType, head.subType);
    QCOMPARE(back.flag, head.flag);
    QCOMPARE(back.bodyLen, head.bodyLen);
}

void TestDecoderMessages::decodeReplyHead()
{
    // A reply with every byte distinct, so a field read from the wrong offset
    // or in the wrong byte order shows.
    const QByteArray bytes = QByteArray::fromHex("f1e2d3c4b5a69788 0307 07 02 3412 cdab");
    _ZEM_MSG_HEAD_T head;
    QVERIFY(ZemMsg::decodeHead(bytes, &head));
    QCOMPARE(head.msgId, 0x8897a6b5c4d3e2f1ULL);
    QCOMPARE(head.opType, quint8(3));
    QCOMPARE(head.subType, quint8(7));
    QCOMPARE(head.result, quint8(7));
    QCOMPARE(head.flag, quint8(2));
    QCOMPARE(head.bodyLen, quint16(0x1234));
    QCOMPARE(head.reserved, quint16(0xabcd));
    // Re-encoding the decoded head must reproduce the input exactly, including the reserved field.
    QCOMPARE(ZemMsg::encodeHead(head), bytes);

    // Fifteen bytes is one short of the sixteen-byte head, so decodeHead must refuse it.
    QVERIFY(!ZemMsg::decodeHead(bytes.left(15), &head));
}

void TestDecoderMessages::protobufGolden_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("golden");

    DecoderApply apply;
    apply.set_viewmode(4);
    QTest::newRow("DecoderApply viewmode 4") << wire(apply) << QByteArray::fromHex("1004");
    // In proto3, fields holding their default value are not written, so a default message
    // serializes to nothing.
    QTest::newRow("all-zero message is empty") << wire(NetworkConfig()) << QByteArray();

    Decoder layout;
    layout.set_portindex(1);
    layout.set_viewmode(3);
    *layout.add_videosources() = namedCell("a");
    *layout.add_videosources() = namedCell("b");
    *layout.add_videosources() = namedCell("c");
    // Each cell is field 3 (tag 0x1a), length 3, holding field 1 (tag 0x0a) with a one-byte name.
    // The cells come after the scalar fields 1 and 2.
    QTest::newRow("Decoder three cells after fields 1 and 2")
        << wire(layout) << QByteArray::fromHex("0801 1003 1a030a0161 1a030a0162 1a030a0163");

    Decoder negative;
    negative.set_viewmode(-1);
    // A negative int32 is sign-extended to 64 bits before varint encoding, so -1 takes ten bytes
    // after tag 0x10.
    QTest::newRow("negative viewmode takes ten varint bytes")
        << wire(negative) << QByteArray::fromHex("10 ffffffffffffffffff01");

    LoginRequest login;
    login.set_username("admin");
    login.set_password("pw");
    QTest::newRow("LoginRequest") << wire(login) << QByteArray::fromHex("0a0561646d696e 12027077");

    NetworkConfig net;
    net.set_hostaddr("10.0.0.2");
    net.set_httpport(80);
    net.set_tcpport(4002);
    // hostaddr is field 1. Tag 0x38 is field 7 with 80 (0x50). Tag 0x40 is field 8 with 4002
    // (0xfa2), which becomes the varint a2 1f. Fields left empty produce no bytes.
    QTest::newRow("NetworkConfig skips empty fields")
        << wire(net) << QByteArray::fromHex("0a0831302e302e302e32 3850 40a21f");

    Log entry;
    entry.set_type(Log::Info);
    entry.set_datatime(1704067200000ULL);
    QTest::newRow("Log uint64 time") << wire(entry) << QByteArray::fromHex("0803 1080e8c792cc31");

    VideoSource camera;
    camera.set_type(VideoSource::SONY);
    camera.set_index(2);
    // Tag 0x70 is field 14, a varint, with value 2. The enum value is field 2 (tag 0x10).
    QTest::newRow("VideoSource enum and field 14")
        << wire(camera) << QByteArray::fromHex("1008 7002");
}

void TestDecoderMessages::protobufGolden()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, golden);
    // The hex is spaced byte by byte so a failing compare shows where the bytes diverge.
    QCOMPARE(bytes.toHex(' '), golden.toHex(' '));
}

void TestDecoderMessages::protobufParse()
{
    // An empty body is a message with every field zero.
    Decoder empty;
    // The field is set first to prove that parsing clears old values: an empty body must reset
    // viewmode to 0.
    empty.set_viewmode(9);
    QVERIFY(empty.ParseFromArray("", 0));
    QCOMPARE(empty.viewmode(), 0);
    QCOMPARE(empty.videosources_size(), 0);

    // Fields in any order; repeated message fields append per occurrence.
    const QByteArray reordered = QByteArray::fromHex("1a030a0178 1002 1a030a0179 0801");
    Decoder layout;
    QVERIFY(layout.ParseFromArray(reordered.constData(), reordered.size()));
    QCOMPARE(layout.portindex(), 1);
    QCOMPARE(layout.viewmode(), 2);
    QCOMPARE(layout.videosources_size(), 2);
    QCOMPARE(layout.videosources(1).name(), std::string("y"));

    // The lite messages keep unknown fields and write them back after theirs.
    const QByteArray withUnknown = QByteArray::fromHex("4805 1004");
    DecoderApply apply;
    QVERIFY(apply.ParseFromArray(withUnknown.constData(), withUnknown.size()));
    QCOMPARE(apply.viewmode(), 4);
    QCOMPARE(wire(apply).toHex(), QByteArray("10044805"));

    // Group names and every text of a camera are bytes in whatever encoding
    // the box uses (here GBK "前门"), kept as they came and written back
    // unchanged; the text fields of the other full-runtime messages must be
    // UTF-8.
    const QByteArray gbkName = QByteArray::fromHex("0a04c7b0c3c5");
    VideoSource source;
    QVERIFY(source.ParseFromArray(gbkName.constData(), gbkName.size()));
    QCOMPARE(QByteArray::fromStdString(source.name()).toHex(), QByteArray("c7b0c3c5"));
    QCOMPARE(wire(source).toHex(), gbkName.toHex());
    const QByteArray gbkGroup = QByteArray::fromHex("0a04c7b0c3c5");
    VideoSourceGroup group;
    QVERIFY(group.ParseFromArray(gbkGroup.constData(), gbkGroup.size()));
    QCOMPARE(QByteArray::fromStdString(group.groupname()).toHex(), QByteArray("c7b0c3c5"));
    // Address (3), user name (4), password (5), main and sub stream (10, 11).
    for (const char *tag : {"1a", "22", "2a", "52", "5a"}) {
        const QByteArray gbkText = QByteArray::fromHex(QByteArray(tag) + "04c7b0c3c5");
        VideoSource camera;
        QVERIFY2(camera.ParseFromArray(gbkText.constData(), gbkText.size()), tag);
        QCOMPARE(wire(camera).toHex(), gbkText.toHex());
    }
    const QByteArray gbkHost = QByteArray::fromHex("0a04c7b0c3c5");
    NetworkConfig gbkNet;
    // Unlike the camera texts, the NetworkConfig host address is checked as UTF-8, so the same GBK
    // bytes make the parse fail.
    QVERIFY(!gbkNet.ParseFromArray(gbkHost.constData(), gbkHost.size()));
    // Here the length byte 6 is the UTF-8 size of the two characters, three bytes each.
    const QByteArray utf8Name = QByteArray("\x0a\x06") + QByteArray("前门");
    QVERIFY(source.ParseFromArray(utf8Name.constData(), utf8Name.size()));
    QCOMPARE(QString::fromStdString(source.name()), QStringLiteral("前门"));

    // Truncated bodies fail.
    const QByteArray truncated = QByteArray::fromHex("0a0831302e30");
    NetworkConfig net;
    QVERIFY(!net.ParseFromArray(truncated.constData(), truncated.size()));
}

void TestDecoderMessages::upgradeBodies()
{
    const QByteArray start = ZemMsg::upgradeStartBody(QStringLiteral("fw_v2.bin"), 25000);
    // The start body is the file name followed by the size as four big-endian bytes: 25000 is
    // 0x000061a8.
    QCOMPARE(start.toHex(), (QByteArray("fw_v2.bin").toHex() + "000061a8"));
    QString name;
    quint32 size = 0;
    QVERIFY(ZemMsg::parseUpgradeStartBody(start, &name, &size));
    QCOMPARE(name, QStringLiteral("fw_v2.bin"));
    QCOMPARE(size, 25000u);
    // Three bytes cannot hold the four-byte size trailer, so parsing fails.
    QVERIFY(!ZemMsg::parseUpgradeStartBody(QByteArray("abc"), &name, &size));

    QCOMPARE(ZemMsg::upgradePieceCount(0), quint64(0));
    QCOMPARE(ZemMsg::upgradePieceCount(10240), quint64(1));
    QCOMPARE(ZemMsg::upgradePieceCount(10241), quint64(2));
    // Pieces hold 10240 bytes each, and the count rounds up. For 25000 bytes that is 10240 + 10240
    // + 4520, three pieces.
    QCOMPARE(ZemMsg::upgradePieceCount(25000), quint64(3));
    // The last allowed file numbers its first piece 65535.
    QCOMPARE(ZemMsg::upgradePieceCount(ZemMsg::MaxUpgradeFileSize), quint64(65536));
    QVERIFY(ZemMsg::isUpgradeSizeAllowed(ZemMsg::MaxUpgradeFileSize));
    QVERIFY(!ZemMsg::isUpgradeSizeAllowed(ZemMsg::MaxUpgradeFileSize + 1));

    const QByteArray piece = ZemMsg::upgradePieceBody(0x0102, QByteArray(4520, 'x'));
    // The piece body starts with the index as big-endian 0x0102, then the data length 4520
    // (0x11a8), also big-endian, then the data.
    QCOMPARE(piece.left(4).toHex(), QByteArray("010211a8"));
    QCOMPARE(piece.size(), 4524);
    quint16 index = 0;
    QByteArray bytes;
    QVERIFY(ZemMsg::parseUpgradePieceBody(piece, &index, &bytes));
    QCOMPARE(index, quint16(0x0102));
    QCOMPARE(bytes, QByteArray(4520, 'x'));
    // The parse needs the declared length to match the bytes that follow exactly. A body that is
    // too short or has one extra byte is rejected.
    QVERIFY(!ZemMsg::parseUpgradePieceBody(piece.left(4000), &index, &bytes));
    QVERIFY(!ZemMsg::parseUpgradePieceBody(piece + 'x', &index, &bytes));
}

void TestDecoderMessages::rawRequestBodies()
{
    // Both bodies are raw bytes, not protobuf: the two arguments become one byte each.
    QCOMPARE(ZemMsg::layoutRequestBody(1, 3).toHex(), QByteArray("0103"));
    QCOMPARE(ZemMsg::viewModeRequestBody(1).toHex(), QByteArray("01"));
}

void TestDecoderMessages::replyWait_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("sub");
    QTest::addColumn<int>("waitMs");
    QTest::newRow("heartbeat") << 0xFD << 0 << 3000;
    // Heartbeat is checked before the sub-type. Op 0xFD with sub 5 still gets the 3000 ms
    // heartbeat wait rather than the long wait.
    QTest::newRow("heartbeat wins over sub 5") << 0xFD << 5 << 3000;
    // Sub 5 gets 120000 ms under both op 2 (upgrade end) and op 3 (log search). The other pairs
    // listed fall back to 6000 ms.
    QTest::newRow("upgrade end 2/5") << 2 << 5 << 120000;
    QTest::newRow("log search 3/5") << 3 << 5 << 120000;
    QTest::newRow("upgrade piece 2/3") << 2 << 3 << 6000;
    QTest::newRow("login 1/0") << 1 << 0 << 6000;
    QTest::newRow("network get 3/1") << 3 << 1 << 6000;
    QTest::newRow("view mode set 4/8") << 4 << 8 << 6000;
}

void TestDecoderMessages::replyWait()
{
    QFETCH(int, op);
    QFETCH(int, sub);
    QFETCH(int, waitMs);
    QCOMPARE(DeviceToHisilicon::replyWaitMs(quint8(op), quint8(sub)), waitMs);
}

void TestDecoderMessages::failureRules_data()
{
    using Mode = DecoderSimServer::FailureMode;
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("arg");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("sub");
    QTest::addColumn<int>("count");
    auto row = [](const char *text, bool valid, Mode mode, int arg, int op, int sub, int count) {
        QTest::newRow(text) << QString::fromLatin1(text) << valid << int(mode) << arg << op << sub
                            << count;
    };
    // The rule text reads mode, an optional ":arg", an optional "@op[/sub]" target and an optional
    // "*count". Op and sub are -1 when not given, and so is count for "all". Without a count the
    // rule applies once.
    row("result-code:7@3/1", true, Mode::ResultCode, 7, 3, 1, 1);
    // "heartbeat" names op 0xFD, the same op as "@0xfd" below.
    row("no-reply@heartbeat*2", true, Mode::NoReply, 0, 0xFD, -1, 2);
    row("delay:500*all", true, Mode::Delay, 500, -1, -1, -1);
    // split-reply gets the argument 5 even though the text gives none.
    row("split-reply@0xfd", true, Mode::SplitReply, 5, 0xFD, -1, 1);
    row("wrong-id@2", true, Mode::WrongId, 0, 2, -1, 1);
    row("stale-first@4/8", true, Mode::StaleFirst, 0, 4, 8, 1);
    row("close", true, Mode::Close, 0, -1, -1, 1);
    row("result-code-with-body:9@3/3*3", true, Mode::ResultCodeWithBody, 9, 3, 3, 3);
    row("wrong-op", true, Mode::WrongOp, 0, -1, -1, 1);
    // Rejected texts: an unknown mode, a result code of 300 that does not fit in a byte, sub 999
    // beyond one byte, a zero count and an empty target. Their other columns are not read.
    row("explode", false, Mode::ResultCode, 0, 0, 0, 0);
    row("result-code:300", false, Mode::ResultCode, 0, 0, 0, 0);
    row("delay:5@3/999", false, Mode::ResultCode, 0, 0, 0, 0);
    row("no-reply*0", false, Mode::ResultCode, 0, 0, 0, 0);
    row("no-reply@", false, Mode::ResultCode, 0, 0, 0, 0);
}

void TestDecoderMessages::failureRules()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    DecoderSimServer::Failure failure;
    QString error;
    QCOMPARE(DecoderSimServer::parseFailure(text, &failure, &error), valid);
    if (!valid) {
        // A rejected rule must also report why, through the error text.
        QVERIFY(!error.isEmpty());
        return;
    }
    QTEST(int(failure.mode), "mode");
    QTEST(failure.arg, "arg");
    QTEST(failure.opType, "op");
    QTEST(failure.subType, "sub");
    QTEST(failure.count, "count");
}

QTEST_GUILESS_MAIN(TestDecoderMessages)
#include "tst_decodermessages.moc"
