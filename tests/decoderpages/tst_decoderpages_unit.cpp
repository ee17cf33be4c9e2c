#include "decoderconfigwidget.h"
#include "decoderlogpager.h"
#include "decoderpagesfixture.h"
#include "fbasepushbutton.h"
#include "finputdialog.h"
#include "ftitlebar.h"
#include "hisliconconfigdialog.h"
#include "screenipwidget.h"
#include "testprogramfolder.h"
#include "videosourceconfigdialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QDrag>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCodec>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>
#include <memory>

using namespace com::zem::protobuf;

namespace {
LogSearchResponse logs(int count)
{
    LogSearchResponse response;
    for (int i = 0; i < count; ++i) {
        Log *entry = response.add_logs();
        entry->set_type(Log::E_LogType(i % 4));
        entry->set_datatime(1704067200000ULL + quint64(i) * 60000ULL);
        entry->set_content(QStringLiteral("记录 %1").arg(i + 1).toStdString());
    }
    return response;
}

} // namespace

class TestDecoderPagesUnit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void logPaging_data();
    void logPaging();
    void logRowCells();

    void streamAddresses_data();
    void streamAddresses();
    void credentialsEncoded_data();
    void credentialsEncoded();
    void typeChangeEnablesFields();
    void confirmValidates_data();
    void confirmValidates();
    void confirmKeepsWhatTheFieldsCannotShow_data();
    void confirmKeepsWhatTheFieldsCannotShow();
    void confirmKeepsTheBoxTexts_data();
    void confirmKeepsTheBoxTexts();

    void failureTexts_data();
    void failureTexts();

    void treeMapping();
    void nextChannel_data();
    void nextChannel();
    void addGroupNameLimit_data();
    void addGroupNameLimit();
    void renameGroup_data();
    void renameGroup();
    void dialogTitlesReadableOnThePage();

    void tileDoubleClickEmpties();
    void panTiltActions_data();
    void panTiltActions();

private:
    std::unique_ptr<TestProgramFolder> m_folder;
};

void TestDecoderPagesUnit::initTestCase()
{
    m_folder = std::make_unique<TestProgramFolder>();
    QVERIFY(m_folder->isValid());
}

void TestDecoderPagesUnit::logPaging_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("steps"); // n next, p previous
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");

    QTest::newRow("37 entries, first page") << 37 << "" << "1/3" << 16 << 3;
    QTest::newRow("37 entries, last page") << 37 << "nn" << "3/3" << 5 << 3;
    QTest::newRow("next on the last page stays") << 37 << "nnnn" << "3/3" << 5 << 3;
    QTest::newRow("previous on the first page stays") << 37 << "pp" << "1/3" << 16 << 3;
    QTest::newRow("back to the middle") << 37 << "nnp" << "2/3" << 16 << 3;
    QTest::newRow("32 entries are two whole pages") << 32 << "n" << "2/2" << 16 << 2;
    QTest::newRow("no entries") << 0 << "n" << "1/0" << 0 << 0;
}

void TestDecoderPagesUnit::logPaging()
{
    QFETCH(int, entries);
    QFETCH(QString, steps);
    QFETCH(QString, label);
    QFETCH(int, rows);
    QFETCH(int, pages);

    DecoderLogPager pager;
    pager.setResponse(logs(entries));
    for (QChar step : steps)
        step == QLatin1Char('n') ? pager.next() : pager.previous();
    QCOMPARE(pager.entryCount(), entries);
    QCOMPARE(pager.pageCount(), pages);
    QCOMPARE(pager.pageLabel(), label);
    const QList<QStringList> shown = pager.currentRows();
    QCOMPARE(shown.size(), rows);
    for (int r = 0; r < shown.size(); ++r)
        QCOMPARE(shown.at(r).first(), QString::number(r + 1)); // numbered within the page
}

void TestDecoderPagesUnit::logRowCells()
{
    DecoderLogPager pager;
    pager.setResponse(logs(18));
    pager.next();
    const QList<QStringList> shown = pager.currentRows();
    QCOMPARE(shown.size(), 2);
    // Entry 17 (index 16): type 0 = "All", one minute per entry, UTF-8 content.
    const QString time = QDateTime::fromMSecsSinceEpoch(1704067200000LL + 16 * 60000LL)
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(shown.at(0), QStringList({"1", "All", time, QStringLiteral("记录 17")}));
    QCOMPARE(shown.at(1).at(1), QStringLiteral("Exception"));

    pager.clear();
    QCOMPARE(pager.pageLabel(), QStringLiteral("1/0"));
    QVERIFY(pager.currentRows().isEmpty());
}

