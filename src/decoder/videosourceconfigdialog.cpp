/*
 * Edits one camera of the decoder box (a VideoSource message) in a grid of fields. For makes with
 * a stream pattern, composeStreams rebuilds the main and sub stream addresses whenever the make,
 * address, account, channel or media port changes. setVideoSource fills the fields from a camera
 * and records what each field then shows. onOkClick writes back only what the operator changed, so
 * bytes a field cannot reproduce survive. A search asks the box over the link for cameras and
 * fills the found list with serialised sources; picking one copies its fields into the form.
 */
#include "videosourceconfigdialog.h"

#include "decoderitems.h"
#include "devicetohisilicon.h"
#include "fbasepushbutton.h"
#include "ftitlebar.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "settingskeys.h"
#include "zemmsghead.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QUrl>
#include <algorithm>

using namespace com::zem::protobuf;

namespace {
// A port field limited to 1..65535 and starting at value; QSpinBox clamps anything outside that
// range, so portSpin(m_group, 80) shows 80.
QSpinBox *portSpin(QWidget *parent, int value)
{
    auto *spin = new QSpinBox(parent);
    spin->setRange(1, 65535);
    spin->setValue(value);
    return spin;
}

// A camera's port as it is: 0 (the box set none) is shown as 0, not as the
// field's lowest port, and only such a camera's field goes down to 0.
void showPort(QSpinBox *spin, int value)
{
    // Example: value 0 lowers the minimum to 0 so the field shows 0; a later camera with port 554
    // raises the minimum back to 1. A value above 65535 is still clamped, and the shown-value
    // checks in onOkClick then keep the camera's own number.
    spin->setMinimum(value == 0 ? 0 : 1);
    spin->setValue(value);
}
} // namespace

VideoSourceConfigDialog::VideoSourceConfigDialog(QWidget *parent) : FBaseDialog(parent)
{
    setDialogSize(QSize(620, 460));
    setProperty("Attribute", QStringLiteral("PaneDialog"));
    setTitle(tr("视频源配置"));

    m_group = new QGroupBox(tr("设备协议"), this);
    auto *grid = new QGridLayout(m_group);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);

    m_nameEdit = new QLineEdit(QStringLiteral("device"), m_group);
    m_typeCombo = new QComboBox(m_group);
    // The combo index is used directly as the VideoSource type (setCurrentIndex(source.type()) and
    // set_type(currentIndex())), so the order of deviceTypeNames must follow the enum values.
    m_typeCombo->addItems(DecoderItems::deviceTypeNames());
    m_foundCombo = new QComboBox(m_group);
    m_foundCombo->setFixedWidth(150);
    m_searchButton = new QPushButton(tr("搜索"), m_group);
    m_addrEdit = new QLineEdit(m_group);
    m_mediaPortSpin = portSpin(m_group, 80);
    m_socketCombo = new QComboBox(m_group);
    m_socketCombo->addItems({QStringLiteral("TCP"), QStringLiteral("UDP")});
    m_onvifPortSpin = portSpin(m_group, 80);
    // The user name starts from the stored decoder user, or the settings default; the password
    // starts empty.
    const QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
    m_userEdit = new QLineEdit(settings
                                   .value(QLatin1String(SettingsKeys::Main::DecoderUser),
                                          QLatin1String(SettingsKeys::Main::DecoderUserDefault))
                                   .toString(),
                               m_group);
    m_passwordEdit = new QLineEdit(m_group);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    // Read-only and without buttons: only setChannel or setVideoSource change the channel.
    m_channelSpin = new QSpinBox(m_group);
    m_channelSpin->setRange(0, 65535);
    m_channelSpin->setReadOnly(true);
    m_channelSpin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_mainEdit = new QLineEdit(m_group);
    m_subEdit = new QLineEdit(m_group);
    // The stream fields start disabled; the onDeviceTypeChange call at the end of the constructor
    // enables them for every type except ONVIF.
    for (QLineEdit *edit : {m_mainEdit, m_subEdit}) {
        edit->setStyleSheet(QStringLiteral("QLineEdit{min-width:300;}"));
        edit->setEnabled(false);
    }

    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(m_typeCombo, 1);
    typeRow->addWidget(m_foundCombo);
    typeRow->addWidget(m_searchButton);

    int row = 0;
    // Each call takes the next grid row, because row is captured by reference: a right-aligned
    // label goes in column 0 and the field, or the given layout, in column 1.
    auto addRow = [&](const QString &label, QWidget *field, QLayout *fieldLayout = nullptr) {
        grid->addWidget(new QLabel(label, m_group), row, 0, Qt::AlignRight);
        if (fieldLayout)
            grid->addLayout(fieldLayout, row, 1);
        else
            grid->addWidget(field, row, 1);
        ++row;
    };
    addRow(tr("设备名称:"), m_nameEdit);
    addRow(tr("设备类型:"), nullptr, typeRow);
    addRow(tr("设备IP:"), m_addrEdit);
    addRow(tr("媒体端口:"), m_mediaPortSpin);
    addRow(tr("通讯方式:"), m_socketCombo);
    addRow(tr("ONVIF端口:"), m_onvifPortSpin);
    addRow(tr("用户名:"), m_userEdit);
    addRow(tr("密码:"), m_passwordEdit);
    addRow(tr("通道号:"), m_channelSpin);
    addRow(tr("主码流"), m_mainEdit);
    addRow(tr("子码流"), m_subEdit);

    m_okButton = new FBasePushButton(tr("确认"), this);
    m_cancelButton = new FBasePushButton(tr("取消"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->setContentsMargins(0, 0, 10, 10);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 0);
    body->addWidget(m_group);
    // The stretch pushes the OK and Cancel row to the bottom of the dialog.
    mainLayout()->addLayout(body);
    mainLayout()->addStretch();
    mainLayout()->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, &VideoSourceConfigDialog::onOkClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &VideoSourceConfigDialog::onCancleClick);
    connect(m_searchButton, &QPushButton::clicked, this, &VideoSourceConfigDialog::onFindDevices);
    // This also fires when setVideoSource changes the type, which recomposes the streams from
    // whatever the fields hold at that moment.
    connect(m_typeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VideoSourceConfigDialog::onDeviceTypeChange);
    connect(m_foundCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VideoSourceConfigDialog::onDeviceChange);
    // editingFinished fires on Return or when focus leaves the field, so the streams are
    // recomposed then rather than on every keystroke.
    connect(m_addrEdit, &QLineEdit::editingFinished, this,
            &VideoSourceConfigDialog::onDeviceIpEditFinish);
    connect(m_userEdit, &QLineEdit::editingFinished, this,
            &VideoSourceConfigDialog::onUserNameEditFinish);
    connect(m_passwordEdit, &QLineEdit::editingFinished, this,
            &VideoSourceConfigDialog::onUserPassWordEditFinish);
    // valueChanged also fires on programmatic setValue, so setChannel and setVideoSource recompose
    // as well.
    connect(m_channelSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &VideoSourceConfigDialog::onChanneChange);
    connect(m_mediaPortSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &VideoSourceConfigDialog::onMediaPortChange);

    // Sets the enabled states for the first type and composes its streams while the address and
    // password are still empty.
    onDeviceTypeChange(m_typeCombo->currentIndex());
}

