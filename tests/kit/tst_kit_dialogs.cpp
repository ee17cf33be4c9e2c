// Message boxes of both families, the input dialog and the dialog bases.
#include "cmeetingmessageboxdialog.h"
#include "fbasepushbutton.h"
#include "finputdialog.h"
#include "fmessageboxdialog.h"
#include "ftitlebar.h"
#include "kitmessagebox.h"
#include "messageboxhook.h"
#include "modaldriver.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QtTest>

namespace {
enum Family { Meeting, Kit };
enum Action { PressOk, PressCancel, PressClose, PressEsc };

struct Seen
{
    QString title;
    QString icon;
    bool cancelVisible = false;
    bool okVisible = false;
    bool openAfterEsc = false;
    QString property;
};

// Fields both message boxes share, read through their own accessors.
struct BoxParts
{
    FTitleBar *titleBar = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    QLabel *icon = nullptr;
};

BoxParts partsOf(QDialog *dialog)
{
    if (auto *m = qobject_cast<CMeetingMessageBoxDialog *>(dialog))
        return {m->getTitleBar(), m->okButton(), m->cancelButton(), m->iconLabel()};
    if (auto *f = qobject_cast<FMessageBoxDialog *>(dialog))
        return {f->getTitleBar(), f->okButton(), f->cancelButton(), f->iconLabel()};
    return {};
}
} // namespace

Q_DECLARE_METATYPE(Family)
Q_DECLARE_METATYPE(Action)

class TestKitDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void messageBoxes_data();
    void messageBoxes();
    void otherKindShowsGivenTitleAndBothButtons_data();
    void otherKindShowsGivenTitleAndBothButtons();
    void longTextGrowsTheKitBox_data();
    void longTextGrowsTheKitBox();
    void freeFunctionsAskTheRightKind();
    void coreHookShowsMeetingBoxes();

    void inputDialogOkState();
    void inputDialogOutcome_data();
    void inputDialogOutcome();
    void dialogRecentredOnEveryShow();
    void meetingDialogCentredOnDesktop();

private:
    TestProgramFolder *m_folder = nullptr;
};

void TestKitDialogs::initTestCase()
{
    m_folder = new TestProgramFolder;
    VortanHelper::screenWidth = 1920;
    VortanHelper::screenHeight = 1080;
}

void TestKitDialogs::messageBoxes_data()
{
    QTest::addColumn<Family>("family");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("cancelShown");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("minMs"); // the close animation that must have run

    const struct
    {
        int kind;
        const char *title;
        const char *icon;
        bool cancel;
    } kinds[] = {{0, "提示", "info.png", false},
                 {1, "询问", "question.png", true},
                 {2, "错误", "error.png", false}};
    for (Family family : {Meeting, Kit}) {
        const char *f = family == Meeting ? "meeting" : "kit";
        for (const auto &k : kinds) {
            const QString title = QString::fromUtf8(k.title);
            const QString icon = QString::fromLatin1(k.icon);
            const QByteArray base = QByteArray(f) + " kind " + QByteArray::number(k.kind);
            QTest::newRow(base + " OK")
                << family << k.kind << title << icon << k.cancel << PressOk << 1 << 0;
            QTest::newRow(base + " close") << family << k.kind << title << icon << k.cancel
                                           << PressClose << 0 << (family == Meeting ? 190 : 90);
            // Esc is swallowed by the console's boxes (they stay open; OK ends
            // them afterwards) and collapses the kit's boxes.
            QTest::newRow(base + " Esc")
                << family << k.kind << title << icon << k.cancel << PressEsc
                << (family == Meeting ? 1 : 0) << (family == Meeting ? 0 : 90);
            if (k.cancel)
                QTest::newRow(base + " Cancel")
                    << family << k.kind << title << icon << k.cancel << PressCancel << 0
                    << (family == Meeting ? 190 : 90);
        }
    }
}

