/*
 * Qt Test cases for the card-setting code: template list groups read by CardListGroup, the input
 * and output setting panels, and the input and output list pages. All tests share the CenterWindow
 * singleton, whose per-port card info each test writes with setCardInfo before it calls
 * onSelectCardIndexChanged on a panel. Each test then inspects the panel's child widgets by object
 * name. initTestCase builds a program folder for template files, starts message-box recording and
 * swaps the ping function for one that records each call and returns m_pingAnswers; cleanup puts
 * the language, device type, boxes and pings back after every test. Tests that install
 * decoder-page hooks clear them again, and cleanupTestCase clears them once more.
 */
#include "cardlistgroup.h"
#include "cardsfixture.h"
#include "centerwindow.h"
#include "devicetohisilicon.h"
#include "helpers.h"
#include "decoderpanelhooks.h"
#include "hisliconconfigdialog.h"
#include "inputdatasettingwidget.h"
#include "minputcardsetting.h"
#include "minputlistwidget.h"
#include "minputtreelist.h"
#include "moutputcardsetting.h"
#include "outdatasettingwidget.h"
#include "publicclass.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QTcpServer>
#include <QtTest>

using Step = InputDataSettingWidget::DecoderStep;
// Registers the step enum as a metatype so QList<Step> can be a QTest data column and be compared
// with QCOMPARE.
Q_DECLARE_METATYPE(Step)

namespace {
// Whether each widget of a row would be shown with its panel.
bool rowShown(QWidget *panel, const char *label, const char *control)
{
    // isVisibleTo(panel) is used rather than isVisible() because the panels are never shown; a row
    // counts as shown only when both its label and its control are visible, so hiding either one
    // makes this false.
    return child<QWidget>(panel, label)->isVisibleTo(panel) &&
           child<QWidget>(panel, control)->isVisibleTo(panel);
}

// Collects the item texts in index order so a whole combo can be compared with one expected list;
// an empty combo gives an empty list.
QStringList comboTexts(QComboBox *combo)
{
    QStringList t;
    for (int i = 0; i < combo->count(); ++i)
        t << combo->itemText(i);
    return t;
}

// Starts at top-level item 1, so item 0 is never listed, and reads each port number from column
// 0's Qt::UserRole data. The numbers are returned as strings so they can be compared with a
// space-split string.
QStringList listedPorts(MInputListWidget *list)
{
    QStringList ports;
    MInputTreeList *tree = list->treeList();
    for (int i = 1; i < tree->topLevelItemCount(); ++i)
        ports << QString::number(tree->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    return ports;
}
} // namespace

class TstCardsUnit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void listGroupRule();
    void listGroupOfManyEntries();
    void disabledStepsLookDisabled();
    void inputRefresh_data();
    void inputRefresh();
    void inputRefreshStoredValues();
    void inputRowsFollowTemplate_data();
    void inputRowsFollowTemplate();
    void inputInvalidTypeKeepsPanel();
    void inputInitConfig();
    void inputNameStoredWithoutCommand();
    void ipInputCard_data();
    void ipInputCard();
    void ipInputCardWithoutDecoderPage();
    void ipInputCardHostsDecoderPanel();
    void clickedPortHighlightedBeforeItsBox();
    void reachabilityAnswerForAPortLeftBehind_data();
    void reachabilityAnswerForAPortLeftBehind();
    void outputInitConfig();
    void outputRefresh_data();
    void outputRefresh();
    void outputRowsFollowTemplate();
    void previewRefresh_data();
    void previewRefresh();
    void outputNames();
    void previewStream();

private:
    // Holds the template files the tests write; it is reset last in cleanupTestCase, after the
    // windows that read from it are deleted.
    QScopedPointer<TestProgramFolder> m_folder;
    // texts() gives the message-box texts recorded during a test, which the tests compare;
    // cleanup() empties the list so each test sees only its own boxes.
    QScopedPointer<KitBoxes> m_boxes;
    QScopedPointer<MessageBoxRecorder> m_coreBoxes;
    // Each (address, timeout) pair passed to the recording ping function, in call order; the tests
    // expect a timeout of 6000.
    QList<QPair<QString, int>> m_pings;
    // The value the recording ping function returns; cleanup() sets it back to true.
    bool m_pingAnswers = true;
    // Pointer to the CenterWindow singleton; this class does not delete it through this field,
    // since cleanupTestCase deletes it through existingInstance().
    CenterWindow *m_center = nullptr;
};

void TstCardsUnit::initTestCase()
{
    m_folder.reset(new TestProgramFolder);
    QVERIFY(m_folder->isValid());
    m_boxes.reset(new KitBoxes);
    m_coreBoxes.reset(new MessageBoxRecorder);
    // The lambda captures this, so cleanupTestCase removes it with an empty function before the
    // test object goes away.
    VortanHelper::setPingFunction([this](const QString &address, int timeoutMs) {
        m_pings.append({address, timeoutMs});
        return m_pingAnswers;
    });
    // These globals are set before the first CenterWindow::getInstance() below, so the window is
    // created with them; cleanup() restores language 0 and device type 16 because some tests
    // change them.
    VortanHelper::bIsAdmin = true;
    VortanHelper::languageIndex = 0;
    VortanHelper::Device_Type = 16;
    // HDMI, 4K HDBaseT, IP and HDBaseT-C inputs; HDMI, 4K HDBaseT, HDBaseT-C
    // and SDI outputs. There is no matrix: the start-up queries fail.
    VortanHelper::strInCardTypeList = QStringLiteral("a3ft");
    VortanHelper::strOutCardTypeList = QStringLiteral("avtc");
    m_center = CenterWindow::getInstance();
    // QTRY_VERIFY_WITH_TIMEOUT keeps processing events for up to 30000 ms until start-up reports
    // done; the failing matrix queries must finish before any test uses the window.
    QTRY_VERIFY_WITH_TIMEOUT(m_center->startupDone(), 30000);
}

void TstCardsUnit::cleanupTestCase()
{
    // The three singletons are deleted before the hooks are cleared and the folder is reset, so
    // none outlives what it was built with.
    delete CenterWindow::existingInstance();
    delete MInputCardSetting::existingInstance();
    delete MOutputCardSetting::existingInstance();
    VortanHelper::setPingFunction({});
    InputDataSettingWidget::setDecoderPageFactory({});
    InputDataSettingWidget::setDecoderTarget({});
    m_coreBoxes.reset();
    m_boxes.reset();
    m_folder.reset();
}

void TstCardsUnit::cleanup()
{
    // Restores globals that single tests or data rows change, so one row's language or device type
    // cannot leak into the next test.
    VortanHelper::languageIndex = 0;
    VortanHelper::Device_Type = 16;
    m_boxes->boxes.clear();
    m_pings.clear();
    m_pingAnswers = true;
}

