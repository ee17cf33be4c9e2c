#include "inputdatasettingwidget.h"
#include "ui_inputdatasettingwidget.h"

#include "cardlistgroup.h"
#include "cchelper.h"
#include "centerwindow.h"
#include "devicetohisilicon.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "minputcardsetting.h"
#include "publicclass.h"
#include "waitguard.h"

#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
InputDataSettingWidget::DecoderPageFactory &decoderFactory()
{
    static InputDataSettingWidget::DecoderPageFactory factory;
    return factory;
}

InputDataSettingWidget::DecoderTarget &decoderTarget()
{
    static InputDataSettingWidget::DecoderTarget target;
    return target;
}

const QString kInCard = QStringLiteral("in-card");

// Cards whose picture values the matrix does not set.
bool picturesFixed(int type)
{
    switch (type) {
    case PublicClass::eCARD_TYPE_SDI_I:
    case PublicClass::eCARD_TYPE_HDMI_SDI_2SDI_I:
    case PublicClass::eCARD_TYPE_SDI_O:
    case PublicClass::eCARD_TYPE_4K_Fiber_O:
    case PublicClass::eCARD_TYPE_4K_HDMI_O:
    case PublicClass::eCARD_TYPE_HDMI_SDI_2SDI_O:
    case PublicClass::eCARD_TYPE_4K_HDBT_O:
        return true;
    default:
        return false;
    }
}
} // namespace

void InputDataSettingWidget::setDecoderPageFactory(DecoderPageFactory factory)
{
    decoderFactory() = std::move(factory);
}

void InputDataSettingWidget::setDecoderTarget(DecoderTarget target)
{
    decoderTarget() = std::move(target);
}

InputDataSettingWidget::InputDataSettingWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::InputDataSettingWidget)
{
    ui->setupUi(this);
    auto *layout = new QVBoxLayout(ui->page_2);
    layout->setContentsMargins(0, 0, 0, 0);
    ensureDecoderPanel();
}

InputDataSettingWidget::~InputDataSettingWidget()
{
    delete ui;
}

QWidget *InputDataSettingWidget::decoderPage() const
{
    return ui->page_2;
}

void InputDataSettingWidget::ensureDecoderPanel()
{
    if (m_decoderPanel || !decoderFactory())
        return;
    m_decoderPanel = decoderFactory()(this);
    if (m_decoderPanel)
        ui->page_2->layout()->addWidget(m_decoderPanel);
}

int InputDataSettingWidget::cardType() const
{
    return m_cardInfo.value(QStringLiteral("card_type")).toInt();
}

void InputDataSettingWidget::onSelectCardIndexChanged(int index)
{
    const QJsonObject card = CenterWindow::getInstance()->cardInfo(index);
    m_cardInfo = card.value(kInCard).toObject();
    m_cardIndex = index;
    refreshCardSettings();
}