void TestDecoderPagesUnit::streamAddresses_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("mainUri");
    QTest::addColumn<QString>("subUri");

    QTest::newRow("DAHUA")
        << int(VideoSource::DAHUA)
        << "rtsp://admin:pa55@10.1.1.9:554/cam/realmonitor?channel=3&subtype=0"
        << "rtsp://admin:pa55@10.1.1.9:554/cam/realmonitor?channel=3&subtype=1";
    QTest::newRow("RTSP") << int(VideoSource::RTSP)
                          << "rtsp://admin:pa55@10.1.1.9:554/h264/ch3/main/av_stream"
                          << "rtsp://admin:pa55@10.1.1.9:554/h264/ch3/sub/av_stream";
    QTest::newRow("XIONGMAI puts the account in the path")
        << int(VideoSource::XIONGMAI)
        << "rtsp://10.1.1.9:554/user=admin&password=pa55&channel=3&stream=0.sdp?real_stream"
        << "rtsp://10.1.1.9:554/user=admin&password=pa55&channel=3&stream=1.sdp?real_stream";
    QTest::newRow("SAMSUNG has no sub stream")
        << int(VideoSource::SAMSUNG) << "rtsp://admin:pa55@10.1.1.9:554/profile2/media.smp"
        << "";
    QTest::newRow("TOPSEE") << int(VideoSource::TOPSEE) << "rtsp://admin:pa55@10.1.1.9:554/mpeg4"
                            << "rtsp://admin:pa55@10.1.1.9:554/mpeg4cif";
    QTest::newRow("OTHER composes nothing") << int(VideoSource::OTHER) << "typed" << "typed";
}

void TestDecoderPagesUnit::credentialsEncoded_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("mainUri");

    QTest::newRow("RTSP, reserved characters")
        << int(VideoSource::RTSP) << "admin" << "p@ss:w/rd"
        << "rtsp://admin:p%40ss%3Aw%2Frd@10.1.1.9:554/h264/ch3/main/av_stream";
    QTest::newRow("DAHUA, percent and blank")
        << int(VideoSource::DAHUA) << "op er" << "100%"
        << "rtsp://op%20er:100%25@10.1.1.9:554/cam/realmonitor?channel=3&subtype=0";
    QTest::newRow("XIONGMAI, query characters in the path")
        << int(VideoSource::XIONGMAI) << "a&b" << "x=y?"
        << "rtsp://10.1.1.9:554/user=a%26b&password=x%3Dy%3F&channel=3&stream=0.sdp?real_stream";
    QTest::newRow("HUAWEI, placeholder look-alike")
        << int(VideoSource::HUAWEI) << "%1" << "#%5"
        << "rtsp://%251:%23%255@10.1.1.9:554/LiveMedia/ch3/Media1";
    QTest::newRow("SUNELL, unreserved characters stay")
        << int(VideoSource::SUNELL) << "user.name_1~" << "Pa-55"
        << "rtsp://user.name_1~:Pa-55@10.1.1.9:554/snl/live/3/1";
    QTest::newRow("SONY") << int(VideoSource::SONY) << "admin" << "a:b"
                          << "rtsp://admin:a%3Ab@10.1.1.9:554/media/video1";
}

void TestDecoderPagesUnit::credentialsEncoded()
{
    QFETCH(int, type);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, mainUri);

    VideoSourceConfigDialog dialog;
    dialog.addressEdit()->setText(QStringLiteral("10.1.1.9"));
    dialog.userEdit()->setText(user);
    dialog.passwordEdit()->setText(password);
    dialog.mediaPortSpin()->setValue(554);
    dialog.setChannel(3);
    dialog.typeCombo()->setCurrentIndex(type);
    QCOMPARE(dialog.mainStreamEdit()->text(), mainUri);
    // Host and port stay where the pattern puts them.
    QCOMPARE(QUrl(mainUri).host(), QStringLiteral("10.1.1.9"));
    QCOMPARE(QUrl(mainUri).port(), 554);

    // The camera keeps its credentials as typed; only the addresses encode them.
    KitBoxes boxes;
    dialog.onOkClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(dialog.videoSource().password()), password);
    QCOMPARE(QString::fromStdString(dialog.videoSource().mainstreamuri()), mainUri);
}

