/*
 * Drives the console's input and output card panels against a simulated matrix over a local link,
 * and checks what goes over the wire, what lands in the card map, the card file and the panel, and
 * what the operator is told. initTestCase starts the simulator, connects the shared link and waits
 * for the console's start-up. Before each test, init resets all sixteen ports of the card map, the
 * simulator's failure plan and the recorded commands and boxes. Each test builds a panel, selects
 * a port, acts on a widget, then reads the commands through wire(). Failure plans on the simulator
 * make it refuse or delay commands, so rollback, one-time notification and port ownership can be
 * checked.
 */
#include "cardsfixture.h"
#include "cchelper.h"
#include "centerwindow.h"
#include "cmeetingmessageboxdialog.h"
#include "fbasepushbutton.h"
#include "fullfilesystem.h"
#include "helpers.h"
#include "inputdatasettingwidget.h"
#include "matrixsession.h"
#include "minputcardsetting.h"
#include "moutputcardsetting.h"
#include "outdatasettingwidget.h"
#include "publicclass.h"
#include "settingswrite.h"
#include "simthread.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QComboBox>
#include <QLabel>
#include <QTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest>

// Qt Test runs the private slots in declaration order, with init and cleanup around every test and
// each *_data slot feeding the rows of its namesake.
class TstCardsLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pictureValues_data();
    void pictureValues();
    void pictureUnchangedSendsNothing();
    void refusedPictureDragGoesBack();
    void refusedLastValueOnly();
    void refusedSubtitleGoesBack();
    void inputListGroups_data();
    void inputListGroups();
    void subtitleText();
    void cardFileWriteFailureToldOnce_data();
    void cardFileWriteFailureToldOnce();
    void failedTrackPressTellsOnceAndStops();
    void failedTrackPressUnderARealBox();
    void failedSubtitleTellsOnce_data();
    void failedSubtitleTellsOnce();
    void refreshSendsNothing();
    void outputListGroups_data();
    void outputListGroups();
    void entryWithoutCommand_data();
    void entryWithoutCommand();
    void choiceBelongsToItsPort_data();
    void choiceBelongsToItsPort();
    void outputSteps_data();
    void outputSteps();
    void stepWithoutPort();
    void previewAddress_data();
    void previewAddress();

private:
    // Every command the matrix took before a marker command sent now, which
    // also makes sure commands written without waiting have arrived.
    QList<QByteArray> wire();
    // An absent "in-card" gives an empty object, so contains() checks on it fail and toInt(-1)
    // reads -1.
    QJsonObject inCard(int port) const
    {
        return m_center->cardInfo(port).value("in-card").toObject();
    }
    QJsonObject outCard(int port) const
    {
        return m_center->cardInfo(port).value("out-card").toObject();
    }

    // Temporary program folder holding the data directory, command templates and the card file; it
    // is reset last in cleanupTestCase because the simulator's data lives inside it.
    QScopedPointer<TestProgramFolder> m_folder;
    // Records boxes shown through the kit's message boxes; texts() lists them and init clears them
    // before each test.
    QScopedPointer<KitBoxes> m_boxes;
    // Records boxes raised through the core handler, such as the link-down notice; tests clear its
    // entries themselves before counting.
    QScopedPointer<MessageBoxRecorder> m_coreBoxes;
    // Simulated matrix; received() keeps each raw command until clearReceived(), and setFailure()
    // arms refusals or delays.
    QScopedPointer<SimThread> m_sim;
    // Console singleton, not owned through a scoped pointer; cleanupTestCase deletes it through
    // existingInstance().
    CenterWindow *m_center = nullptr;
};

QList<QByteArray> TstCardsLink::wire()
{
    // The marker is a command the matrix answers; its answer arriving is what shows that
    // everything sent before it has reached the simulator.
    const QString marker = VortanHelper::getCMD(
        PublicClass::eCARD_TYPE_SYSTEM, QStringLiteral("COMMAND"), QStringLiteral("FrontPanelVer"));
    QString reply;
    // If sendData reports failure, a one-entry list naming the failure is returned, so the
    // caller's QCOMPARE fails showing the reason instead of a bare mismatch.
    if (!CCHelper::getInstance()->sendData(marker, reply, true))
        return {"marker not answered"};
    QList<QByteArray> out;
    // trimmed() drops surrounding whitespace such as line endings, so expectations are written as
    // bare commands like "5BRI07.".
    for (const QByteArray &raw : m_sim->received())
        out << raw.trimmed();
    // The marker must be the last command received; an empty log or anything after it means the
    // capture is out of step, and the list is rejected.
    if (out.isEmpty() || out.last() != marker.toLatin1())
        return {"marker not last"};
    // Only the marker is dropped, and the log is cleared so the next wire() call sees only newer
    // commands.
    out.removeLast();
    m_sim->clearReceived();
    return out;
}

void TstCardsLink::initTestCase()
{
    m_folder.reset(new TestProgramFolder);
    m_boxes.reset(new KitBoxes);
    m_coreBoxes.reset(new MessageBoxRecorder);
    // The ping check always reports success, so any reachability test the console makes passes for
    // the local simulator.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    // These console globals are set before CenterWindow::getInstance() below, so its start-up sees
    // them.
    VortanHelper::bIsAdmin = true;
    VortanHelper::languageIndex = 0;
    VortanHelper::Device_Type = 16;
    VortanHelper::strInCardTypeList = QStringLiteral("aa1t");
    VortanHelper::strOutCardTypeList = QStringLiteral("aaaa");

    // The matrix holds a preview card in output slot 2; the console is told
    // so through its card map below (its start-up would otherwise start the
    // preview players).
    m_sim.reset(new SimThread);
    MatrixOptions options;
    // The matrix's data directory sits inside the temporary folder and goes with it at the end.
    options.dataDir = m_folder->filePath("data");
    options.model = 16;
    options.inCards = QStringLiteral("aa1t");
    options.outCards = QStringLiteral("aaea");
    QString error;
    // A start failure ends the whole test case with the simulator's own reason.
    QVERIFY2(m_sim->start(options, 0, &error), qPrintable(error));
    CCHelper *link = CCHelper::getInstance();
    // Without auto-reconnect, a disConnectToDevice() in a test keeps the link down until the test
    // reconnects it, which the link-down tests rely on.
    link->setAutoReconnect(false);
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), m_sim->port(), QString());
    // QTRY keeps the event loop running while polling, giving the connection up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 5000);

    m_center = CenterWindow::getInstance();
    // Start-up gets a longer 30 s allowance; every test relies on it having finished.
    QTRY_VERIFY_WITH_TIMEOUT(m_center->startupDone(), 30000);
}

void TstCardsLink::cleanupTestCase()
{
    // Widgets and singletons go first, while the link and simulator they may talk to still exist;
    // the folder is removed last.
    delete CenterWindow::existingInstance();
    delete MInputCardSetting::existingInstance();
    delete MOutputCardSetting::existingInstance();
    CCHelper::getInstance()->disConnectToDevice();
    m_sim.reset();
    VortanHelper::setPingFunction({});
    m_coreBoxes.reset();
    m_boxes.reset();
    m_folder.reset();
}