void TstCardsUnit::listGroupRule()
{
    // Keys come in the file's key order; the entry text is what follows the
    // first point, and the rebuilt key of each entry finds its template again.
    QVERIFY(m_folder->writeFile("groups.ini", "[G]\n10.ten=\"t10\"\n02.v1.2=\"t2\"\n"
                                              "01.%U9759%U97F3=\"t1\"\nplain=\"tp\"\n"));
    // Worked example for the file written above: the keys 10.ten, 02.v1.2, the escaped 01 key and
    // plain must come out as 01, 02, 10 and then the unnumbered plain. Only the text after the
    // first point is kept, so "02.v1.2" gives "v1.2".
    QSettings file(m_folder->filePath("groups.ini"), QSettings::IniFormat);
    QComboBox combo;
    combo.addItem(QStringLiteral("from the form"));
    // fill drops the item the form added, so only the four group entries remain.
    CardListGroup::fill(file, QStringLiteral("G"), &combo);
    QCOMPARE(comboTexts(&combo), (QStringList{QStringLiteral("静音"), QStringLiteral("v1.2"),
                                              QStringLiteral("ten"), QStringLiteral("plain")}));
    // fill sets no item data, so entry 0 carries an empty QVariant.
    QCOMPARE(combo.itemData(0), QVariant());

    // entryKey(i, text) is twoDigits(i + 1) + "." + text; for example, position 6 with "Mute"
    // gives "07.Mute".
    QCOMPARE(CardListGroup::entryKey(0, QStringLiteral("静音")), QStringLiteral("01.静音"));
    QCOMPARE(CardListGroup::entryKey(1, QStringLiteral("v1.2")), QStringLiteral("02.v1.2"));
    QCOMPARE(CardListGroup::entryKey(9, QStringLiteral("ten")), QStringLiteral("10.ten"));
    QCOMPARE(CardListGroup::entryKey(6, QStringLiteral("Mute")), QStringLiteral("07.Mute"));
    QCOMPARE(CardListGroup::entryText(QStringLiteral("07.Mute")), QStringLiteral("Mute"));
    // A key with no point is returned whole as its text.
    QCOMPARE(CardListGroup::entryText(QStringLiteral("NoPoint")), QStringLiteral("NoPoint"));
    // The first two entries are numbered 01 and 02, so the keys rebuilt from their positions match
    // the file.
    for (int i = 0; i < 2; ++i) {
        const QString key = CardListGroup::entryKey(i, combo.itemText(i));
        QVERIFY2(file.contains(QStringLiteral("G/") + key), qPrintable(key));
    }
    // The key is rebuilt from the entry's position, so a gap in the numbers
    // leads to a key the group does not hold.
    QVERIFY(!file.contains(QStringLiteral("G/") + CardListGroup::entryKey(2, combo.itemText(2))));

    // The command of an entry of a shipped template, for port index 4.
    QCOMPARE(CardListGroup::command(1, QStringLiteral("AUDIO"), 2, QStringLiteral("静音"), 4),
             QStringLiteral("5IAU03."));
    // An entry text that the AUDIO group does not hold gives an empty command.
    QCOMPARE(CardListGroup::command(1, QStringLiteral("AUDIO"), 2, QStringLiteral("Mute"), 4),
             QString());
    // twoDigits pads to at least two digits: 7 gives "07", 0 gives "00", and 99 is unchanged.
    QCOMPARE(CardListGroup::twoDigits(7), QStringLiteral("07"));
    QCOMPARE(CardListGroup::twoDigits(0), QStringLiteral("00"));
    QCOMPARE(CardListGroup::twoDigits(99), QStringLiteral("99"));
}

void TstCardsUnit::listGroupOfManyEntries()
{
    // 101 entries: sorted as text, "100." would come before "11.".
    QByteArray text = "[G]\n";
    // Writes the keys from 101 down to 1, padded to at least two digits: 1 becomes "01.E1" and 101
    // becomes "101.E101". fill must order them by number, not by insertion or text.
    for (int n = 101; n >= 1; --n)
        text +=
            QStringLiteral("%1.E%2=\"t%2\"\n").arg(n, 2, 10, QLatin1Char('0')).arg(n).toLatin1();
    QVERIFY(m_folder->writeFile("many.ini", text));
    QSettings file(m_folder->filePath("many.ini"), QSettings::IniFormat);
    QComboBox combo;
    CardListGroup::fill(file, QStringLiteral("G"), &combo);
    QCOMPARE(combo.count(), 101);
    // Position i must hold E(i + 1), and its rebuilt key must find its value; for example, i = 100
    // gives "101.E101", whose value is t101.
    for (int i = 0; i < combo.count(); ++i) {
        QCOMPARE(combo.itemText(i), QStringLiteral("E%1").arg(i + 1));
        const QString key = CardListGroup::entryKey(i, combo.itemText(i));
        QCOMPARE(file.value(QStringLiteral("G/") + key).toString(),
                 QStringLiteral("t%1").arg(i + 1));
    }
}

void TstCardsUnit::disabledStepsLookDisabled()
{
    // The skin names the step buttons one by one; a disabled one must still
    // be drawn unlike a working one.
    QFile skin(TestProgramFolder::sourceDir() + QStringLiteral("/resources/skin/qss/default.qss"));
    QVERIFY(skin.open(QIODevice::ReadOnly));
    // The application's style sheet is saved here and restored before any compare, so a failing
    // compare cannot leave the skin applied for later tests.
    const QString previous = qApp->styleSheet();
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
    // Output type 2 (the HDMI row of outputRefresh) enables the step buttons and type 6 (the SDI
    // row) disables them, which gives one enabled and one disabled pushButton.
    m_center->setCardInfo(0, cardObject(0, {}, {{"card_type", 2}}));
    m_center->setCardInfo(1, cardObject(1, {}, {{"card_type", 6}}));
    OutDataSettingWidget working;
    working.onSelectCardIndexChanged(0);
    OutDataSettingWidget fixed;
    fixed.onSelectCardIndexChanged(1);
    // Both panels get the same size and are polished so the style sheet is applied before the
    // buttons are grabbed.
    working.resize(450, 545);
    fixed.resize(450, 545);
    working.ensurePolished();
    fixed.ensurePolished();
    QPushButton *on = child<QPushButton>(&working, "pushButton");
    QPushButton *off = child<QPushButton>(&fixed, "pushButton");
    QVERIFY(on->isEnabled());
    QVERIFY(!off->isEnabled());
    // The disabled button takes the enabled one's size so the two images can differ only in how
    // they are drawn, not in their dimensions.
    off->resize(on->size());
    const QImage onImage = on->grab().toImage();
    const QImage offImage = off->grab().toImage();
    qApp->setStyleSheet(previous);
    QCOMPARE(onImage.size(), offImage.size());
    QVERIFY(onImage != offImage);
}

