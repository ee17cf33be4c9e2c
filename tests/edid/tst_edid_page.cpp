/*
 * Drives the EDID settings page against a simulated matrix and checks what it shows, what it sends
 * and what it stores. Each test that needs a device calls startPage. It sets the global model and
 * card-type lists, starts a SimThread, links to it and waits for CenterWindow startup. It then
 * clears the received commands, so wire() returns only what the test itself causes. Assertions
 * compare those commands, the card map held by CenterWindow, and the cells, list and combo of
 * MEDIDSettingWidget. init and cleanup give every test a fresh program folder and user manager,
 * and tear down singletons, link and simulator.
 */
#include "edidfixture.h"

#include "cardroutemodel.h"
#include "centerwindow.h"
#include "cusermanage.h"
#include "edidoutlistwidget.h"
#include "ftitlebar.h"
#include "inputdatasettingwidget.h"
#include "medidsettingwidget.h"
#include "minputcardsetting.h"
#include "minputedidconfigdialog.h"
#include "minputtreelist.h"
#include "moutputedidconfigdialog.h"
#include "portdrag.h"
#include "publicclass.h"
#include "screenwidget.h"
#include "simthread.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QComboBox>
#include <QDropEvent>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStyleOptionComboBox>

namespace {
// Builds expected texts from UTF-8 literals so non-ASCII strings compare correctly with what the
// widgets show.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Simulates dropping output index onto a cell by sending a QDropEvent built from PortDrag's mime
// data straight to the cell, skipping real drag-and-drop; the scoped pointer frees the mime data
// after the event returns.
void dropPort(ScreenWidget *screen, int index)
{
    QScopedPointer<QMimeData> data(PortDrag::createMimeData(index));
    QDropEvent drop(QPointF(5, 5), Qt::LinkAction, data.data(), Qt::LeftButton, Qt::NoModifier);
    // Calling through QObject reaches the public virtual event(), which still dispatches to the
    // widget's override.
    static_cast<QObject *>(screen)->event(&drop);
}

// Collects the port numbers kept in each top-level item's UserRole, skipping negative ones such as
// the -1 row that holds the built-in EDID combo.
QList<int> listedPorts(MInputTreeList *tree)
{
    QList<int> ports;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const int port = tree->topLevelItem(i)->data(0, Qt::UserRole).toInt();
        if (port >= 0)
            ports << port;
    }
    return ports;
}

// Expected default cell text: the card type name plus the one-based index, so index 4 gives the
// name followed by "-5".
QString defaultName(int type, int index)
{
    return cardTypeName(type, 0) + QStringLiteral("-%1").arg(index + 1);
}
} // namespace

class TstEdidPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void paging_data();
    void paging();
    void dialogsOpenFromCellAndTree();

    void listsAndCells();
    void copyByDrag();
    void builtInChoice();
    void builtInRefusedStoresNothing();
    void builtInChoiceKeepsOtherSettings();
    void builtInDisabledForOtherCards();
    void selection();

private:
    QScopedPointer<TestProgramFolder> m_folder;
    QScopedPointer<SimThread> m_sim;
    MEDIDSettingWidget *startPage(int model, const QString &in, const QString &out);
    QList<QByteArray> wire();
};

void TstEdidPage::initTestCase()
{
    // Every ping reports success, so reachability checks pass without a network.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
}

void TstEdidPage::init()
{
    m_folder.reset(new TestProgramFolder);
    // Dropped so no user state carries over from an earlier test.
    CUserManage::deleteInstance();
    VortanHelper::bIsAdmin = true;
    VortanHelper::lLoginID = 1;
    VortanHelper::languageIndex = 0;
    // Default model for tests that create the page without startPage; startPage overrides it.
    VortanHelper::Device_Type = 8;
}

void TstEdidPage::cleanup()
{
    // Pending modal handlers are stopped before the windows they might act on are deleted.
    stopModalDrivers();
    delete CenterWindow::existingInstance();
    delete MEDIDSettingWidget::existingInstance();
    // Guards that the page singleton is really gone, so the next test builds a new page.
    QVERIFY(!MEDIDSettingWidget::existingInstance());
    // The link is dropped before the simulator thread it talks to is destroyed.
    CCHelper::getInstance()->disConnectToDevice();
    m_sim.reset();
    CUserManage::deleteInstance();
    m_folder.reset();
}

