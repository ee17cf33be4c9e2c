#pragma once

#include "VideoSourceProto.pb.h"
#include "decoderboxbinding.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class DeviceToHisilicon;
class QTreeWidget;
class QTreeWidgetItem;

// The "视频源管理" tab of the decoder panel: the box's camera groups as a
// two-level tree, read from the box (3/3), edited here, written back (4/3),
// backed up to and restored from a file.
class HisliconVideoSources : public QWidget
{
    Q_OBJECT
public:
    explicit HisliconVideoSources(QWidget *parent = nullptr);

    void setDevice(DeviceToHisilicon *link);
    // Reads the box's list into the tree (no mask, no message); true when
    // the box answered with a list that could be read and the tab still
    // shows that box. A read that fails leaves the tree as it was.
    bool readSources();
    // Tells the operator, once, that the last read failed (no answer, the
    // box's failure code, or an answer that could not be read); nothing
    // otherwise.
    void tellReadFailure();
    // Empties the tree and forgets that it holds the box's list.
    void clear();

    QTreeWidget *videoSourceTree() const { return m_sourceTree; }
    const QList<int> &channelList() const { return m_channels; }

public slots:
    void onAddGroup();
    void onAddVideoSource();
    void onDelVideoSource();
    void onPushVideoSourceConfig();
    void onPopVideoSourceConfig();
    void onVideoManageUpdate();
    void onVideoManageSave();
    void openEdit(QTreeWidgetItem *item, int column);

signals:
    // What the video wall's own source list shows now: the box's groups
    // each time a read succeeds.
    void wallSourcesChanged(const com::zem::protobuf::VideoSourceGroupManage &groups);
    // The groups just read from the box.
    void groupsRead(const com::zem::protobuf::VideoSourceGroupManage &groups);

private:
    // The message that refuses a list too large for one request to the box.
    static QString tooLargeText();

    enum class BackupWrite { Ok, OpenFailed, WriteFailed };
    // Replaces the file at path with bytes, owner-only; on any failure the
    // file that was there stays as it was.
    static BackupWrite writeBackup(const QString &path, const QByteArray &bytes);

    // Whether the tree, sent as it stands, fits one request to the box.
    bool treeFitsOneRequest() const;

    DecoderBoxBinding m_box;
    QTreeWidget *m_sourceTree = nullptr;
    QList<int> m_channels;
    // The tree holds what this box last reported (saving is refused
    // otherwise: it would replace the box's list with another one's, or one
    // the box no longer has).
    bool m_sourcesRead = false;
    // How the last read failed and is still to be told (1: nothing to tell).
    int m_readCode = 1;
};
