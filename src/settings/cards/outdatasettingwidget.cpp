/*
 * Drives the settings panel of one output port. A selection from the output list reaches
 * onSelectCardIndexChanged, which points m_engine at the port and calls refreshUI. refreshUI picks
 * the general page or, for a preview card, the preview page, fills the combos from the card type's
 * template file and the stored card, and then reconnects the save slots. Each list save hands its
 * combo, template section and card key to m_engine. The picture buttons send one step command, and
 * the preview controls store the name, stream and IP.
 */
#include "outdatasettingwidget.h"
#include "ui_outdatasettingwidget.h"

#include "cardcommands.h"
#include "cardlistgroup.h"
#include "cchelper.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "moutputcardsetting.h"
#include "publicclass.h"
#include "waitguard.h"

#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {
// The stored entry index of key, or the first entry whose text contains
// fallbackText (-1 when none does).
int storedOrDefaultIndex(const QJsonObject &card, const QString &key, QComboBox *combo,
                         const QString &fallbackText)
{
    // A stored index is used as it stands, so "resolution": 3 selects entry 3. The text match
    // applies only to a card that never stored a value, and its -1 leaves the combo with no
    // selection.
    if (card.contains(key))
        return card.value(key).toInt();
    return combo->findData(fallbackText, Qt::DisplayRole, Qt::MatchContains);
}
} // namespace

OutDataSettingWidget::OutDataSettingWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::OutDataSettingWidget)
{
    // setupUi comes first because the preview widgets are parented to ui->page_2, and they must
    // exist before the connects below use them.
    ui->setupUi(this);
    createPreviewWidgets();
    initPreviewLayout();

    using W = OutDataSettingWidget;
    // These connections are made once and are not kept in m_engine, so disconnectSignals leaves
    // the step buttons and preview controls connected across every refresh.
    connect(ui->pushButton, &QPushButton::clicked, this, &W::onPushButtonAddBrightness_clicked);
    connect(ui->pushButton_2, &QPushButton::clicked, this,
            &W::onPushButtonReduceBrightness_clicked);
    connect(ui->pushButton_3, &QPushButton::clicked, this, &W::onPushButtonAddContrast_clicked);
    connect(ui->pushButton_4, &QPushButton::clicked, this, &W::onPushButtonReduceContrast_clicked);
    connect(ui->pushButton_5, &QPushButton::clicked, this, &W::onPushButtonAddSaturation_clicked);
    connect(ui->pushButton_6, &QPushButton::clicked, this,
            &W::onPushButtonReduceSaturation_clicked);
    connect(m_changeIpBtn, &QPushButton::clicked, this, &W::onChangedIpClick);
    connect(m_nameEdit, &QLineEdit::editingFinished, this, &W::onChangedNameClick);
    connect(m_mainStreamRadio, &QRadioButton::clicked, this, &W::onChangedStream);
    connect(m_subStreamRadio, &QRadioButton::clicked, this, &W::onChangedStream);
}

OutDataSettingWidget::~OutDataSettingWidget()
{
    delete ui;
}

void OutDataSettingWidget::createPreviewWidgets()
{
    m_nameEdit = new QLineEdit(ui->page_2);
    m_nameEdit->setObjectName(QStringLiteral("outDataCardNameEdit"));
    m_ipEdit = new QLineEdit(ui->page_2);
    m_ipEdit->setObjectName(QStringLiteral("outDataIpEdit"));
    m_ipEdit->setFixedWidth(200);
    m_changeIpBtn = new QPushButton(tr("修改"), ui->page_2);
    m_changeIpBtn->setObjectName(QStringLiteral("outDataChangeIpBtn"));
    m_mainResolutionBox = new QComboBox(ui->page_2);
    m_mainResolutionBox->setObjectName(QStringLiteral("outDataMainResolutionBox"));
    m_mainResolutionBox->setMaximumWidth(260);
    m_subResolutionBox = new QComboBox(ui->page_2);
    m_subResolutionBox->setObjectName(QStringLiteral("outDataSubResolutionBox"));
    m_subResolutionBox->setMaximumWidth(260);
    m_mainStreamRadio = new QRadioButton(tr("主码流"), ui->page_2);
    m_mainStreamRadio->setObjectName(QStringLiteral("outDataMainStreamRadio"));
    m_subStreamRadio = new QRadioButton(tr("子码流"), ui->page_2);
    m_subStreamRadio->setObjectName(QStringLiteral("outDataSubStreamRadio"));
}