void TstCardsLink::init()
{
    // Every test starts from the same map: indices 0–7 hold input type 1, 8–11 input type 27,
    // 12–15 input type 21; outputs are type 158 at 8–11 and type 2 elsewhere. For example, index 9
    // gets input 27 and output 158.
    for (int i = 0; i < 16; ++i) {
        const int in = i < 8 ? 1 : i < 12 ? 27 : 21;
        const int out = i >= 8 && i < 12 ? 158 : 2;
        m_center->setCardInfo(i, cardObject(i, {{"card_type", in}}, {{"card_type", out}}));
    }
    // An empty plan disarms any refusal or delay left over from the previous test.
    m_sim->setFailure(SimFailurePlan());
    m_sim->clearReceived();
    // Only kit boxes are cleared here; core box entries are cleared by the tests that count them.
    m_boxes->boxes.clear();
}

void TstCardsLink::cleanup()
{
    // Disarming right away keeps a plan left by a test that stopped midway from affecting anything
    // that runs before the next init().
    m_sim->setFailure(SimFailurePlan());
}

void TstCardsLink::pictureValues_data()
{
    // Each row gives the slider's object name, the card-map key it writes, the port's stored
    // in-card, the value set, and the exact command expected.
    QTest::addColumn<QByteArray>("slider");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonObject>("stored"); // the port's "in-card" before
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("command");

    const QJsonObject hdmi{{"card_type", 1}};
    // A command is the port index plus one, a three-letter code and the value in two digits, so
    // index 4 with brightness 7 gives "5BRI07.".
    QTest::newRow("brightness 7") << QByteArray("horizontalSlider_2") << "brightness" << hdmi << 7
                                  << QByteArray("5BRI07.");
    QTest::newRow("chroma 99") << QByteArray("horizontalSlider") << "chroma" << hdmi << 99
                               << QByteArray("5CHR99.");
    QTest::newRow("contrast 10") << QByteArray("horizontalSlider_3") << "contrast" << hdmi << 10
                                 << QByteArray("5CON10.");
    QTest::newRow("sharpness 3") << QByteArray("horizontalSlider_4") << "sharpness" << hdmi << 3
                                 << QByteArray("5SHP03.");
    // Going from a stored 40 down to 0 must send, so 0 is never treated as "nothing to send".
    QTest::newRow("brightness 0 stored 40")
        << QByteArray("horizontalSlider_2") << "brightness"
        << QJsonObject{{"card_type", 1}, {"brightness", 40}} << 0 << QByteArray("5BRI00.");
    // Nothing stored yet: 0 is sent although an absent value reads as 0.
    QTest::newRow("brightness 0 never sent")
        << QByteArray("horizontalSlider_2") << "brightness" << hdmi << 0 << QByteArray("5BRI00.");
}

void TstCardsLink::pictureValues()
{
    QFETCH(QByteArray, slider);
    QFETCH(QString, key);
    QFETCH(QJsonObject, stored);
    QFETCH(int, value);
    QFETCH(QByteArray, command);

    // Port 4 gets the row's input half and a distinct output half, so the last check can see that
    // writing one half leaves the other alone.
    m_center->setCardInfo(4, cardObject(4, stored, {{"card_type", 2}}));
    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(4);
    // Setting the value in code is enough to trigger the send; no mouse is involved.
    child<QSlider>(&panel, slider.constData())->setValue(value);
    QCOMPARE(wire(), QList<QByteArray>{command});
    // The value must reach both the console's card map and the panel's own copy; toInt(-1) makes
    // an absent key fail instead of reading as 0.
    QCOMPARE(inCard(4).value(key).toInt(-1), value);
    QCOMPARE(panel.cardInfo().value(key).toInt(-1), value);
    QCOMPARE(outCard(4), (QJsonObject{{"card_type", 2}})); // the other half is kept
}