MEDIDSettingWidget *TstEdidPage::startPage(int model, const QString &in, const QString &out)
{
    // The globals and the simulator options get the same model and card lists, so client and
    // simulated matrix agree on the layout.
    VortanHelper::Device_Type = model;
    VortanHelper::strInCardTypeList = in;
    VortanHelper::strOutCardTypeList = out;
    m_sim.reset(new SimThread);
    MatrixOptions options;
    options.dataDir = m_folder->filePath(QStringLiteral("data"));
    options.model = model;
    options.inCards = in;
    options.outCards = out;
    // A failed start or link yields nullptr, which every caller checks with QVERIFY.
    if (!m_sim->start(options) || !connectLink(m_sim->port()))
        return nullptr;
    CenterWindow *center = CenterWindow::getInstance();
    // Polls every 10 ms, processing events, for up to 30 seconds.
    QDeadlineTimer deadline(30000);
    while (!center->startupDone() && !deadline.hasExpired())
        QTest::qWait(10);
    if (!center->startupDone())
        return nullptr;
    // Discards startup traffic so only commands caused by the test are compared.
    m_sim->clearReceived();
    return MEDIDSettingWidget::existingInstance();
}

QList<QByteArray> TstEdidPage::wire()
{
    QList<QByteArray> out;
    // trimmed() strips surrounding whitespace such as line endings, leaving bare commands like
    // "6EDM08.".
    for (const QByteArray &raw : m_sim->received())
        out << raw.trimmed();
    return out;
}

void TstEdidPage::paging_data()
{
    QTest::addColumn<int>("ports");
    QTest::addColumn<int>("cells");
    QTest::addColumn<QList<int>>("downs"); // pages after each page-down from 0
    QTest::addColumn<QList<int>>("ups");   // pages after each page-up from 0

    // Eight and sixteen ports fit on one page, so both buttons stay on page 0; 32 ports give two
    // pages of 16 and each direction toggles 1 then 0; 160 ports give ten pages, page-down runs 1
    // to 9 and wraps to 0, page-up from 0 wraps to 9 then 8.
    QTest::newRow("8") << 8 << 8 << QList<int>{0, 0} << QList<int>{0, 0};
    QTest::newRow("16") << 16 << 16 << QList<int>{0} << QList<int>{0};
    QTest::newRow("32") << 32 << 16 << QList<int>{1, 0} << QList<int>{1, 0};
    QTest::newRow("160") << 160 << 16 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}
                         << QList<int>{9, 8};
}

void TstEdidPage::paging()
{
    QFETCH(int, ports);
    QFETCH(int, cells);
    QFETCH(QList<int>, downs);
    QFETCH(QList<int>, ups);
    // Paging needs no simulator; only the model is set before the page is created.
    VortanHelper::Device_Type = ports;
    MEDIDSettingWidget *page = MEDIDSettingWidget::getInstance();
    QCOMPARE(page->screens().size(), cells);
    QCOMPARE(page->currentPage(), 0);
    for (int expected : downs) {
        page->nextPageButton()->click();
        QCOMPARE(page->currentPage(), expected);
    }
    // Returns to page 0 so the page-up sequence always starts from the first page.
    page->showPage(0);
    for (int expected : ups) {
        page->previousPageButton()->click();
        QCOMPARE(page->currentPage(), expected);
    }
}

