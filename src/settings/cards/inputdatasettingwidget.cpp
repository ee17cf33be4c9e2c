#include "inputdatasettingwidget.h"
#include "ui_inputdatasettingwidget.h"

#include "cardlistgroup.h"
#include "centerwindow.h"
#include "devicetohisilicon.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "matrixsession.h"
#include "minputcardsetting.h"
#include "publicclass.h"
#include "waitguard.h"

#include <QMouseEvent>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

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
    // A value refused while the operator held the slider is shown once the
    // slider is let go.
    for (QSlider *slider : {ui->horizontalSlider, ui->horizontalSlider_2, ui->horizontalSlider_3,
                            ui->horizontalSlider_4})
        connect(slider, &QSlider::sliderReleased, this,
                [this] { followStoredCard(m_engine.cardIndex()); });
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

void InputDataSettingWidget::onSelectCardIndexChanged(int index)
{
    m_engine.select(index);
    // The panel follows the stored card: a value the matrix refused after
    // it was sent goes back there, and so does the control showing it.
    MatrixSession *session = CenterWindow::getInstance()->session();
    if (m_followed != session) {
        m_followed = session;
        connect(session, &MatrixSession::cardChanged, this,
                &InputDataSettingWidget::followStoredCard, Qt::UniqueConnection);
    }
    refreshCardSettings();
}

void InputDataSettingWidget::followStoredCard(int id)
{
    if (!m_engine.isSelected(id) || ui->stackedWidget->currentWidget() != ui->page)
        return;
    const QJsonObject stored = CenterWindow::getInstance()
                                   ->cardInfo(id)
                                   .value(CardPanelEngine::halfKey(CardSide::Input))
                                   .toObject();
    // The values sent without waiting. A slider the operator holds is left
    // under the pointer; it shows the stored value once released.
    const struct
    {
        const char *key;
        QSlider *slider;
        int fallback;
    } pictures[] = {
        {"chroma", ui->horizontalSlider, 50},
        {"brightness", ui->horizontalSlider_2, 50},
        {"contrast", ui->horizontalSlider_3, 50},
        {"sharpness", ui->horizontalSlider_4, 20},
    };
    for (const auto &picture : pictures) {
        const QString key = QLatin1String(picture.key);
        m_engine.adoptStored(key, stored.value(key));
        if (picture.slider->isSliderDown())
            continue;
        const int shown = stored.value(key).toInt(picture.fallback);
        m_engine.setAccepted(picture.slider, shown);
        if (picture.slider->value() != shown) {
            const QSignalBlocker blocker(picture.slider);
            picture.slider->setValue(shown);
        }
    }
    // The subtitle field only when its stored text changed: the operator may
    // be typing a new one.
    const QString subtitle = QStringLiteral("subtitle-content");
    if (m_engine.adoptStored(subtitle, stored.value(subtitle)))
        ui->lineEdit_3->setText(stored.value(subtitle).toString());
}

