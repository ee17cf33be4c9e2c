#pragma once

#include <QJsonObject>
#include <QWidget>

class QLabel;
class MInputTreeList;

// A titled panel holding one port list.
class MInputListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MInputListWidget(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setCardData(int index, const QJsonObject &obj, int side, bool update, int backupPort = -1);
    // The list's current port index; -1 while no port has been current.
    int currentIndex() const;
    MInputTreeList *treeList() const { return m_tree; }

signals:
    void signalSelectCardIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_headLabel = nullptr;
    MInputTreeList *m_tree = nullptr;
};