void TstCardsLink::pictureUnchangedSendsNothing()
{
    m_center->setCardInfo(4, cardObject(4, {{"card_type", 1}, {"chroma", 30}}));
    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(4);
    QSlider *chroma = child<QSlider>(&panel, "horizontalSlider");
    // Selecting the port shows the stored 30 without sending anything.
    QCOMPARE(chroma->value(), 30);
    // The slider still shows the stored value; what the signal carries is
    // not what counts.
    panel.saveChroma(77);
    QCOMPARE(wire(), QList<QByteArray>());
    // Both 31 and 30 must go out: the comparison is with the last value stored, not with the value
    // first shown.
    chroma->setValue(31);
    chroma->setValue(30); // back to a value sent before
    QCOMPARE(wire(), (QList<QByteArray>{"5CHR31.", "5CHR30."}));
    // The slider already holds 30, which was just stored, so this call finds nothing new to send.
    panel.saveChroma(30);
    QCOMPARE(wire(), QList<QByteArray>());

    // A refused write (no link) stores nothing.
    CCHelper::getInstance()->disConnectToDevice();
    // Core boxes are counted from here on, so only the notice for this write is seen.
    m_coreBoxes->entries.clear();
    // With the link down the write fails at once: the map keeps 30 and exactly one core box is
    // raised with the link-down text.
    chroma->setValue(45);
    QCOMPARE(inCard(4).value("chroma").toInt(), 30);
    QCOMPARE(m_coreBoxes->entries.size(), 1);
    QCOMPARE(m_coreBoxes->entries.first().text, QStringLiteral("未连接"));
    CCHelper::getInstance()->connectToDevice(0, QStringLiteral("127.0.0.1"), m_sim->port(),
                                             QString());
    QTRY_VERIFY_WITH_TIMEOUT(CCHelper::getInstance()->isConnected(), 5000);
    // The link came back: the routing is read anew, and nothing else is sent.
    const auto reRead = [this] {
        for (const QByteArray &raw : m_sim->received())
            if (raw.trimmed() == "Status.")
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(reRead(), 5000);
    // The status read is discarded before wire(), so any further command, such as a late chroma
    // 45, would show up in the comparison.
    m_sim->clearReceived();
    QCOMPARE(wire(), QList<QByteArray>());
}

namespace {
// Where the slider's handle is drawn, in the slider's coordinates.
QPoint handleCenter(QSlider *slider)
{
    // QSlider's initStyleOption is protected, so the option is filled by hand with the fields the
    // style uses to place the handle.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    // A press must land on this point to grab the handle; a press elsewhere on the track pages
    // instead.
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

QByteArray storedCardFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty array, which inCardInFile turns into -1.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The "in-card" value of key for port in the card file as written.
int inCardInFile(const QString &path, int port, const char *key)
{
    // Empty or invalid JSON yields an empty object, hence an empty list and a result of -1.
    const QJsonArray list =
        QJsonDocument::fromJson(storedCardFile(path)).object().value("card-list").toArray();
    for (const QJsonValue &card : list) {
        // The match is on the stored "id", which is the port index (4 in the caller), not the
        // number in the command (5).
        if (card.toObject().value("id").toInt(-1) == port)
            return card.toObject().value("in-card").toObject().value(key).toInt(-1);
    }
    return -1;
}
} // namespace

// The matrix takes one brightness, then refuses every picture value: the
// operator drags the handle to the end of the track. Each value goes out
// and is refused; the slider, the card map and the card file end at the
// value the matrix kept, the refusals are told, and no routing read follows
// (a picture value changes no route).
void TstCardsLink::refusedPictureDragGoesBack()
{
    m_center->setCardInfo(4, cardObject(4, {{"card_type", 1}, {"brightness", 50}}));
    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(4);
    // Real mouse events need a shown, exposed window; they are sent to the window so Qt routes
    // them the way it routes an operator's.
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QWindow *window = panel.windowHandle();
    QSlider *brightness = child<QSlider>(&panel, "horizontalSlider_2");
    // Every pointer position is on the slider's vertical middle.
    const int y = brightness->height() / 2;
    // Converts slider coordinates to panel coordinates, which serve as window coordinates for the
    // top-level panel.
    auto onWindow = [&](QPoint p) { return brightness->mapTo(&panel, p); };

    // Taken: one page step up from 50.
    QTest::mouseClick(window, Qt::LeftButton, {}, onWindow(QPoint(brightness->width() - 4, y)));
    // The page step is read from the slider rather than assumed, so the expected value follows
    // whatever the widget uses.
    const int kept = 50 + brightness->pageStep();
    QCOMPARE(wire(), QList<QByteArray>{"5BRI" + QByteArray::number(kept) + "."});
    QString held;
    // run() executes on the simulator's side; the matrix numbers inputs from 1, so port index 4 is
    // input 5.
    m_sim->run([&](MatrixSimServer *s) { held = s->device()->setting("in", 5, "Brightness"); });
    QCOMPARE(held, QString::number(kept));

    // From here on, commands keyed CONFIG are refused, with no count set; the checks below show
    // that picture values are among them.
    SimFailurePlan plan;
    plan.mode = SimFailure::Refuse;
    plan.key = QStringLiteral("CONFIG");
    m_sim->setFailure(plan);
    MatrixSession *session = m_center->session();
    // Each signal carries the refused commands as a string list in its first argument.
    QSignalSpy told(session, &MatrixSession::commandsRefused);
    // The routing-read count before the drag; it must not move.
    const int reads = m_center->statusQueryCount();

    const QPoint from = handleCenter(brightness);
    // Press on the handle, then move right 3 px at a time with 5 ms between moves, so several
    // values go out during the drag.
    QTest::mousePress(window, Qt::LeftButton, {}, onWindow(from));
    for (int x = from.x() + 3; x < brightness->width(); x += 3)
        QTest::mouseMove(window, onWindow(QPoint(x, y)), 5);
    // Read while the button is still down: this is the value the handle reached before any
    // rollback.
    const int dragged = brightness->value();
    // Held: the handle stays under the pointer.
    QVERIFY(brightness->isSliderDown());
    QTest::mouseRelease(window, Qt::LeftButton, {}, onWindow(QPoint(brightness->width() - 1, y)));
    // The drag must go well past the taken value, otherwise no run of refusals would be exercised.
    QVERIFY2(dragged > kept + 20, qPrintable(QString::number(dragged)));

    // Told as refused: the commands the drag sent, the last of them too.
    const QString last = QStringLiteral("5BRI%1.").arg(dragged);
    auto refused = [&told] {
        QStringList all;
        for (const QList<QVariant> &signal : qAsConst(told))
            all << signal.at(0).toStringList();
        return all;
    };
    // Refusals arrive asynchronously, so the check polls until the final dragged value is among
    // them.
    QTRY_VERIFY(refused().contains(last));
    QVERIFY(refused().size() >= 2);
    for (const QString &command : refused())
        QVERIFY2(command.startsWith("5BRI"), qPrintable(command));

    // Once the refusals arrive, the slider returns to the last value the matrix took.
    QTRY_COMPARE(brightness->value(), kept);
    QCOMPARE(inCard(4).value("brightness").toInt(), kept);
    QCOMPARE(panel.cardInfo().value("brightness").toInt(), kept);
    // The card file on disk must hold the kept value as well, read back through its "card-list".
    const QString cardFile = m_folder->filePath(QString::fromLatin1(CardRouteModel::FileName));
    QCOMPARE(inCardInFile(cardFile, 4, "brightness"), kept);
    m_sim->run([&](MatrixSimServer *s) { held = s->device()->setting("in", 5, "Brightness"); });
    QCOMPARE(held, QString::number(kept));

    // No routing read for it, neither now nor when the told refusals settle.
    QTest::qWait(MatrixSession::statusWaitMs() + 200);
    QCOMPARE(m_center->statusQueryCount(), reads);
    for (const QByteArray &command : m_sim->received())
        QVERIFY2(!command.startsWith("Status"), command.constData());

    // The next value the matrix takes is stored as before.
    m_sim->setFailure(SimFailurePlan());
    m_sim->clearReceived();
    // A click 4 px from the left end is left of the handle, paging down one step from the kept
    // value.
    QTest::mouseClick(window, Qt::LeftButton, {}, onWindow(QPoint(4, y)));
    QCOMPARE(brightness->value(), kept - brightness->pageStep());
    QCOMPARE(wire(),
             QList<QByteArray>{"5BRI" + QByteArray::number(kept - brightness->pageStep()) + "."});
    QCOMPARE(inCard(4).value("brightness").toInt(), kept - brightness->pageStep());
}

// Values sent one after the other, of which the matrix refuses only some:
// the setting is the last value it did not refuse. A refused value that a
// later, taken one follows changes nothing; refusing the last one returns to
// the one before it, not to where the run started.
void TstCardsLink::refusedLastValueOnly()
{
    m_center->setCardInfo(6, cardObject(6, {{"card_type", 1}, {"contrast", 30}}));
    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(6);
    QSlider *contrast = child<QSlider>(&panel, "horizontalSlider_3");
    MatrixSession *session = m_center->session();

    // 31 refused, 32 taken: 32 stands.
    SimFailurePlan plan;
    // With count 1, only the next CONFIG command is refused (here 31), and 32 passes.
    plan.mode = SimFailure::Refuse;
    plan.count = 1;
    plan.key = QStringLiteral("CONFIG");
    m_sim->setFailure(plan);
    contrast->setValue(31);
    contrast->setValue(32);
    QCOMPARE(wire(), (QList<QByteArray>{"7CON31.", "7CON32."}));
    // Polling until the refusal of 31 has been handled leaves one value on port 6, namely 32,
    // still open.
    QTRY_COMPARE(session->unsettledCardValues(6), 1); // 31 is gone, 32 may still be refused
    QCOMPARE(contrast->value(), 32);
    QCOMPARE(inCard(6).value("contrast").toInt(), 32);

    // 33 taken, 34 refused: back to 33.
    m_sim->setFailure(SimFailurePlan());
    contrast->setValue(33);
    QCOMPARE(wire(), QList<QByteArray>{"7CON33."});
    m_sim->setFailure(plan);
    contrast->setValue(34);
    QCOMPARE(wire(), QList<QByteArray>{"7CON34."});
    QTRY_COMPARE(contrast->value(), 33);
    QCOMPARE(inCard(6).value("contrast").toInt(), 33);
    QCOMPARE(panel.cardInfo().value("contrast").toInt(), 33);
    QString held;
    // The simulator confirms the matrix kept 33 for input 7, which is port index 6.
    m_sim->run([&](MatrixSimServer *s) { held = s->device()->setting("in", 7, "Contrast"); });
    QCOMPARE(held, QStringLiteral("33"));

    // A value never stored before, refused: the setting is absent again and
    // the slider shows what an absent value shows.
    m_center->setCardInfo(7, cardObject(7, {{"card_type", 1}}));
    panel.onSelectCardIndexChanged(7);
    QSlider *chroma = child<QSlider>(&panel, "horizontalSlider");
    // With no chroma stored, the slider shows 50.
    QCOMPARE(chroma->value(), 50);
    plan.count = -1;
    m_sim->setFailure(plan);
    chroma->setValue(70);
    QCOMPARE(wire(), QList<QByteArray>{"8CHR70."});
    QTRY_COMPARE(chroma->value(), 50);
    // Rolling back to "never stored" removes the key rather than writing the 50 the slider shows.
    QVERIFY(!inCard(7).contains("chroma"));
    QVERIFY(!panel.cardInfo().contains("chroma"));
}

// The subtitle text is sent without waiting too: refused, the field and the
// card map return to the text the matrix shows.
void TstCardsLink::refusedSubtitleGoesBack()
{
    m_center->setCardInfo(4, cardObject(4, {{"card_type", 1}, {"subtitle-content", "Hall A"}}));
    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(4);
    panel.show();
    // Keyboard input needs the panel to be the active window, hence setActiveWindow and the wait
    // for activation.
    QApplication::setActiveWindow(&panel);
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    QLineEdit *field = child<QLineEdit>(&panel, "lineEdit_3");
    QCOMPARE(field->text(), QStringLiteral("Hall A"));
    SimFailurePlan plan;
    plan.mode = SimFailure::Refuse;
    plan.key = QStringLiteral("CONFIG");
    m_sim->setFailure(plan);
    QSignalSpy told(m_center->session(), &MatrixSession::commandsRefused);
    const int reads = m_center->statusQueryCount();

    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // selectAll makes the typed text replace the old one; Return ends the editing and sends.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Hall B"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(told.count(), 1);
    // The text travels inside braces: "5SUB{Hall B}.".
    QCOMPARE(told.at(0).at(0).toStringList(), QStringList{"5SUB{Hall B}."});
    QTRY_COMPARE(field->text(), QStringLiteral("Hall A"));
    QCOMPARE(inCard(4).value("subtitle-content").toString(), QStringLiteral("Hall A"));
    // A refused subtitle, like a refused picture value, must not cause a routing read.
    QTest::qWait(MatrixSession::statusWaitMs() + 200);
    QCOMPARE(m_center->statusQueryCount(), reads);
}

void TstCardsLink::inputListGroups_data()
{
    // Rows give the combo's object name, the key, the chosen index, whether the matrix refuses it,
    // and the command.
    QTest::addColumn<QByteArray>("combo");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QByteArray>("command");

    // Commands carry the index plus one (index 2 gives "IAU03"), while the card map keeps the
    // index 2 itself.
    QTest::newRow("third audio entry")
        << QByteArray("comboBox") << "audio" << 2 << false << QByteArray("5IAU03.");
    QTest::newRow("format") << QByteArray("comboBox_5") << "format" << 1 << false
                            << QByteArray("5IFM02.");
    QTest::newRow("subtitle on") << QByteArray("comboBox_2") << "subtitle-switch" << 1 << false
                                 << QByteArray("5STS02.");
    QTest::newRow("subtitle position")
        << QByteArray("comboBox_3") << "subtitle-position" << 3 << false << QByteArray("5STP04.");
    QTest::newRow("subtitle colour")
        << QByteArray("comboBox_4") << "subtitle-color" << 4 << false << QByteArray("5STC05.");
    // The same choice as the first row, refused once, to check the rollback.
    QTest::newRow("audio refused")
        << QByteArray("comboBox") << "audio" << 2 << true << QByteArray("5IAU03.");
}

void TstCardsLink::inputListGroups()
{
    QFETCH(QByteArray, combo);
    QFETCH(QString, key);
    QFETCH(int, index);
    QFETCH(bool, refused);
    QFETCH(QByteArray, command);

    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(4);
    // After init, port 4 has no stored value for any of these keys, so the rollback check below
    // can test for absence.
    QVERIFY(!inCard(4).contains(key));
    if (refused) {
        // No key is set, so the plan refuses whatever command comes next, once.
        SimFailurePlan plan;
        plan.mode = SimFailure::Refuse;
        plan.count = 1;
        m_sim->setFailure(plan);
    }
    QComboBox *box = child<QComboBox>(&panel, combo.constData());
    const int before = box->currentIndex();
    box->setCurrentIndex(index);
    QCOMPARE(wire(), QList<QByteArray>{command});
    if (refused) {
        QVERIFY(!inCard(4).contains(key));
        QVERIFY(!panel.cardInfo().contains(key));
        QCOMPARE(box->currentIndex(), before); // the refused entry does not stay on screen
        QCOMPARE(wire(), QList<QByteArray>()); // and going back sends nothing
        // The next choice is sent and kept as usual.
        box->setCurrentIndex(index);
        QCOMPARE(wire(), QList<QByteArray>{command});
        QCOMPARE(inCard(4).value(key).toInt(-1), index);
        QCOMPARE(box->currentIndex(), index);
    } else {
        QCOMPARE(inCard(4).value(key).toInt(-1), index);
        QCOMPARE(panel.cardInfo().value(key).toInt(-1), index);
    }
}

void TstCardsLink::subtitleText()
{
    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(4);
    QLineEdit *text = child<QLineEdit>(&panel, "lineEdit_3");
    text->setText(QStringLiteral("Hall A 会议"));
    // Emitting editingFinished directly has the same effect as the operator leaving the field.
    emit text->editingFinished();
    // The command is sent as UTF-8, so the Chinese characters travel as multi-byte sequences.
    QCOMPARE(wire(), QList<QByteArray>{QStringLiteral("5SUB{Hall A 会议}.").toUtf8()});
    QCOMPARE(inCard(4).value("subtitle-content").toString(), QStringLiteral("Hall A 会议"));
    emit text->editingFinished(); // same text: nothing
    QCOMPARE(wire(), QList<QByteArray>());

    // A text holding what closes the command would end it early and have the
    // rest read as a command of its own: it is refused.
    text->setText(QStringLiteral("x}.1V2."));
    emit text->editingFinished();
    QCOMPARE(wire(), QList<QByteArray>());
    QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("字幕内容不能包含“}.”")});
    QCOMPARE(inCard(4).value("subtitle-content").toString(), QStringLiteral("Hall A 会议"));
}