void TstEdidPage::dialogsOpenFromCellAndTree()
{
    MEDIDSettingWidget::getInstance(); // installs the dialog handlers

    ScreenWidget cell;
    // The cell index is zero-based; the dialog reports port 12 and builds its title from the
    // cell's output text.
    cell.setIndex(11);
    cell.setOutputText(QStringLiteral("HDMI-12"));
    QString title;
    int port = -1;
    bool seen = false;
    // The handler runs once the dialog shows modally and records what it saw; cancelling lets
    // onEDIDWrite return.
    whenModal<MInputEDIDConfigDialog>(
        [&](MInputEDIDConfigDialog *d) {
            title = d->getTitleBar()->getTitleLabel()->text();
            port = d->port();
            d->cancelButton()->click();
        },
        &seen);
    cell.onEDIDWrite();
    QVERIFY(seen);
    QCOMPARE(title, QStringLiteral("HDMI-12-") + u("EDID写入"));
    QCOMPARE(port, 12);

    MInputTreeList tree;
    QJsonObject out;
    out.insert(QStringLiteral("card_type"), int(PublicClass::eCARD_TYPE_HDMI_O));
    out.insert(QStringLiteral("name"), QStringLiteral("Monitor"));
    QJsonObject card;
    card.insert(QStringLiteral("out-card"), out);
    // An HDMI output card named Monitor at port index 6; the read dialog reports port 7 and titles
    // itself with the card name rather than a default name.
    tree.setCardData(6, card, 1, false);
    tree.setCurrentItem(tree.itemOfPort(6));
    seen = false;
    whenModal<MOutputEDIDConfigDialog>(
        [&](MOutputEDIDConfigDialog *d) {
            title = d->getTitleBar()->getTitleLabel()->text();
            port = d->port();
            d->close();
        },
        &seen);
    tree.onEDIDRead();
    QVERIFY(seen);
    QCOMPARE(title, QStringLiteral("Monitor-") + u("EDID读取"));
    QCOMPARE(port, 7);
}

void TstEdidPage::listsAndCells()
{
    // Inputs: 4K HDBaseT, HDMI, SDI, DVI; outputs: 4K HDBaseT, SDI, HDMI, DVI.
    MEDIDSettingWidget *page = startPage(16, QStringLiteral("vacb"), QStringLiteral("vcab"));
    QVERIFY(page);
    EDIDOutListWidget *list = page->outList();
    QCOMPARE(list->treeList()->objectName(), QStringLiteral("EDIDTreeWidget"));
    // 220 wide, or wider where the longest built-in EDID name needs it.
    QCOMPARE(list->width(), qMax(220, list->preferredWidth()));
    // Only the odd ports of the 4K HDBaseT card, no SDI port.
    QCOMPARE(listedPorts(list->treeList()), (QList<int>{1, 3, 8, 9, 10, 11, 12, 13, 14, 15}));
    // The first row holds the built-in EDID combo, empty until an input is clicked.
    QCOMPARE(list->treeList()->topLevelItem(0)->data(0, Qt::UserRole).toInt(), -1);
    QCOMPARE(list->edidBox()->count(), 0);

    // A refresh renames, it does not add.
    CenterWindow *center = CenterWindow::existingInstance();
    // Renames output 9 in the card map, then refreshes the list; the count stays at 10 and the row
    // text follows the new name.
    QJsonObject card = center->cardInfo(9);
    QJsonObject out = card.value(QStringLiteral("out-card")).toObject();
    out.insert(QStringLiteral("name"), QStringLiteral("Projector"));
    card.insert(QStringLiteral("out-card"), out);
    center->setCardInfo(9, card);
    page->initOutputList(true);
    QCOMPARE(listedPorts(list->treeList()).size(), 10);
    QCOMPARE(list->treeList()->itemOfPort(9)->text(0), QStringLiteral("Projector"));

    const QList<ScreenWidget *> cells = page->screens();
    QCOMPARE(cells.size(), 16);
    // In the 4K HDBaseT block only odd ports 1 and 3 are enabled and the whole SDI block is
    // disabled; the other blocks are enabled.
    const QList<bool> enabled = {false, true,  false, true,  true, true, true, true,
                                 false, false, false, false, true, true, true, true};
    // Type numbers repeat for each four-port card, in the input order given to startPage.
    const QList<int> types = {29, 29, 29, 29, 1, 1, 1, 1, 5, 5, 5, 5, 3, 3, 3, 3};
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(cells.at(i)->index(), i);
        QCOMPARE(cells.at(i)->isEnabled(), enabled.at(i));
        QCOMPARE(cells.at(i)->outputText(), defaultName(types.at(i), i));
        // Every cell starts with the no-source text.
        QCOMPARE(cells.at(i)->sourceText(), u("无"));
    }
}

