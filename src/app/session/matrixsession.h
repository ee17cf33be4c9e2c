#pragma once

#include "cardroutemodel.h"
#include "devicereplyparser.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>

class QTimer;

// The console's session with the matrix, free of widgets: it owns the card
// and route model, reads every line the matrix sends (DeviceReplyParser),
// runs the start-up queries (the routing status and the IP card addresses)
// and is the one way routes are switched. Views do not refresh themselves
// after a change: they follow routesChanged() and cardChanged(), whoever
// made the change (this console, the device's reports, another page).
//
// The central window makes one session and forwards its card and route
// accessors to it; instance() reaches the session of the running console.
class MatrixSession : public QObject
{
    Q_OBJECT
public:
    explicit MatrixSession(QObject *parent = nullptr);
    ~MatrixSession() override;

    // The session of the running console, or null before the central window
    // made it and after it went.
    static MatrixSession *instance();

    CardRouteModel &model() { return m_model; }
    const CardRouteModel &model() const { return m_model; }

    // Card map (see CardRouteModel); setCardInfo and setCardValue announce
    // the port through cardChanged().
    QJsonObject cardInfo(int id) const { return m_model.cardInfo(id); }
    void setCardInfo(int id, const QJsonObject &card);
    // The card writer for one setting (CardRouteModel::setCardValue): merges
    // key into the half of port id's card as it stands now and saves.
    bool setCardValue(int id, const QString &half, const QString &key, const QJsonValue &value);
    void loadCards();
    void saveCards();

    // Sends command, which sets key of the half ("in-card", "out-card") of
    // port id's card to value, without waiting for its answer (a picture
    // value, a subtitle), and once it is written stores the value
    // (setCardValue). The matrix may still refuse it (CCHelper::
    // commandRefused): the stored value then goes back to what the matrix
    // holds, the last value of that setting it did not refuse (cardChanged
    // tells the pages), and the refusal is told with the others
    // (commandsRefused), without a re-read of the routing, which a card value
    // does not touch. A value counts as taken once its answer's wait
    // (CCHelper::replyWaitMs) has passed without a refusal. Returns whether
    // the command was written (nothing is stored otherwise).
    bool sendCardValue(int id, const QString &half, const QString &key, const QJsonValue &value,
                       const QString &command);
    // Card values sent to port id (any port: -1) that the matrix may still
    // refuse.
    int unsettledCardValues(int id = -1);

    // --- Switching -------------------------------------------------------
    // One rule for every view: a route is recorded once its command was
    // written to the link (the device's reports then correct it), and a
    // command that could not be written records nothing.
    enum class Pacing {
        None,          // commands follow each other at once
        AfterEachChunk // chunkPauseMs() of event processing after every command, the last included
    };
    static constexpr int MaxOutputsPerCommand = 32;
    // Pause that follows each command of a paced action (2000 ms).
    static int chunkPauseMs();
    static void setChunkPauseMs(int ms);

    // Routes input (0-based) to the outputs (0-based) with "SwitchIO",
    // at most MaxOutputsPerCommand outputs a command, in list order. Stops at
    // the first command that was not written. Returns how many outputs, from
    // the front of the list, had their command written (all of them: done).
    int switchIO(int input, const QList<int> &outputs, Pacing pacing = Pacing::None);
    // Closes the outputs with "CloseOut", chunked and paced as switchIO.
    int closeOutputs(const QList<int> &outputs, Pacing pacing = Pacing::None);
    // Sends "CloseAll"; once written, every output of the model (0 to
    // Device_Type - 1) is closed.
    bool closeAll();
    // Sends "SwitchAll" for input (0-based); once written, every output of
    // the model shows input.
    bool switchAll(int input);

    // --- Start-up queries --------------------------------------------------
    // Sends the routing-status query without waiting for its reply; the
    // replies, read whenever they come, fill the route map. The read then
    // counts as under way for statusWaitMs() (Device_Type x 40 ms), measured
    // by a timer: nothing here runs an event loop of its own, so a drag or
    // any other gesture under way is never nested in the read. A query asked
    // for while one is under way is not sent then: one more read follows
    // once that one's time is over. Returns whether the query was written
    // (false: the link is down or busy, or a read is under way).
    bool queryIOStatus();
    static int statusWaitMs();
    // Asks for a status read from the event loop once no other wait runs
    // (ModalWait::whenNoWait): requests that come before it starts, or while
    // a read is under way, are served by one read more at most; a request
    // made while a command waits is served after that command. A batch of
    // lines that reports recalls or reopened outputs asks for one, so does
    // the matrix refusing a command (CCHelper::commandRefused) other than a
    // card value (sendCardValue), and so does the link coming back
    // (clientConnected). A batch holding a report of doubtful number
    // (DeviceReplyParser::Hooks::routesInDoubt) asks for one too, unless it
    // came while a read asked for by such a report was under way: a matrix
    // whose status lines themselves read as doubtful costs one read more,
    // not reads without end.
    void requestIOStatus();
    int statusQueryCount() const { return m_statusQueries; }
    // Reads the addresses of the IP input cards ("f") and of the preview
    // output cards ("e") into the card map. The status and address reads
    // skip a link that is down, without a message; when the link comes back
    // the routing is read again, and so are the addresses if a read of them
    // was skipped or cut short.
    void queryIpCardAddress();
    bool addressesMissed() const { return m_addressesMissed; }