void VideoSourceConfigDialog::setTitle(const QString &title)
{
    setWindowTitle(title);
    getTitleBar()->setTitleText(title);
}

void VideoSourceConfigDialog::setChannel(int channel)
{
    // For a type with a pattern, the resulting valueChanged rewrites both stream addresses with
    // the new channel.
    m_channelSpin->setValue(channel);
}

void VideoSourceConfigDialog::setVideoSource(const VideoSource &source)
{
    // The whole message is kept, so any field this dialog does not show survives into
    // videoSource().
    m_source = source;
    m_nameEdit->setText(DecoderItems::nameText(source.name()));
    // This fires onDeviceTypeChange, which composes streams from fields that are not yet filled.
    // Each later setter that recomposes is overridden by the stream texts set last.
    m_typeCombo->setCurrentIndex(source.type());
    m_addrEdit->setText(DecoderItems::nameText(source.addr()));
    m_channelSpin->setValue(source.channel());
    m_userEdit->setText(DecoderItems::nameText(source.username()));
    m_passwordEdit->setText(DecoderItems::nameText(source.password()));
    showPort(m_mediaPortSpin, source.mediaport());
    showPort(m_onvifPortSpin, source.onvifport());
    m_socketCombo->setCurrentIndex(source.sockettype());
    // Last, so that composing on the changes above does not replace them.
    m_mainEdit->setText(DecoderItems::nameText(source.mainstreamuri()));
    m_subEdit->setText(DecoderItems::nameText(source.substreamuri()));
    // Only from here on can keepsBoxText keep a camera's original bytes; before this, every text
    // is stored from the field.
    m_hasSource = true;
    // Recorded after all the setters, so these hold what the fields actually show, for example a
    // clamped port. onOkClick compares against them to tell what the operator changed.
    m_shownName = m_nameEdit->text();
    m_shownAddress = m_addrEdit->text();
    m_shownUser = m_userEdit->text();
    m_shownPassword = m_passwordEdit->text();
    m_shownMainStream = m_mainEdit->text();
    m_shownSubStream = m_subEdit->text();
    m_shownMediaPort = m_mediaPortSpin->value();
    m_shownOnvifPort = m_onvifPortSpin->value();
    m_shownTransport = m_socketCombo->currentIndex();
}