void TestDecoderPagesUnit::streamAddresses()
{
    QFETCH(int, type);
    QFETCH(QString, mainUri);
    QFETCH(QString, subUri);

    VideoSourceConfigDialog dialog;
    dialog.mainStreamEdit()->setText(QStringLiteral("typed"));
    dialog.subStreamEdit()->setText(QStringLiteral("typed"));
    dialog.addressEdit()->setText(QStringLiteral("10.1.1.9"));
    dialog.userEdit()->setText(QStringLiteral(" admin "));
    dialog.passwordEdit()->setText(QStringLiteral("pa55"));
    dialog.mediaPortSpin()->setValue(554);
    dialog.setChannel(3);
    dialog.typeCombo()->setCurrentIndex(type);
    QCOMPARE(dialog.mainStreamEdit()->text(), mainUri);
    QCOMPARE(dialog.subStreamEdit()->text(), subUri);

    // The confirmed camera takes the addresses as they stand in the fields.
    KitBoxes boxes;
    dialog.onOkClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(dialog.videoSource().mainstreamuri()), mainUri);
    QCOMPARE(dialog.videoSource().type(), type);
    QCOMPARE(dialog.videoSource().channel(), 3);
    QCOMPARE(dialog.videoSource().username(), std::string("admin"));
}

void TestDecoderPagesUnit::typeChangeEnablesFields()
{
    VideoSourceConfigDialog dialog;
    QCOMPARE(dialog.typeCombo()->currentText(), QStringLiteral("ONVIF"));
    QCOMPARE(dialog.typeCombo()->count(), 10);
    QCOMPARE(dialog.userEdit()->text(), QStringLiteral("vondu"));
    QVERIFY(!dialog.mainStreamEdit()->isEnabled());

    dialog.addressEdit()->setText(QStringLiteral("10.1.1.9"));
    dialog.typeCombo()->setCurrentIndex(VideoSource::SONY);
    QVERIFY(dialog.mainStreamEdit()->isEnabled());
    QVERIFY(!dialog.searchButton()->isEnabled());
    QVERIFY(!dialog.onvifPortSpin()->isEnabled());
    QVERIFY(!dialog.transportCombo()->isEnabled());
    const QString sony = dialog.mainStreamEdit()->text();
    QVERIFY(sony.endsWith(QLatin1String("@10.1.1.9:80/media/video1")));

    // Back to ONVIF: both stream fields off, their texts kept.
    dialog.typeCombo()->setCurrentIndex(VideoSource::ONVIF);
    QVERIFY(!dialog.mainStreamEdit()->isEnabled());
    QVERIFY(!dialog.subStreamEdit()->isEnabled());
    QVERIFY(dialog.searchButton()->isEnabled());
    QCOMPARE(dialog.mainStreamEdit()->text(), sony);

    dialog.typeCombo()->setCurrentIndex(VideoSource::RTSP);
    QVERIFY(dialog.mainStreamEdit()->isEnabled());
    QVERIFY(dialog.searchButton()->isEnabled());
}

