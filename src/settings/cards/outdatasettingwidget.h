#pragma once

#include "cardpanelengine.h"

#include <QJsonObject>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Ui {
class OutDataSettingWidget;
}

// The settings panel of one output port: name, resolution, audio, signal
// format and picture steps. For a preview output card it shows the preview
// card's own settings instead: name, the card's IP address, the resolutions
// of its main and sub stream, and which stream the console's preview plays.
// It keeps a copy of the port's "out-card" object, sends each change to the
// matrix and stores what the matrix accepted in the card map.
class OutDataSettingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OutDataSettingWidget(QWidget *parent = nullptr);
    ~OutDataSettingWidget() override;

    // Fills the panel for the selected port; a card without a valid card
    // type leaves it as it is.
    void refreshUI();
    // The connections a refresh must not trigger (name field, list combos).
    void connectSignals();
    void disconnectSignals();

    QJsonObject cardInfo() const { return m_engine.cardInfo(); }
    int cardIndex() const { return m_engine.cardIndex(); }

public slots:
    void onSelectCardIndexChanged(int index);
    void saveCardName();
    void saveResolution(int index);
    void saveAudio(int index);
    void saveFormat(int index);
    void onPushButtonReduceBrightness_clicked();
    void onPushButtonAddBrightness_clicked();
    void onPushButtonReduceContrast_clicked();
    void onPushButtonAddContrast_clicked();
    void onPushButtonReduceSaturation_clicked();
    void onPushButtonAddSaturation_clicked();
    void onChangedIpClick();
    void onChangedNameClick();
    void saveMainResolution(int index);
    void saveSubResolution(int index);
    void onChangedStream(bool checked);

private:
    void createPreviewWidgets();
    void initPreviewLayout();
    void refreshPreview(int type);
    void rememberAccepted();
    void stepPicture(QPushButton *button, const QString &configKey);
    bool storeName(const QString &text);

    Ui::OutDataSettingWidget *ui;
    CardPanelEngine m_engine{CardSide::Output};
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_ipEdit = nullptr;
    QPushButton *m_changeIpBtn = nullptr;
    QComboBox *m_mainResolutionBox = nullptr;
    QComboBox *m_subResolutionBox = nullptr;
    QRadioButton *m_mainStreamRadio = nullptr;
    QRadioButton *m_subStreamRadio = nullptr;
};