void InputDataSettingWidget::refreshCardSettings()
{
    const int type = cardType();
    if (!VortanHelper::isValidCardType(type))
        return;
    if (type == PublicClass::eCARD_TYPE_IP_I) {
        showDecoderPanel();
        return;
    }

    ui->comboBox->setEnabled(type != PublicClass::eCARD_TYPE_4K_Fiber_I);
    setFixedWidth(300);
    ui->stackedWidget->setCurrentWidget(ui->page);

    QSettings file(CardListGroup::templateFilePath(type), QSettings::IniFormat);
    // Filling the controls must not send anything.
    disconnectSignals();

    CardListGroup::fill(file, QStringLiteral("AUDIO"), ui->comboBox);
    const bool hasAudio = ui->comboBox->count() > 0;
    ui->label_3->setVisible(hasAudio);
    ui->comboBox->setVisible(hasAudio);
    CardListGroup::fill(file, QStringLiteral("SUBTITLE"), ui->comboBox_2);
    CardListGroup::fill(file, QStringLiteral("SUBTITLE_POS"), ui->comboBox_3);
    CardListGroup::fill(file, QStringLiteral("SUBTITLE_COLOR"), ui->comboBox_4);
    CardListGroup::fill(file, QStringLiteral("FORMAT"), ui->comboBox_5);

    const struct
    {
        const char *key;
        QWidget *label;
        QWidget *slider;
    } pictureRows[] = {
        {"Chroma", ui->label_8, ui->horizontalSlider},
        {"Brightness", ui->label_9, ui->horizontalSlider_2},
        {"Contrast", ui->label_10, ui->horizontalSlider_3},
        {"Sharpness", ui->label_11, ui->horizontalSlider_4},
    };
    for (const auto &row : pictureRows) {
        const bool offered =
            !file.value(QStringLiteral("CONFIG/") + QLatin1String(row.key)).toString().isEmpty();
        row.label->setVisible(offered);
        row.slider->setVisible(offered);
    }
    const bool hasFormat = ui->comboBox_5->count() > 0;
    ui->label_2->setVisible(hasFormat);
    ui->comboBox_5->setVisible(hasFormat);

    QString name = m_cardInfo.value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        name = cardTypeName(type, 0) + QStringLiteral("-%1").arg(m_cardIndex + 1);
    ui->lineEdit->setText(name);
    ui->horizontalSlider->setValue(m_cardInfo.value(QStringLiteral("chroma")).toInt(50));
    ui->horizontalSlider_2->setValue(m_cardInfo.value(QStringLiteral("brightness")).toInt(50));
    ui->horizontalSlider_3->setValue(m_cardInfo.value(QStringLiteral("contrast")).toInt(50));
    ui->horizontalSlider_4->setValue(m_cardInfo.value(QStringLiteral("sharpness")).toInt(20));
    ui->comboBox->setCurrentIndex(m_cardInfo.value(QStringLiteral("audio")).toInt(0));
    ui->comboBox_2->setCurrentIndex(m_cardInfo.value(QStringLiteral("subtitle-switch")).toInt(0));
    ui->comboBox_3->setCurrentIndex(m_cardInfo.value(QStringLiteral("subtitle-position")).toInt(1));
    ui->comboBox_4->setCurrentIndex(m_cardInfo.value(QStringLiteral("subtitle-color")).toInt(0));
    ui->comboBox_5->setCurrentIndex(m_cardInfo.value(QStringLiteral("format")).toInt(0));
    ui->lineEdit_3->setText(m_cardInfo.value(QStringLiteral("subtitle-content")).toString());

    // What the controls show now is what the matrix holds: a refused change
    // returns to it.
    m_accepted.clear();
    for (QComboBox *combo :
         {ui->comboBox, ui->comboBox_2, ui->comboBox_3, ui->comboBox_4, ui->comboBox_5})
        m_accepted.insert(combo, combo->currentIndex());
    for (QSlider *slider : {ui->horizontalSlider, ui->horizontalSlider_2, ui->horizontalSlider_3,
                            ui->horizontalSlider_4})
        m_accepted.insert(slider, slider->value());

    const bool slidersEnabled = !picturesFixed(type);
    for (QSlider *slider : {ui->horizontalSlider, ui->horizontalSlider_2, ui->horizontalSlider_3,
                            ui->horizontalSlider_4})
        slider->setEnabled(slidersEnabled);

    if (type == PublicClass::eCARD_TYPE_HDBT_C_I) {
        for (QWidget *w :
             {static_cast<QWidget *>(ui->label_2), static_cast<QWidget *>(ui->comboBox_5),
              static_cast<QWidget *>(ui->label_8), static_cast<QWidget *>(ui->horizontalSlider),
              static_cast<QWidget *>(ui->label_11), static_cast<QWidget *>(ui->horizontalSlider_4)})
            w->setVisible(false);
    }

    connectSignals();
}

void InputDataSettingWidget::showDecoderPanel()
{
    setFixedWidth(770);
    ensureDecoderPanel();
    const QString address =
        m_cardInfo.value(QStringLiteral("ip")).toString(QStringLiteral("192.168.0.176"));
    const DecoderTarget target = decoderTarget();
    if (target && m_decoderPanel)
        target(m_decoderPanel, DecoderStep::Select, address, m_cardIndex);
    ui->stackedWidget->setCurrentWidget(ui->page_2);

    const bool linked = findConnectedDevice(address) != nullptr;
    WaitGuard guard(true);
    DecoderStep step;
    if (linked) {
        step = DecoderStep::OpenLinked;
    } else if (VortanHelper::pingHost(address, DecoderPingTimeoutMs)) {
        step = DecoderStep::Connect;
    } else {
        qCInfo(lcCardPages) << "decoder box does not answer:" << address;
        showMessageBoxError(tr("无法访问设备，请确认IP!"));
        return;
    }
    if (target && m_decoderPanel)
        target(m_decoderPanel, step, address, m_cardIndex);
}