void TestDecoderPagesUnit::confirmValidates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::addColumn<QString>("field"); // a Latin-1 field to fill, empty: none
    QTest::addColumn<QString>("value");

    const QString seven = QStringLiteral("摄像机前门大厅"); // 7 x 3 bytes
    QTest::newRow("21 bytes accepted") << seven << "10.0.0.1" << "" << "" << "";
    QTest::newRow("22 bytes refused") << seven + "A" << "10.0.0.1" << "设备名称超出最大长度！" << "" << "";
    QTest::newRow("empty name") << "  " << "10.0.0.1" << "设备名称不能为空！" << "" << "";
    QTest::newRow("bad address") << "cam" << "10.0.0.256" << "IP 地址无效！" << "" << "";
    QTest::newRow("name checked before address") << "" << "x" << "设备名称不能为空！" << "" << "";
    // Fields the box holds as Latin-1 travel inside UTF-8 strings: only ASCII
    // reaches the box intact.
    QTest::newRow("password with umlauts")
        << "cam" << "10.0.0.1" << "密码只能包含英文字母、数字和符号！" << "password" << "pässwörd";
    QTest::newRow("user name in Chinese")
        << "cam" << "10.0.0.1" << "用户名只能包含英文字母、数字和符号！" << "user" << "管理员";
    QTest::newRow("main stream with a non-Latin-1 path")
        << "cam" << "10.0.0.1" << "主码流只能包含英文字母、数字和符号！" << "main"
        << "rtsp://10.0.0.1/直播";
    QTest::newRow("ASCII symbols accepted") << "cam" << "10.0.0.1" << "" << "password"
                                            << "p@ss:w/rd!#%";
    // A line break would split the address where the box reads it.
    QTest::newRow("line feed inside the main stream")
        << "cam" << "10.0.0.1" << "主码流只能包含英文字母、数字和符号！" << "main"
        << "rtsp://10.0.0.1/a\nb";
    QTest::newRow("tab in the password")
        << "cam" << "10.0.0.1" << "密码只能包含英文字母、数字和符号！" << "password" << "pa\tss";
    // Separators and direction overrides break or reorder the name where
    // it is shown, as a control character does.
    QTest::newRow("line separator in the name") << QStringLiteral("东门\u2028口") << "10.0.0.1"
                                                << "设备名称不能包含控制字符！"
                                                << ""
                                                << "";
    QTest::newRow("paragraph separator in the name") << QStringLiteral("东门\u2029口") << "10.0.0.1"
                                                     << "设备名称不能包含控制字符！"
                                                     << ""
                                                     << "";
    QTest::newRow("right-to-left override in the name")
        << QStringLiteral("\u202E口门东") << "10.0.0.1"
        << "设备名称不能包含控制字符！"
        << ""
        << "";
    QTest::newRow("control character in the name") << "En\x19rance"
                                                   << "10.0.0.1"
                                                   << "设备名称不能包含控制字符！"
                                                   << ""
                                                   << "";
}

void TestDecoderPagesUnit::confirmValidates()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, error);

    QFETCH(QString, field);
    QFETCH(QString, value);

    VideoSourceConfigDialog dialog;
    VideoSource held = camera("old", 4);
    held.set_saveissuccess(1);
    held.set_index(7);
    dialog.setVideoSource(held);
    dialog.nameEdit()->setText(name);
    dialog.addressEdit()->setText(address);
    QLineEdit *latin1Field = nullptr;
    if (field == QLatin1String("password"))
        latin1Field = dialog.passwordEdit();
    else if (field == QLatin1String("user"))
        latin1Field = dialog.userEdit();
    else if (field == QLatin1String("main"))
        latin1Field = dialog.mainStreamEdit();
    if (latin1Field)
        latin1Field->setText(value);
    KitBoxes boxes;
    dialog.onOkClick();
    if (error.isEmpty()) {
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const VideoSource out = dialog.videoSource();
        QCOMPARE(DecoderItems::fromUtf8(out.name()), name);
        QCOMPARE(out.channel(), 4);
        // Fields the dialog does not show pass through.
        QCOMPARE(out.saveissuccess(), 1);
        QCOMPARE(out.index(), 7);
        if (field == QLatin1String("password"))
            QCOMPARE(QString::fromStdString(out.password()), value);
    } else {
        QCOMPARE(boxes.texts(), QStringList{error});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
}

void TestDecoderPagesUnit::confirmKeepsWhatTheFieldsCannotShow_data()
{
    // A camera as the box reported it, what the operator does in the dialog
    // before 确认, and what the camera then holds.
    QTest::addColumn<QByteArray>("given"); // serialised VideoSource
    QTest::addColumn<QString>("edit");     // "", "name", "media port", "transport"
    QTest::addColumn<QByteArray>("name");  // bytes of the stored name
    QTest::addColumn<int>("mediaPort");
    QTest::addColumn<int>("onvifPort");
    QTest::addColumn<int>("transport");
    QTest::addColumn<QString>("portsShown"); // media and ONVIF port fields before any edit

    const QByteArray gbk = QTextCodec::codecForName("GB18030")->fromUnicode(QStringLiteral("前门"));
    VideoSource named = camera("x", 3);
    named.set_name(gbk.toStdString());
    named.set_onvifport(80);
    VideoSource portless = camera("cam", 3);
    portless.set_mediaport(0);
    portless.set_onvifport(0);
    VideoSource oddTransport = camera("cam", 3);
    oddTransport.set_onvifport(80);
    oddTransport.set_sockettype(5);

    QTest::newRow("name in GBK, untouched")
        << DecoderItems::toBytes(named) << "" << gbk << 554 << 80 << 0 << "554/80";
    QTest::newRow("name in GBK, typed anew") << DecoderItems::toBytes(named) << "name"
                                             << QByteArray("Gate 2") << 554 << 80 << 0 << "554/80";
    QTest::newRow("ports of 0, untouched")
        << DecoderItems::toBytes(portless) << "" << QByteArray("cam") << 0 << 0 << 0 << "0/0";
    QTest::newRow("ports of 0, media port typed") << DecoderItems::toBytes(portless) << "media port"
                                                  << QByteArray("cam") << 8554 << 0 << 0 << "0/0";
    QTest::newRow("transport 5, untouched") << DecoderItems::toBytes(oddTransport) << ""
                                            << QByteArray("cam") << 554 << 80 << 5 << "554/80";
    QTest::newRow("transport 5, TCP chosen") << DecoderItems::toBytes(oddTransport) << "transport"
                                             << QByteArray("cam") << 554 << 80 << 0 << "554/80";
}