void TstCardsLink::cardFileWriteFailureToldOnce_data()
{
    // Two ways for the file write to fail, each paired with the reason text the system reports.
    QTest::addColumn<bool>("fileSystemFull");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full file system") << true << "No space left on device";
    QTest::newRow("file size limit") << false << "File too large";
}

// The disk fills after start-up and the operator changes a picture value
// twice: the matrix takes both and the page shows them, the card file keeps
// its old content, the operator is told once with the file and the system's
// reason, and the log gives that reason for each failed write.
void TstCardsLink::cardFileWriteFailureToldOnce()
{
    QFETCH(bool, fileSystemFull);
    QFETCH(QString, reason);

    m_center->setCardInfo(4, cardObject(4, {{"card_type", 1}, {"brightness", 50}}));
    // The card file's bytes are kept to prove later that the failed writes left it unchanged.
    const QString cardFile = m_folder->filePath(QString::fromLatin1(CardRouteModel::FileName));
    QFile before(cardFile);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray stored = before.readAll();
    before.close();
    // Write reports are forgotten, so a failure already told by an earlier row or test does not
    // suppress the box this row expects.
    VortanHelper::forgetSettingsWriteReports();
    m_coreBoxes->entries.clear();

    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(4);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSlider *brightness = child<QSlider>(&panel, "horizontalSlider_2");
    // A point right of the handle, so each click pages up once.
    const QPoint rightOfHandle(brightness->width() - 4, brightness->height() / 2);
    const int step = brightness->pageStep();
    {
        // Leaving this scope ends both the full file system and the size limit before the box is
        // checked.
        QScopedPointer<FullFileSystem> full;
        QScopedPointer<FileSizeLimit> limit;
        if (fileSystemFull) {
            full.reset(new FullFileSystem(m_folder->filePath("data")));
            // Not every machine can provide a full file system; the row is skipped with the reason
            // instead of failing.
            if (!full->isValid())
                QSKIP(qPrintable("no full file system to write to: " + full->problem()));
        } else {
            // With this limit in force, writing the card file fails with the row's "File too
            // large" reason.
            limit.reset(new FileSizeLimit(16));
        }
        // One warning is expected for each failed write, each naming CardConfig.dat and the
        // reason; ignoreMessage also fails the test if either warning never comes.
        const QRegularExpression logged(QStringLiteral("CardConfig\\.dat.*")
                                        + QRegularExpression::escape(reason));
        QTest::ignoreMessage(QtWarningMsg, logged);
        QTest::ignoreMessage(QtWarningMsg, logged);
        // Each click is one page step, so the value goes from 50 to 50+step to 50+2*step.
        QTest::mouseClick(brightness, Qt::LeftButton, Qt::NoModifier, rightOfHandle);
        QTest::mouseClick(brightness, Qt::LeftButton, Qt::NoModifier, rightOfHandle);
        QCOMPARE(wire(), (QList<QByteArray>{"5BRI" + QByteArray::number(50 + step) + ".",
                                            "5BRI" + QByteArray::number(50 + 2 * step) + "."}));
        QCOMPARE(brightness->value(), 50 + 2 * step);
        QCOMPARE(inCard(4).value("brightness").toInt(), 50 + 2 * step);
        QFile after(cardFile);
        QVERIFY(after.open(QIODevice::ReadOnly));
        // Both values reached the matrix and the map, yet the file still holds the bytes read
        // before.
        QCOMPARE(after.readAll(), stored);
    }
    // The box may arrive only once the event loop runs; the further 50 ms shows that the second
    // failed write raises no second box.
    QTRY_COMPARE(m_coreBoxes->entries.size(), 1);
    QTest::qWait(50); // and no second one follows
    QCOMPARE(m_coreBoxes->entries.size(), 1);
    const QString told = m_coreBoxes->entries.first().text;
    // The message must name the file in native form and give the system's reason.
    QVERIFY2(told.contains(QDir::toNativeSeparators(cardFile)) && told.contains(reason),
             qPrintable(told));
    // It also must not offer a 取消 choice.
    QVERIFY(!told.contains(QStringLiteral("取消")));
}