void InputDataSettingWidget::refreshCardSettings()
{
    const int type = m_engine.cardType();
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
    m_engine.breakConnections();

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

    const QJsonObject &card = m_engine.cardInfo();
    ui->lineEdit->setText(m_engine.displayName(type));
    ui->horizontalSlider->setValue(card.value(QStringLiteral("chroma")).toInt(50));
    ui->horizontalSlider_2->setValue(card.value(QStringLiteral("brightness")).toInt(50));
    ui->horizontalSlider_3->setValue(card.value(QStringLiteral("contrast")).toInt(50));
    ui->horizontalSlider_4->setValue(card.value(QStringLiteral("sharpness")).toInt(20));
    ui->comboBox->setCurrentIndex(card.value(QStringLiteral("audio")).toInt(0));
    ui->comboBox_2->setCurrentIndex(card.value(QStringLiteral("subtitle-switch")).toInt(0));
    ui->comboBox_3->setCurrentIndex(card.value(QStringLiteral("subtitle-position")).toInt(1));
    ui->comboBox_4->setCurrentIndex(card.value(QStringLiteral("subtitle-color")).toInt(0));
    ui->comboBox_5->setCurrentIndex(card.value(QStringLiteral("format")).toInt(0));
    ui->lineEdit_3->setText(card.value(QStringLiteral("subtitle-content")).toString());

    // What the controls show now is what the matrix holds: a refused change
    // returns to it.
    for (QComboBox *combo :
         {ui->comboBox, ui->comboBox_2, ui->comboBox_3, ui->comboBox_4, ui->comboBox_5})
        m_engine.rememberShown(combo);
    const bool slidersEnabled = !CardPanelEngine::pictureFixed(type);
    for (QSlider *slider : {ui->horizontalSlider, ui->horizontalSlider_2, ui->horizontalSlider_3,
                            ui->horizontalSlider_4}) {
        m_engine.rememberShown(slider);
        slider->setEnabled(slidersEnabled);
    }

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
        m_engine.cardInfo().value(QStringLiteral("ip")).toString(QStringLiteral("192.168.0.176"));
    const DecoderTarget target = decoderTarget();
    if (target && m_decoderPanel)
        target(m_decoderPanel, DecoderStep::Select, address, m_engine.cardIndex());
    ui->stackedWidget->setCurrentWidget(ui->page_2);

    const bool linked = findConnectedDevice(address) != nullptr;
    const int cardIndex = m_engine.cardIndex();
    std::optional<WaitGuard> guard(std::in_place, true);
    if (!linked) {
        // The window keeps painting while the box is sought.
        const bool reachable = VortanHelper::pingHost(address, DecoderPingTimeoutMs,
                                                      VortanHelper::Waiting::ProcessEvents);
        // Meanwhile the page may have moved to another port: this answer is
        // about a box the page no longer shows.
        if (m_engine.cardIndex() != cardIndex || ui->stackedWidget->currentWidget() != ui->page_2)
            return;
        if (!reachable) {
            qCInfo(lcCardPages) << "decoder box does not answer:" << address;
            guard.reset(); // the box is answered once the wait is over
            showMessageBoxError(tr("无法访问设备，请确认IP!"));
            return;
        }
    }
    if (target && m_decoderPanel)
        target(m_decoderPanel, linked ? DecoderStep::OpenLinked : DecoderStep::Connect, address,
               cardIndex);
}

void InputDataSettingWidget::connectSignals()
{
    m_engine.breakConnections();
    using W = InputDataSettingWidget;
    const auto changed = QOverload<int>::of(&QComboBox::currentIndexChanged);
    for (const QMetaObject::Connection &c : {
             connect(ui->lineEdit, &QLineEdit::editingFinished, this, &W::saveCardName),
             connect(ui->horizontalSlider, &QSlider::valueChanged, this, &W::saveChroma),
             connect(ui->horizontalSlider_3, &QSlider::valueChanged, this, &W::saveContrast),
             connect(ui->horizontalSlider_2, &QSlider::valueChanged, this, &W::saveBrightness),
             connect(ui->horizontalSlider_4, &QSlider::valueChanged, this, &W::saveSharpness),
             connect(ui->comboBox, changed, this, &W::saveAudio),
             connect(ui->comboBox_2, changed, this, &W::saveSubtitleSwitch),
             connect(ui->lineEdit_3, &QLineEdit::editingFinished, this, &W::saveSubTitleContent),
             connect(ui->comboBox_3, changed, this, &W::saveSubtitlePosition),
             connect(ui->comboBox_4, changed, this, &W::saveSubtitleColor),
             connect(ui->comboBox_5, changed, this, &W::saveFormat),
         })
        m_engine.keepConnection(c);
}

void InputDataSettingWidget::saveCardName()
{
    const QString text = ui->lineEdit->text();
    if (m_engine.cardInfo().value(QStringLiteral("name")) == QJsonValue(text))
        return;
    m_engine.storeValue(m_engine.cardIndex(), QStringLiteral("name"), text);
    MInputCardSetting::getInstance()->initConfig(true);
}

void InputDataSettingWidget::saveAudio(int index)
{
    m_engine.saveListEntry(ui->comboBox, QStringLiteral("AUDIO"), QStringLiteral("audio"), index);
}

void InputDataSettingWidget::saveFormat(int index)
{
    m_engine.saveListEntry(ui->comboBox_5, QStringLiteral("FORMAT"), QStringLiteral("format"),
                           index);
}

void InputDataSettingWidget::saveSubtitleSwitch(int index)
{
    m_engine.saveListEntry(ui->comboBox_2, QStringLiteral("SUBTITLE"),
                           QStringLiteral("subtitle-switch"), index);
}

