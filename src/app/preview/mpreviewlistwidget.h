#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

class CardRouteModel;
class PreviewControlWidget;
class QHBoxLayout;
class QPushButton;

// The strip of preview tiles below the Switch page's output screens: one tile
// per preview player, in ascending order of the preview output ports. Each
// tile stays bound to its preview port: a drop on it switches that port, and
// a switch report for that port relabels it, wherever it stands on the strip.
// Given the route model, every tile names and drags the input the route map
// gives its port, whatever changed the map.
class MPreviewListWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TilesPerPage = 4;

    explicit MPreviewListWidget(QWidget *parent = nullptr);

    // Adds the tile of a preview player: its video widget (the tile takes
    // it), the input now routed to its port (0-based, below 0 none) and the
    // preview output port itself (0-based). A port that has a tile already
    // gets no second one.
    void addPreview(QWidget *videoWidget, int input, int port);

    // Makes the tiles follow the route map: each shows the input the map
    // routes to its port, now and after every change; a drop that reached
    // the matrix is recorded there. Null stops following.
    void setRouteModel(CardRouteModel *model);
    CardRouteModel *routeModel() const;

    // A switch report: input now feeds output (both 1-based). Relabels the
    // tile of that output, when the output is a preview port with a tile.
    void setPreviewSource(int input, int output);
    // "切换所有": every tile shows input (0-based).
    void setAllPreviewSource(int input);

    // Shows or hides the tiles of a page (4 per page); strips of 4 tiles or
    // fewer have a single page and ignore it.
    void showPage(int page, bool visible);

    // The name of an input as the tiles show it: the input card's "name", or
    // its card-type name and 1-based number; "无" for no input.
    static QString inputLabelText(int input);

    const QList<PreviewControlWidget *> &tiles() const { return m_tiles; }
    PreviewControlWidget *tileForPort(int port) const;
    // The inputs of the tiles as added, in strip order.
    const QList<int> &inputs() const { return m_inputs; }
    QWidget *videoWidgetOfPort(int port) const { return m_videoWidgets.value(port); }
    int currentPage() const { return m_currentPage; }
    // Ports of all preview slots (4 per preview card) when a page was last shown.
    int previewSlotPorts() const { return m_previewSlotPorts; }
    QPushButton *pageDownButton() const { return m_pageDownBtn; }
    QPushButton *pageUpButton() const { return m_pageUpBtn; }

public slots:
    // A port dropped on a tile: switches that input to the tile's preview port.
    void onSwicthPreview(int inCardIndex);
    void onPageDownClick();
    void onPageUpClick();
    // Relabels every tile from the route map.
    void syncWithRoutes();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int pageCount() const;

    QPointer<CardRouteModel> m_model;
    QList<int> m_inputs;
    QMap<int, QPointer<QWidget>> m_videoWidgets; // preview port -> the player's widget
    QList<PreviewControlWidget *> m_tiles;
    QHBoxLayout *m_layout = nullptr;
    QPushButton *m_pageDownBtn = nullptr;
    QPushButton *m_pageUpBtn = nullptr;
    int m_currentPage = 0;
    int m_previewSlotPorts = 0;
};