void TstCardsLink::failedTrackPressTellsOnceAndStops()
{
    // With the link down, one press on the brightness track right of the
    // handle. The release never comes (a real message box takes it): the
    // slider's auto-repeat must not step on by itself.
    m_center->setCardInfo(4, cardObject(4, {{"card_type", 1}, {"brightness", 50}}));
    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(4);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSlider *brightness = child<QSlider>(&panel, "horizontalSlider_2");
    QCOMPARE(brightness->value(), 50);
    CCHelper *link = CCHelper::getInstance();
    link->disConnectToDevice();
    m_coreBoxes->entries.clear();

    // A press without a release, on the track right of the handle.
    QTest::mousePress(brightness, Qt::LeftButton, Qt::NoModifier,
                      QPoint(brightness->width() - 4, brightness->height() / 2));
    QTest::qWait(1500); // the repeat starts after 500 ms and steps every 50 ms
    // One box only, and the value stays 50: neither the first page step nor any repeat got
    // through.
    QCOMPARE(m_coreBoxes->entries.size(), 1);
    QCOMPARE(m_coreBoxes->entries.first().text, QStringLiteral("未连接"));
    QCOMPARE(brightness->value(), 50);
    QCOMPARE(inCard(4).value("brightness").toInt(), 50);

    // The link comes back: nothing the operator did not set is sent.
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), m_sim->port(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 5000);
    // Gives whatever the console sends on reconnecting time to arrive before it is inspected.
    QTest::qWait(800);
    // (The console reads the routing anew when the link comes back.)
    for (const QByteArray &command : wire())
        QVERIFY2(!command.contains("BRI"), command.constData());
    QCOMPARE(brightness->value(), 50);
    QCOMPARE(inCard(4).value("brightness").toInt(), 50);
    QCOMPARE(m_coreBoxes->entries.size(), 1);

    // A new press works as before: one step, sent and stored.
    QTest::mouseClick(brightness, Qt::LeftButton, Qt::NoModifier,
                      QPoint(brightness->width() - 4, brightness->height() / 2));
    QCOMPARE(brightness->value(), 50 + brightness->pageStep());
    QCOMPARE(wire(), QList<QByteArray>{QByteArray("5BRI") +
                                       QByteArray::number(50 + brightness->pageStep()) + "."});
}

