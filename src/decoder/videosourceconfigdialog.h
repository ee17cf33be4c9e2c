#pragma once

#include "VideoSourceProto.pb.h"
#include "fbasedialog.h"

#include <QPointer>

#include "devicetohisilicon.h"
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Edits one camera of the decoder box: name, make, address, account, ports,
// channel, transport and its two stream addresses. For the makes it knows the
// dialog composes the RTSP addresses; for ONVIF cameras it can ask the box to
// search the network and take a found camera over.
class VideoSourceConfigDialog : public FBaseDialog
{
    Q_OBJECT
public:
    explicit VideoSourceConfigDialog(QWidget *parent = nullptr);

    void setVideoSource(const com::zem::protobuf::VideoSource &source);
    com::zem::protobuf::VideoSource videoSource() const { return m_source; }

    void setDevice(DeviceToHisilicon *link) { m_link = link; }
    void setChannel(int channel);
    void setTitle(const QString &title);

    // The main and sub stream addresses a camera of this make is reached at;
    // empty for makes without a pattern (ONVIF, OTHER) and for SAMSUNG's sub
    // stream.
    static QString mainStreamPattern(int type);
    static QString subStreamPattern(int type);
    static QString composeStream(const QString &pattern, const QString &address, int channel,
                                 const QString &user, const QString &password, int mediaPort);

    // The fields, for the page's tests.
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QComboBox *typeCombo() const { return m_typeCombo; }
    QComboBox *foundCombo() const { return m_foundCombo; }
    QPushButton *searchButton() const { return m_searchButton; }
    QLineEdit *addressEdit() const { return m_addrEdit; }
    QSpinBox *mediaPortSpin() const { return m_mediaPortSpin; }
    QComboBox *transportCombo() const { return m_socketCombo; }
    QSpinBox *onvifPortSpin() const { return m_onvifPortSpin; }
    QLineEdit *userEdit() const { return m_userEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QSpinBox *channelSpin() const { return m_channelSpin; }
    QLineEdit *mainStreamEdit() const { return m_mainEdit; }
    QLineEdit *subStreamEdit() const { return m_subEdit; }
    QPushButton *okButton() const { return m_okButton; }

public slots:
    void onOkClick();
    void onCancleClick();
    void onFindDevices();
    void onDeviceTypeChange(int type);
    void onDeviceChange(int index);
    void onDeviceIpEditFinish();
    void onUserNameEditFinish();
    void onUserPassWordEditFinish();
    void onChanneChange(int channel);
    void onMediaPortChange(int port);

private:
    void composeStreams();
    // Whether edit still shows shown, the text of bytes that are not plain
    // ASCII (which the field cannot write back as they were).
    bool keepsBoxText(const QLineEdit *edit, const QString &shown, const std::string &bytes) const;

    com::zem::protobuf::VideoSource m_source;
    QPointer<DeviceToHisilicon> m_link;
    // What the fields showed of the camera given to setVideoSource: a
    // field still showing it keeps the camera's own value, also where the
    // field cannot show that value (a name in GBK, a port of 0, an unknown
    // transport).
    QString m_shownName;
    // The same for the texts a box may hold in its own encoding: a field
    // still showing such a text keeps the bytes it came in.
    bool m_hasSource = false;
    QString m_shownAddress;
    QString m_shownUser;
    QString m_shownPassword;
    QString m_shownMainStream;
    QString m_shownSubStream;
    int m_shownMediaPort = -1;
    int m_shownOnvifPort = -1;
    int m_shownTransport = -2;

    QGroupBox *m_group = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QComboBox *m_typeCombo = nullptr;
    QComboBox *m_foundCombo = nullptr;
    QPushButton *m_searchButton = nullptr;
    QLineEdit *m_addrEdit = nullptr;
    QSpinBox *m_mediaPortSpin = nullptr;
    QComboBox *m_socketCombo = nullptr;
    QSpinBox *m_onvifPortSpin = nullptr;
    QLineEdit *m_userEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QSpinBox *m_channelSpin = nullptr;
    QLineEdit *m_mainEdit = nullptr;
    QLineEdit *m_subEdit = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