void OutDataSettingWidget::initPreviewLayout()
{
    // Five rows: name, IP with its change button, main resolution, sub resolution, and the two
    // stream radios side by side. The label loop needs exactly five entries in labels.
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(15);
    grid->setHorizontalSpacing(5);
    grid->setContentsMargins(0, 0, 0, 0);
    const QString labels[] = {tr("卡名称:"), tr("IP地址:"), tr("主码流:"), tr("子码流:"),
                              tr("预览码流:")};
    for (int row = 0; row < 5; ++row) {
        auto *label = new QLabel(labels[row], ui->page_2);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, 0, Qt::AlignRight);
    }
    grid->addWidget(m_nameEdit, 0, 1, Qt::AlignLeft);
    grid->addWidget(m_ipEdit, 1, 1, Qt::AlignLeft);
    grid->addWidget(m_changeIpBtn, 1, 2, Qt::AlignLeft);
    grid->addWidget(m_mainResolutionBox, 2, 1, Qt::AlignLeft);
    grid->addWidget(m_subResolutionBox, 3, 1, Qt::AlignLeft);
    grid->addWidget(m_mainStreamRadio, 4, 1, Qt::AlignLeft);
    grid->addWidget(m_subStreamRadio, 4, 2, Qt::AlignLeft);

    // Giving ui->page_2 to the column makes it that page's layout, and the stretch keeps the rows
    // at the top.
    auto *column = new QVBoxLayout(ui->page_2);
    column->setContentsMargins(0, 39, 9, 9);
    column->addLayout(grid);
    column->addStretch();
}

void OutDataSettingWidget::connectSignals()
{
    // Breaking the old connections first means a repeated call never doubles them. Each new
    // connection goes to m_engine so that the next disconnectSignals can undo it.
    disconnectSignals();
    using W = OutDataSettingWidget;
    const auto changed = QOverload<int>::of(&QComboBox::currentIndexChanged);
    for (const QMetaObject::Connection &c : {
             connect(ui->lineEdit, &QLineEdit::editingFinished, this, &W::saveCardName),
             connect(ui->comboBox, changed, this, &W::saveResolution),
             connect(ui->comboBox_2, changed, this, &W::saveAudio),
             connect(ui->comboBox_3, changed, this, &W::saveFormat),
             connect(m_mainResolutionBox, changed, this, &W::saveMainResolution),
             connect(m_subResolutionBox, changed, this, &W::saveSubResolution),
         })
        m_engine.keepConnection(c);
}

void OutDataSettingWidget::disconnectSignals()
{
    m_engine.breakConnections();
}

void OutDataSettingWidget::onSelectCardIndexChanged(int index)
{
    m_engine.select(index);
    refreshUI();
}

void OutDataSettingWidget::refreshUI()
{
    const int type = m_engine.cardType();
    // An invalid type returns before anything is disconnected, so the previous port's controls and
    // connections stay as they were.
    if (!VortanHelper::isValidCardType(type))
        return;
    if (type == PublicClass::eCARD_TYPE_Preview_O) {
        refreshPreview(type);
        return;
    }

    ui->stackedWidget->setCurrentWidget(ui->page);
    // On a pictureFixed card all six step buttons are disabled, not hidden.
    const bool steps = !CardPanelEngine::pictureFixed(type);
    for (QPushButton *b : {ui->pushButton, ui->pushButton_2, ui->pushButton_3, ui->pushButton_4,
                           ui->pushButton_5, ui->pushButton_6})
        b->setEnabled(steps);
    // These are shown again on every refresh because the HDBT_C_O branch below hides them, and the
    // same widgets serve the next port.
    for (QWidget *w :
         {static_cast<QWidget *>(ui->label_7), static_cast<QWidget *>(ui->pushButton_5),
          static_cast<QWidget *>(ui->pushButton_6)})
        w->setVisible(true);

    // Signals are cut before the combos are refilled and set, so filling them and the index
    // changes below send no save for values the matrix already holds.
    disconnectSignals();
    QSettings file(CardListGroup::templateFilePath(type), QSettings::IniFormat);
    CardListGroup::fill(file, QStringLiteral("RESOLUTION"), ui->comboBox);
    CardListGroup::fill(file, QStringLiteral("AUDIO"), ui->comboBox_2);
    CardListGroup::fill(file, QStringLiteral("FORMAT"), ui->comboBox_3);
    // A template without AUDIO or FORMAT entries leaves that combo empty, and its row is then
    // hidden instead of shown blank.
    const bool hasAudio = ui->comboBox_2->count() > 0;
    ui->label_3->setVisible(hasAudio);
    ui->comboBox_2->setVisible(hasAudio);
    const bool hasFormat = ui->comboBox_3->count() > 0;
    ui->label_4->setVisible(hasFormat);
    ui->comboBox_3->setVisible(hasFormat);
    ui->label_2->setVisible(true);
    ui->comboBox->setVisible(true);

    if (type == PublicClass::eCARD_TYPE_HDBT_C_O) {
        for (QWidget *w :
             {static_cast<QWidget *>(ui->label_7), static_cast<QWidget *>(ui->pushButton_5),
              static_cast<QWidget *>(ui->pushButton_6)})
            w->setVisible(false);
    }

    const QJsonObject &card = m_engine.cardInfo();
    ui->lineEdit->setText(m_engine.displayName(type));
    // When no value is stored, resolution falls back to the first entry containing the text, while
    // audio and format fall back to entry 0.
    ui->comboBox->setCurrentIndex(storedOrDefaultIndex(
        card, QStringLiteral("resolution"), ui->comboBox, QStringLiteral("1920x1080P 60")));
    ui->comboBox_2->setCurrentIndex(card.value(QStringLiteral("audio")).toInt(0));
    ui->comboBox_3->setCurrentIndex(card.value(QStringLiteral("format")).toInt(0));
    // This is called while the signals are off, so the remembered entries are the stored ones and
    // not anything the operator picked.
    rememberAccepted();
    connectSignals();
}

