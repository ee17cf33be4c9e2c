/*
 * GUI tests of the two EDID dialogs against a matrix simulator that runs in its own thread and
 * that a real link connects to: reading an output's EDID (MOutputEDIDConfigDialog) with its
 * checks, its display and saving to a file, and writing a file to an input
 * (MInputEDIDConfigDialog) through a command, then a prompt, then the raw block. Each test starts
 * a simulator on a fresh program folder, sets up a failure plan or content through m_sim->run,
 * drives the dialog directly or through whenModal for the modal parts, and compares the message
 * boxes from BoxLog with the bytes the simulator received. cleanup stops leftover modal drivers,
 * drops the link and resets its read mode before the simulator goes.
 */
#include "edidfixture.h"

#include "cchelper.h"
#include "ediddata.h"
#include "ftitlebar.h"
#include "minputedidconfigdialog.h"
#include "moutputedidconfigdialog.h"
#include "settingskeys.h"
#include "simthread.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <sys/stat.h>

namespace {
// Turns the UTF-8 box texts into QStrings, so that each compare matches the text the dialogs show.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QByteArray blockOf(int size, const QString &name)
{
    // Any size other than 256 asks makeEdid for a single block.
    return MatrixDevice::makeEdid(name, size == 256);
}

// A block whose checksum is off but which still holds a line end (the link
// reads a reply up to its first line end).
QByteArray unsealed(int size)
{
    QByteArray b = blockOf(size, QStringLiteral("BROKEN"));
    // Byte 20 plus one breaks the base block's sum but does not touch a line feed in the block, so
    // the reply still arrives whole.
    b[20] = char(b.at(20) + 1);
    return b;
}
// The same block with every line feed replaced and its checksums put right.
QByteArray withoutLineFeed(QByteArray b)
{
    for (int i = 0; i < b.size(); ++i) {
        // Line feeds become spaces, so the reply can't end at a line feed and the read has to end
        // on its length.
        if (b.at(i) == '\n')
            b[i] = ' ';
    }
    for (int block = 0; block < b.size(); block += 128) {
        quint8 sum = 0;
        for (int i = block; i < block + 127; ++i)
            sum = quint8(sum + quint8(b.at(i)));
        // Each block's checksum is worked out again after the changes, so the block stays valid.
        b[block + 127] = char(quint8(0x100 - sum));
        // If the new checksum is itself 0x0A, the block can't be made free of line feeds this way;
        // the empty result makes the read rows' non-empty check fail instead of passing on bad
        // data.
        if (b.at(block + 127) == '\n') // would need another byte moved; not the case here
            return QByteArray();
    }
    return b;
}

// The block with its extension count (byte 126) set to count and the base
// block's checksum put right.
QByteArray announcing(QByteArray b, int count)
{
    // For a count above byte 126, change is positive and the checksum byte drops by the same
    // amount, so the base block still sums to 0 mod 256.
    const int change = count - quint8(b.at(126));
    b[126] = char(count);
    b[127] = char(quint8(b.at(127)) - change);
    return b;
}

// Types path into the file dialog's name field, as the operator would, and
// confirms.
void pickFile(QFileDialog *files, const QString &path)
{
    // Sets both the selection and the dialog's file name field before accepting, since the name
    // field is what the operator types into.
    files->selectFile(path);
    if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    static_cast<QDialog *>(files)->accept();
}
} // namespace

class TstEdidDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void read_data();
    void read();
    void readTimesOut();
    void readFromSlowMatrix_data();
    void readFromSlowMatrix();
    void lateBlockLeavesTheLinkClean();
    void saveProposesNameAndWritesBlock();
    void saveAfterShortRead();
    void saveWithoutEdidOrCancelled();
    void readDialogShowsWholeBlockAligned();
    void disabledSaveLooksDisabled();

    void writeHandshake_data();
    void writeHandshake();
    void writeFileErrors_data();
    void writeFileErrors();
    void writeRefusedSendsNoBlock();
    void writeNotConnected();
    void writePromptAnywhereInReply_data();
    void writePromptAnywhereInReply();
    void chooseFileRemembersFolder();

private:
    // Each test gets a fresh program folder, so settings from one test don't leak into the next.
    QScopedPointer<TestProgramFolder> m_folder;
    // Stays empty in tests that never call startSim; received() then returns an empty list.
    QScopedPointer<SimThread> m_sim;
    QScopedPointer<QTemporaryDir> m_files;
    bool startSim(int model = 8);
    QString fileWith(const QByteArray &bytes, const QString &name = QStringLiteral("e.bin"));
    QList<QByteArray> received() { return m_sim ? m_sim->received() : QList<QByteArray>(); }
};

void TstEdidDialogs::initTestCase()
{
    // The ping stub reports the device as reachable for every test; writeNotConnected turns it off
    // for one call and back on.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
}

