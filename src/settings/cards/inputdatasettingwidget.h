#pragma once

#include "cardpanelengine.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class MatrixSession;
class QSlider;

namespace Ui {
class InputDataSettingWidget;
}

// The settings panel of one input port: name, signal format, audio, subtitle
// and the picture values. It keeps a copy of the port's "in-card" object,
// fills its controls from it and from the card type's command templates, and
// sends each change the operator makes to the matrix; what the matrix
// accepted is stored in the card map.
//
// For a port of an IP input card the panel shows the decoder-box panel
// instead. That panel lives in another part of the console; it is reached
// through two hooks, installed once before the input page is built:
//
//   InputDataSettingWidget::setDecoderPageFactory(
//       [](QWidget *parent) -> QWidget * { return new HisliconConfigDialog(QString(), parent); });
//   InputDataSettingWidget::setDecoderTarget(
//       [](QWidget *page, InputDataSettingWidget::DecoderStep step, const QString &address,
//          int cardIndex) {
//           auto *d = static_cast<HisliconConfigDialog *>(page);
//           if (step == InputDataSettingWidget::DecoderStep::Select) {
//               d->setCurrentPage(0);
//               d->setCardIndex(cardIndex); // hands it on to its video-wall widget
//               d->setDeviceIp(address);
//           } else if (step == InputDataSettingWidget::DecoderStep::OpenLinked) {
//               d->onClickConfig();
//           } else {
//               d->onClickConnect();
//           }
//       });
//
// Without the hooks the panel still switches to its (empty) decoder page,
// checks that the box answers and reports when it does not.
class InputDataSettingWidget : public QWidget
{
    Q_OBJECT
public:
    // What the panel asks of the decoder-box panel when an IP input port is
    // selected, in this order: Select (always), then OpenLinked when a link to
    // the box is already logged in, or Connect when the box answers a ping.
    enum class DecoderStep {
        Select,     // show the connect page, take the port index and the box address
        OpenLinked, // use the logged-in link of that address (onClickConfig)
        Connect,    // connect and log in (onClickConnect)
    };
    using DecoderPageFactory = std::function<QWidget *(QWidget *parent)>;
    using DecoderTarget = std::function<void(QWidget *page, DecoderStep step,
                                             const QString &boxAddress, int cardIndex)>;
    // Creates the decoder-box panel (the input page builds it once, at its
    // construction or on the first IP input port). Empty: no panel.
    static void setDecoderPageFactory(DecoderPageFactory factory);
    // Drives the decoder-box panel. Empty: the steps are not carried out.
    static void setDecoderTarget(DecoderTarget target);

    // How long the box of an IP input card may take to answer the ping.
    static constexpr int DecoderPingTimeoutMs = 6000;

    explicit InputDataSettingWidget(QWidget *parent = nullptr);
    ~InputDataSettingWidget() override;

    // Fills the panel for the selected port; a card without a valid card
    // type leaves it as it is.
    void refreshCardSettings();

    QJsonObject cardInfo() const { return m_engine.cardInfo(); }
    int cardIndex() const { return m_engine.cardIndex(); }
    // The decoder-box panel, null while no factory made one.
    QWidget *decoderPanel() const { return m_decoderPanel; }
    // The page of the form that holds the decoder-box panel.
    QWidget *decoderPage() const;

public slots:
    void onSelectCardIndexChanged(int index);
    void saveCardName();
    void saveChroma(int value);
    void saveContrast(int value);
    void saveBrightness(int value);
    void saveSharpness(int value);
    void saveAudio(int index);
    void saveSubtitleSwitch(int index);
    void saveSubTitleContent();
    void saveSubtitlePosition(int index);
    void saveSubtitleColor(int index);
    void saveFormat(int index);

private:
    void showDecoderPanel();
    // Port id's stored card changed: the controls of values sent without
    // waiting take what is stored now, where it differs from what they show.
    void followStoredCard(int id);
    void ensureDecoderPanel();
    void connectSignals();
    void savePicture(QSlider *slider, const QString &configKey, const QString &cardKey);
    void showAcceptedPicture(QSlider *slider, int port);
    void endPressAfterFailure(QSlider *slider);

    Ui::InputDataSettingWidget *ui;
    CardPanelEngine m_engine{CardSide::Input};
    QWidget *m_decoderPanel = nullptr;
    // A picture value or the subtitle text is being sent (a message box may
    // be up): what changes meanwhile is not the operator's setting.
    bool m_sendingPicture = false;
    bool m_sendingSubtitle = false;
    // The slider whose press a failed send is ending.
    QPointer<QSlider> m_pressEnding;
    // The session whose card changes the panel follows.
    QPointer<MatrixSession> m_followed;
};