void TestKitDialogs::messageBoxes()
{
    QFETCH(Family, family);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, icon);
    QFETCH(bool, cancelShown);
    QFETCH(Action, action);
    QFETCH(int, result);
    QFETCH(int, minMs);

    Seen seen;
    QPointer<QDialog> box;
    QElapsedTimer clock;
    onNextModal([&](QDialog *dialog) {
        box = dialog;
        const BoxParts parts = partsOf(dialog);
        QVERIFY(parts.titleBar);
        seen.title = parts.titleBar->getTitleLabel()->text();
        seen.icon = parts.icon->styleSheet();
        seen.okVisible = parts.ok->isVisible();
        seen.cancelVisible = parts.cancel->isVisible();
        seen.property = dialog->property(family == Meeting ? "Attribute" : "Type").toString();
        clock.start();
        switch (action) {
        case PressOk:
            parts.ok->click();
            break;
        case PressCancel:
            parts.cancel->click();
            break;
        case PressClose:
            parts.titleBar->getCloseButton()->click();
            break;
        case PressEsc:
            QTest::keyClick(dialog, Qt::Key_Escape);
            QTest::qWait(250);
            seen.openAfterEsc = dialog->isVisible();
            if (seen.openAfterEsc) {
                clock.start();
                parts.ok->click();
            }
            break;
        }
    });
    const QString text = QStringLiteral("设备连接已断开");
    const int got = family == Meeting ? VortanHelper::showMeetingMessage(QString(), text, kind)
                                      : showKitMessage(QString(), text, kind);
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(got, result);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.icon, QStringLiteral("border-image: url(skin/images/%1);").arg(icon));
    QVERIFY(seen.okVisible);
    QCOMPARE(seen.cancelVisible, cancelShown);
    if (family == Meeting)
        QCOMPARE(seen.property, QStringLiteral("PaneDialog"));
    QCOMPARE(seen.openAfterEsc, action == PressEsc && family == Meeting);
    // Qt's animation clock advances in ticks of about 16 ms and may start a
    // fade on a tick already under way: allow one tick of early finish.
    QVERIFY2(elapsed >= minMs - 20, qPrintable(QString::number(elapsed)));
    // Every box deletes itself at the end of its run.
    QTRY_VERIFY(box.isNull());
}

void TestKitDialogs::otherKindShowsGivenTitleAndBothButtons_data()
{
    QTest::addColumn<Family>("family");
    QTest::addColumn<QString>("title");
    QTest::newRow("meeting, empty title stays empty") << Meeting << QString();
    QTest::newRow("meeting, given title") << Meeting << QStringLiteral("升级");
    QTest::newRow("kit, empty title stays empty") << Kit << QString();
    QTest::newRow("kit, given title") << Kit << QStringLiteral("升级");
}

void TestKitDialogs::otherKindShowsGivenTitleAndBothButtons()
{
    QFETCH(Family, family);
    QFETCH(QString, title);
    QDialog *dialog = nullptr;
    if (family == Meeting) {
        auto *box = new CMeetingMessageBoxDialog;
        box->setMessage(title, QStringLiteral("文本"), 5);
        dialog = box;
    } else {
        auto *box = new FMessageBoxDialog;
        box->setMessage(title, QStringLiteral("文本"), 5);
        dialog = box;
    }
    dialog->show();
    const BoxParts parts = partsOf(dialog);
    QCOMPARE(parts.titleBar->getTitleLabel()->text(), title);
    QVERIFY(parts.icon->styleSheet().isEmpty());
    QVERIFY(parts.ok->isVisible());
    QVERIFY(parts.cancel->isVisible());
    QCOMPARE(parts.ok->text(), QStringLiteral("确定"));
    QCOMPARE(parts.cancel->text(), QStringLiteral("取消"));
    // A given title is kept for the three known kinds as well.
    if (auto *m = qobject_cast<CMeetingMessageBoxDialog *>(dialog))
        m->setMessage(QStringLiteral("自定义"), QString(), 2);
    else
        qobject_cast<FMessageBoxDialog *>(dialog)->setMessage(QStringLiteral("自定义"), QString(),
                                                              2);
    QCOMPARE(parts.titleBar->getTitleLabel()->text(), QStringLiteral("自定义"));
    QVERIFY(!parts.cancel->isVisible());
    QPointer<QDialog> guard(dialog);
    dialog->close();
    QTRY_VERIFY(guard.isNull()); // deletes itself when closed
}

void TestKitDialogs::longTextGrowsTheKitBox_data()
{
    // Both boxes: the kit's small one and the console's (the one the start-up
    // and every page's messages use).
    QTest::addColumn<bool>("meeting");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("scrolls");
    QTest::addColumn<QString>("longWord"); // wraps at any character
    const QString address = QStringLiteral(
        "rtsp://admin:admin12345@192.168.100.201:554/cam/realmonitor?channel=1&subtype=0"
        "&unicast=true&proto=Onvif&transport=tcp");
    const QString addressText = QStringLiteral("视频源地址无效：\n") + address
                                + QStringLiteral("\n设备返回：连接超时，请检查网络设置后重试。错误码 -110\n"
                                                 "请确认摄像机已上电，并且用户名和密码正确。");
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("第%1行：").arg(i + 1) + address;
    // A program folder deep below others: one word of 300 characters.
    QString folder = QStringLiteral("/opt");
    while (folder.size() < 300)
        folder += QStringLiteral("/vendor_orvix_console_release");
    const QString folderText =
        QStringLiteral("程序文件夹“%1”不可写，本账户的设置、用户和日志保存在“%2”。")
            .arg(folder, QStringLiteral("/home/op1/.local/share/Orvix/Orvix"));
    for (const bool meeting : {false, true}) {
        const char *box = meeting ? "console box: " : "kit box: ";
        QTest::newRow(qPrintable(box + QStringLiteral("stream address and device error")))
            << meeting << addressText << false << address;
        QTest::newRow(qPrintable(box + QStringLiteral("more than the largest box holds")))
            << meeting << lines.join(QLatin1Char('\n')) << true << address;
        QTest::newRow(qPrintable(box + QStringLiteral("very long folder path")))
            << meeting << folderText << false << folder;
    }
}