QString VideoSourceConfigDialog::mainStreamPattern(int type)
{
    switch (type) {
    case VideoSource::RTSP:
        return QStringLiteral("rtsp://%3:%4@%1:%5/h264/ch%2/main/av_stream");
    case VideoSource::DAHUA:
        return QStringLiteral("rtsp://%3:%4@%1:%5/cam/realmonitor?channel=%2&subtype=0");
    case VideoSource::HUAWEI:
        return QStringLiteral("rtsp://%3:%4@%1:%5/LiveMedia/ch%2/Media1");
    case VideoSource::XIONGMAI:
        return QStringLiteral(
            "rtsp://%1:%5/user=%3&password=%4&channel=%2&stream=0.sdp?real_stream");
    case VideoSource::SUNELL:
        return QStringLiteral("rtsp://%3:%4@%1:%5/snl/live/%2/1");
    case VideoSource::TOPSEE:
        // TOPSEE, SAMSUNG and SONY have no %2, so their addresses do not change with the channel.
        return QStringLiteral("rtsp://%3:%4@%1:%5/mpeg4");
    case VideoSource::SAMSUNG:
        return QStringLiteral("rtsp://%3:%4@%1:%5/profile2/media.smp");
    case VideoSource::SONY:
        return QStringLiteral("rtsp://%3:%4@%1:%5/media/video1");
    default:
        return QString();
    }
}

// SAMSUNG has no case here, so its sub pattern is empty; composeStream then yields an empty string
// and the sub stream field is cleared.
QString VideoSourceConfigDialog::subStreamPattern(int type)
{
    switch (type) {
    case VideoSource::RTSP:
        return QStringLiteral("rtsp://%3:%4@%1:%5/h264/ch%2/sub/av_stream");
    case VideoSource::DAHUA:
        return QStringLiteral("rtsp://%3:%4@%1:%5/cam/realmonitor?channel=%2&subtype=1");
    case VideoSource::HUAWEI:
        return QStringLiteral("rtsp://%3:%4@%1:%5/LiveMedia/ch%2/Media2");
    case VideoSource::XIONGMAI:
        return QStringLiteral(
            "rtsp://%1:%5/user=%3&password=%4&channel=%2&stream=1.sdp?real_stream");
    case VideoSource::SUNELL:
        return QStringLiteral("rtsp://%3:%4@%1:%5/snl/live/%2/2");
    case VideoSource::TOPSEE:
        return QStringLiteral("rtsp://%3:%4@%1:%5/mpeg4cif");
    case VideoSource::SONY:
        return QStringLiteral("rtsp://%3:%4@%1:%5/media/video2");
    default:
        return QString();
    }
}