void OutDataSettingWidget::refreshPreview(int type)
{
    ui->stackedWidget->setCurrentWidget(ui->page_2);
    const QJsonObject &card = m_engine.cardInfo();
    // The IP and stream are read from the card. A previewType of 0, or no previewType at all,
    // checks the main-stream radio; any other value checks the sub-stream one.
    m_nameEdit->setText(m_engine.displayName(type));
    m_ipEdit->setText(
        card.value(QStringLiteral("preview-Ip")).toString(QStringLiteral("192.168.0.178")));
    if (card.value(QStringLiteral("previewType")).toInt(0) == 0)
        m_mainStreamRadio->setChecked(true);
    else
        m_subStreamRadio->setChecked(true);

    // The radios can be set before this disconnect because their clicked signal fires only on a
    // user click, not on setChecked.
    disconnectSignals();
    const QString fileName = CardListGroup::templateFilePath(type);
    qCDebug(lcCardPages) << "strCommandFileName = " << fileName;
    QSettings file(fileName, QSettings::IniFormat);
    CardListGroup::fill(file, QStringLiteral("MainRESOLUTION"), m_mainResolutionBox);
    CardListGroup::fill(file, QStringLiteral("SubRESOLUTION"), m_subResolutionBox);
    // When the card holds no index, the main and sub streams fall back to different default
    // entries.
    m_mainResolutionBox->setCurrentIndex(
        storedOrDefaultIndex(card, QStringLiteral("mainResolution"), m_mainResolutionBox,
                             QStringLiteral("1920x1080P 30")));
    m_subResolutionBox->setCurrentIndex(storedOrDefaultIndex(card, QStringLiteral("subResolution"),
                                                             m_subResolutionBox,
                                                             QStringLiteral("1280x720 P 30")));
    rememberAccepted();
    connectSignals();
}

void OutDataSettingWidget::rememberAccepted()
{
    // What the combos show after a refresh is what the matrix holds: a
    // refused change returns to it.
    for (QComboBox *combo :
         {ui->comboBox, ui->comboBox_2, ui->comboBox_3, m_mainResolutionBox, m_subResolutionBox})
        m_engine.rememberShown(combo);
}

// Each list save passes its combo, the template section its command comes from, and the card key.
// The five save slots differ only in these three values.
void OutDataSettingWidget::saveResolution(int index)
{
    m_engine.saveListEntry(ui->comboBox, QStringLiteral("RESOLUTION"), QStringLiteral("resolution"),
                           index);
}

void OutDataSettingWidget::saveAudio(int index)
{
    m_engine.saveListEntry(ui->comboBox_2, QStringLiteral("AUDIO"), QStringLiteral("audio"), index);
}

void OutDataSettingWidget::saveFormat(int index)
{
    m_engine.saveListEntry(ui->comboBox_3, QStringLiteral("FORMAT"), QStringLiteral("format"),
                           index);
}

void OutDataSettingWidget::saveMainResolution(int index)
{
    m_engine.saveListEntry(m_mainResolutionBox, QStringLiteral("MainRESOLUTION"),
                           QStringLiteral("mainResolution"), index);
}

void OutDataSettingWidget::saveSubResolution(int index)
{
    m_engine.saveListEntry(m_subResolutionBox, QStringLiteral("SubRESOLUTION"),
                           QStringLiteral("subResolution"), index);
}

