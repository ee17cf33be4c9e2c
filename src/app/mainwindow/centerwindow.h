#pragma once

#include "fcenterwindow.h"
#include "matrixsession.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>

// The main window's central widget: navigation bar and pages, and the
// start-up sequence that reads the routing and the IP card addresses once the
// main window is up. It makes the console's MatrixSession, which owns the
// card and route model, the reply parser and the queries; the accessors below
// forward to it.
class CenterWindow : public FCenterWindow
{
    Q_OBJECT
public:
    // A page that a library above this one (settings) puts into an
    // administrator's navigation bar. The app's own pages are the Switch page
    // (position 0, start-up step 0) and the port-switching page (position 5,
    // start-up step 5); the previews start after every step.
    struct HostedPage {
        int position = 0;    // place in the navigation bar
        int startupStep = 0; // place in the start-up sequence
        const char *title = nullptr; // source text, translated in this class's context
        QString objectName;
        std::function<QWidget *()> page;  // the page, made on first use
        std::function<void()> startup;    // what the start-up sequence runs for it
        std::function<void()> shown;      // what choosing it in the bar runs
    };
    // Adds the page, or replaces the one of the same object name; for windows
    // made afterwards.
    static void hostPage(const HostedPage &page);
    // A page made by Page::getInstance() whose start-up step is
    // initConfig(false) and whose choosing runs initConfig(true).
    template <class Page>
    static HostedPage configuredPage(int position, int startupStep, const char *title,
                                     const QString &objectName)
    {
        return {position,
                startupStep,
                title,
                objectName,
                [] { return Page::getInstance(); },
                [] { Page::getInstance()->initConfig(false); },
                [] { Page::getInstance()->initConfig(true); }};
    }

    static CenterWindow *getInstance();
    static CenterWindow *existingInstance();
    ~CenterWindow() override;

    // The start-up's wait after the routing-status query (1000 ms); suites
    // that start many windows against a local simulator shorten it.
    static int startupSettleMs();
    static void setStartupSettleMs(int ms);

    MatrixSession *session() const { return m_session; }

    // Card map and route map (see CardRouteModel), kept by the session.
    QJsonObject cardInfo(int id) const { return m_session->cardInfo(id); }
    void setCardInfo(int id, const QJsonObject &card) { m_session->setCardInfo(id, card); }
    // Sets one key of one card half (see CardRouteModel::setCardValue).
    bool setCardValue(int id, const QString &half, const QString &key, const QJsonValue &value)
    {
        return m_session->setCardValue(id, half, key, value);
    }
    bool hasCard(int id) const { return m_session->model().hasCard(id); }
    int cardCount() const { return m_session->model().cardCount(); }
    int routeOf(int output) const { return m_session->model().routeOf(output); }
    void setRoute(int output, int input) { m_session->model().setRoute(output, input); }
    QList<int> outputsOfInput(int input) const { return m_session->model().outputsOfInput(input); }
    int previewCardCount() const;
    void updateRoutes(int mode, int input, int output);
    void loadCardConfig() { m_session->loadCards(); }
    void saveCardConfig() { m_session->saveCards(); }
    CardRouteModel &model() { return m_session->model(); }

    // The session's queries (see MatrixSession).
    bool queryIOStatus() { return m_session->queryIOStatus(); }
    void requestIOStatus() { m_session->requestIOStatus(); }
    // Status queries sent since the window was made.
    int statusQueryCount() const { return m_session->statusQueryCount(); }
    void queryIpCardAddress() { m_session->queryIpCardAddress(); }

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
    // The administrator's pages, the app's own and the hosted ones.
    static QList<HostedPage> adminPages();

    static CenterWindow *s_instance;
    static int s_startupSettleMs;

    int m_startupTimerId = 0;
    MatrixSession *m_session = nullptr;
    bool m_startupDone = false;
};
