#pragma once

#include "DecoderProto.pb.h"
#include "VideoSourceProto.pb.h"
#include "decoderboxbinding.h"
#include "fcloudbutton.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include "devicetohisilicon.h"
class QButtonGroup;
class QGridLayout;
class QTreeWidget;
class ScreenIpWidget;

namespace Ui {
class DecoderConfigWidget;
}

// The video wall of one decoder channel: the box's cameras in a tree, a
// pan/tilt pad for the selected camera, four view modes (1, 2, 4 or 9
// pictures) and the grid of tiles the cameras are dropped onto. Layouts are
// read from the box on refresh and stored or applied on request.
class DecoderConfigWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CellCount = 16;
    static constexpr int ViewModeCount = 4;
    static constexpr int PanTiltStop = 100;

    explicit DecoderConfigWidget(QWidget *parent = nullptr);
    ~DecoderConfigWidget() override;

    void setDevice(DeviceToHisilicon *link);
    DeviceToHisilicon *device() const { return m_box.link(); }
    // Another port is another channel: what was read for the old one goes.
    void setCardIndex(int index);
    int cardIndex() const { return m_box.port(); }
    // The decoder channel the requests name: the port index modulo 2.
    int channel() const { return m_box.port() & 1; }

    void fillSourceTree(const com::zem::protobuf::VideoSourceGroupManage &groups);
    // Forgets everything read from a box: source tree, stored layouts, the
    // applied mode, the checked mode and the tiles.
    void clearBoxData();
    void refreshVideoWall(int mode);
    void sendPtzCommand(int action);

    // Rows and columns of a view mode (0 x 0 for an unknown one).
    static QSize gridOf(int mode);
    // Pan/tilt action sent when a part of the pad is pressed.
    static int pressAction(int part);

    // Read access for the panel and for tests.
    QTreeWidget *sourceTree() const;
    fCloudButton *ptzPad() const { return m_ptzPad; }
    QButtonGroup *viewModeGroup() const { return m_viewModeGroup; }
    const QList<ScreenIpWidget *> &cells() const { return m_cells; }
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    int storedLayoutCount() const { return m_decoders.size(); }
    com::zem::protobuf::Decoder storedLayout(int mode) const;
    // The stored layout of mode, or the applied view mode, has not been read
    // from the box shown since it was connected, or its last read failed in
    // any way: storing or applying it would put what the page made up in
    // place of what the box holds, so both wait for a read that succeeds.
    bool layoutUnread(int mode) const;
    bool viewModeUnread() const { return !m_viewModeRead; }
    com::zem::protobuf::DecoderApply appliedViewMode() const { return m_apply; }

    // The refresh without its mask and its box: reads the camera list, the
    // stored layouts and the applied mode. False when something could not
    // be read; tellReadFailure says what, once.
    bool readWall();
    void tellReadFailure();

public slots:
    void on_pushButtonOk_clicked();
    void on_pushButtonRefrush_clicked();
    void onScreenWidget_dropped();
    void onChangedView(int id, bool checked);
    void onCloudPress(fCloudButton::ButtonType type);
    void onCloudRelease(fCloudButton::ButtonType type);
    void onUseView();

private:
    static QString unreadableLayoutText();
    // True when a view mode is checked; otherwise says so.
    bool checkedModeOrSay();
    // Reads the stored layout of every view mode into layouts; read[m] is
    // set where the box answered for m with a layout that could be read.
    // failure gets the text telling the first read that failed. False when
    // the page moved on.
    bool readLayouts(const DecoderBoxBinding::Ticket &ticket,
                     QList<com::zem::protobuf::Decoder> *layouts, QList<bool> *read,
                     QString *failure);

    Ui::DecoderConfigWidget *ui = nullptr;
    QList<ScreenIpWidget *> m_cells;
    QList<com::zem::protobuf::Decoder> m_decoders;
    // Per view mode: its layout was read from the box shown (an entry of
    // m_decoders without this is what the page showed before, kept only
    // for the eye).
    QList<bool> m_layoutRead;
    com::zem::protobuf::DecoderApply m_apply;
    bool m_viewModeRead = false;
    // What the last read could not read, still to be told (empty: nothing).
    QString m_readFailure;
    // The link whose box the page shows (null while it shows none): a
    // refresh of the same box keeps what is shown until its reads succeed.
    QPointer<DeviceToHisilicon> m_shownBox;
    QButtonGroup *m_viewModeGroup = nullptr;
    int m_rows = 0;
    int m_cols = 0;
    fCloudButton *m_ptzPad = nullptr;
    QGridLayout *m_wallLayout = nullptr;
    DecoderBoxBinding m_box;
};