void TstCardsLink::failedTrackPressUnderARealBox()
{
    // As the operator meets it: the press comes through the window, the
    // "未连接" box is a real modal box, and the release made while it is up
    // never reaches the slider. The box is answered; no other follows.
    m_center->setCardInfo(4, cardObject(4, {{"card_type", 1}, {"brightness", 50}}));
    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(4);
    panel.show();
    QApplication::setActiveWindow(&panel);
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    QSlider *brightness = child<QSlider>(&panel, "horizontalSlider_2");
    CCHelper *link = CCHelper::getInstance();
    link->disConnectToDevice();

    // Clearing both hooks lets real boxes appear; the previous hooks are kept so they can be
    // restored after the press.
    const auto coreHandler = VortanHelper::setMessageBoxHandler({});
    const auto kitInterceptor = VortanHelper::setMessageBoxInterceptor({});
    installKitMessageBoxes();
    QWindow *window = panel.windowHandle();
    const QPoint onTrack =
        brightness->mapTo(&panel, QPoint(brightness->width() - 4, brightness->height() / 2));
    // Boxes already met and their texts; a second box for the same action would add a second text.
    QSet<QDialog *> seen;
    QStringList texts;
    // The box is modal, so the operator's part is played by a timer that fires every 20 ms while
    // it is up.
    QTimer driver;
    driver.setInterval(20);
    int ticksOnBox = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *box = qobject_cast<CMeetingMessageBoxDialog *>(QApplication::activeModalWidget());
        // Ticks with no visible modal box do nothing.
        if (!box || !box->isVisible())
            return;
        if (!seen.contains(box)) {
            seen.insert(box);
            texts << box->textView()->toPlainText();
            ticksOnBox = 0;
        }
        if (seen.size() > 3) {
            // Boxes without end: end the press at the slider itself and
            // answer every box, so that the test can report it.
            QTest::mouseRelease(brightness, Qt::LeftButton);
            box->okButton()->click();
            return;
        }
        // At the third tick on a box, about 60 ms in, the release is sent through the window; with
        // the modal box up it does not reach the slider.
        if (++ticksOnBox == 3)
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, onTrack);
        // At the fifteenth tick, about 300 ms in, the box is answered.
        if (ticksOnBox == 15)
            box->okButton()->click();
    });
    driver.start();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, onTrack);
    // Two seconds let any auto-repeat or follow-up box show itself before the count is checked.
    QTest::qWait(2000);
    driver.stop();
    // The hooks are restored before any check can fail and return early, which would leave them
    // cleared for later tests.
    VortanHelper::setMessageBoxInterceptor(kitInterceptor);
    VortanHelper::setMessageBoxHandler(coreHandler);

    // Exactly one box, the link-down one.
    QCOMPARE(texts, QStringList{QStringLiteral("未连接")});
    QCOMPARE(brightness->value(), 50);
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), m_sim->port(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 5000);
    QTest::qWait(800);
    for (const QByteArray &command : wire())
        QVERIFY2(!command.contains("BRI"), command.constData());
    QCOMPARE(inCard(4).value("brightness").toInt(), 50);
}

void TstCardsLink::failedSubtitleTellsOnce_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("linkUp");
    QTest::addColumn<QString>("box");
    QTest::newRow("link down") << QStringLiteral("Hall B") << false << QStringLiteral("未连接");
    QTest::newRow("refused text") << QStringLiteral("x}.y") << true
                                  << QStringLiteral("字幕内容不能包含“}.”");
}

void TstCardsLink::failedSubtitleTellsOnce()
{
    // Return ends the editing; the box that tells of the failure takes the
    // focus, so the field ends its editing once more. One box per action.
    QFETCH(QString, typed);
    QFETCH(bool, linkUp);
    QFETCH(QString, box);
    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(4);
    panel.show();
    QApplication::setActiveWindow(&panel);
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    QLineEdit *field = child<QLineEdit>(&panel, "lineEdit_3");
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    CCHelper *link = CCHelper::getInstance();
    if (!linkUp)
        link->disConnectToDevice();

    QStringList shown;
    // Records the text and takes the focus away, as a real box would, so the field emits
    // editingFinished a second time.
    auto takesFocus = [&shown](const QString &text) {
        shown << text;
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
    };
    // The link-down notice goes through the core handler and the "}." notice through the kit hook,
    // so both are replaced; returning true and 1 answers the box.
    const auto coreHandler = VortanHelper::setMessageBoxHandler(
        [&](VortanHelper::MessageKind, const QString &text, const QString &) {
            takesFocus(text);
            return true;
        });
    const auto kitInterceptor =
        VortanHelper::setMessageBoxInterceptor([&](const VortanHelper::MessageBoxRequest &r) {
            takesFocus(r.text);
            return 1;
        });
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    // The hooks are restored before the checks, so a failing compare cannot leave them replaced.
    VortanHelper::setMessageBoxInterceptor(kitInterceptor);
    VortanHelper::setMessageBoxHandler(coreHandler);

    QCOMPARE(shown, QStringList{box});
    // Nothing was stored; port 4 has no subtitle after init, so the content reads as empty.
    QCOMPARE(inCard(4).value("subtitle-content").toString(), QString());
    if (!linkUp) {
        // The routing-read count is taken before reconnecting.
        const int reads = m_center->statusQueryCount();
        link->connectToDevice(0, QStringLiteral("127.0.0.1"), m_sim->port(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 5000);
        // The link coming back has the routing read again, once.
        QTRY_COMPARE(m_center->statusQueryCount(), reads + 1);
    }
    // Nothing of the failed setting went out.
    QCOMPARE(wire(), linkUp ? QList<QByteArray>() : QList<QByteArray>{"Status."});
}

void TstCardsLink::refreshSendsNothing()
{
    // Input values are stored for every key these tests write, so selecting port 1 loads all of
    // them into the widgets.
    const QJsonObject stored{{"card_type", 1},
                             {"chroma", 12},
                             {"brightness", 7},
                             {"contrast", 99},
                             {"sharpness", 0},
                             {"audio", 2},
                             {"format", 1},
                             {"subtitle-switch", 1},
                             {"subtitle-position", 3},
                             {"subtitle-color", 4},
                             {"subtitle-content", "x"},
                             {"name", "In"}};
    m_center->setCardInfo(
        1,
        cardObject(1, stored, {{"card_type", 2}, {"resolution", 3}, {"audio", 1}, {"format", 1}}));
    InputDataSettingWidget in;
    OutDataSettingWidget out;
    for (int port : {0, 1, 12, 0, 8}) // HDMI, stored values, HDBaseT-C, 4K fiber
        in.onSelectCardIndexChanged(port);
    for (int port : {1, 8, 0, 9, 1}) // stored, preview, defaults, preview's 2nd port
        out.onSelectCardIndexChanged(port);
    // Loading stored values into the widgets changes those widgets, but it must not be taken as
    // operator changes.
    QCOMPARE(wire(), QList<QByteArray>());
    // The map entry is left exactly as stored: loading adds and rewrites no key.
    QCOMPARE(inCard(1), stored);
    QCOMPARE(out.cardIndex(), 1);
    // The output panel ends on port 1, and its resolution box shows the stored index 3.
    QCOMPARE(child<QComboBox>(&out, "comboBox")->currentIndex(), 3);

    // Names live only in the card map.
    in.onSelectCardIndexChanged(1);
    // Name edits on both panels store the text in the map and send no command.
    QLineEdit *name = child<QLineEdit>(&in, "lineEdit");
    name->setText(QStringLiteral("Lectern"));
    emit name->editingFinished();
    QLineEdit *outName = child<QLineEdit>(&out, "lineEdit");
    outName->setText(QStringLiteral("Wall"));
    emit outName->editingFinished();
    QCOMPARE(wire(), QList<QByteArray>());
    QCOMPARE(inCard(1).value("name").toString(), QStringLiteral("Lectern"));
    QCOMPARE(outCard(1).value("name").toString(), QStringLiteral("Wall"));
}

void TstCardsLink::outputListGroups_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("combo");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QByteArray>("command");

    // Port index 5 gives prefix 6, and index 2 gives 03.
    QTest::newRow("third resolution of port 5")
        << 5 << QByteArray("comboBox") << "resolution" << 2 << false << QByteArray("6ORS03.");
    QTest::newRow("audio") << 5 << QByteArray("comboBox_2") << "audio" << 1 << false
                           << QByteArray("6OAU02.");
    QTest::newRow("format") << 0 << QByteArray("comboBox_3") << "format" << 1 << false
                            << QByteArray("1OFM02.");
    // Port index 8 holds the preview card (output type 158 from init), whose panel shows the
    // stream resolution boxes.
    QTest::newRow("preview main stream") << 8 << QByteArray("outDataMainResolutionBox")
                                         << "mainResolution" << 0 << false << QByteArray("9PMR01.");
    QTest::newRow("preview sub stream") << 8 << QByteArray("outDataSubResolutionBox")
                                        << "subResolution" << 2 << false << QByteArray("9PSR03.");
    QTest::newRow("resolution refused")
        << 5 << QByteArray("comboBox") << "resolution" << 2 << true << QByteArray("6ORS03.");
}