void TstEdidPage::copyByDrag()
{
    MEDIDSettingWidget *page = startPage(16, QStringLiteral("aaaa"), QStringLiteral("aaaa"));
    QVERIFY(page);
    CenterWindow *center = CenterWindow::existingInstance();
    ScreenWidget *cell = page->screens().at(9);
    // Dropping output index 4 on cell 9 sends one-based ports, "CopyEDID5To10.", while the card
    // map keeps the zero-based output index 4 under EDID-OUT.
    dropPort(cell, 4);
    QCOMPARE(wire(), QList<QByteArray>{"CopyEDID5To10."});
    QCOMPARE(center->cardInfo(9)
                 .value(QStringLiteral("in-card"))
                 .toObject()
                 .value(QStringLiteral("EDID-OUT")),
             QJsonValue(4));
    QCOMPARE(cell->sourceText(), defaultName(PublicClass::eCARD_TYPE_HDMI_O, 4));
    QByteArray copied, source;
    // Retries until the simulated input 10 holds the same EDID as output 5 (both one-based); the
    // comma operator runs the lambda before each comparison.
    QTRY_VERIFY((m_sim->run([&](MatrixSimServer *s) {
        copied = s->device()->inputEdid(10);
        source = s->device()->outputEdid(5);
    }),
                 copied == source));

    // The copy is shown again after paging away and back, by the output's name.
    QJsonObject card = center->cardInfo(4);
    QJsonObject out = card.value(QStringLiteral("out-card")).toObject();
    out.insert(QStringLiteral("name"), QStringLiteral("Wall"));
    card.insert(QStringLiteral("out-card"), out);
    center->setCardInfo(4, card);
    // Redrawing the page shows the copy again, now by the output's new name rather than its
    // default name.
    page->showPage(0);
    QCOMPARE(cell->sourceText(), QStringLiteral("Wall"));

    // Without a link the copy is not made: the link says so, and neither the
    // cell nor the card map records it.
    CCHelper::getInstance()->disConnectToDevice();
    // Captures the message texts shown while it lives.
    BoxLog log;
    ScreenWidget *other = page->screens().at(3);
    const QString before = other->sourceText();
    dropPort(other, 6);
    // The only message is the link's own not-connected text.
    QCOMPARE(log.texts, QStringList{QStringLiteral("未连接")});
    QVERIFY(!center->cardInfo(3)
                 .value(QStringLiteral("in-card"))
                 .toObject()
                 .contains(QStringLiteral("EDID-OUT")));
    QCOMPARE(other->sourceText(), before);
}