void TstEdidDialogs::init()
{
    m_folder.reset(new TestProgramFolder);
    m_files.reset(new QTemporaryDir);
    // Device type 8 matches the simulator's default model in startSim.
    VortanHelper::Device_Type = 8;
    VortanHelper::languageIndex = 0;
}

void TstEdidDialogs::cleanup()
{
    // Drivers still waiting for a dialog that never came are deleted first, so none acts on the
    // next test's dialogs.
    stopModalDrivers();
    // The link is dropped and its read mode put back to 0 before the simulator is destroyed, so
    // the next test starts with a closed link.
    CCHelper::getInstance()->disConnectToDevice();
    CCHelper::getInstance()->setReadMode(0);
    m_sim.reset();
    m_files.reset();
    m_folder.reset();
}

bool TstEdidDialogs::startSim(int model)
{
    m_sim.reset(new SimThread);
    MatrixOptions options;
    options.dataDir = m_folder->filePath(QStringLiteral("data"));
    options.model = model;
    // startSim gives false if either the simulator or the link fails to come up, so a test can
    // stop with QVERIFY(startSim()).
    if (!m_sim->start(options))
        return false;
    return connectLink(m_sim->port());
}

QString TstEdidDialogs::fileWith(const QByteArray &bytes, const QString &name)
{
    const QString path = m_files->filePath(name);
    QFile file(path);
    // A failure gives an empty path, which the dialogs then treat as a blank path.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    return path;
}

void TstEdidDialogs::read_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("shown");

    // Each row gives the block the output holds, the boxes the read should raise and whether the
    // block ends up shown and held.
    QTest::newRow("128") << blockOf(128, QStringLiteral("MON A")) << QStringList() << true;
    QTest::newRow("256") << blockOf(256, QStringLiteral("MON B")) << QStringList() << true;
    // The link gathers bytes for 15 passes of 200 ms before it gives up on
    // a block of another length.
    QTest::newRow("100 bytes") << blockOf(128, QStringLiteral("SHORT")).left(100)
                               << QStringList{u("EDID数据长度错误！")} << false;
    // The link gives up on its length only after the passes noted above, so the 100-byte row takes
    // several seconds.
    QTest::newRow("bad checksum") << unsealed(256) << QStringList{u("错误的EDID文件！")} << false;
    // A base block that announces an extension the device never sends is
    // incomplete.
    QTest::newRow("128 announcing an extension")
        << announcing(blockOf(128, QStringLiteral("HALF")), 1)
        << QStringList{u("EDID数据长度错误！")} << false;
    // A valid EDID need not hold a line feed: the read ends on its length.
    QTest::newRow("128 without 0x0A")
        << withoutLineFeed(blockOf(128, QStringLiteral("NOLF"))) << QStringList() << true;
    // The "0x0A" in these tags makes read() also check that withoutLineFeed gave a non-empty block
    // free of line feeds.
    QTest::newRow("256 without 0x0A")
        << withoutLineFeed(blockOf(256, QStringLiteral("NOLF"))) << QStringList() << true;
}

void TstEdidDialogs::read()
{
    QFETCH(QByteArray, block);
    QFETCH(QStringList, boxes);
    QFETCH(bool, shown);
    QVERIFY(startSim());
    // The block is put into the simulator on its own thread through run, then the command log is
    // cleared, so only the dialog's own command remains.
    m_sim->run([&](MatrixSimServer *server) { server->device()->setOutputEdid(3, block); });
    m_sim->clearReceived();

    MOutputEDIDConfigDialog dialog;
    dialog.setPort(3, QStringLiteral("HDMI-3"));
    QCOMPARE(dialog.getTitleBar()->getTitleLabel()->text(),
             QStringLiteral("HDMI-3-") + u("EDID读取"));
    // Text from before the read must go away whether or not the read works.
    dialog.textEdit()->setPlainText(QStringLiteral("before"));
    BoxLog log;
    // Clicking the button, not calling the slot, also checks that the button is wired to the read.
    dialog.readButton()->click();

    // Exactly one command naming output 3 and ending in a dot.
    QCOMPARE(m_sim->received(), QList<QByteArray>{"GetOutEDID3."});
    QCOMPARE(log.texts, boxes);
    // The link must be back in read mode 0 after the read, or later replies would be taken as EDID
    // bytes.
    QCOMPARE(CCHelper::getInstance()->readMode(), 0);
    if (QByteArray(QTest::currentDataTag()).contains("0x0A"))
        QVERIFY(!block.isEmpty() && !block.contains('\n'));
    // Only a valid EDID is held, shown and offered for saving; a failed read
    // leaves nothing of the one before.
    QCOMPARE(dialog.heldEdid(), shown ? block : QByteArray());
    // The shown text must equal hexText of the held block, so display and file export show the
    // same bytes.
    QCOMPARE(dialog.textEdit()->toPlainText(), shown ? EdidData::hexText(block) : QString());
    QCOMPARE(dialog.saveButton()->isEnabled(), shown);
}