void TstCardsLink::outputListGroups()
{
    QFETCH(int, port);
    QFETCH(QByteArray, combo);
    QFETCH(QString, key);
    QFETCH(int, index);
    QFETCH(bool, refused);
    QFETCH(QByteArray, command);

    // The input half is read before the panel exists, to prove that the output write leaves it
    // alone.
    const QJsonObject inBefore = inCard(port);
    OutDataSettingWidget panel;
    panel.onSelectCardIndexChanged(port);
    if (refused) {
        SimFailurePlan plan;
        plan.mode = SimFailure::Refuse;
        plan.count = 1;
        m_sim->setFailure(plan);
    }
    QComboBox *box = child<QComboBox>(&panel, combo.constData());
    const int before = box->currentIndex();
    box->setCurrentIndex(index);
    QCOMPARE(wire(), QList<QByteArray>{command});
    if (refused) {
        QVERIFY(!outCard(port).contains(key));
        QVERIFY(!panel.cardInfo().contains(key));
        QCOMPARE(box->currentIndex(), before); // the refused entry does not stay on screen
        QCOMPARE(wire(), QList<QByteArray>());
    } else {
        QCOMPARE(outCard(port).value(key).toInt(-1), index);
        QCOMPARE(panel.cardInfo().value(key).toInt(-1), index);
    }
    QCOMPARE(inCard(port), inBefore); // the other half is kept
}

void TstCardsLink::entryWithoutCommand_data()
{
    QTest::addColumn<bool>("output");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("combo");
    QTest::addColumn<QString>("key");

    // Entry 3 is numbered 04: its rebuilt key "03.d" finds no command.
    QTest::newRow("input audio with a gap")
        << false << "HDMI I"
        << QByteArray("[AUDIO]\n01.a=\"%1IAU01.\"\n02.b=\"%1IAU02.\"\n"
                      "04.d=\"%1IAU04.\"\n")
        << QByteArray("comboBox") << "audio";
    // Here entry 2 is numbered 03, so choosing it also finds no command.
    QTest::newRow("output resolution with a gap") << true << "HDMI O"
                                                  << QByteArray("[RESOLUTION]\n01.r=\"%1ORS01.\"\n"
                                                                "03.t=\"%1ORS03.\"\n")
                                                  << QByteArray("comboBox") << "resolution";
}

void TstCardsLink::entryWithoutCommand()
{
    QFETCH(bool, output);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, combo);
    QFETCH(QString, key);

    // Language 1 gets a template of its own; the matrix keeps its commands.
    VortanHelper::languageIndex = 1;
    const QString path = QStringLiteral("data/command1/%1.ini").arg(fileName);
    // The template already in place is saved to be written back afterwards; a missing file saves
    // as empty.
    const QByteArray shipped = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(m_folder->writeFile(path, file));
    InputDataSettingWidget in;
    OutDataSettingWidget out;
    QWidget *panel = output ? static_cast<QWidget *>(&out) : &in;
    if (output)
        out.onSelectCardIndexChanged(4);
    else
        in.onSelectCardIndexChanged(4);
    QComboBox *box = child<QComboBox>(panel, combo.constData());
    const int before = box->currentIndex();
    // The last entry is the one whose number does not follow its position.
    box->setCurrentIndex(box->count() - 1);
    // Results are captured first, so the template and the language are restored before any check
    // can fail and return.
    const QList<QByteArray> sent = wire();
    const QJsonObject half = output ? outCard(4) : inCard(4);
    const int shown = box->currentIndex();
    QVERIFY(m_folder->writeFile(path, shipped));
    VortanHelper::languageIndex = 0;

    // No command, no stored key, and the box back on its previous entry.
    QCOMPARE(sent, QList<QByteArray>());
    QVERIFY(!half.contains(key));
    QCOMPARE(shown, before);
}

void TstCardsLink::choiceBelongsToItsPort_data()
{
    QTest::addColumn<bool>("output");
    QTest::addColumn<QByteArray>("combo");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("command");

    QTest::newRow("input audio") << false << QByteArray("comboBox") << "audio"
                                 << QByteArray("5IAU02.");
    QTest::newRow("output resolution")
        << true << QByteArray("comboBox") << "resolution" << QByteArray("5ORS02.");
}