void TstEdidPage::builtInChoice()
{
    MEDIDSettingWidget *page = startPage(8, QStringLiteral("aa"), QStringLiteral("aa"));
    QVERIFY(page);
    CenterWindow *center = CenterWindow::existingInstance();
    QComboBox *box = page->outList()->edidBox();
    ScreenWidget *five = page->screens().at(5);
    ScreenWidget *six = page->screens().at(6);

    // Clicking an input fills the combo with nine built-in entries; with nothing stored it selects
    // the second one.
    five->mouseClick();
    QCOMPARE(box->count(), 9);
    QCOMPARE(box->itemText(0), QStringLiteral("01.720P-2D-2.0"));
    // Every entry name fits the combo (its text area leaves room for the
    // arrow), and the combo fits the list.
    const int width = qMax(box->minimumWidth(), box->sizeHint().width());
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.rect = QRect(0, 0, width, box->height());
    const QRect textArea = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxEditField, box);
    for (int i = 0; i < box->count(); ++i)
        QVERIFY2(box->fontMetrics().horizontalAdvance(box->itemText(i)) <= textArea.width(),
                 qPrintable(box->itemText(i)));
    // The combo plus 20 pixels must fit within the list's width.
    QVERIFY(width + 20 <= page->outList()->width());
    QCOMPARE(box->currentText(), QStringLiteral("02.1080P-2D-2.0"));
    QVERIFY(box->isEnabled());
    // Waits briefly to prove that filling and selecting in the combo sends no command.
    QTest::qWait(50);
    QCOMPARE(wire(), QList<QByteArray>());

    // Entry index 7 on cell 5 sends "6EDM08.", with port and entry one-based and the entry padded
    // to two digits; the map stores 7, and the cell and the simulator both show the entry's name.
    box->setCurrentIndex(7);
    QCOMPARE(wire(), QList<QByteArray>{"6EDM08."});
    QCOMPARE(center->cardInfo(5)
                 .value(QStringLiteral("in-card"))
                 .toObject()
                 .value(QStringLiteral("internal_edid")),
             QJsonValue(7));
    QCOMPARE(five->thirdText(), QStringLiteral("08.4K60-2D-2.0"));
    QString setting;
    m_sim->run([&](MatrixSimServer *s) {
        setting = s->device()->setting(QStringLiteral("in"), 6, QStringLiteral("INTERNAL_EDID"));
    });
    QCOMPARE(setting, QStringLiteral("08.4K60-2D-2.0"));

    // Another input starts from its own entry; the first keeps its choice.
    m_sim->clearReceived();
    // Input 6 starts from the default entry, and returning to input 5 restores its stored index 7
    // without sending.
    six->mouseClick();
    QCOMPARE(box->currentText(), QStringLiteral("02.1080P-2D-2.0"));
    five->mouseClick();
    QCOMPARE(box->currentIndex(), 7);
    QTest::qWait(50);
    QCOMPARE(wire(), QList<QByteArray>());

    // A stored index from the card map file (no name in the cell yet).
    QJsonObject card = center->cardInfo(2);
    QJsonObject in = card.value(QStringLiteral("in-card")).toObject();
    in.insert(QStringLiteral("internal_edid"), 3);
    card.insert(QStringLiteral("in-card"), in);
    center->setCardInfo(2, card);
    page->screens().at(2)->mouseClick();
    QCOMPARE(box->currentIndex(), 3);
    QCOMPARE(wire(), QList<QByteArray>());
}

void TstEdidPage::builtInRefusedStoresNothing()
{
    MEDIDSettingWidget *page = startPage(8, QStringLiteral("aa"), QStringLiteral("aa"));
    QVERIFY(page);
    CenterWindow *center = CenterWindow::existingInstance();
    QComboBox *box = page->outList()->edidBox();
    SimFailurePlan plan;
    plan.mode = SimFailure::Refuse;
    // The simulator now refuses commands, so the page's request gets a refusal back.
    m_sim->setFailure(plan);
    page->screens().at(1)->mouseClick();
    BoxLog log;
    box->setCurrentIndex(0);
    // The command is still sent, but nothing is stored and the cell gets no third text.
    QCOMPARE(wire(), QList<QByteArray>{"2EDM01."});
    QVERIFY(!center->cardInfo(1)
                 .value(QStringLiteral("in-card"))
                 .toObject()
                 .contains(QStringLiteral("internal_edid")));
    QVERIFY(page->screens().at(1)->thirdText().isEmpty());
    // The refused entry does not stay on screen, and going back sends nothing.
    QCOMPARE(box->currentText(), QStringLiteral("02.1080P-2D-2.0"));
    m_sim->clearReceived();
    QTest::qWait(50);
    QCOMPARE(wire(), QList<QByteArray>());
    QCOMPARE(log.texts, QStringList()); // the page has no message of its own

    // Accepted once the matrix takes it again.
    m_sim->setFailure(SimFailurePlan());
    box->setCurrentIndex(0);
    QCOMPARE(wire(), QList<QByteArray>{"2EDM01."});
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(center->cardInfo(1)
                 .value(QStringLiteral("in-card"))
                 .toObject()
                 .value(QStringLiteral("internal_edid")),
             QJsonValue(0));
}