void TestDecoderPagesUnit::confirmKeepsWhatTheFieldsCannotShow()
{
    QFETCH(QByteArray, given);
    QFETCH(QString, edit);
    QFETCH(QByteArray, name);
    QFETCH(int, mediaPort);
    QFETCH(int, onvifPort);
    QFETCH(int, transport);
    QFETCH(QString, portsShown);

    VideoSourceConfigDialog dialog;
    dialog.setVideoSource(DecoderItems::sourceFromBytes(given));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The fields show the camera's values as they are.
    QCOMPARE(dialog.mediaPortSpin()->text() + "/" + dialog.onvifPortSpin()->text(), portsShown);
    const auto retype = [](QWidget *field, const QString &text) {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    };
    if (edit == QLatin1String("name"))
        retype(dialog.nameEdit(), QStringLiteral("Gate 2"));
    else if (edit == QLatin1String("media port"))
        retype(dialog.mediaPortSpin(), QStringLiteral("8554"));
    else if (edit == QLatin1String("transport"))
        QTest::keyClick(dialog.transportCombo(), Qt::Key_Down);
    KitBoxes boxes;
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const VideoSource out = dialog.videoSource();
    QCOMPARE(QByteArray::fromStdString(out.name()).toHex(), name.toHex());
    QCOMPARE(out.mediaport(), mediaPort);
    QCOMPARE(out.onvifport(), onvifPort);
    QCOMPARE(out.sockettype(), transport);
}

void TestDecoderPagesUnit::confirmKeepsTheBoxTexts_data()
{
    // A camera whose texts the box holds in GBK; the operator retypes one
    // field (or none) and confirms.
    QTest::addColumn<QString>("field"); // "", "user", "address", "password"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::newRow("untouched") << ""
                               << ""
                               << "";
    QTest::newRow("user name typed in ASCII") << "user"
                                              << "operator"
                                              << "";
    QTest::newRow("address typed") << "address"
                                   << "10.0.0.5"
                                   << "";
    QTest::newRow("password typed in Chinese") << "password"
                                               << "口令"
                                               << "密码只能包含英文字母、数字和符号！";
    QTest::newRow("address typed wrong") << "address"
                                         << "前门"
                                         << "IP 地址无效！";
}

void TestDecoderPagesUnit::confirmKeepsTheBoxTexts()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, error);

    QTextCodec *gb = QTextCodec::codecForName("GB18030");
    const auto gbk = [gb](const char *text) {
        return gb->fromUnicode(QString::fromUtf8(text)).toStdString();
    };
    VideoSource given = camera("x", 3);
    given.set_type(VideoSource::ONVIF); // no address composed from the fields
    given.set_addr(gbk("前门大道"));
    given.set_username(gbk("管理员"));
    given.set_password(gbk("密码"));
    given.set_mainstreamuri(gbk("rtsp://前门/主"));
    given.set_substreamuri(gbk("rtsp://前门/子"));
    VideoSourceConfigDialog dialog;
    dialog.setVideoSource(given);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The fields show the texts, not their bytes.
    QCOMPARE(dialog.addressEdit()->text(), QStringLiteral("前门大道"));
    QCOMPARE(dialog.userEdit()->text(), QStringLiteral("管理员"));
    QCOMPARE(dialog.passwordEdit()->text(), QStringLiteral("密码"));
    QCOMPARE(dialog.mainStreamEdit()->text(), QStringLiteral("rtsp://前门/主"));

    QLineEdit *edit = field == QLatin1String("user")       ? dialog.userEdit()
                      : field == QLatin1String("address")  ? dialog.addressEdit()
                      : field == QLatin1String("password") ? dialog.passwordEdit()
                                                           : nullptr;
    if (edit) {
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        // Chinese comes as an input method commits it.
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        QApplication::sendEvent(edit, &commit);
        QCOMPARE(edit->text(), typed);
    }
    KitBoxes boxes;
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    if (!error.isEmpty()) {
        QCOMPARE(boxes.texts(), QStringList{error});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        return;
    }
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The field typed holds what was typed; every other text its own bytes.
    const VideoSource out = dialog.videoSource();
    const auto hex = [](const std::string &bytes) {
        return QByteArray::fromStdString(bytes).toHex();
    };
    const auto expect = [&](const QString &name, const std::string &bytes) {
        return hex(field == name ? typed.toStdString() : bytes);
    };
    QCOMPARE(hex(out.addr()), expect(QStringLiteral("address"), given.addr()));
    QCOMPARE(hex(out.username()), expect(QStringLiteral("user"), given.username()));
    QCOMPARE(hex(out.password()), expect(QStringLiteral("password"), given.password()));
    QCOMPARE(hex(out.mainstreamuri()), hex(given.mainstreamuri()));
    QCOMPARE(hex(out.substreamuri()), hex(given.substreamuri()));
}