void TstEdidDialogs::readTimesOut()
{
    QVERIFY(startSim());
    SimFailurePlan plan;
    // Drop mode on the EdidRead key means the simulator never answers the read.
    plan.mode = SimFailure::Drop;
    plan.key = QStringLiteral("EdidRead");
    m_sim->setFailure(plan);

    MOutputEDIDConfigDialog dialog;
    dialog.setPort(2, QStringLiteral("OUT-2"));
    dialog.textEdit()->setPlainText(QStringLiteral("before"));
    BoxLog log;
    dialog.readEdidData();
    // A read that gets no answer ends with one box, and the earlier text and held EDID are gone.
    QCOMPARE(log.texts, QStringList{u("EDID读取数据失败！")});
    QCOMPARE(CCHelper::getInstance()->readMode(), 0);
    QVERIFY(dialog.heldEdid().isEmpty());
    QCOMPARE(dialog.textEdit()->toPlainText(), QString());
    QVERIFY(!dialog.saveButton()->isEnabled());

    // Saving after the failed read has nothing to save.
    dialog.saveEdidData();
    QCOMPARE(log.texts.last(), u("EDID数据不能为空！"));
}

void TstEdidDialogs::readFromSlowMatrix_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("pieceBytes");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QStringList>("boxes"); // of each read
    const QByteArray two = blockOf(256, QStringLiteral("SLOW"));
    // 256 single bytes 20 ms apart take about 5 s; the read must wait for all of them, not give up
    // on a pause.
    QTest::newRow("one byte every 20 ms") << two << 1 << 20 << QStringList();
    // Three blocks, more than an EDID of the console holds: every read says
    // so, none shows the first two blocks as the whole.
    const QByteArray three = announcing(two + two.mid(128), 2);
    QTest::newRow("256 + 128 bytes, half a second apart")
        << three << 256 << 500 << QStringList{u("EDID数据长度错误！")};
}

void TstEdidDialogs::readFromSlowMatrix()
{
    QFETCH(QByteArray, block);
    QFETCH(int, pieceBytes);
    QFETCH(int, gapMs);
    QFETCH(QStringList, boxes);
    QVERIFY(startSim());
    m_sim->run([&](MatrixSimServer *server) { server->device()->setOutputEdid(4, block); });
    SimFailurePlan plan;
    plan.mode = SimFailure::Split;
    plan.key = QStringLiteral("EdidRead");
    // The reply comes in pieces of pieceBytes bytes, each after a gap of gapMs.
    plan.splitBytes = pieceBytes;
    plan.splitGapMs = gapMs;
    m_sim->setFailure(plan);

    MOutputEDIDConfigDialog dialog;
    dialog.setPort(4, QStringLiteral("OUT-4"));
    // Read after read, each one the same: nothing of one joins the next.
    for (int round = 0; round < 3; ++round) {
        BoxLog log;
        dialog.readEdidData();
        QCOMPARE(log.texts, boxes);
        const bool shown = boxes.isEmpty();
        QCOMPARE(dialog.heldEdid(), shown ? block : QByteArray());
        QCOMPARE(dialog.textEdit()->toPlainText(), shown ? EdidData::hexText(block) : QString());
    }
}

void TstEdidDialogs::lateBlockLeavesTheLinkClean()
{
    // Waits of 1 s; the matrix answers the first read 1.5 s late.
    CCHelper::setReplyWaitLimitMs(1000);
    struct Unlimit
    {
        // The destructor puts the limit back even when a failed QCOMPARE returns early.
        ~Unlimit() { CCHelper::setReplyWaitLimitMs(0); }
    } unlimit;
    QVERIFY(startSim());
    const QByteArray block = blockOf(128, QStringLiteral("LATE"));
    m_sim->run([&](MatrixSimServer *server) { server->device()->setOutputEdid(2, block); });
    SimFailurePlan plan;
    plan.mode = SimFailure::Delay;
    plan.key = QStringLiteral("EdidRead");
    // count 1 delays only the first reply; the second read is answered at once.
    plan.count = 1;
    plan.delayMs = 1500;
    m_sim->setFailure(plan);

    MOutputEDIDConfigDialog dialog;
    dialog.setPort(2, QStringLiteral("OUT-2"));
    dialog.show();
    {
        BoxLog log;
        QTest::mouseClick(dialog.readButton(), Qt::LeftButton);
        QCOMPARE(log.texts, QStringList{u("EDID读取数据失败！")});
    }
    // At about 1.5 s the late reply arrives with no read waiting; the second read must get its own
    // block, not this stale one.
    QTest::qWait(1000); // the late block comes while no read waits
    {
        BoxLog log;
        QTest::mouseClick(dialog.readButton(), Qt::LeftButton);
        QCOMPARE(log.texts, QStringList());
        // The held block is the second reply; both replies hold the same bytes, so this shows the
        // read finished and took a whole block.
        QCOMPARE(dialog.heldEdid(), block);
    }
    dialog.close();

    // The link answers what comes next as before: the matrix asks for the
    // file, and the block goes out.
    const QByteArray upload = blockOf(128, QStringLiteral("FROM FILE"));
    const QString path = fileWith(upload);
    m_sim->clearReceived();
    MInputEDIDConfigDialog writer;
    writer.setPort(3, QStringLiteral("HDMI-3"));
    BoxLog log;
    bool seen = false;
    // exec() below blocks; the driver fills the path and clicks OK from inside its event loop.
    whenModal<MInputEDIDConfigDialog>(
        [&](MInputEDIDConfigDialog *d) {
            d->pathEdit()->setText(path);
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
        },
        &seen);
    QCOMPARE(writer.exec(), int(QDialog::Accepted));
    QVERIFY(seen);
    QCOMPARE(log.texts, QStringList{u("EDID写入成功！")});
    // Two messages: the upload command and then the block, so the late EDID bytes did not get in
    // the way of the write exchange.
    QTRY_COMPARE(m_sim->received().size(), 2);
    QCOMPARE(m_sim->received().at(1), upload);
}