void TstEdidPage::builtInChoiceKeepsOtherSettings()
{
    MEDIDSettingWidget *page = startPage(8, QStringLiteral("aa"), QStringLiteral("aa"));
    QVERIFY(page);
    CenterWindow *center = CenterWindow::existingInstance();
    QComboBox *box = page->outList()->edidBox();
    // Reads the input half of a port's card-map entry.
    auto inCard = [center](int port) {
        return center->cardInfo(port).value(QStringLiteral("in-card")).toObject();
    };

    // The EDID page takes HDMI-1 ...
    page->screens().at(0)->mouseClick();
    QCOMPARE(box->currentText(), QStringLiteral("02.1080P-2D-2.0"));

    // ... the input page then mutes its audio ...
    MInputCardSetting *inputs = MInputCardSetting::existingInstance();
    QVERIFY(inputs);
    InputDataSettingWidget *panel = inputs->settingWidget();
    // Selects card 0 in the input settings panel, the same input the EDID page just took.
    panel->onSelectCardIndexChanged(0);
    QCOMPARE(panel->cardIndex(), 0);
    auto *audio = panel->findChild<QComboBox *>(QStringLiteral("comboBox"));
    QVERIFY(audio);
    QCOMPARE(audio->itemText(2), u("静音"));
    audio->setCurrentIndex(2);
    // Audio index 2 on port index 0 goes out one-based as "1IAU03.".
    QCOMPARE(wire(), QList<QByteArray>{"1IAU03."});
    m_sim->clearReceived();
    QJsonObject expected = inCard(0);
    QCOMPARE(expected.value(QStringLiteral("audio")), QJsonValue(2));

    // ... and back on the EDID page, without clicking the cell again, a
    // built-in EDID is chosen: only its key joins the input's half.
    box->setCurrentIndex(3);
    QCOMPARE(wire(), QList<QByteArray>{"1EDM04."});
    expected.insert(QStringLiteral("internal_edid"), 3);
    QCOMPARE(inCard(0), expected);
    QVERIFY(!inCard(0).contains(QStringLiteral("id")));
    CardRouteModel saved;
    // Reloading the saved card map with the same card lists shows the merged input half was
    // written to disk.
    saved.load(VortanHelper::strInCardTypeList, VortanHelper::strOutCardTypeList);
    QCOMPARE(saved.cardInfo(0).value(QStringLiteral("in-card")).toObject(), expected);

    // With the link down nothing is sent or stored, and the combo goes back
    // to the entry the input holds.
    CCHelper::getInstance()->disConnectToDevice();
    BoxLog log;
    // With the link down, index 6 is rejected, the combo returns to index 3 and the cell keeps
    // entry 04's name.
    box->setCurrentIndex(6);
    QCOMPARE(log.texts, QStringList{QStringLiteral("未连接")});
    QCOMPARE(box->currentIndex(), 3);
    QCOMPARE(inCard(0), expected);
    QCOMPARE(page->screens().at(0)->thirdText(), QStringLiteral("04.1080P-2D-5.1"));
}

void TstEdidPage::builtInDisabledForOtherCards()
{
    // Inputs 0-3 SDI, 4-7 4K HDBaseT.
    MEDIDSettingWidget *page = startPage(8, QStringLiteral("cv"), QStringLiteral("aa"));
    QVERIFY(page);
    QComboBox *box = page->outList()->edidBox();
    // Cell 1 is an SDI input: the combo is filled with nine entries but disabled.
    page->screens().at(1)->mouseClick();
    QCOMPARE(box->count(), 9);
    QVERIFY(!box->isEnabled());
    // The combo follows the type list only: an even 4K HDBaseT port has it.
    page->screens().at(4)->mouseClick();
    QVERIFY(box->isEnabled());
    // Port 4's cell itself is disabled, yet selecting it enables the combo.
    QVERIFY(!page->screens().at(4)->isEnabled());
}

void TstEdidPage::selection()
{
    MEDIDSettingWidget *page = startPage(8, QStringLiteral("aa"), QStringLiteral("aa"));
    QVERIFY(page);
    ScreenWidget *a = page->screens().at(0);
    ScreenWidget *b = page->screens().at(3);
    // A click selects a cell, a click on another moves the selection, and clicking the selected
    // cell again keeps it selected.
    a->mouseClick();
    QVERIFY(a->isSelected());
    QCOMPARE(page->selectedScreen(), a);
    b->mouseClick();
    QVERIFY(b->isSelected());
    QVERIFY(!a->isSelected());
    b->mouseClick();
    QVERIFY(b->isSelected());
    QCOMPARE(page->selectedScreen(), b);
}

// Builds the application and runs every private slot; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstEdidPage)
#include "tst_edid_page.moc"