void TestDecoderPagesUnit::failureTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The box's own codes by number; the link's failures in words.
    QTest::newRow("box code 7") << 7 << "失败，错误码7";
    QTest::newRow("not connected (14)") << 14 << "失败：未连接到设备（错误码14）";
    QTest::newRow("reply came incomplete (17)") << 17 << "失败：设备的应答不完整（错误码17）";
    QTest::newRow("no answer or the box went away (18)")
        << 18 << "失败：设备无应答或连接已断开（错误码18）";
    QTest::newRow("body too large (27)") << 27 << "失败：数据超出设备单次可接收的长度（错误码27）";
}

void TestDecoderPagesUnit::failureTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(DecoderItems::failureText(code), text);
}

void TestDecoderPagesUnit::treeMapping()
{
    VideoSourceGroupManage groups;
    VideoSourceGroup *hall = groups.add_videosourcegroups();
    hall->set_groupname("大厅");
    *hall->add_videosources() = camera("A", 1);
    VideoSource saved = camera("B", 5);
    saved.set_saveissuccess(1);
    *hall->add_videosources() = saved;
    VideoSourceGroup *loose = groups.add_videosourcegroups();
    *loose->add_videosources() = camera("C", 3);
    *loose->add_videosources() = camera("D", 2);

    QTreeWidget tree;
    tree.setColumnCount(DecoderItems::ColumnCount);
    QList<int> channels{99};
    DecoderItems::fillTree(&tree, groups, &channels);

    QCOMPARE(channels, QList<int>({1, 5, 3, 2}));
    QCOMPARE(tree.topLevelItemCount(), 3); // the group and the two cameras without a group
    QTreeWidgetItem *group = tree.topLevelItem(0);
    QCOMPARE(group->text(0), QStringLiteral("大厅"));
    QCOMPARE(group->data(0, DecoderItems::KindRole).toInt(), 0);
    QCOMPARE(group->childCount(), 2);
    QTreeWidgetItem *b = group->child(1);
    QCOMPARE(b->data(0, DecoderItems::KindRole).toInt(), 1);
    QCOMPARE(b->data(0, DecoderItems::SourceRole).toByteArray(), DecoderItems::toBytes(saved));
    QCOMPARE(QStringList({b->text(1), b->text(2), b->text(3), b->text(4), b->text(5), b->text(6)}),
             QStringList({"RTSP", "10.0.0.9", "admin", "5", "554", "已连接"}));
    QCOMPARE(group->child(0)->text(6), QStringLiteral("未连接"));
    QCOMPARE(tree.currentItem()->text(0), QStringLiteral("D"));

    // Back to a message: one unnamed group per camera that had no group.
    const VideoSourceGroupManage back = DecoderItems::groupsFromTree(&tree);
    QCOMPARE(back.videosourcegroups_size(), 3);
    QCOMPARE(back.videosourcegroups(0).SerializeAsString(), hall->SerializeAsString());
    QCOMPARE(back.videosourcegroups(1).groupname(), std::string());
    QCOMPARE(back.videosourcegroups(1).videosources_size(), 1);
    QCOMPARE(back.videosourcegroups(2).videosources(0).name(), std::string("D"));
}