void OutDataSettingWidget::stepPicture(QPushButton *button, const QString &configKey)
{
    // The button stays disabled for the whole send, so a second click cannot start another step
    // while the first one waits.
    button->setEnabled(false);
    const int type = m_engine.cardType();
    if (!VortanHelper::isValidCardType(type)) {
        button->setEnabled(true);
        return;
    }
    // The template carries %1 for the port number. For cardIndex 2 it is filled with 3, the
    // 1-based port number.
    QString cmd = VortanHelper::getCMD(type, QStringLiteral("CONFIG"), configKey);
    if (!cmd.isEmpty())
        cmd = cmd.arg(m_engine.cardIndex() + 1);
    QString reply;
    // An empty command is logged instead of sent, and the button is still enabled again below.
    if (cmd.isEmpty())
        qCInfo(lcCardPages) << "output" << m_engine.cardIndex() + 1 << "has no command"
                            << configKey;
    else
        CCHelper::getInstance()->sendData(cmd, reply, true);
    // The wait processes events: another port may be shown by now, whose card
    // does not take steps.
    button->setEnabled(!CardPanelEngine::pictureFixed(m_engine.cardType()));
}

void OutDataSettingWidget::onPushButtonAddBrightness_clicked()
{
    stepPicture(ui->pushButton, QStringLiteral("AddBrightness"));
}

void OutDataSettingWidget::onPushButtonReduceBrightness_clicked()
{
    stepPicture(ui->pushButton_2, QStringLiteral("ReduceBrightness"));
}

void OutDataSettingWidget::onPushButtonAddContrast_clicked()
{
    stepPicture(ui->pushButton_3, QStringLiteral("AddContrast"));
}

void OutDataSettingWidget::onPushButtonReduceContrast_clicked()
{
    stepPicture(ui->pushButton_4, QStringLiteral("ReduceContrast"));
}

void OutDataSettingWidget::onPushButtonAddSaturation_clicked()
{
    stepPicture(ui->pushButton_5, QStringLiteral("AddSaturation"));
}

void OutDataSettingWidget::onPushButtonReduceSaturation_clicked()
{
    stepPicture(ui->pushButton_6, QStringLiteral("ReduceSaturation"));
}

bool OutDataSettingWidget::storeName(const QString &text)
{
    // An unchanged name returns false, so nothing is stored and the output list keeps its labels.
    if (m_engine.cardInfo().value(QStringLiteral("name")).toString() == text)
        return false;
    m_engine.storeValue(m_engine.cardIndex(), QStringLiteral("name"), text);
    return true;
}

void OutDataSettingWidget::saveCardName()
{
    // Only the general page's name field relabels the output list; the preview name path below
    // stores the name without relabelling.
    if (storeName(ui->lineEdit->text()))
        MOutputCardSetting::getInstance()->initConfig(true);
}

void OutDataSettingWidget::onChangedNameClick()
{
    storeName(m_nameEdit->text());
}

void OutDataSettingWidget::onChangedStream(bool checked)
{
    Q_UNUSED(checked)
    const int value = m_mainStreamRadio->isChecked() ? 0 : 1;
    if (m_engine.cardInfo().value(QStringLiteral("previewType")).toInt() == value)
        return;
    m_engine.storeValue(m_engine.cardIndex(), QStringLiteral("previewType"), value);
}

void OutDataSettingWidget::onChangedIpClick()
{
    const QString text = m_ipEdit->text();
    if (!VortanHelper::isIpAddress(text)) {
        VortanHelper::showError(tr("IP地址无效"));
        return;
    }
    // Until a port is chosen there is no preview card to address.
    if (m_engine.cardIndex() < 0)
        return;
    const QStringList parts = text.split(QLatin1Char('.'));
    WaitGuard guard(true);
    // Each address part goes out as one raw byte: the command is written as
    // Latin-1, where every character below 256 is exactly that byte.
    QString cmd = CardCommands::portPrefix(CardCommands::Side::Output, m_engine.cardIndex());
    for (const QString &part : parts)
        cmd += QChar(part.toInt());
    cmd += QStringLiteral("%;");
    // The port is taken before the send, so the stored IP goes to this port even if the wait lets
    // the selection change.
    const int port = m_engine.cardIndex();
    QString reply;
    QByteArray replyBytes;
    // A failed send stores nothing. The edit keeps the typed address while the card map keeps the
    // old one.
    if (!CCHelper::getInstance()->sendData(cmd, reply, replyBytes, true, true)) {
        VortanHelper::showError(tr("修改失败!"));
        return;
    }
    // Only the card map is updated here; the success message tells the operator that the new
    // address takes effect after a restart.
    m_engine.storeValue(port, QStringLiteral("preview-Ip"), text);
    VortanHelper::showInfo(tr("预览卡IP修改成功，重启软件生效!"));
}