    // Reads one line from the matrix (what the link's clientReceived brings).
    // Lines are read in arrival order, in slices of at most lineSliceMs() of
    // work: a line that comes when the slice is used up waits until the
    // event loop has served input and timers, so that a burst of reports
    // does not freeze the window. Lines are read at once while the slice
    // lasts.
    // The lines read until the event loop has its turn with none left
    // waiting form a batch (the lines of one read of the link, or a whole
    // burst that comes faster than it is read): routes are applied line by
    // line, but the scene recalls of a batch store the last one once, and its
    // recalls and reopened outputs ask for one re-read of the routing.
    void handleLine(const QString &line);
    static int lineSliceMs() { return 20; }
    // Lines received and not read yet.
    int pendingLines() const { return m_lines.size(); }
    // Batches of lines read since the session was made.
    int readBatches() const { return m_batches; }
    // Stores scene as the current one after the console itself recalled it
    // (the scene panel). The recall's reply is read in the batch still open,
    // and the scene it names is not stored over this one.
    void storeOwnRecall(int scene);

    // Tells the parser whether the scene panel is recalling a scene.
    void setRecallPendingHook(std::function<bool()> hook) { m_recallPending = std::move(hook); }

signals:
    // The route map changed (one route, a bulk update, a clear).
    void routesChanged();
    // The stored card of port id changed.
    void cardChanged(int id);
    // During a scene recall the matrix reported input -> output (1-based) on
    // a preview output.
    void previewSourceReported(int input, int output);
    // The matrix refused commands that no longer waited for their answer
    // (a switch, a close, a card value): told once for all the refusals that
    // came before the routing re-read they asked for went out (card values
    // ask for none: once no other wait runs), in the order refused.
    void commandsRefused(const QStringList &commands);
    // Commands sent without waiting that the matrix never answered.
    void commandsUnanswered(const QStringList &commands);

private:
    // Whether the link is up for a background read (the link's own check,
    // without its "not connected" box).
    bool linkReady();
    // The reads of queryIpCardAddress; false when the link went down (or the
    // session went) before they were done.
    bool readIpCardAddresses();
    // Asks for a read of the card addresses from the event loop when one was
    // skipped or cut short.
    void rereadMissedAddresses();
    static QString statusCommand();
    void statusWaitOver();
    void statusReadEnded();
    void noteRefusal(const QString &command, const QString &line);
    // Tells the refusals not told yet from the event loop.
    void tellRefusals();
    // A read of the routing for a report of doubtful number (see requestIOStatus).
    void rereadForDoubt();

    // A card value sent without waiting whose refusal may still come.
    struct SentCardValue
    {
        QString command;
        QJsonValue value;
        qint64 sentAt = 0;
        quint64 serial = 0;
    };
    // One setting (a key of a port's card half) with values sent: held is
    // what the matrix holds without them, sent the values in the order
    // written. The setting's value is the last of them.
    struct CardSetting
    {
        int id = -1;
        QString half;
        QString key;
        QJsonValue held;
        QList<SentCardValue> sent;
    };
    // Values whose wait has passed count as taken.
    void settleCardValues();
    // The setting of a refused card value takes it back; false when command
    // is no card value that may still be refused.
    bool takeCardRefusal(const QString &command);
    void readLines();
    void nextSlice();
    void endBatch();
    int sendChunked(const QString &key, int input, const QList<int> &outputs, Pacing pacing);

    static MatrixSession *s_instance;

    CardRouteModel m_model;
    DeviceReplyParser m_parser;
    std::function<bool()> m_recallPending;
    QQueue<QString> m_lines;        // received, not read yet
    QElapsedTimer m_sliceClock;     // work done since the event loop last ran
    QTimer *m_sliceTimer = nullptr; // fires once the event loop runs again
    bool m_readingLines = false;
    int m_batches = 0;
    int m_batchLines = 0;            // lines read in the batch being read
    int m_batchScene = 0;            // last scene recalled in the batch being read
    bool m_batchWantsStatus = false; // the batch asks for a re-read of the routing
    bool m_ownRecall = false;        // the console recalled a scene during the batch
    bool m_readingAddresses = false;
    bool m_addressesMissed = false; // a read of the card addresses was skipped
    bool m_addressesScheduled = false;
    QTimer *m_statusWait = nullptr; // runs while a status read's replies are awaited
    bool m_statusRequeued = false;
    bool m_statusScheduled = false;
    int m_statusQueries = 0;
    QStringList m_refused; // refused commands not told yet
    bool m_tellScheduled = false;
    bool m_batchDoubt = false;         // the batch holds a report of doubtful number
    bool m_doubtAsked = false;         // such a report asked for a read not sent yet
    bool m_readForDoubt = false;       // the read under way was asked for by one
    QList<CardSetting> m_cardSettings; // card values that may still be refused
    QElapsedTimer m_cardClock;
    quint64 m_cardSerial = 0;
};