void InputDataSettingWidget::saveSubtitlePosition(int index)
{
    m_engine.saveListEntry(ui->comboBox_3, QStringLiteral("SUBTITLE_POS"),
                           QStringLiteral("subtitle-position"), index);
}

void InputDataSettingWidget::saveSubtitleColor(int index)
{
    m_engine.saveListEntry(ui->comboBox_4, QStringLiteral("SUBTITLE_COLOR"),
                           QStringLiteral("subtitle-color"), index);
}

void InputDataSettingWidget::savePicture(QSlider *slider, const QString &configKey,
                                         const QString &cardKey)
{
    const int type = m_engine.cardType();
    if (!VortanHelper::isValidCardType(type))
        return;
    const int port = m_engine.cardIndex();
    // A step of the slider's auto-repeat while a value is still being sent
    // (its message box up), or after a send failed: the operator set none of
    // these values. The slider shows what the matrix holds.
    if (m_sendingPicture || m_pressEnding == slider) {
        showAcceptedPicture(slider, port);
        return;
    }
    // The value is the slider's at this moment, not the one the signal carried.
    const int value = slider->value();
    // A value never sent before is always sent, whatever the slider showed.
    const QJsonObject &card = m_engine.cardInfo();
    if (card.contains(cardKey) && card.value(cardKey).toInt() == value)
        return;
    QString cmd = VortanHelper::getCMD(type, QStringLiteral("CONFIG"), configKey);
    if (!cmd.isEmpty())
        cmd = cmd.arg(port + 1).arg(CardListGroup::twoDigits(value));
    m_sendingPicture = true;
    // Stored once written; should the matrix refuse it, the stored value and
    // this slider go back to what it holds (followStoredCard).
    const bool sent =
        !cmd.isEmpty() && CenterWindow::getInstance()->session()->sendCardValue(
                              port, CardPanelEngine::halfKey(CardSide::Input), cardKey, value, cmd);
    m_sendingPicture = false;
    if (!sent) {
        endPressAfterFailure(slider);
        showAcceptedPicture(slider, port);
        return;
    }
    followStoredCard(port);
}

void InputDataSettingWidget::showAcceptedPicture(QSlider *slider, int port)
{
    if (!m_engine.isSelected(port))
        return;
    const QSignalBlocker blocker(slider);
    slider->setValue(m_engine.accepted(slider, slider->value()));
}

void InputDataSettingWidget::endPressAfterFailure(QSlider *slider)
{
    // A press on the track steps the slider and then repeats the step for as
    // long as the button is held. The message box of a failed send takes the
    // button's release, so the repeat would never end: each step another
    // failed send and another box, and once the link is back, values the
    // operator never chose. The press ends here, once the slider has finished
    // handling it (the repeat starts after the first step), and no step
    // counts until then.
    m_pressEnding = slider;
    QTimer::singleShot(0, this, [this, target = QPointer<QSlider>(slider)] {
        if (target) {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), QPointF(),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            // Straight to the slider: no filter may take this release.
            static_cast<QObject *>(target.data())->event(&release);
        }
        if (m_pressEnding == target)
            m_pressEnding = nullptr;
    });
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
    const int type = m_engine.cardType();
    if (!VortanHelper::isValidCardType(type))
        return;
    // The message box of a refused or failed send takes the focus, and the
    // field tells its editing finished once more: it is the same action.
    if (m_sendingSubtitle)
        return;
    struct Sending
    {
        bool &flag;
        explicit Sending(bool &f) : flag(f) { flag = true; }
        ~Sending() { flag = false; }
    };
    const QString text = ui->lineEdit_3->text();
    if (m_engine.cardInfo().value(QStringLiteral("subtitle-content")).toString() == text)
        return;
    const Sending sending(m_sendingSubtitle);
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
        cmd = tmpl.arg(m_engine.cardIndex() + 1).arg(text);
    }
    const int port = m_engine.cardIndex();
    const bool sent = !cmd.isEmpty() && CenterWindow::getInstance()->session()->sendCardValue(
                                            port, CardPanelEngine::halfKey(CardSide::Input),
                                            QStringLiteral("subtitle-content"), text, cmd);
    if (!sent) {
        if (m_engine.isSelected(port))
            ui->lineEdit_3->setText(
                m_engine.cardInfo().value(QStringLiteral("subtitle-content")).toString());
        return;
    }
    followStoredCard(port);
}