void TestKitDialogs::longTextGrowsTheKitBox()
{
    QFETCH(bool, meeting);
    QFETCH(QString, text);
    QFETCH(bool, scrolls);
    QFETCH(QString, longWord);
    QPointer<QDialog> box;
    QSize base, largest, dialogSize;
    QWidget *ok = nullptr;
    if (meeting) {
        auto *b = new CMeetingMessageBoxDialog;
        b->setMessage(QString(), text, 2);
        box = b;
        base = CMeetingMessageBoxDialog::BaseSize;
        largest = CMeetingMessageBoxDialog::MaxSize;
        dialogSize = b->dialogSize();
        ok = b->okButton();
    } else {
        auto *b = new FMessageBoxDialog;
        b->setMessage(QString(), text, 2);
        box = b;
        base = QSize(FMessageBoxDialog::BaseWidth, FMessageBoxDialog::BaseHeight);
        largest = FMessageBoxDialog::MaxSize;
        dialogSize = b->dialogSize();
        ok = b->okButton();
    }
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QTRY_COMPARE(box->size(), dialogSize);
    // Grown past the base size, never past the largest box nor the screen.
    QVERIFY2(box->width() > base.width() || box->height() > base.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(box->width()).arg(box->height())));
    QVERIFY(box->width() <= largest.width());
    QVERIFY(box->height() <= largest.height());
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    QVERIFY(box->width() <= screen.width() && box->height() <= screen.height());

    auto *view = box->findChild<QTextEdit *>(QStringLiteral("FMessageText"));
    QVERIFY(view);
    QCOMPARE(view->toPlainText(), text);
    const QRect inBox(view->mapTo(box, QPoint(0, 0)), view->size());
    QVERIFY(box->rect().contains(inBox));
    QVERIFY(ok->isVisible());
    QVERIFY(box->rect().contains(QRect(ok->mapTo(box, QPoint(0, 0)), ok->size())));
    QVERIFY(inBox.bottom() < ok->mapTo(box, QPoint(0, 0)).y());
    // The long word, longer than a line, wraps at any character and no line
    // reaches past the view.
    QTextDocument *doc = view->document();
    QVERIFY(doc->findBlock(text.indexOf(longWord)).layout()->lineCount() > 1);
    QVERIFY(doc->idealWidth() <= view->viewport()->width());
    // All of the text shows, or a scroll bar reaches the rest.
    QCOMPARE(view->verticalScrollBar()->maximum() > 0, scrolls);
    if (!scrolls)
        QVERIFY(doc->size().height() <= view->viewport()->height());
    box->close();
    QTRY_VERIFY(box.isNull());
}

void TestKitDialogs::freeFunctionsAskTheRightKind()
{
    using namespace VortanHelper;
    QList<MessageBoxRequest> seen;
    int reply = 1;
    const MessageBoxInterceptor previous =
        setMessageBoxInterceptor([&](const MessageBoxRequest &r) {
            seen << r;
            return reply;
        });
    showError(QStringLiteral("e"));
    showInfo(QStringLiteral("i"));
    QCOMPARE(askQuestion(QStringLiteral("q")), 1);
    reply = 0;
    QCOMPARE(askQuestion(QStringLiteral("q")), 0);
    reply = 1;
    showMessageBoxError(QStringLiteral("ke"));
    showMessageBoxInfo(QStringLiteral("ki"));
    QCOMPARE(showMessageBoxQuestion(QStringLiteral("kq")), 1);
    setMessageBoxInterceptor(previous);

    const QList<std::tuple<MessageBoxFamily, int, QString>> expected = {
        {MessageBoxFamily::Meeting, 2, "e"}, {MessageBoxFamily::Meeting, 0, "i"},
        {MessageBoxFamily::Meeting, 1, "q"}, {MessageBoxFamily::Meeting, 1, "q"},
        {MessageBoxFamily::Kit, 2, "ke"},    {MessageBoxFamily::Kit, 0, "ki"},
        {MessageBoxFamily::Kit, 1, "kq"}};
    QCOMPARE(seen.size(), expected.size());
    for (int i = 0; i < seen.size(); ++i) {
        QVERIFY(seen[i].family == std::get<0>(expected[i]));
        QCOMPARE(seen[i].kind, std::get<1>(expected[i]));
        QCOMPARE(seen[i].text, std::get<2>(expected[i]));
        QVERIFY(seen[i].title.isEmpty());
    }
}