void TstCardsUnit::inputRefresh_data()
{
    // Each row gives an input card type and port index and what the panel must show; the default
    // name is the type name plus index + 1, so port 4 of type 1 gives "HDMI-5".
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("audioEnabled");
    QTest::addColumn<bool>("slidersEnabled");
    QTest::addColumn<QStringList>("audioEntries");
    QTest::addColumn<int>("formatCount");

    const QStringList hdmiAudio{QStringLiteral("嵌入音频"), QStringLiteral("外接音频"),
                                QStringLiteral("静音")};
    QTest::newRow("HDMI at 4") << 1 << 4 << "HDMI-5" << true << true << hdmiAudio << 3;
    QTest::newRow("SDI") << 5 << 0 << "SDI-1" << true << false
                         << QStringList{QStringLiteral("嵌入音频"), QStringLiteral("静音")} << 4;
    QTest::newRow("mixed SDI port")
        << 12 << 2 << "HDMI&SDI-3" << true << false
        << QStringList{QStringLiteral("嵌入音频"), QStringLiteral("静音")} << 4;
    // This row has no audio entries, so the audio combo is disabled and its row is hidden.
    QTest::newRow("4K fiber") << 27 << 7 << "4K Fiber-8" << false << true << QStringList() << 3;
    // This row has no format entries, so comboBox_5 stays empty.
    QTest::newRow("DVI C") << 160 << 3 << "DVI C-4" << true << true
                           << QStringList{QStringLiteral("外接音频"), QStringLiteral("静音")} << 0;
}

void TstCardsUnit::inputRefresh()
{
    QFETCH(int, type);
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(bool, audioEnabled);
    QFETCH(bool, slidersEnabled);
    QFETCH(QStringList, audioEntries);
    QFETCH(int, formatCount);

    // cardObject's second argument becomes the port's in-card object; this one stores only the
    // type.
    m_center->setCardInfo(index, cardObject(index, {{"card_type", type}}));
    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(index);

    QCOMPARE(panel.cardIndex(), index);
    // An ordinary input uses the form page at width 300; IP input cards switch to the decoder page
    // at 770.
    QCOMPARE(panel.width(), 300);
    QCOMPARE(child<QStackedWidget>(&panel, "stackedWidget")->currentWidget()->objectName(),
             QStringLiteral("page"));
    QCOMPARE(child<QLineEdit>(&panel, "lineEdit")->text(), name);
    QCOMPARE(child<QComboBox>(&panel, "comboBox")->isEnabled(), audioEnabled);
    QCOMPARE(comboTexts(child<QComboBox>(&panel, "comboBox")), audioEntries);
    // The audio row is shown exactly when the template gives audio entries.
    QCOMPARE(rowShown(&panel, "label_3", "comboBox"), !audioEntries.isEmpty());
    QCOMPARE(child<QComboBox>(&panel, "comboBox_5")->count(), formatCount);
    // The form's subtitle items are replaced by the template's.
    QCOMPARE(comboTexts(child<QComboBox>(&panel, "comboBox_2")),
             (QStringList{QStringLiteral("关"), QStringLiteral("开")}));
    QCOMPARE(child<QComboBox>(&panel, "comboBox_4")->count(), 5);
    for (const char *slider :
         {"horizontalSlider", "horizontalSlider_2", "horizontalSlider_3", "horizontalSlider_4"})
        QCOMPARE(child<QSlider>(&panel, slider)->isEnabled(), slidersEnabled);

    // Defaults of a card that stores nothing yet.
    QCOMPARE(child<QSlider>(&panel, "horizontalSlider")->value(), 50);
    QCOMPARE(child<QSlider>(&panel, "horizontalSlider_2")->value(), 50);
    QCOMPARE(child<QSlider>(&panel, "horizontalSlider_3")->value(), 50);
    // horizontalSlider_4 defaults to 20, while the other three sliders default to 50.
    QCOMPARE(child<QSlider>(&panel, "horizontalSlider_4")->value(), 20);
    QCOMPARE(child<QComboBox>(&panel, "comboBox_3")->currentIndex(), 1);
    QCOMPARE(child<QComboBox>(&panel, "comboBox_2")->currentIndex(), 0);
    QCOMPARE(child<QLineEdit>(&panel, "lineEdit_3")->text(), QString());
}

void TstCardsUnit::inputRefreshStoredValues()
{
    // Every stored key is set, so each control must show the stored value instead of its default;
    // list values are indexes, so audio 2 selects the third entry.
    const QJsonObject in{{"card_type", 1},       {"name", "Camera"},
                         {"chroma", 12},         {"brightness", 7},
                         {"contrast", 99},       {"sharpness", 0},
                         {"audio", 2},           {"format", 1},
                         {"subtitle-switch", 1}, {"subtitle-position", 3},
                         {"subtitle-color", 4},  {"subtitle-content", "Hall A"}};
    m_center->setCardInfo(1, cardObject(1, in));
    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(1);
    // The panel keeps the in-card object exactly as stored, with no keys added or dropped.
    QCOMPARE(panel.cardInfo(), in);
    QCOMPARE(child<QLineEdit>(&panel, "lineEdit")->text(), QStringLiteral("Camera"));
    QCOMPARE(child<QSlider>(&panel, "horizontalSlider")->value(), 12);
    QCOMPARE(child<QSlider>(&panel, "horizontalSlider_2")->value(), 7);
    QCOMPARE(child<QSlider>(&panel, "horizontalSlider_3")->value(), 99);
    QCOMPARE(child<QSlider>(&panel, "horizontalSlider_4")->value(), 0);
    QCOMPARE(child<QComboBox>(&panel, "comboBox")->currentText(), QStringLiteral("静音"));
    // Format index 1 picks the second entry, and subtitle position 3 and colour 4 pick the fourth
    // and fifth entries of their combos.
    QCOMPARE(child<QComboBox>(&panel, "comboBox_5")->currentText(), QStringLiteral("HDMI"));
    QCOMPARE(child<QComboBox>(&panel, "comboBox_2")->currentText(), QStringLiteral("开"));
    QCOMPARE(child<QComboBox>(&panel, "comboBox_3")->currentText(), QStringLiteral("右下角"));
    QCOMPARE(child<QComboBox>(&panel, "comboBox_4")->currentText(), QStringLiteral("黑色"));
    QCOMPARE(child<QLineEdit>(&panel, "lineEdit_3")->text(), QStringLiteral("Hall A"));
}