void InputDataSettingWidget::connectSignals()
{
    disconnectSignals();
    using W = InputDataSettingWidget;
    m_connections
        << connect(ui->lineEdit, &QLineEdit::editingFinished, this, &W::saveCardName)
        << connect(ui->horizontalSlider, &QSlider::valueChanged, this, &W::saveChroma)
        << connect(ui->horizontalSlider_3, &QSlider::valueChanged, this, &W::saveContrast)
        << connect(ui->horizontalSlider_2, &QSlider::valueChanged, this, &W::saveBrightness)
        << connect(ui->horizontalSlider_4, &QSlider::valueChanged, this, &W::saveSharpness)
        << connect(ui->comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &W::saveAudio)
        << connect(ui->comboBox_2, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &W::saveSubtitleSwitch)
        << connect(ui->lineEdit_3, &QLineEdit::editingFinished, this, &W::saveSubTitleContent)
        << connect(ui->comboBox_3, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &W::saveSubtitlePosition)
        << connect(ui->comboBox_4, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &W::saveSubtitleColor)
        << connect(ui->comboBox_5, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &W::saveFormat);
}

void InputDataSettingWidget::disconnectSignals()
{
    for (const QMetaObject::Connection &c : qAsConst(m_connections))
        disconnect(c);
    m_connections.clear();
}

void InputDataSettingWidget::storeValue(int port, const QString &key, const QJsonValue &value)
{
    // A send processes events, so the operator may have chosen another port
    // meanwhile: the value belongs to the port it was sent for.
    if (port == m_cardIndex)
        m_cardInfo.insert(key, value);
    CenterWindow *center = CenterWindow::getInstance();
    QJsonObject card = center->cardInfo(port);
    QJsonObject half = card.value(kInCard).toObject();
    half.insert(key, value);
    card.insert(kInCard, half);
    center->setCardInfo(port, card);
}

void InputDataSettingWidget::saveCardName()
{
    const QString text = ui->lineEdit->text();
    if (m_cardInfo.value(QStringLiteral("name")) == QJsonValue(text))
        return;
    storeValue(m_cardIndex, QStringLiteral("name"), text);
    MInputCardSetting::getInstance()->initConfig(true);
}

void InputDataSettingWidget::saveListEntry(QComboBox *combo, const QString &group,
                                           const QString &cardKey, int index)
{
    const int type = cardType();
    if (!VortanHelper::isValidCardType(type))
        return;
    const int port = m_cardIndex;
    const QString cmd = CardListGroup::command(type, group, index, combo->currentText(), port);
    QString reply;
    // An entry without a command (a gap in the group's numbering) is refused
    // like a command the matrix turned down.
    if (cmd.isEmpty() || !CCHelper::getInstance()->sendData(cmd, reply, true)) {
        qCInfo(lcCardPages) << "input" << port + 1 << group << "not accepted:"
                            << (cmd.isEmpty() ? QStringLiteral("no command") : reply.trimmed());
        if (port == m_cardIndex)
            showAccepted(combo, m_accepted.value(combo, -1));
        return;
    }
    storeValue(port, cardKey, index);
    // The send processed events: a change refused meanwhile may have put the
    // combo back, while the matrix now holds this entry.
    if (port == m_cardIndex) {
        m_accepted.insert(combo, index);
        showAccepted(combo, index);
    }
}

void InputDataSettingWidget::showAccepted(QComboBox *combo, int index)
{
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(index);
}

void InputDataSettingWidget::saveAudio(int index)
{
    saveListEntry(ui->comboBox, QStringLiteral("AUDIO"), QStringLiteral("audio"), index);
}

void InputDataSettingWidget::saveFormat(int index)
{
    saveListEntry(ui->comboBox_5, QStringLiteral("FORMAT"), QStringLiteral("format"), index);
}