void TstEdidDialogs::saveProposesNameAndWritesBlock()
{
    QVERIFY(startSim());
    const QByteArray block = blockOf(256, QStringLiteral("SAVE ME"));
    m_sim->run([&](MatrixSimServer *server) { server->device()->setOutputEdid(5, block); });
    const QString exportDir = m_files->path() + QStringLiteral("/");
    {
        QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
        // The export folder exists; the import folder doesn't, and must stay untouched after the
        // save.
        settings.setValue(QStringLiteral("EdidPath/Export"), exportDir);
        settings.setValue(QStringLiteral("EdidPath/Import"), QStringLiteral("/import/here/"));
    }

    MOutputEDIDConfigDialog dialog;
    dialog.setPort(5, QStringLiteral("OUT-5"));
    BoxLog log;
    dialog.readEdidData();
    QCOMPARE(log.texts, QStringList());

    QString proposed;
    bool seen = false;
    whenModal<QFileDialog>(
        [&](QFileDialog *files) {
            // The proposed file name is read before accepting, and the file is then written there.
            proposed = files->selectedFiles().value(0);
            static_cast<QDialog *>(files)->accept();
        },
        &seen);
    dialog.saveEdidData();
    QVERIFY(seen);
    const QRegularExpression name(
        QStringLiteral("^EDID5-\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.bin$"));
    QFileInfo info(proposed);
    QVERIFY2(name.match(info.fileName()).hasMatch(), qPrintable(proposed));
    // The file is proposed in the remembered export folder.
    QCOMPARE(info.absolutePath() + QStringLiteral("/"), exportDir);
    QFile file(proposed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), block);
    QCOMPARE(log.texts, QStringList{u("EDID数据导出成功！")});
    QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
    // The folder is remembered again as it was: the chosen file sits in the same folder.
    QCOMPARE(settings.value(QStringLiteral("EdidPath/Export")).toString(), exportDir);
    QCOMPARE(settings.value(QStringLiteral("EdidPath/Import")).toString(),
             QStringLiteral("/import/here/"));
}

void TstEdidDialogs::saveAfterShortRead()
{
    QVERIFY(startSim());
    const QByteArray good = blockOf(128, QStringLiteral("GOOD"));
    m_sim->run([&](MatrixSimServer *server) { server->device()->setOutputEdid(1, good); });
    MOutputEDIDConfigDialog dialog;
    dialog.setPort(1, QStringLiteral("OUT-1"));
    BoxLog log;
    dialog.readEdidData();
    QCOMPARE(log.texts, QStringList());
    QVERIFY(dialog.saveButton()->isEnabled());

    // The next read returns 100 bytes: the EDID read before is gone too.
    const QByteArray shortBlock = good.left(100);
    // The stored EDID is changed to its first 100 bytes between the reads.
    m_sim->run([&](MatrixSimServer *server) { server->device()->setOutputEdid(1, shortBlock); });
    dialog.readEdidData();
    QCOMPARE(log.texts, QStringList{u("EDID数据长度错误！")});
    QCOMPARE(dialog.textEdit()->toPlainText(), QString());
    QVERIFY(!dialog.saveButton()->isEnabled());

    bool seen = false;
    // A 300 ms limit, so the driver gives up soon when no file dialog opens.
    whenModal<QFileDialog>([](QFileDialog *files) { files->reject(); }, &seen, 300);
    dialog.saveEdidData();
    // 350 ms is past the driver's 300 ms deadline, so it has stopped with seen still false.
    QTest::qWait(350);
    QVERIFY(!seen);
    QCOMPARE(log.texts.last(), u("EDID数据不能为空！"));
    // No file appears in the temporary folder either.
    QCOMPARE(QDir(m_files->path()).entryList(QDir::Files), QStringList());
}