void TstCardsUnit::inputRowsFollowTemplate_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");     // template of the type in language 1
    QTest::addColumn<QString>("visibleRows"); // A audio, F format, C B K S picture rows

    // The CONFIG keys name the slider rows and the AUDIO and FORMAT groups fill the two combos;
    // the %1 and %2 placeholders in the values are left as they are.
    const QByteArray full = "[CONFIG]\nChroma=\"%1C%2.\"\nBrightness=\"%1B%2.\"\n"
                            "Contrast=\"%1K%2.\"\nSharpness=\"%1S%2.\"\n"
                            "[AUDIO]\n01.a=\"x\"\n[FORMAT]\n01.f=\"y\"\n";
    QTest::newRow("everything") << 1 << full << "AFCBKS";
    // Type 21 hides the format, chroma and sharpness rows even though its template holds them, so
    // rules for the type apply on top of the template.
    QTest::newRow("HDBaseT-C hides format, chroma, sharpness") << 21 << full << "ABK";
    // An empty value (Chroma) hides its row just as a missing key does.
    QTest::newRow("empty values hide rows")
        << 1 << QByteArray("[CONFIG]\nChroma=\nBrightness=\"%1B%2.\"\n[FORMAT]\n01.f=\"y\"\n")
        << "FB";
    // With no file at all, every template-driven row is hidden.
    QTest::newRow("no file") << 1 << QByteArray() << "";
}

void TstCardsUnit::inputRowsFollowTemplate()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(QString, visibleRows);

    // Language 1 gets a template of the row's own; the other files stay.
    VortanHelper::languageIndex = 1;
    // templateFilePath uses the language index set on the line above. The file is removed first so
    // an earlier row's template cannot remain, which the "no file" row relies on.
    const QString path = CardListGroup::templateFilePath(type);
    QFile::remove(path);
    if (!file.isEmpty())
        QVERIFY(m_folder->writeFile(path, file));

    m_center->setCardInfo(2, cardObject(2, {{"card_type", type}}));
    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(2);
    QString shown;
    // Maps each letter used in visibleRows to its label and control, in the order the expected
    // strings list them.
    const struct
    {
        char code;
        const char *label;
        const char *control;
    } rows[] = {{'A', "label_3", "comboBox"},
                {'F', "label_2", "comboBox_5"},
                {'C', "label_8", "horizontalSlider"},
                {'B', "label_9", "horizontalSlider_2"},
                {'K', "label_10", "horizontalSlider_3"},
                {'S', "label_11", "horizontalSlider_4"}};
    for (const auto &row : rows) {
        if (rowShown(&panel, row.label, row.control))
            shown += QLatin1Char(row.code);
    }
    QCOMPARE(shown, visibleRows);
    // None of these templates has a subtitle group, so the subtitle combo ends up empty instead of
    // keeping the form's items.
    QCOMPARE(child<QComboBox>(&panel, "comboBox_2")->count(), 0);
}

void TstCardsUnit::inputInvalidTypeKeepsPanel()
{
    m_center->setCardInfo(0, cardObject(0, {{"card_type", 1}, {"name", "First"}}));
    m_center->setCardInfo(3, cardObject(3, {{"card_type", 162}, {"name", "System"}}));
    InputDataSettingWidget panel;
    panel.onSelectCardIndexChanged(0);
    // Signals are blocked so that setting the slider to 33 stores nothing in the card. The slider
    // then differs from the stored value, which shows whether a later selection repopulates the
    // controls.
    child<QSlider>(&panel, "horizontalSlider")->blockSignals(true);
    child<QSlider>(&panel, "horizontalSlider")->setValue(33);
    // Both a card of type 162 and a port the map does not hold must change only cardIndex and
    // leave every control as it was.
    for (int index : {3, 40}) { // type 162, and a port the map does not hold
        panel.onSelectCardIndexChanged(index);
        QCOMPARE(panel.cardIndex(), index);
        QCOMPARE(child<QLineEdit>(&panel, "lineEdit")->text(), QStringLiteral("First"));
        QCOMPARE(child<QSlider>(&panel, "horizontalSlider")->value(), 33);
    }
    // Selecting an absent port must not add an entry for it to the card map.
    QVERIFY(!m_center->hasCard(40));
}

void TstCardsUnit::inputInitConfig()
{
    // Ports 16 to 19 lie beyond the card letters: the map has no entry yet.
    VortanHelper::Device_Type = 20;
    QVERIFY(!m_center->hasCard(17));
    // Ports 0 to 3 get type 1 and ports 4 to 7 get type 29, the 4K HDBaseT card named below.
    for (int i = 0; i < 8; ++i)
        m_center->setCardInfo(i, cardObject(i, {{"card_type", i < 4 ? 1 : 29}}));
    // Deleting the old page makes getInstance build a new one from the map as it is now.
    delete MInputCardSetting::existingInstance();
    MInputCardSetting *page = MInputCardSetting::getInstance();
    page->initConfig(false);

    // initConfig gives a port with no entry a placeholder holding only its id.
    QCOMPARE(m_center->cardInfo(17), (QJsonObject{{"id", 17}}));
    // The 4K HDBaseT card (ports 4-7) is listed by its odd ports only.
    QCOMPARE(listedPorts(page->inputList()),
             QString("0 1 2 3 5 7 8 9 10 11 12 13 14 15 16 17 18 19").split(' '));
    MInputTreeList *tree = page->inputList()->treeList();
    QTreeWidgetItem *missing = tree->itemOfPort(17);
    QVERIFY(missing);
    // A port without a card is labelled "NO-" plus index + 1 and cannot be selected.
    QCOMPARE(missing->text(0), QStringLiteral("NO-18"));
    QVERIFY(missing->isDisabled());
    QCOMPARE(tree->itemOfPort(8)->data(0, Qt::UserRole + 1).toInt(), 1);

    // The first usable port became current as it was added.
    QCOMPARE(page->settingWidget()->cardIndex(), 0);
    const QString shown = child<QLineEdit>(page->settingWidget(), "lineEdit")->text();
    page->settingWidget()->onSelectCardIndexChanged(17); // type 0: nothing changes
    QCOMPARE(child<QLineEdit>(page->settingWidget(), "lineEdit")->text(), shown);

    // A refresh relabels and adds nothing.
    QJsonObject card = m_center->cardInfo(5);
    QJsonObject in = card.value("in-card").toObject();
    in.insert("name", "Stage");
    card.insert("in-card", in);
    m_center->setCardInfo(5, card);
    // The item count taken before initConfig(true) proves that the refresh relabels existing items
    // in place without adding any.
    const int items = tree->topLevelItemCount();
    page->initConfig(true);
    QCOMPARE(tree->topLevelItemCount(), items);
    QCOMPARE(tree->itemOfPort(5)->text(0), QStringLiteral("Stage"));
}