void InputDataSettingWidget::saveSubtitleSwitch(int index)
{
    saveListEntry(ui->comboBox_2, QStringLiteral("SUBTITLE"), QStringLiteral("subtitle-switch"),
                  index);
}

void InputDataSettingWidget::saveSubtitlePosition(int index)
{
    saveListEntry(ui->comboBox_3, QStringLiteral("SUBTITLE_POS"),
                  QStringLiteral("subtitle-position"), index);
}

void InputDataSettingWidget::saveSubtitleColor(int index)
{
    saveListEntry(ui->comboBox_4, QStringLiteral("SUBTITLE_COLOR"),
                  QStringLiteral("subtitle-color"), index);
}

void InputDataSettingWidget::savePicture(QSlider *slider, const QString &configKey,
                                         const QString &cardKey)
{
    const int type = cardType();
    if (!VortanHelper::isValidCardType(type))
        return;
    // The value is the slider's at this moment, not the one the signal carried.
    const int value = slider->value();
    // A value never sent before is always sent, whatever the slider showed.
    if (m_cardInfo.contains(cardKey) && m_cardInfo.value(cardKey).toInt() == value)
        return;
    const int port = m_cardIndex;
    QString cmd = VortanHelper::getCMD(type, QStringLiteral("CONFIG"), configKey);
    if (!cmd.isEmpty())
        cmd = cmd.arg(port + 1).arg(CardListGroup::twoDigits(value));
    if (cmd.isEmpty() || !CCHelper::getInstance()->sendData(cmd, false, false)) {
        if (port == m_cardIndex) {
            const QSignalBlocker blocker(slider);
            slider->setValue(m_accepted.value(slider, slider->value()));
        }
        return;
    }
    storeValue(port, cardKey, value);
    if (port == m_cardIndex)
        m_accepted.insert(slider, value);
}

void InputDataSettingWidget::saveChroma(int value)
{
    Q_UNUSED(value)
    savePicture(ui->horizontalSlider, QStringLiteral("Chroma"), QStringLiteral("chroma"));
}

void InputDataSettingWidget::saveBrightness(int value)
{
    Q_UNUSED(value)
    savePicture(ui->horizontalSlider_2, QStringLiteral("Brightness"), QStringLiteral("brightness"));
}

void InputDataSettingWidget::saveContrast(int value)
{
    Q_UNUSED(value)
    savePicture(ui->horizontalSlider_3, QStringLiteral("Contrast"), QStringLiteral("contrast"));
}

void InputDataSettingWidget::saveSharpness(int value)
{
    Q_UNUSED(value)
    savePicture(ui->horizontalSlider_4, QStringLiteral("Sharpness"), QStringLiteral("sharpness"));
}

void InputDataSettingWidget::saveSubTitleContent()
{
    const int type = cardType();
    if (!VortanHelper::isValidCardType(type))
        return;
    const QString text = ui->lineEdit_3->text();
    if (m_cardInfo.value(QStringLiteral("subtitle-content")).toString() == text)
        return;
    const QString tmpl =
        VortanHelper::getCMD(type, QStringLiteral("CONFIG"), QStringLiteral("SubTitleContent"));
    QString cmd;
    if (!tmpl.isEmpty()) {
        // The matrix reads the subtitle up to the text that closes the
        // command: a subtitle holding that text would end the command early
        // and have the rest taken as commands of their own.
        const int at = tmpl.indexOf(QLatin1String("%2"));
        const QString closing = at < 0 ? QString() : tmpl.mid(at + 2);
        if ((!closing.isEmpty() && text.contains(closing)) || text.contains(QLatin1Char('\r')) ||
            text.contains(QLatin1Char('\n'))) {
            showMessageBoxError(tr("字幕内容不能包含“%1”").arg(closing));
            return;
        }
        cmd = tmpl.arg(m_cardIndex + 1).arg(text);
    }
    const int port = m_cardIndex;
    if (cmd.isEmpty() || !CCHelper::getInstance()->sendData(cmd, false, false)) {
        if (port == m_cardIndex)
            ui->lineEdit_3->setText(
                m_cardInfo.value(QStringLiteral("subtitle-content")).toString());
        return;
    }
    storeValue(port, QStringLiteral("subtitle-content"), text);
}