void TstEdidDialogs::saveWithoutEdidOrCancelled()
{
    QVERIFY(startSim());
    MOutputEDIDConfigDialog dialog;
    dialog.setPort(4, QStringLiteral("OUT-4"));
    BoxLog log;
    bool seen = false;
    // The driver is set up before the save, which shows no file dialog; the wait past its 300 ms
    // lets it stop unseen.
    whenModal<QFileDialog>([](QFileDialog *files) { files->reject(); }, &seen, 300);
    QVERIFY(!dialog.saveButton()->isEnabled()); // nothing read yet
    dialog.saveEdidData();
    QTest::qWait(350);
    QVERIFY(!seen); // no file dialog without an EDID
    QCOMPARE(log.texts, QStringList{u("EDID数据不能为空！")});

    dialog.readEdidData();
    // Port 4 on a simulator left as it starts holds a 128-byte block.
    QCOMPARE(dialog.heldEdid().size(), 128);
    seen = false;
    whenModal<QFileDialog>([](QFileDialog *files) { files->reject(); }, &seen);
    dialog.saveEdidData();
    QVERIFY(seen);
    // Cancelling the file dialog gives a second box, the failed-export one, and writes no export
    // folder.
    QCOMPARE(log.texts, (QStringList{u("EDID数据不能为空！"), u("EDID数据导出失败！")}));
    QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
    QVERIFY(!settings.contains(QStringLiteral("EdidPath/Export")));
}