void TstCardsUnit::inputNameStoredWithoutCommand()
{
    // An unnamed HDMI input at port index 4 is shown by type name and number;
    // leaving the field stores what it shows.
    m_center->setCardInfo(4, cardObject(4, {{"card_type", 1}}, {{"card_type", 2}}));
    delete MInputCardSetting::existingInstance();
    MInputCardSetting *page = MInputCardSetting::getInstance();
    page->initConfig(false);
    InputDataSettingWidget *panel = page->settingWidget();
    panel->onSelectCardIndexChanged(4);
    QLineEdit *name = child<QLineEdit>(panel, "lineEdit");
    QCOMPARE(name->text(), QStringLiteral("HDMI-5"));
    // Emitting editingFinished without typing anything stores the shown default name, "HDMI-5".
    emit name->editingFinished();
    QCOMPARE(m_center->cardInfo(4).value("in-card").toObject().value("name").toString(),
             QStringLiteral("HDMI-5"));

    name->setText(QStringLiteral("Lectern"));
    emit name->editingFinished();
    const QJsonObject card = m_center->cardInfo(4);
    // The in-card gains only the name, and the out-card keeps its stored type.
    QCOMPARE(card.value("in-card").toObject(),
             (QJsonObject{{"card_type", 1}, {"name", "Lectern"}}));
    QCOMPARE(card.value("out-card").toObject(), (QJsonObject{{"card_type", 2}}));
    QTreeWidgetItem *item = page->inputList()->treeList()->itemOfPort(4);
    QCOMPARE(item->text(0), QStringLiteral("Lectern"));

    // The same text again stores nothing and leaves the list alone.
    item->setText(0, QStringLiteral("marker"));
    emit name->editingFinished();
    QCOMPARE(item->text(0), QStringLiteral("marker"));
}

void TstCardsUnit::ipInputCard_data()
{
    // linked registers a connected decoder-box link and pingAnswers sets the ping result. A linked
    // box gives OpenLinked with no ping; an answering box is pinged and then connected to; a
    // silent box is pinged, only selected, and raises a message box.
    QTest::addColumn<QJsonObject>("in");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("pingAnswers");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<bool>("pinged");
    QTest::addColumn<QStringList>("boxes");

    const QJsonObject local{{"card_type", 159}, {"ip", "127.0.0.1"}};
    QTest::newRow("logged-in box")
        << local << true << false << "127.0.0.1" << QList<Step>{Step::Select, Step::OpenLinked}
        << false << QStringList();
    QTest::newRow("box answers") << local << false << true << "127.0.0.1"
                                 << QList<Step>{Step::Select, Step::Connect} << true
                                 << QStringList();
    QTest::newRow("box silent") << local << false << false << "127.0.0.1"
                                << QList<Step>{Step::Select} << true
                                << QStringList{QStringLiteral("无法访问设备，请确认IP!")};
    QTest::newRow("no address stored")
        << QJsonObject{{"card_type", 159}} << false << true << "192.168.0.176"
        << QList<Step>{Step::Select, Step::Connect} << true << QStringList();
}

void TstCardsUnit::ipInputCard()
{
    QFETCH(QJsonObject, in);
    QFETCH(bool, linked);
    QFETCH(bool, pingAnswers);
    QFETCH(QString, address);
    QFETCH(QList<Step>, steps);
    QFETCH(bool, pinged);
    QFETCH(QStringList, boxes);

    QList<Step> seen;
    QWidget *made = nullptr;
    // The factory records the widget it creates so the test can check that the panel hosts this
    // widget.
    InputDataSettingWidget::setDecoderPageFactory([&](QWidget *parent) {
        made = new QWidget(parent);
        made->setObjectName(QStringLiteral("decoderPanelStandIn"));
        return made;
    });
    // Every step must arrive with that page, the row's address and port index 9; the steps are
    // recorded in call order.
    InputDataSettingWidget::setDecoderTarget(
        [&](QWidget *page, Step step, const QString &boxAddress, int cardIndex) {
            QCOMPARE(page, made);
            QCOMPARE(boxAddress, address);
            QCOMPARE(cardIndex, 9);
            seen << step;
        });

    // A logged-in decoder-box link for 127.0.0.1.
    QTcpServer box;
    // Listening on a free local port lets the DeviceToHisilicon link really connect to 127.0.0.1.
    QVERIFY(box.listen(QHostAddress::LocalHost));
    DeviceToHisilicon link;
    if (linked) {
        QVERIFY(link.connectToHost(QStringLiteral("127.0.0.1"), box.serverPort()));
        appendConnectedDevice(&link);
    }
    m_pingAnswers = pingAnswers;

    m_center->setCardInfo(9, cardObject(9, in));
    InputDataSettingWidget panel;
    // made is already set here, so the panel's constructor calls the factory; the hooks have to be
    // installed before the panel is built.
    QCOMPARE(panel.decoderPanel(), made);
    QCOMPARE(made->parentWidget(), panel.decoderPage());
    panel.onSelectCardIndexChanged(9);
    // The link is unregistered before any compare so that a failing compare cannot return while
    // the link is still registered and its local object is about to be destroyed.
    removeConnectedDevice(&link);

    QCOMPARE(seen, steps);
    QCOMPARE(panel.width(), 770);
    QCOMPARE(child<QStackedWidget>(&panel, "stackedWidget")->currentWidget(), panel.decoderPage());
    if (pinged)
        QCOMPARE(m_pings, (QList<QPair<QString, int>>{{address, 6000}}));
    else
        QVERIFY(m_pings.isEmpty());
    QCOMPARE(m_boxes->texts(), boxes);

    // The hooks are cleared here, and cleanupTestCase clears them again in case a compare above
    // ended the test early.
    InputDataSettingWidget::setDecoderPageFactory({});
    InputDataSettingWidget::setDecoderTarget({});
}

void TstCardsUnit::ipInputCardHostsDecoderPanel()
{
    // The console's own hook-up: an IP input port shows the decoder-box panel,
    // set to the card's box address and port.
    installDecoderPanelHooks();
    m_center->setCardInfo(9, cardObject(9, {{"card_type", 159}, {"ip", "10.1.1.9"}}));
    InputDataSettingWidget panel;
    m_pingAnswers = false; // selecting only: nothing is connected
    panel.onSelectCardIndexChanged(9);
    auto *decoder = qobject_cast<HisliconConfigDialog *>(panel.decoderPanel());
    QVERIFY(decoder);
    QCOMPARE(decoder->deviceIp(), QStringLiteral("10.1.1.9"));
    // Selecting a port leaves the decoder dialog on page 0.
    QCOMPARE(decoder->currentPage(), 0);
    QCOMPARE(child<QStackedWidget>(&panel, "stackedWidget")->currentWidget(), panel.decoderPage());
    QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("无法访问设备，请确认IP!")});
    InputDataSettingWidget::setDecoderPageFactory({});
    InputDataSettingWidget::setDecoderTarget({});
}

