/*
 * Builds a table with one row per group of four ports, each row holding an input and an output
 * card-kind combo box, and keeps VortanHelper's shared input and output card-letter strings in
 * step with them. The constructor's initConfig first merges the stored strings into the shared
 * ones through readSettings, then fills the combos from them. Each selection change then writes
 * its letter straight into the shared string at the row's position. Only OK writes the strings to
 * the settings file; Cancel only closes, and letters already changed stay in the shared strings.
 */
#include "cselectcardtypedialog.h"
#include "settingswrite.h"

#include "cardletters.h"
#include "fbasepushbutton.h"
#include "ftablewidget.h"
#include "settingskeys.h"
#include "vortanhelper.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

CSelectCardTypeDialog::CSelectCardTypeDialog(QWidget *parent)
    : CAcceptDialog(parent)
{
    initUi();
    initLayout();
    connect(m_cancelButton, &QPushButton::clicked, this, &CSelectCardTypeDialog::animationClose);
    connect(m_okButton, &QPushButton::clicked, this, &CSelectCardTypeDialog::onOkButtonClicked);
    // Runs after the buttons are connected and after initUi, because it fills the m_table that
    // initUi made.
    initConfig();
}

void CSelectCardTypeDialog::initUi()
{
    setObjectName(QStringLiteral("SelectCardTypes"));
    setFixedSize(640, 480);
    setDialogSize(QSize(640, 480));
    setTitle(tr("板卡类型设置"));
    setWindowTitle(tr("板卡类型设置"));

    m_titleLabel = new QLabel(tr("卡类型选择"), this);
    m_titleLabel->setObjectName(QStringLiteral("CompanyName"));
    m_titleLabel->setAlignment(Qt::AlignCenter);

    m_table = new FTableWidget(this);
    m_table->setProperty("Type", QStringLiteral("SelectCardType"));
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({tr("序号"), tr("输入卡"), tr("输出卡")});
    m_table->verticalHeader()->setVisible(false);
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 100);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
}

void CSelectCardTypeDialog::initLayout()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 10, 20, 20);
    layout->setSpacing(10);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_table, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    mainLayout()->addWidget(content, 1);
}

void CSelectCardTypeDialog::initConfig()
{
    readSettings();

    const QStringList inNames = CardLetters::inputNames();
    const QStringList outNames = CardLetters::outputNames();
    // Each row covers four ports and the division drops any remainder, so a Device_Type of 32
    // gives 8 rows and one of 18 gives 4 rows covering 16 ports.
    const int slotCount = VortanHelper::Device_Type / 4;
    for (int i = 0; i < slotCount; ++i) {
        m_table->insertRow(i);
        // Row i is labelled with its port range, so i = 2 gives "9-12".
        auto *item = new QTableWidgetItem(QStringLiteral("%1-%2").arg(4 * i + 1).arg(4 * i + 4));
        item->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(i, 0, item);

        auto *inCombo = new QComboBox(m_table);
        inCombo->addItems(inNames);
        auto *outCombo = new QComboBox(m_table);
        outCombo->addItems(outNames);
        m_table->setCellWidget(i, 1, inCombo);
        m_table->setCellWidget(i, 2, outCombo);
        m_inCombos.append(inCombo);
        m_outCombos.append(outCombo);

        // Pads a string shorter than the row count with '*' one slot at a time, so the at(i) below
        // stays in range and changeCardType can index the string by row; an empty string gets one
        // '*' per row.
        if (VortanHelper::strInCardTypeList.size() <= i)
            VortanHelper::strInCardTypeList.append(QLatin1Char('*'));
        if (VortanHelper::strOutCardTypeList.size() <= i)
            VortanHelper::strOutCardTypeList.append(QLatin1Char('*'));
        inCombo->setCurrentIndex(
            CardLetters::indexForLetter(VortanHelper::strInCardTypeList.at(i), true));
        outCombo->setCurrentIndex(
            CardLetters::indexForLetter(VortanHelper::strOutCardTypeList.at(i), false));

        // Connected only now, so filling the combos changes nothing.
        connect(inCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &CSelectCardTypeDialog::changeCardType);
        connect(outCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &CSelectCardTypeDialog::changeCardType);
    }
}

void CSelectCardTypeDialog::readSettings()
{
    // Stored strings are merged into the current ones rather than replacing them; a merge that
    // comes back empty leaves the shared string as it is.
    QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
    const QString storedIn = settings.value(QLatin1String(SettingsKeys::Client::InCardType)).toString();
    const QString storedOut =
        settings.value(QLatin1String(SettingsKeys::Client::OutCardType)).toString();

    const QString in = CardLetters::merge(VortanHelper::strInCardTypeList, storedIn);
    if (!in.isEmpty())
        VortanHelper::strInCardTypeList = in;
    const QString out = CardLetters::merge(VortanHelper::strOutCardTypeList, storedOut);
    if (!out.isEmpty())
        VortanHelper::strOutCardTypeList = out;
}

void CSelectCardTypeDialog::writeSettings()
{
    QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
    // The whole shared strings are written, including any '*' padding added for unset slots.
    settings.setValue(QLatin1String(SettingsKeys::Client::InCardType),
                      VortanHelper::strInCardTypeList);
    settings.setValue(QLatin1String(SettingsKeys::Client::OutCardType),
                      VortanHelper::strOutCardTypeList);
    VortanHelper::commitSettings(settings);
}

void CSelectCardTypeDialog::onOkButtonClicked()
{
    writeSettings();
    animationClose();
}

void CSelectCardTypeDialog::changeCardType(int index)
{
    // The row is found from the sender, so a direct call with no sending combo box returns without
    // changing anything.
    auto *combo = qobject_cast<QComboBox *>(sender());
    if (!combo)
        return;
    // The combos were appended in row order, so their list position is the row and the slot index
    // in the shared string.
    int p = m_inCombos.indexOf(combo);
    if (p >= 0) {
        VortanHelper::strInCardTypeList[p] = CardLetters::letterForIndex(index, true);
        return;
    }
    p = m_outCombos.indexOf(combo);
    if (p >= 0)
        VortanHelper::strOutCardTypeList[p] = CardLetters::letterForIndex(index, false);
}