void TestKitDialogs::coreHookShowsMeetingBoxes()
{
    using namespace VortanHelper;
    const MessageBoxHandler before = setMessageBoxHandler(nullptr);
    installKitMessageBoxes();
    // Through a real modal box: the question answered with OK.
    onNextModal([](QDialog *dialog) {
        auto *box = qobject_cast<CMeetingMessageBoxDialog *>(dialog);
        QVERIFY(box);
        QCOMPARE(box->getTitleBar()->getTitleLabel()->text(), QStringLiteral("确认"));
        QCOMPARE(box->textView()->toPlainText(), QStringLiteral("继续吗？"));
        box->okButton()->click();
    });
    QVERIFY(
        raiseMessageBox(MessageKind::Question, QStringLiteral("继续吗？"), QStringLiteral("确认")));
    // And the kinds as the interceptor sees them.
    QList<MessageBoxRequest> seen;
    const MessageBoxInterceptor previous =
        setMessageBoxInterceptor([&](const MessageBoxRequest &r) {
            seen << r;
            return 0;
        });
    QVERIFY(!raiseMessageBox(MessageKind::Error, QStringLiteral("e")));
    QVERIFY(!raiseMessageBox(MessageKind::Info, QStringLiteral("i")));
    QVERIFY(!raiseMessageBox(MessageKind::Question, QStringLiteral("q")));
    setMessageBoxInterceptor(previous);
    setMessageBoxHandler(before);
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[0].kind, 2);
    QCOMPARE(seen[1].kind, 0);
    QCOMPARE(seen[2].kind, 1);
    QVERIFY(seen[0].family == MessageBoxFamily::Meeting);
}

void TestKitDialogs::inputDialogOkState()
{
    FInputDialog dialog;
    QVERIFY(dialog.okButton()->isEnabled()); // nothing sets it before the first change
    dialog.setText(QStringLiteral("   "));
    QVERIFY(!dialog.okButton()->isEnabled());
    dialog.setText(QStringLiteral(" 分组 1 "));
    QVERIFY(dialog.okButton()->isEnabled());
    QCOMPARE(dialog.getText(), QStringLiteral("分组 1"));
    dialog.lineEdit()->clear();
    QVERIFY(!dialog.okButton()->isEnabled());
    QCOMPARE(dialog.getTitleBar()->getTitleLabel()->text(), QStringLiteral("请输入"));
    QCOMPARE(dialog.dialogSize(), QSize(240, 160));
}

void TestKitDialogs::inputDialogOutcome_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << PressOk << int(QDialog::Accepted);
    QTest::newRow("Cancel") << PressCancel << int(QDialog::Rejected);
    QTest::newRow("close button") << PressClose << int(QDialog::Rejected);
    QTest::newRow("Esc") << PressEsc << int(QDialog::Rejected);
}

void TestKitDialogs::inputDialogOutcome()
{
    QFETCH(Action, action);
    QFETCH(int, result);
    FInputDialog dialog;
    dialog.setText(QStringLiteral("  摄像机  "));
    onNextModal([&](QDialog *) {
        switch (action) {
        case PressOk:
            dialog.okButton()->click();
            break;
        case PressCancel:
            dialog.cancelButton()->click();
            break;
        case PressClose:
            dialog.getTitleBar()->getCloseButton()->click();
            break;
        case PressEsc:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        }
    });
    QCOMPARE(dialog.exec(), result);
    QCOMPARE(dialog.getText(), QStringLiteral("摄像机"));
}

void TestKitDialogs::dialogRecentredOnEveryShow()
{
    FInputDialog dialog;
    dialog.show();
    QCOMPARE(dialog.geometry(), QRect((1920 - 240) / 2, (1080 - 160) / 2, 240, 160));
    dialog.hide();
    dialog.setGeometry(10, 10, 600, 500);
    dialog.show();
    QCOMPARE(dialog.geometry(), QRect(840, 460, 240, 160));
    dialog.hide();
}

void TestKitDialogs::meetingDialogCentredOnDesktop()
{
    auto *box = new CMeetingMessageBoxDialog;
    box->setMessage(QString(), QStringLiteral("x"), 0);
    QPointer<CMeetingMessageBoxDialog> guard(box);
    box->show();
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(box->geometry(),
             QRect(desktop.width() / 2 - 240, desktop.height() / 2 - 120, 480, 240));
    QCOMPARE(box->getTitleBar()->height(), 48);
    QVERIFY(box->getTitleBar()->getCloseButton()->isVisibleTo(box));
    QVERIFY(!box->getTitleBar()->getMaxButton()->isVisibleTo(box));
    box->close();
    QTRY_VERIFY(guard.isNull());
}

QTEST_MAIN(TestKitDialogs)
#include "tst_kit_dialogs.moc"