void TstCardsUnit::reachabilityAnswerForAPortLeftBehind_data()
{
    QTest::addColumn<bool>("firstAnswers"); // whether the first port's box answers
    QTest::newRow("box answers") << true;
    QTest::newRow("box silent") << false;
}

void TstCardsUnit::reachabilityAnswerForAPortLeftBehind()
{
    // The check runs with events: while the box of port 9 is sought, the
    // operator selects port 8 (another box). The answer about port 9's box
    // then acts on nothing: no connect, no message.
    QFETCH(bool, firstAnswers);
    // Records each step together with its port, so the test can tell which port a Connect belongs
    // to.
    QList<QPair<Step, int>> seen;
    QWidget *made = nullptr;
    InputDataSettingWidget::setDecoderPageFactory([&](QWidget *parent) {
        made = new QWidget(parent);
        return made;
    });
    InputDataSettingWidget::setDecoderTarget(
        [&](QWidget *, Step step, const QString &, int cardIndex) {
            seen << qMakePair(step, cardIndex);
        });
    m_center->setCardInfo(9, cardObject(9, {{"card_type", 159}, {"ip", "10.1.1.9"}}));
    m_center->setCardInfo(8, cardObject(8, {{"card_type", 159}, {"ip", "10.1.1.8"}}));
    InputDataSettingWidget panel;
    // setPingFunction returns the function it replaces, which is restored once the selection
    // returns; m_pings records nothing in this test.
    auto previous = VortanHelper::setPingFunction([&](const QString &address, int) {
        if (address == QLatin1String("10.1.1.8"))
            return true;
        // While port 9's box is pinged, port 8 is selected from a timer 50 ms later, and the 300
        // ms wait processes events so that selection runs inside this ping.
        QTimer::singleShot(50, [&] { panel.onSelectCardIndexChanged(8); });
        QTest::qWait(300); // the seeking wait, events running
        return firstAnswers;
    });
    panel.onSelectCardIndexChanged(9);
    VortanHelper::setPingFunction(previous);

    // Port 9 gets only its Select step whether its box answered or not, while port 8 is selected
    // and connected normally.
    QCOMPARE(seen,
             (QList<QPair<Step, int>>{{Step::Select, 9}, {Step::Select, 8}, {Step::Connect, 8}}));
    // Even when port 9's box is silent, no message box is raised for it.
    QVERIFY(m_boxes->texts().isEmpty());
    InputDataSettingWidget::setDecoderPageFactory({});
    InputDataSettingWidget::setDecoderTarget({});
}

void TstCardsUnit::clickedPortHighlightedBeforeItsBox()
{
    // An HDMI port and an IP input card whose box does not answer.
    m_center->setCardInfo(0, cardObject(0, {{"card_type", 1}}));
    m_center->setCardInfo(8, cardObject(8, {{"card_type", 159}, {"ip", "10.1.1.9"}}));
    delete MInputCardSetting::existingInstance();
    MInputCardSetting *page = MInputCardSetting::getInstance();
    page->initConfig(false);
    // The page is shown and exposed so the mouse click reaches a real viewport and visualItemRect
    // gives on-screen coordinates.
    page->resize(900, 640);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    MInputTreeList *tree = page->inputList()->treeList();
    // The ports the list highlights.
    const auto highlightedPorts = [tree] {
        QList<int> ports;
        for (const QTreeWidgetItem *item : tree->selectedItems())
            ports << item->data(0, Qt::UserRole).toInt();
        return ports;
    };
    // initConfig leaves the first usable port, 0, highlighted.
    QCOMPARE(highlightedPorts(), QList<int>{0});

    // What the list highlights while the box about the new port is up.
    QList<int> highlighted;
    QStringList told;
    // The interceptor replaces the message box; it records what is highlighted at the moment the
    // box is raised and returns 1.
    const VortanHelper::MessageBoxInterceptor previous = VortanHelper::setMessageBoxInterceptor(
        [&](const VortanHelper::MessageBoxRequest &request) {
            highlighted = highlightedPorts();
            told << request.text;
            return 1;
        });
    m_pingAnswers = false;
    QTreeWidgetItem *ipPort = tree->itemOfPort(8);
    // Scrolling first keeps the item's rectangle inside the viewport so the click lands on it.
    tree->scrollToItem(ipPort);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(ipPort).center());
    VortanHelper::setMessageBoxInterceptor(previous);

    QCOMPARE(told, QStringList{QStringLiteral("无法访问设备，请确认IP!")});
    // Port 8 is already highlighted when the box about its silent box is raised, so the selection
    // is applied before the reachability check.
    QCOMPARE(highlighted, QList<int>{8});
    QCOMPARE(highlightedPorts(), QList<int>{8});
    QCOMPARE(page->settingWidget()->cardIndex(), 8);
    delete page;
}

void TstCardsUnit::ipInputCardWithoutDecoderPage()
{
    // Without the decoder-box panel the page still switches and checks the box;
    // the panel comes when a factory is installed later.
    m_center->setCardInfo(9, cardObject(9, {{"card_type", 159}, {"ip", "10.1.1.9"}}));
    InputDataSettingWidget panel;
    // No factory has been installed, so the panel creates no decoder panel.
    QVERIFY(!panel.decoderPanel());
    m_pingAnswers = false;
    panel.onSelectCardIndexChanged(9);
    QCOMPARE(child<QStackedWidget>(&panel, "stackedWidget")->currentWidget(), panel.decoderPage());
    QCOMPARE(m_pings, (QList<QPair<QString, int>>{{QStringLiteral("10.1.1.9"), 6000}}));
    QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("无法访问设备，请确认IP!")});

    // Once a factory is installed, selecting the port again creates the panel inside the decoder
    // page.
    InputDataSettingWidget::setDecoderPageFactory(
        [](QWidget *parent) { return new QLabel(parent); });
    panel.onSelectCardIndexChanged(9);
    QVERIFY(qobject_cast<QLabel *>(panel.decoderPanel()));
    QCOMPARE(panel.decoderPanel()->parentWidget(), panel.decoderPage());
    InputDataSettingWidget::setDecoderPageFactory({});

    // Back on an ordinary input the form comes back at its width.
    m_center->setCardInfo(0, cardObject(0, {{"card_type", 1}}));
    panel.onSelectCardIndexChanged(0);
    // Width 300 shows that the page drops the decoder width of 770.
    QCOMPARE(panel.width(), 300);
    QCOMPARE(child<QStackedWidget>(&panel, "stackedWidget")->currentWidget()->objectName(),
             QStringLiteral("page"));
}