void TstEdidDialogs::readDialogShowsWholeBlockAligned()
{
    QVERIFY(startSim());
    const QByteArray block = blockOf(256, QStringLiteral("LAYOUT"));
    m_sim->run([&](MatrixSimServer *server) { server->device()->setOutputEdid(2, block); });
    // With the console's skin, whose label rules outrank widget fonts.
    QFile skin(TestProgramFolder::sourceDir() + QStringLiteral("/resources/skin/qss/default.qss"));
    QVERIFY(skin.open(QIODevice::ReadOnly));
    // The skin comes from the source tree, so the layout is checked with the same style rules the
    // console loads.
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
    struct Unskin
    {
        // The skin is cleared on every exit, so later tests are not drawn with it.
        ~Unskin() { qApp->setStyleSheet(QString()); }
    } unskin;
    MOutputEDIDConfigDialog dialog;
    dialog.setPort(2, QStringLiteral("OUT-2"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.readEdidData();
    QTextEdit *text = dialog.textEdit();
    // 256 bytes give 16 lines of 16 bytes each.
    QCOMPARE(text->toPlainText(), EdidData::hexText(block));

    // All 16 lines and 16 columns are in view at once.
    QTextCursor last(text->document()->lastBlock());
    last.movePosition(QTextCursor::EndOfBlock);
    // The end of the last line and the start of the first both lie in the viewport, so nothing
    // needs scrolling.
    QVERIFY(text->viewport()->rect().contains(text->cursorRect(last)));
    QTextCursor first(text->document()->firstBlock());
    QVERIFY(text->viewport()->rect().contains(text->cursorRect(first)));

    // Each column header stands over its byte column, each row label beside
    // its line (within 2 pixels).
    auto *columns = dialog.findChild<QLabel *>(QStringLiteral("EdidColumnHeader"));
    auto *rows = dialog.findChild<QLabel *>(QStringLiteral("EdidRowHeader"));
    QVERIFY(columns && rows);
    const QFontMetricsF columnMetrics(columns->font());
    const QFontMetrics rowMetrics(rows->font());
    const QStringList heads = columns->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QCOMPARE(heads.size(), 16);
    const int headStart = columns->contentsRect().left();
    QVERIFY(QFontInfo(text->font()).fixedPitch());
    for (int column = 0; column < 16; ++column) {
        // The x of a heading is the label's left edge plus the width of its text up to that
        // heading; the index of its first match is used, so headings must be unique in the text.
        const int at = columns->text().indexOf(heads.at(column));
        const int headX =
            columns
                ->mapTo(&dialog, QPoint(headStart + qRound(columnMetrics.horizontalAdvance(
                                                        columns->text().left(at))),
                                        0))
                .x();
        QTextCursor cell(text->document()->firstBlock());
        // Each byte takes three characters, so column c of the first line starts at character c*3.
        cell.setPosition(column * 3);
        const int cellX = text->viewport()->mapTo(&dialog, text->cursorRect(cell).topLeft()).x();
        QVERIFY2(
            qAbs(headX - cellX) <= 2,
            qPrintable(QStringLiteral("column %1: %2 vs %3").arg(column).arg(headX).arg(cellX)));
    }
    QTextBlock line = text->document()->firstBlock();
    for (int row = 0; row < 16; ++row, line = line.next()) {
        // Row labels are one text block: row r is r line spacings below the label's top.
        const int labelY = rows->mapTo(&dialog, QPoint(0, rows->contentsRect().top() +
                                                              row * rowMetrics.lineSpacing()))
                               .y();
        const int lineY =
            text->viewport()->mapTo(&dialog, text->cursorRect(QTextCursor(line)).topLeft()).y();
        QVERIFY2(qAbs(labelY - lineY) <= 2,
                 qPrintable(QStringLiteral("row %1: %2 vs %3").arg(row).arg(labelY).arg(lineY)));
    }
    dialog.hide();
}

void TstEdidDialogs::disabledSaveLooksDisabled()
{
    QVERIFY(startSim());
    const QByteArray block = blockOf(128, QStringLiteral("LOOK"));
    m_sim->run([&](MatrixSimServer *server) { server->device()->setOutputEdid(1, block); });
    QFile skin(TestProgramFolder::sourceDir() + QStringLiteral("/resources/skin/qss/default.qss"));
    QVERIFY(skin.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
    struct Unskin
    {
        ~Unskin() { qApp->setStyleSheet(QString()); }
    } unskin;
    MOutputEDIDConfigDialog dialog;
    dialog.setPort(1, QStringLiteral("OUT-1"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *read = dialog.findChild<QPushButton *>(QStringLiteral("EdidReadButton"));
    auto *save = dialog.findChild<QPushButton *>(QStringLiteral("EdidSaveButton"));
    QVERIFY(read && save);
    // The face of a button: its colour left of the title.
    const auto face = [](QPushButton *button) {
        const QImage image = button->grab().toImage();
        // x = 4 in the middle row is inside the button's border, left of its text, so the pixel is
        // the button's background colour.
        return image.pixelColor(4, image.height() / 2);
    };

    // Nothing read yet: Save is disabled and looks it beside the enabled Read.
    QVERIFY(!save->isEnabled());
    QVERIFY(read->isEnabled());
    const QColor disabledFace = face(save);
    const QColor enabledFace = face(read);
    QVERIFY2(disabledFace != enabledFace, qPrintable(disabledFace.name()));
    // Lighter: a washed-out face.
    QVERIFY2(disabledFace.lightness() > enabledFace.lightness(),
             qPrintable(disabledFace.name() + " vs " + enabledFace.name()));

    dialog.readEdidData();
    QVERIFY(save->isEnabled());
    // Once enabled, Save has the same face as Read.
    QCOMPARE(face(save), enabledFace);
    dialog.hide();
}

void TstEdidDialogs::writeHandshake_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("128") << 128;
    QTest::newRow("256") << 256;
}

void TstEdidDialogs::writeHandshake()
{
    QFETCH(int, size);
    QVERIFY(startSim());
    const QByteArray block = blockOf(size, QStringLiteral("FROM FILE"));
    const QString path = fileWith(block);
    m_sim->clearReceived();

    MInputEDIDConfigDialog dialog;
    dialog.setPort(3, QStringLiteral("HDMI-3"));
    QCOMPARE(dialog.getTitleBar()->getTitleLabel()->text(),
             QStringLiteral("HDMI-3-") + u("EDID写入"));
    BoxLog log;
    bool seen = false;
    whenModal<MInputEDIDConfigDialog>(
        [&](MInputEDIDConfigDialog *d) {
            // Spaces around the path must be trimmed before the file is opened.
            d->pathEdit()->setText(QStringLiteral("  ") + path + QStringLiteral(" "));
            d->okButton()->click();
        },
        &seen);
    const int result = dialog.exec();
    QVERIFY(seen);
    QCOMPARE(result, int(QDialog::Accepted));
    // isDone turns true only on a write the matrix accepted.
    QVERIFY(dialog.isDone());
    QCOMPARE(log.texts, QStringList{u("EDID写入成功！")});
    // Command, then the raw block as it stands in the file.
    QTRY_COMPARE(m_sim->received().size(), 2);
    QCOMPARE(m_sim->received().at(0), QByteArray("EDIDUpgrade3."));
    // The block goes out as the raw file bytes, with no framing added.
    QCOMPARE(m_sim->received().at(1), block);
    QByteArray stored;
    // The comma runs the lambda on the simulator thread before each compare, so the stored EDID is
    // fetched again on every retry.
    QTRY_VERIFY((m_sim->run([&](MatrixSimServer *s) { stored = s->device()->inputEdid(3); }),
                 stored == block));
}

void TstEdidDialogs::writeFileErrors_data()
{
    // The leading character picks the kind of path: + a sparse 720 MB file, | a named pipe, / a
    // folder, any other name a file holding bytes.
    QTest::addColumn<QString>("file"); // "" no file, "-" a blank path, else a name below
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("focusOnPath");

    QTest::newRow("blank path") << "-" << QByteArray() << u("EDID文件名不能为空！") << true;
    QTest::newRow("missing") << "" << QByteArray() << u("EDID文件不存在！") << true;
    QTest::newRow("empty file") << "empty.bin" << QByteArray() << u("文件内容为空！") << true;
    QTest::newRow("100 bytes") << "short.bin" << blockOf(128, QStringLiteral("X")).left(100)
                               << u("EDID数据长度错误！") << true;
    QTest::newRow("257 bytes") << "long.bin" << blockOf(256, QStringLiteral("X")) + '\0'
                               << u("EDID数据长度错误！") << true;
    // Only the checksum row leaves focus on OK; each other error moves it to the path field.
    QTest::newRow("bad checksum") << "bad.bin" << unsealed(128) << u("错误的EDID文件！") << false;
    // A base block that announces more extensions than the file holds is
    // incomplete, as the same bytes read from a device are.
    QTest::newRow("256 announcing two extensions")
        << "two.bin" << announcing(blockOf(256, QStringLiteral("TWO")), 2)
        << u("EDID数据长度错误！") << true;
    QTest::newRow("128 announcing an extension")
        << "half.bin" << announcing(blockOf(128, QStringLiteral("HALF")), 1)
        << u("EDID数据长度错误！") << true;
    // Judged by its size, never read whole (720 MB, sparse).
    QTest::newRow("720 MB") << "+big.bin" << QByteArray() << u("EDID数据长度错误！") << true;
    // Not regular files: opening a pipe would wait for a writer.
    QTest::newRow("named pipe") << "|pipe.bin" << QByteArray() << u("EDID文件打开失败！") << true;
    QTest::newRow("folder") << "/dir.bin" << QByteArray() << u("EDID文件打开失败！") << true;
}

void TstEdidDialogs::writeFileErrors()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, box);
    QFETCH(bool, focusOnPath);
    QVERIFY(startSim());
    m_sim->clearReceived();

    QString path;
    if (file == QLatin1String("-"))
        path = QStringLiteral("   ");
    else if (file.isEmpty())
        path = m_files->filePath(QStringLiteral("nothing-here.bin"));
    else if (file.startsWith(QLatin1Char('+'))) {
        path = fileWith(QByteArray(), file.mid(1));
        QFile big(path);
        QVERIFY(big.open(QIODevice::ReadWrite));
        // Opened again for ReadWrite to grow the file made empty by fileWith.
        QVERIFY(big.resize(qint64(720) * 1024 * 1024));
    } else if (file.startsWith(QLatin1Char('|'))) {
        path = m_files->filePath(file.mid(1));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (file.startsWith(QLatin1Char('/'))) {
        path = m_files->filePath(file.mid(1));
        QVERIFY(QDir().mkpath(path));
    } else
        path = fileWith(bytes, file);

    MInputEDIDConfigDialog dialog;
    dialog.setPort(2, QStringLiteral("IN-2"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    // Focus starts on OK, so a path field that has focus afterwards shows the dialog moved it.
    dialog.okButton()->setFocus();
    dialog.pathEdit()->setText(path);
    BoxLog log;
    dialog.sendEdidData();
    QCOMPARE(log.texts, QStringList{box});
    // A failed check leaves the dialog open for another try.
    QVERIFY(!dialog.isDone());
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.pathEdit()->hasFocus(), focusOnPath);
    QTest::qWait(50);
    // The 50 ms wait gives any stray command time to arrive; none may reach the matrix for a file
    // that fails the checks.
    QCOMPARE(m_sim->received(), QList<QByteArray>());
    dialog.hide();
}

void TstEdidDialogs::writeRefusedSendsNoBlock()
{
    QVERIFY(startSim());
    SimFailurePlan plan;
    // Refuse mode makes the matrix answer the upload command without asking for the file.
    plan.mode = SimFailure::Refuse;
    plan.key = QStringLiteral("EdidWrite");
    m_sim->setFailure(plan);
    const QString path = fileWith(blockOf(128, QStringLiteral("REFUSED")));
    m_sim->clearReceived();

    MInputEDIDConfigDialog dialog;
    dialog.setPort(4, QStringLiteral("IN-4"));
    dialog.pathEdit()->setText(path);
    BoxLog log;
    dialog.sendEdidData();
    QCOMPARE(log.texts, QStringList{u("EDID写入失败！")});
    QVERIFY(!dialog.isDone());
    QTest::qWait(100);
    // Only the command went out: a refused write sends no block.
    QCOMPARE(m_sim->received(), QList<QByteArray>{"EDIDUpgrade4."});

    // The operator may try again once the matrix takes it.
    m_sim->setFailure(SimFailurePlan());
    m_sim->clearReceived();
    dialog.sendEdidData();
    QCOMPARE(log.texts.last(), u("EDID写入成功！"));
    QVERIFY(dialog.isDone());
    QTRY_COMPARE(m_sim->received().size(), 2);
}

void TstEdidDialogs::writeNotConnected()
{
    // With the ping stub false the dialog finds no device; no simulator is started here.
    VortanHelper::setPingFunction([](const QString &, int) { return false; });
    const QString path = fileWith(blockOf(128, QStringLiteral("OFFLINE")));
    MInputEDIDConfigDialog dialog;
    dialog.setPort(1, QStringLiteral("IN-1"));
    dialog.pathEdit()->setText(path);
    BoxLog log;
    dialog.sendEdidData();
    // Restored before the compare, since a failed QCOMPARE would return and leave the ping failing
    // for later tests.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    QCOMPARE(log.texts, (QStringList{u("未连接"), u("EDID写入失败！")}));
    QVERIFY(!dialog.isDone());
}

void TstEdidDialogs::writePromptAnywhereInReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("sent");
    // The prompt counts wherever it stands in the reply, as long as its case matches exactly.
    QTest::newRow("exact") << QByteArray("Please send the EDID file") << true;
    QTest::newRow("text before") << QByteArray("EDIDUpgrade3 OK, Please send the EDID file")
                                 << true;
    QTest::newRow("text after") << QByteArray("Please send the EDID file (128 bytes)") << true;
    QTest::newRow("lower case") << QByteArray("please send the edid file") << false;
    QTest::newRow("other answer") << QByteArray("Busy.") << false;
}

void TstEdidDialogs::writePromptAnywhereInReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, sent);
    // ScriptedDevice answers only the first command that has a dot, so a second upload command
    // would get no reply.
    ScriptedDevice device(reply);
    QVERIFY(connectLink(device.listen()));
    const QByteArray block = blockOf(128, QStringLiteral("SCRIPTED"));
    const QString path = fileWith(block);

    MInputEDIDConfigDialog dialog;
    dialog.setPort(3, QStringLiteral("IN-3"));
    dialog.pathEdit()->setText(path);
    BoxLog log;
    dialog.sendEdidData();
    QCOMPARE(log.texts, QStringList{sent ? u("EDID写入成功！") : u("EDID写入失败！")});
    QCOMPARE(dialog.isDone(), sent);
    const QByteArray expected = QByteArray("EDIDUpgrade3.") + (sent ? block : QByteArray());
    // The wait lasts until the command, plus the block when sent, has arrived.
    QTRY_COMPARE(device.received().size(), expected.size());
    // 50 ms more catches any bytes that follow the expected ones.
    QTest::qWait(50);
    QCOMPARE(device.received(), expected);
    CCHelper::getInstance()->disConnectToDevice();
}

void TstEdidDialogs::chooseFileRemembersFolder()
{
    const QString path =
        fileWith(blockOf(128, QStringLiteral("CHOSEN")), QStringLiteral("mon.bin"));
    MInputEDIDConfigDialog dialog;
    dialog.setPort(1, QStringLiteral("IN-1"));

    // Cancelled: nothing changes.
    dialog.pathEdit()->setText(QStringLiteral("kept"));
    // Cancelling the file dialog leaves the path field and the settings as they were.
    whenModal<QFileDialog>([](QFileDialog *files) { files->reject(); });
    dialog.browseButton()->click();
    QCOMPARE(dialog.pathEdit()->text(), QStringLiteral("kept"));
    // Either no settings file exists yet, or it has no import key.
    QVERIFY(!QFile::exists(QString::fromLatin1(SettingsKeys::Main::File)) ||
            !QSettings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat)
                 .contains(QStringLiteral("EdidPath/Import")));

    QString caption;
    QStringList filters;
    whenModal<QFileDialog>([&](QFileDialog *files) {
        caption = files->windowTitle();
        filters = files->nameFilters();
        // pickFile types the path and accepts the dialog.
        pickFile(files, path);
    });
    dialog.chooseFile();
    QCOMPARE(caption, u("请选择一个EDID配置文件"));
    QCOMPARE(filters, QStringList{u("EDID文件(*.bin)")});
    QCOMPARE(dialog.pathEdit()->text(), path);
    QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
    // The folder of the chosen file is stored with a trailing slash as the import folder.
    QCOMPARE(settings.value(QStringLiteral("EdidPath/Import")).toString(),
             m_files->path() + QStringLiteral("/"));
    // Choosing a file to write never writes an export folder.
    QVERIFY(!settings.contains(QStringLiteral("EdidPath/Export")));
}

QTEST_MAIN(TstEdidDialogs)
#include "tst_edid_dialogs.moc"