void TestDecoderPagesUnit::nextChannel_data()
{
    QTest::addColumn<QList<int>>("channels");
    QTest::addColumn<int>("next");
    QTest::newRow("empty") << QList<int>() << 1;
    QTest::newRow("1 5 3") << QList<int>({1, 5, 3}) << 6;
    QTest::newRow("zero only") << QList<int>({0}) << 1;
    // Channels stay in the field's range whatever a box or a file held.
    QTest::newRow("largest channel taken") << QList<int>({1, 65535}) << 2;
    QTest::newRow("int maximum from a restored file") << QList<int>({2147483647, 4}) << 5;
    QTest::newRow("negative ignored") << QList<int>({-5}) << 1;
    QTest::newRow("top and low channels taken")
        << QList<int>({65535, 1, 2, 3}) << 4;
}

void TestDecoderPagesUnit::nextChannel()
{
    QFETCH(QList<int>, channels);
    QFETCH(int, next);
    QCOMPARE(DecoderItems::nextChannel(channels), next);
}

void TestDecoderPagesUnit::addGroupNameLimit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning"); // empty: group added
    QTest::newRow("seven three-byte characters") << "一二三四五六七" << "";
    QTest::newRow("eight are too long") << "一二三四五六七八" << "名称超出最大长度！";
    QTest::newRow("right-to-left override")
        << QStringLiteral("前\u202E门") << "名称不能包含控制字符！";
}

void TestDecoderPagesUnit::addGroupNameLimit()
{
    QFETCH(QString, typed);
    QFETCH(QString, warning);

    HisliconConfigDialog panel{QString()};
    QString seenDefault;
    QString seenWarning;
    whenModal<FInputDialog>([&](FInputDialog *input) {
        seenDefault = input->lineEdit()->text();
        input->setText(typed);
        if (!warning.isEmpty())
            whenModal<QMessageBox>([&](QMessageBox *message) {
                seenWarning = message->text();
                message->accept();
            });
        input->okButton()->click();
    });
    panel.onAddGroup();
    QCOMPARE(seenDefault, QStringLiteral("group"));
    QCOMPARE(seenWarning, warning);
    QCOMPARE(panel.videoSourceTree()->topLevelItemCount(), warning.isEmpty() ? 1 : 0);
    if (warning.isEmpty()) {
        QCOMPARE(panel.videoSourceTree()->currentItem()->text(0), typed);
        QCOMPARE(panel.videoSourceTree()->currentItem()->data(0, Qt::UserRole).toInt(), 0);
    }
}

void TestDecoderPagesUnit::tileDoubleClickEmpties()
{
    ScreenIpWidget tile;
    tile.resize(100, 60);
    tile.setProperty("VideoSource", DecoderItems::toBytes(camera("X", 1)));
    tile.show();
    QTest::mouseDClick(&tile, Qt::RightButton, Qt::NoModifier, QPoint(50, 30));
    QVERIFY(!tile.property("VideoSource").toByteArray().isEmpty());
    QTest::mouseDClick(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(50, 30));
    QVERIFY(tile.property("VideoSource").isValid());
    QVERIFY(tile.property("VideoSource").toByteArray().isEmpty());
    QCOMPARE(tile.objectName(), QStringLiteral("ScreenWidget"));
    QVERIFY(tile.acceptDrops());
}

void TestDecoderPagesUnit::panTiltActions_data()
{
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("action");
    const QList<QPair<int, int>> table = {{1, 109}, {2, 101}, {3, 105}, {4, 103}, {5, 106},
                                          {6, 102}, {7, 108}, {8, 104}, {9, 107}, {42, 42}};
    for (const auto &row : table)
        QTest::addRow("part %d", row.first) << row.first << row.second;
}

void TestDecoderPagesUnit::panTiltActions()
{
    QFETCH(int, part);
    QFETCH(int, action);
    QCOMPARE(DecoderConfigWidget::pressAction(part), action);
}