void TstCardsUnit::outputInitConfig()
{
    // With this device type the output list covers ports 0 to 19, and ports 12 to 19 get
    // placeholders.
    VortanHelper::Device_Type = 20;
    for (int i = 0; i < 4; ++i)
        m_center->setCardInfo(i, cardObject(i, {{"card_type", 1}}, {{"card_type", 2}}));
    // A preview card in slot 1 (ports 4 to 7); the 4K HDBaseT card of the
    // letters sits in slot 1 too, moved here to slot 2 (ports 8 to 11).
    for (int i = 4; i < 8; ++i)
        m_center->setCardInfo(i, cardObject(i, {{"card_type", 29}}, {{"card_type", 158}}));
    // Ports 8 to 11 hold out-card type 30; only ports 9 and 11 are listed, while the preview card
    // at ports 4 to 7 is listed by port 4 alone.
    for (int i = 8; i < 12; ++i)
        m_center->setCardInfo(i, cardObject(i, {{"card_type", 159}}, {{"card_type", 30}}));
    delete MOutputCardSetting::existingInstance();
    MOutputCardSetting *page = MOutputCardSetting::getInstance();
    page->initConfig(false);
    QCOMPARE(page->outputList()->title(), QStringLiteral("输出列表"));
    QCOMPARE(listedPorts(page->outputList()),
             QString("0 1 2 3 4 9 11 12 13 14 15 16 17 18 19").split(' '));
    // initConfig adds a placeholder holding only the id for a port with no card, here port 19.
    QCOMPARE(m_center->cardInfo(19), (QJsonObject{{"id", 19}}));
    // An unnamed preview card is labelled "Preview-" plus index + 1.
    QCOMPARE(page->outputList()->treeList()->itemOfPort(4)->text(0), QStringLiteral("Preview-5"));
    // The output panel is 450 wide, and the first port is selected with its default name.
    QCOMPARE(page->settingWidget()->width(), 450);
    QCOMPARE(page->settingWidget()->cardIndex(), 0);
    QCOMPARE(child<QLineEdit>(page->settingWidget(), "lineEdit")->text(), QStringLiteral("HDMI-1"));
}

void TstCardsUnit::outputRefresh_data()
{
    QTest::addColumn<int>("type");
    // stepsEnabled covers the six step buttons, and saturationShown covers the saturation row and
    // pushButton_6.
    QTest::addColumn<bool>("stepsEnabled");
    QTest::addColumn<bool>("saturationShown");
    QTest::addColumn<QString>("resolution"); // the default entry
    QTest::addColumn<bool>("audioShown");

    QTest::newRow("HDMI") << 2 << true << true << "1920x1080P 60" << true;
    QTest::newRow("SDI") << 6 << false << true << "1920x1080P 60" << true;
    QTest::newRow("HDBaseT-C") << 22 << true << false << "1920x1080P 60" << true;
    QTest::newRow("4K HDMI") << 26 << false << true << "1920x1080P 60" << true;
    // Type 10 offers no "1920x1080P 60" entry, so no resolution is current and its text is empty.
    QTest::newRow("AV: no such resolution") << 10 << true << true << "" << true;
}

void TstCardsUnit::outputRefresh()
{
    QFETCH(int, type);
    QFETCH(bool, stepsEnabled);
    QFETCH(bool, saturationShown);
    QFETCH(QString, resolution);
    QFETCH(bool, audioShown);

    m_center->setCardInfo(5, cardObject(5, {}, {{"card_type", type}}));
    OutDataSettingWidget panel;
    // Before any selection the preview page is up and the steps do nothing.
    QCOMPARE(child<QStackedWidget>(&panel, "stackedWidget")->currentIndex(), 1);
    panel.onSelectCardIndexChanged(5);
    QCOMPARE(child<QStackedWidget>(&panel, "stackedWidget")->currentIndex(), 0);
    for (const char *b : {"pushButton", "pushButton_2", "pushButton_3", "pushButton_4",
                          "pushButton_5", "pushButton_6"})
        QCOMPARE(child<QPushButton>(&panel, b)->isEnabled(), stepsEnabled);
    QCOMPARE(rowShown(&panel, "label_7", "pushButton_5"), saturationShown);
    QCOMPARE(child<QPushButton>(&panel, "pushButton_6")->isVisibleTo(&panel), saturationShown);
    QCOMPARE(rowShown(&panel, "label_2", "comboBox"), true);
    QCOMPARE(rowShown(&panel, "label_3", "comboBox_2"), audioShown);
    QCOMPARE(child<QComboBox>(&panel, "comboBox")->currentText(), resolution);
    // The default name is the type's name in language 0 plus index + 1, so port 5 ends in "-6".
    QCOMPARE(child<QLineEdit>(&panel, "lineEdit")->text(), cardTypeName(type, 0) + "-6");

    // A stored choice wins over the default.
    m_center->setCardInfo(
        5, cardObject(5, {},
                      {{"card_type", type}, {"resolution", 1}, {"audio", 1}, {"name", "Wall"}}));
    panel.onSelectCardIndexChanged(5);
    QCOMPARE(child<QComboBox>(&panel, "comboBox")->currentIndex(), 1);
    QCOMPARE(child<QComboBox>(&panel, "comboBox_2")->currentIndex(), 1);
    QCOMPARE(child<QLineEdit>(&panel, "lineEdit")->text(), QStringLiteral("Wall"));

    // The next card brings the saturation row back.
    m_center->setCardInfo(6, cardObject(6, {}, {{"card_type", 2}}));
    panel.onSelectCardIndexChanged(6);
    QVERIFY(rowShown(&panel, "label_7", "pushButton_5"));
}