void TstCardsLink::choiceBelongsToItsPort()
{
    QFETCH(bool, output);
    QFETCH(QByteArray, combo);
    QFETCH(QString, key);
    QFETCH(QByteArray, command);

    // The operator picks port index 5 while the matrix is still answering
    // the choice made on port index 4.
    InputDataSettingWidget in;
    OutDataSettingWidget out;
    QWidget *panel = output ? static_cast<QWidget *>(&out) : &in;
    const auto select = [&](int port) {
        if (output)
            out.onSelectCardIndexChanged(port);
        else
            in.onSelectCardIndexChanged(port);
    };
    const auto half = [&](int port) { return output ? outCard(port) : inCard(port); };
    select(4);
    QComboBox *box = child<QComboBox>(panel, combo.constData());
    // Ports 4 and 5 hold the same card and no stored value after init, so the entry shown on 4
    // before the choice is also what 5 shows.
    const int shownOnFive = box->currentIndex();
    SimFailurePlan plan;
    // The next command is answered only after 600 ms.
    plan.mode = SimFailure::Delay;
    plan.delayMs = 600;
    plan.count = 1;
    m_sim->setFailure(plan);
    // 150 ms into that wait, the operator moves to port 5 while the choice made for port 4 is
    // still unanswered.
    QTimer::singleShot(150, panel, [&] { select(5); });
    box->setCurrentIndex(1);

    // Index 1 on port index 4 gives prefix 5 and value 02.
    QCOMPARE(wire(), QList<QByteArray>{command});
    QCOMPARE(half(4).value(key).toInt(-1), 1); // stored for the port it was sent for
    QVERIFY(!half(5).contains(key));
    const QJsonObject shown = output ? out.cardInfo() : in.cardInfo();
    QCOMPARE(output ? out.cardIndex() : in.cardIndex(), 5);
    QVERIFY(!shown.contains(key)); // the panel's copy of port index 5 is untouched
    QCOMPARE(box->currentIndex(), shownOnFive);
}

void TstCardsLink::outputSteps_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("command");

    // Steps carry + or - instead of a value; port index 1 gives prefix 2.
    QTest::newRow("brightness +") << QByteArray("pushButton") << QByteArray("2BRI+.");
    QTest::newRow("brightness -") << QByteArray("pushButton_2") << QByteArray("2BRI-.");
    QTest::newRow("contrast +") << QByteArray("pushButton_3") << QByteArray("2CON+.");
    QTest::newRow("contrast -") << QByteArray("pushButton_4") << QByteArray("2CON-.");
    QTest::newRow("saturation +") << QByteArray("pushButton_5") << QByteArray("2SAT+.");
    QTest::newRow("saturation -") << QByteArray("pushButton_6") << QByteArray("2SAT-.");
}

void TstCardsLink::outputSteps()
{
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, command);

    OutDataSettingWidget panel;
    panel.onSelectCardIndexChanged(1);
    QPushButton *b = child<QPushButton>(&panel, button.constData());
    const QJsonObject before = outCard(1);
    b->click();
    QCOMPARE(wire(), QList<QByteArray>{command});
    // The button is usable again once the answer is in.
    QVERIFY(b->isEnabled());
    QCOMPARE(outCard(1), before); // a step stores nothing

    // Refused by the matrix: the same, the button comes back.
    SimFailurePlan plan;
    // Count 1 refuses just this step.
    plan.mode = SimFailure::Refuse;
    plan.count = 1;
    m_sim->setFailure(plan);
    b->click();
    QCOMPARE(wire(), QList<QByteArray>{command});
    // A refused step leaves the button usable too, and it stores nothing either.
    QVERIFY(b->isEnabled());
}

void TstCardsLink::stepWithoutPort()
{
    // No port is selected on this panel, so a step has nowhere to go: nothing is sent and the
    // button stays usable.
    OutDataSettingWidget panel;
    QPushButton *add = child<QPushButton>(&panel, "pushButton");
    add->click();
    QVERIFY(add->isEnabled());
    QCOMPARE(wire(), QList<QByteArray>());
}

void TstCardsLink::previewAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("stored");

    // The message shown when an address is taken.
    const QString ok = QStringLiteral("预览卡IP修改成功，重启软件生效!");
    // The explicit length 15 keeps the embedded zero bytes, which a plain C string would end at.
    QTest::newRow("192.168.0.10") << "192.168.0.10" << false
                                  << QList<QByteArray>{QByteArray("USER/O/9:\xC0\xA8\x00\x0A%;",
                                                                  15)}
                                  << QStringList{ok} << "192.168.0.10";
    QTest::newRow("10.0.0.255") << "10.0.0.255" << false
                                << QList<QByteArray>{QByteArray("USER/O/9:\x0A\x00\x00\xFF%;", 15)}
                                << QStringList{ok} << "10.0.0.255";
    // A part above 255 and a three-part address are both rejected before sending, and the stored
    // address stays.
    QTest::newRow("out of range") << "10.0.0.300" << false << QList<QByteArray>()
                                  << QStringList{QStringLiteral("IP地址无效")} << "10.9.9.9";
    QTest::newRow("not an address") << "10.0.0" << false << QList<QByteArray>()
                                    << QStringList{QStringLiteral("IP地址无效")} << "10.9.9.9";
    // A valid address that the matrix refuses: the failure box shows and the map keeps the old
    // address.
    QTest::newRow("refused") << "10.0.0.5" << true
                             << QList<QByteArray>{QByteArray("USER/O/9:\x0A\x00\x00\x05%;", 15)}
                             << QStringList{QStringLiteral("修改失败!")} << "10.9.9.9";
}

void TstCardsLink::previewAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, refused);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QStringList, boxes);
    QFETCH(QString, stored);

    // Port index 8 is made a preview output with a known address to fall back to.
    m_center->setCardInfo(
        8, cardObject(8, {{"card_type", 1}}, {{"card_type", 158}, {"preview-Ip", "10.9.9.9"}}));
    OutDataSettingWidget panel;
    panel.onSelectCardIndexChanged(8);
    if (refused) {
        SimFailurePlan plan;
        plan.mode = SimFailure::Refuse;
        plan.count = 1;
        m_sim->setFailure(plan);
    }
    child<QLineEdit>(&panel, "outDataIpEdit")->setText(address);
    child<QPushButton>(&panel, "outDataChangeIpBtn")->click();
    // Compared raw, without wire()'s marker or trimming, so the bytes are checked exactly.
    QCOMPARE(m_sim->received(), commands);
    m_sim->clearReceived();
    QCOMPARE(m_boxes->texts(), boxes);
    QCOMPARE(outCard(8).value("preview-Ip").toString(), stored);

    // The stream choice and the name go to the card map only, and keep the
    // address.
    child<QRadioButton>(&panel, "outDataSubStreamRadio")->click();
    QLineEdit *name = child<QLineEdit>(&panel, "outDataCardNameEdit");
    name->setText(QStringLiteral("Monitor"));
    emit name->editingFinished();
    QCOMPARE(wire(), QList<QByteArray>());
    // The whole output half is compared, so no other key may have been added.
    QCOMPARE(
        outCard(8),
        (QJsonObject{
            {"card_type", 158}, {"preview-Ip", stored}, {"previewType", 1}, {"name", "Monitor"}}));
}

// QTEST_MAIN creates the QApplication the widgets need and runs the slots.
QTEST_MAIN(TstCardsLink)
#include "tst_cards_link.moc"