void TestDecoderPagesUnit::renameGroup_data()
{
    QTest::addColumn<QString>("typed");     // empty: the name shown, confirmed unchanged
    QTest::addColumn<QByteArray>("stored"); // the group's name as the box sent it
    QTest::addColumn<QString>("error");     // empty: renamed
    QTest::addColumn<QByteArray>("sent");   // the name's bytes a save sends

    const QByteArray corridor = QByteArray("走廊");
    QTest::newRow("new name") << "大厅" << corridor << "" << QByteArray("大厅");
    QTest::newRow("blanks only are refused") << "   " << corridor << "名称不能为空！" << corridor;
    QTest::newRow("too long") << "一二三四五六七八" << corridor << "名称超出最大长度" << corridor;
    QTest::newRow("line separator")
        << QStringLiteral("走\u2028廊") << corridor << "名称不能包含控制字符！" << corridor;
    // Ten Chinese characters and a letter: 21 bytes in GBK, 31 in UTF-8. Left
    // as it was, it goes back in its 21 bytes, as the camera dialog takes a
    // camera's name; typed anew it is UTF-8 and too long.
    const QString ten = QStringLiteral("一二三四五六七八九十A");
    const QByteArray tenGbk = QTextCodec::codecForName("GB18030")->fromUnicode(ten);
    QTest::newRow("GBK name of 21 bytes confirmed unchanged") << "" << tenGbk << "" << tenGbk;
    QTest::newRow("one letter of it changed")
        << QStringLiteral("一二三四五六七八九十B") << tenGbk << "名称超出最大长度" << tenGbk;
}

void TestDecoderPagesUnit::renameGroup()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    QFETCH(QString, error);
    QFETCH(QByteArray, sent);

    HisliconConfigDialog panel{QString()};
    // The group as read from the box.
    VideoSourceGroupManage fromBox;
    VideoSourceGroup *read = fromBox.add_videosourcegroups();
    read->set_groupname(stored.toStdString());
    QList<int> channels;
    DecoderItems::fillTree(panel.videoSourceTree(), fromBox, &channels);
    QTreeWidgetItem *group = panel.videoSourceTree()->topLevelItem(0);
    const QString shown = group->text(0);
    if (typed.isEmpty())
        typed = shown;
    auto *cam = new QTreeWidgetItem;
    DecoderItems::fillSourceItem(cam, camera("C1", 1), false);
    group->addChild(cam);
    whenModal<FInputDialog>([&](FInputDialog *input) {
        input->setText(typed);
        // The dialog itself greys OK out for blanks; the page must not rely on
        // that (a fresh dialog whose text never changed keeps OK on).
        if (input->okButton()->isEnabled())
            input->okButton()->click();
        else
            input->accept();
    });
    KitBoxes boxes;
    panel.openEdit(group, 0);
    QCOMPARE(boxes.texts(), error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(group->text(0), error.isEmpty() ? typed : shown);
    // The group keeps its camera, and a save would keep both together.
    const VideoSourceGroupManage groups = DecoderItems::groupsFromTree(panel.videoSourceTree());
    QCOMPARE(groups.videosourcegroups_size(), 1);
    QVERIFY(!groups.videosourcegroups(0).groupname().empty());
    QCOMPARE(groups.videosourcegroups(0).videosources_size(), 1);
    QCOMPARE(QByteArray::fromStdString(groups.videosourcegroups(0).groupname()).toHex(),
             sent.toHex());
}

void TestDecoderPagesUnit::dialogTitlesReadableOnThePage()
{
    // The dialogs open inside the input card page, whose style colours its
    // own labels like the title bar's background.
    QFile qss(QStringLiteral("skin/qss/default.qss"));
    QVERIFY(qss.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
    QWidget page;
    page.setObjectName(QStringLiteral("InputDataSettingWidget"));
    HisliconConfigDialog panel(QString(), &page);

    FInputDialog input(&panel);
    input.getTitleBar()->setTitleText(QStringLiteral("IP 修改"));
    VideoSourceConfigDialog sources(&panel);
    sources.setTitle(QStringLiteral("视频源修改"));
    for (FTitleBar *bar : {input.getTitleBar(), sources.getTitleBar()}) {
        QLabel *title = bar->getTitleLabel();
        bar->ensurePolished();
        title->ensurePolished();
        const QColor text = title->palette().color(QPalette::WindowText);
        const QColor back = bar->palette().color(QPalette::Window);
        QVERIFY2(text != back, qPrintable(text.name()));
        QCOMPARE(text, QColor(Qt::white));
    }
    // An ordinary label of the page keeps the page's colour.
    QLabel pageLabel(QStringLiteral("x"), &page);
    pageLabel.ensurePolished();
    QCOMPARE(pageLabel.palette().color(QPalette::WindowText), QColor(0x14, 0x24, 0x3d));
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(TestDecoderPagesUnit)

#include "tst_decoderpages_unit.moc"