void TstCardsUnit::outputRowsFollowTemplate()
{
    // An HDMI output whose template has no AUDIO group: audio hidden, the
    // resolution still offered.
    VortanHelper::languageIndex = 1;
    QVERIFY(m_folder->writeFile(CardListGroup::templateFilePath(2),
                                "[RESOLUTION]\n01.1280x720P%2060=\"%1R1.\"\n"
                                "02.1920x1080P%2060=\"%1R2.\"\n[FORMAT]\n01.HDMI=\"%1F1.\"\n"));
    m_center->setCardInfo(5, cardObject(5, {}, {{"card_type", 2}}));
    OutDataSettingWidget panel;
    panel.onSelectCardIndexChanged(5);
    QVERIFY(!rowShown(&panel, "label_3", "comboBox_2"));
    QVERIFY(rowShown(&panel, "label_4", "comboBox_3"));
    QVERIFY(rowShown(&panel, "label_2", "comboBox"));
    // The default selects index 1, the second entry of the RESOLUTION group.
    QCOMPARE(child<QComboBox>(&panel, "comboBox")->currentIndex(), 1);

    // A type without a template file: every list empty, the resolution row stays.
    m_center->setCardInfo(6, cardObject(6, {}, {{"card_type", 100}}));
    // Type 100 has no template file, so every list is empty and only the resolution row stays
    // visible.
    panel.onSelectCardIndexChanged(6);
    QVERIFY(rowShown(&panel, "label_2", "comboBox"));
    QCOMPARE(child<QComboBox>(&panel, "comboBox")->count(), 0);
    QVERIFY(!rowShown(&panel, "label_4", "comboBox_3"));
}

void TstCardsUnit::previewRefresh_data()
{
    // The "defaults" row stores only the type, so the name (Preview-9 for port 8), address,
    // resolution texts and main stream all come from defaults. The "stored" row's indexes select
    // other entries, and previewType 1 checks the sub-stream radio.
    QTest::addColumn<QJsonObject>("out");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mainText");
    QTest::addColumn<QString>("subText");
    QTest::addColumn<bool>("mainStream");

    QTest::newRow("defaults") << QJsonObject{{"card_type", 158}} << "Preview-9"
                              << "192.168.0.178"
                              << "1920x1080P 30"
                              << "1280x720 P 30" << true;
    QTest::newRow("stored") << QJsonObject{{"card_type", 158},         {"name", "PV"},
                                           {"preview-Ip", "10.0.0.7"}, {"mainResolution", 0},
                                           {"subResolution", 2},       {"previewType", 1}}
                            << "PV"
                            << "10.0.0.7"
                            << "3840x2160P 30"
                            << "640x360 P 30" << false;
}

void TstCardsUnit::previewRefresh()
{
    QFETCH(QJsonObject, out);
    QFETCH(QString, name);
    QFETCH(QString, ip);
    QFETCH(QString, mainText);
    QFETCH(QString, subText);
    QFETCH(bool, mainStream);

    m_center->setCardInfo(8, cardObject(8, {}, out));
    OutDataSettingWidget panel;
    panel.onSelectCardIndexChanged(8);
    // A preview out-card opens stack page 1 instead of the output form.
    QCOMPARE(child<QStackedWidget>(&panel, "stackedWidget")->currentIndex(), 1);
    QCOMPARE(child<QLineEdit>(&panel, "outDataCardNameEdit")->text(), name);
    QCOMPARE(child<QLineEdit>(&panel, "outDataIpEdit")->text(), ip);
    QCOMPARE(child<QComboBox>(&panel, "outDataMainResolutionBox")->currentText(), mainText);
    QCOMPARE(child<QComboBox>(&panel, "outDataSubResolutionBox")->currentText(), subText);
    // The sub-resolution box always holds three entries.
    QCOMPARE(child<QComboBox>(&panel, "outDataSubResolutionBox")->count(), 3);
    QCOMPARE(child<QRadioButton>(&panel, "outDataMainStreamRadio")->isChecked(), mainStream);
    QCOMPARE(child<QRadioButton>(&panel, "outDataSubStreamRadio")->isChecked(), !mainStream);
}

void TstCardsUnit::outputNames()
{
    m_center->setCardInfo(0, cardObject(0, {{"card_type", 1}}, {{"card_type", 2}}));
    m_center->setCardInfo(4, cardObject(4, {}, {{"card_type", 158}, {"preview-Ip", "10.9.9.9"}}));
    delete MOutputCardSetting::existingInstance();
    MOutputCardSetting *page = MOutputCardSetting::getInstance();
    page->initConfig(false);
    OutDataSettingWidget *panel = page->settingWidget();
    MInputTreeList *tree = page->outputList()->treeList();

    panel->onSelectCardIndexChanged(0);
    QLineEdit *name = child<QLineEdit>(panel, "lineEdit");
    name->setText(QStringLiteral("Left wall"));
    emit name->editingFinished();
    // The name is stored in the out-card only; the in-card of the same port keeps just its type.
    QCOMPARE(m_center->cardInfo(0).value("out-card").toObject(),
             (QJsonObject{{"card_type", 2}, {"name", "Left wall"}}));
    QCOMPARE(m_center->cardInfo(0).value("in-card").toObject(), (QJsonObject{{"card_type", 1}}));
    QCOMPARE(tree->itemOfPort(0)->text(0), QStringLiteral("Left wall"));
    // Typing the same name again stores nothing and leaves the list alone.
    tree->itemOfPort(0)->setText(0, QStringLiteral("marker"));
    emit name->editingFinished();
    QCOMPARE(tree->itemOfPort(0)->text(0), QStringLiteral("marker"));

    // The preview card's name is stored without refreshing the list, and
    // keeps the card's address.
    panel->onSelectCardIndexChanged(4);
    QLineEdit *previewName = child<QLineEdit>(panel, "outDataCardNameEdit");
    previewName->setText(QStringLiteral("Monitor"));
    emit previewName->editingFinished();
    QCOMPARE(m_center->cardInfo(4).value("out-card").toObject(),
             (QJsonObject{{"card_type", 158}, {"preview-Ip", "10.9.9.9"}, {"name", "Monitor"}}));
    // The list item keeps its default label because the preview name does not refresh the list.
    QCOMPARE(tree->itemOfPort(4)->text(0), QStringLiteral("Preview-5"));
}

void TstCardsUnit::previewStream()
{
    m_center->setCardInfo(4, cardObject(4, {}, {{"card_type", 158}}));
    OutDataSettingWidget panel;
    panel.onSelectCardIndexChanged(4);
    QRadioButton *sub = child<QRadioButton>(&panel, "outDataSubStreamRadio");
    QRadioButton *main = child<QRadioButton>(&panel, "outDataMainStreamRadio");
    // A radio click stores previewType at once, in both the center map and the panel's own copy;
    // toInt(-1) makes a missing key fail the compare.
    sub->click();
    QCOMPARE(m_center->cardInfo(4).value("out-card").toObject().value("previewType").toInt(-1), 1);
    QCOMPARE(panel.cardInfo().value("previewType").toInt(-1), 1);
    main->click();
    QCOMPARE(m_center->cardInfo(4).value("out-card").toObject().value("previewType").toInt(-1), 0);
}

// QTEST_MAIN builds the application and runs each private slot as a test; the .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstCardsUnit)
#include "tst_cards_unit.moc"