QString VideoSourceConfigDialog::composeStream(const QString &pattern, const QString &address,
                                               int channel, const QString &user,
                                               const QString &password, int mediaPort)
{
    // One pass over the pattern, so that a "%" in a user name or password is
    // never taken for a placeholder; patterns need not use every one. The
    // credentials are percent-encoded: an "@", ":" or "/" of theirs would
    // otherwise change where the address puts host and path.
    const QString values[] = {
        address, QString::number(channel), QString::fromLatin1(QUrl::toPercentEncoding(user)),
        QString::fromLatin1(QUrl::toPercentEncoding(password)), QString::number(mediaPort)};
    QString out;
    out.reserve(pattern.size() + 64);
    // A "%" followed by anything other than a digit from 1 to 5, such as "%9" or a trailing "%",
    // is copied unchanged; digitValue returns -1 for non-digits.
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const int n = pattern.at(i + 1).digitValue();
            if (n >= 1 && n <= 5) {
                out += values[n - 1];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void VideoSourceConfigDialog::composeStreams()
{
    // The combo index doubles as the enum value the pattern switches on.
    const int type = m_typeCombo->currentIndex();
    const QString mainPattern = mainStreamPattern(type);
    if (mainPattern.isEmpty())
        return; // ONVIF and OTHER: the operator's (or the found camera's) addresses stand
    // Trimmed here as in onOkClick, so the composed address uses the values that will be stored.
    const QString address = m_addrEdit->text().trimmed();
    const QString user = m_userEdit->text().trimmed();
    const QString password = m_passwordEdit->text().trimmed();
    const int channel = m_channelSpin->value();
    const int port = m_mediaPortSpin->value();
    // Replaces any address typed by hand whenever a patterned type recomposes.
    m_mainEdit->setText(composeStream(mainPattern, address, channel, user, password, port));
    m_subEdit->setText(
        composeStream(subStreamPattern(type), address, channel, user, password, port));
}

void VideoSourceConfigDialog::onDeviceTypeChange(int type)
{
    const bool onvif = type == VideoSource::ONVIF;
    const bool rtsp = type == VideoSource::RTSP;
    // Search, the found list, the ONVIF port and the transport are enabled for ONVIF and RTSP
    // only. Only ONVIF disables the stream fields, whose addresses then come from a found camera.
    const bool searchable = onvif || rtsp;
    m_searchButton->setEnabled(searchable);
    m_foundCombo->setEnabled(searchable);
    m_onvifPortSpin->setEnabled(searchable);
    m_socketCombo->setEnabled(searchable);
    m_mainEdit->setEnabled(!onvif);
    m_subEdit->setEnabled(!onvif);
    // Switching to a patterned type overwrites both stream texts; switching to ONVIF or OTHER
    // leaves them as they were.
    composeStreams();
}

void VideoSourceConfigDialog::onFindDevices()
{
    // The whole dialog is disabled while the request runs, so nothing can be edited or searched
    // again. It is re-enabled below whatever the outcome.
    setEnabled(false);
    QByteArray reply;
    const int code = DecoderItems::sendRequest(m_link, ZemMsg::OpGet, ZemMsg::SubCameraSearch,
                                               QByteArray(), &reply);
    if (code == ZemMsg::ResultOk) {
        VideoSourceGroup found;
        // A reply that cannot be parsed counts as no cameras found: the list is emptied and
        // nothing is copied.
        if (!DecoderItems::fromBytes(&found, reply))
            found.Clear();
        // Blocked so that clearing and filling the list do not call onDeviceChange for every item.
        // A single explicit call then copies the first camera. Each item stores its source as
        // serialised bytes under the label address:onvifport.
        QSignalBlocker block(m_foundCombo);
        m_foundCombo->clear();
        for (const VideoSource &source : found.videosources())
            m_foundCombo->addItem(QStringLiteral("%1:%2")
                                      .arg(DecoderItems::nameText(source.addr()))
                                      .arg(source.onvifport()),
                                  DecoderItems::toBytes(source));
        block.unblock();
        if (m_foundCombo->count() > 0)
            onDeviceChange(m_foundCombo->currentIndex());
    }
    setEnabled(true);
    if (code != ZemMsg::ResultOk)
        DecoderItems::showFailureBox(DecoderItems::failureText(code));
}

void VideoSourceConfigDialog::onDeviceChange(int index)
{
    // -1 means the list has no current item.
    if (index < 0)
        return;
    const VideoSource source =
        DecoderItems::sourceFromBytes(m_foundCombo->itemData(index).toByteArray());
    m_nameEdit->setText(DecoderItems::nameText(source.name()));
    m_addrEdit->setText(DecoderItems::nameText(source.addr()));
    // Setting the media port recomposes the streams, and the found camera's own stream texts set
    // below then replace the result. Type, channel and transport are left unchanged. The shown
    // values are not updated, so at OK these texts count as changed unless they match what
    // setVideoSource showed.
    showPort(m_mediaPortSpin, source.mediaport());
    showPort(m_onvifPortSpin, source.onvifport());
    m_userEdit->setText(DecoderItems::nameText(source.username()));
    m_passwordEdit->setText(DecoderItems::nameText(source.password()));
    m_mainEdit->setText(DecoderItems::nameText(source.mainstreamuri()));
    m_subEdit->setText(DecoderItems::nameText(source.substreamuri()));
}

// This slot and the four below do nothing but recompose; their int arguments are unused.
void VideoSourceConfigDialog::onDeviceIpEditFinish()
{
    composeStreams();
}

void VideoSourceConfigDialog::onUserNameEditFinish()
{
    composeStreams();
}

void VideoSourceConfigDialog::onUserPassWordEditFinish()
{
    composeStreams();
}

void VideoSourceConfigDialog::onChanneChange(int)
{
    composeStreams();
}

void VideoSourceConfigDialog::onMediaPortChange(int)
{
    composeStreams();
}

void VideoSourceConfigDialog::onOkClick()
{
    // Checked as they will be stored: trimmed. A restored backup passes the
    // same checks (DecoderItems::checkSource).
    const QString name = m_nameEdit->text().trimmed();
    const QString address = m_addrEdit->text().trimmed();
    // A name left as it was shown goes back in the bytes it came in.
    const std::string keptName =
        m_nameEdit->text() == m_shownName ? m_source.name() : std::string();
    // So do the other texts a box gave in its own encoding.
    DecoderItems::SourceFields fields{name,
                                      keptName,
                                      address,
                                      m_userEdit->text().trimmed(),
                                      m_passwordEdit->text().trimmed(),
                                      m_mainEdit->text().trimmed(),
                                      m_subEdit->text().trimmed()};
    // Each flag is true only for a field that still shows a non-ASCII text from the camera; such a
    // text keeps its original bytes.
    fields.addressKept = keepsBoxText(m_addrEdit, m_shownAddress, m_source.addr());
    fields.userKept = keepsBoxText(m_userEdit, m_shownUser, m_source.username());
    fields.passwordKept = keepsBoxText(m_passwordEdit, m_shownPassword, m_source.password());
    fields.mainStreamKept = keepsBoxText(m_mainEdit, m_shownMainStream, m_source.mainstreamuri());
    fields.subStreamKept = keepsBoxText(m_subEdit, m_shownSubStream, m_source.substreamuri());
    using Fault = DecoderItems::SourceFault;
    const Fault fault = DecoderItems::checkSource(fields);
    // The box holds user name, password and stream addresses as Latin-1; a
    // character it cannot take would make it drop the whole camera.
    QLineEdit *field = nullptr;
    // Every fault maps to the field to focus; None leaves field null and saving goes on.
    switch (fault) {
    case Fault::None:
        break;
    case Fault::NameEmpty:
    case Fault::NameTooLong:
    case Fault::NameControl:
        field = m_nameEdit;
        break;
    case Fault::AddressInvalid:
        field = m_addrEdit;
        break;
    case Fault::UserText:
        field = m_userEdit;
        break;
    case Fault::PasswordText:
        field = m_passwordEdit;
        break;
    case Fault::MainStreamText:
        field = m_mainEdit;
        break;
    case Fault::SubStreamText:
        field = m_subEdit;
        break;
    }
    if (field) {
        // The dialog stays open with the cursor in the faulty field; m_source is not touched.
        showMessageBoxError(DecoderItems::sourceFaultText(fault));
        field->setFocus();
        return;
    }
    // keptName is empty when the name was edited, or when the camera's own name was empty; in both
    // cases the trimmed text is stored.
    if (keptName.empty())
        m_source.set_name(DecoderItems::toUtf8(name));
    // The index is cast to the enum, which relies on the combo order matching it.
    m_source.set_type(VideoSource_E_DeviceType(m_typeCombo->currentIndex()));
    if (!fields.addressKept)
        m_source.set_addr(DecoderItems::toLatin1(address));
    if (!fields.userKept)
        m_source.set_username(DecoderItems::toLatin1(fields.user));
    if (!fields.passwordKept)
        m_source.set_password(DecoderItems::toLatin1(fields.password));
    // A value the field cannot show stays while the field shows what it
    // was given.
    if (m_mediaPortSpin->value() != m_shownMediaPort)
        m_source.set_mediaport(m_mediaPortSpin->value());
    if (m_onvifPortSpin->value() != m_shownOnvifPort)
        m_source.set_onvifport(m_onvifPortSpin->value());
    // Written unconditionally: the read-only field only ever holds the value set by setChannel or
    // setVideoSource.
    m_source.set_channel(m_channelSpin->value());
    // Same rule as the ports: an unchanged index keeps the camera's transport, even one the combo
    // cannot show.
    if (m_socketCombo->currentIndex() != m_shownTransport)
        m_source.set_sockettype(m_socketCombo->currentIndex());
    if (!fields.mainStreamKept)
        m_source.set_mainstreamuri(DecoderItems::toLatin1(fields.mainStream));
    if (!fields.subStreamKept)
        m_source.set_substreamuri(DecoderItems::toLatin1(fields.subStream));
    // The caller reads the result through videoSource().
    accept();
}

bool VideoSourceConfigDialog::keepsBoxText(const QLineEdit *edit, const QString &shown,
                                           const std::string &bytes) const
{
    // Example: stored bytes "admin" are all below 0x80, so this returns false and the text is
    // rewritten with identical bytes. Bytes containing 0xC4, still shown unedited, return true and
    // are kept.
    if (!m_hasSource || edit->text() != shown)
        return false;
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void VideoSourceConfigDialog::onCancleClick()
{
    // m_source is left as setVideoSource gave it, since only onOkClick changes it.
    reject();
}
