#pragma once

#include "cardroutemodel.h"
#include "devicereplyparser.h"
#include "fcenterwindow.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// The main window's central widget: navigation bar and pages, the card and
// route model, the device reply parser, and the start-up sequence that reads
// the routing and the IP card addresses once the main window is up.
class CenterWindow : public FCenterWindow
{
    Q_OBJECT
public:
    static CenterWindow *getInstance();
    static CenterWindow *existingInstance();
    ~CenterWindow() override;

    // Card map and route map (see CardRouteModel).
    QJsonObject cardInfo(int id) const { return m_model.cardInfo(id); }
    void setCardInfo(int id, const QJsonObject &card) { m_model.setCardInfo(id, card); }
    bool hasCard(int id) const { return m_model.hasCard(id); }
    int cardCount() const { return m_model.cardCount(); }
    int routeOf(int output) const { return m_model.routeOf(output); }
    void setRoute(int output, int input) { m_model.setRoute(output, input); }
    QList<int> outputsOfInput(int input) const { return m_model.outputsOfInput(input); }
    int previewCardCount() const;
    void updateRoutes(int mode, int input, int output);
    void loadCardConfig();
    void saveCardConfig();
    CardRouteModel &model() { return m_model; }

    // Sends the routing-status query without waiting for its reply, then
    // waits Device_Type x 40 ms with events processed (the replies fill the
    // route map meanwhile). A query asked for while one waits is not sent
    // then: one more read follows the running one instead.
    void queryIOStatus();
    // Asks for a status read from the event loop: requests that come before
    // it starts, or while a read runs, are served by one read more at most.
    void requestIOStatus();
    // Status queries sent since the window was made.
    int statusQueryCount() const { return m_statusQueries; }
    void queryIpCardAddress();

    // Runs the start-up sequence (also what the start-up timer runs).
    void runStartupSequence();
    bool startupDone() const { return m_startupDone; }

public slots:
    void slotNavgationClicked(QString ObjectName);
    void initSubSystem();
    void clientReceived(QString recvStr);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    explicit CenterWindow(QWidget *parent = nullptr);
    void initNavigation();
    void refreshScreens();
    // Sets one key of a port's "in-card" or "out-card" half and stores it.
    void storeCardValue(int id, const QString &half, const QString &key, const QJsonValue &value);

    static CenterWindow *s_instance;

    int m_startupTimerId = 0;
    CardRouteModel m_model;
    DeviceReplyParser m_parser;
    bool m_queryingStatus = false;
    bool m_statusRequeued = false;
    bool m_statusScheduled = false;
    int m_statusQueries = 0;
    bool m_startupDone = false;
};
