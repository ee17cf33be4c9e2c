#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// The console's in-memory model of the matrix: the card map (one JSON object
// per port index, slot x 4 + port, with an "in-card" and an "out-card" half)
// and the route map (output index -> input index; below 0 = closed: -1 from
// close actions, -2 from the device's "Closed." report for one output).
// Widget-free; the central window owns it and forwards to it. Every change
// of the route map, whoever made it, is announced by routesChanged(), so the
// views that show routes follow one source.
class CardRouteModel : public QObject
{
    Q_OBJECT
public:
    explicit CardRouteModel(QObject *parent = nullptr) : QObject(parent) {}

    static constexpr const char *FileName = "data/CardConfig.dat";

    // Card type of port (0-3) of a slot whose letter is letter, for the input
    // or output half; mixed cards give their second kind on ports 2 and 3.
    static int cardTypeForLetter(QChar letter, int port, bool input);

    // No model has more than 256 ports a side: port indexes are 0 to 255.
    static constexpr int PortIndexLimit = 256;
    // The port index a card file's "id" names, or -1 when it names none
    // (absent, not a number, not whole, negative or beyond the limit).
    static int portIndexOf(const QJsonValue &id);

    QJsonObject cardInfo(int id) const;
    // Stores the object (ignored for id < 0) and writes the card file.
    bool setCardInfo(int id, const QJsonObject &card);
    bool hasCard(int id) const { return m_cards.contains(id); }
    int cardCount() const { return m_cards.size(); }
    // The card writer for one setting: sets key to value in one half
    // ("in-card" or "out-card") of port id's card as this model holds it at
    // the call (never a copy the caller read earlier, which another page may
    // have changed since), keeps every other key of both halves, and writes
    // the card file as setCardInfo does. Returns false for id < 0 (nothing
    // stored) or when the file could not be written (the value is kept).
    bool setCardValue(int id, const QString &half, const QString &key, const QJsonValue &value);
    QList<int> cardIds() const { return m_cards.keys(); }

    int routeOf(int output) const { return m_routes.value(output, -1); }
    void setRoute(int output, int input);
    // Holds routesChanged() back while it lives: a change of many routes
    // (a status list, a chunk of outputs, all outputs) is announced once, at
    // the end of the outermost batch, and only when a route changed.
    class RouteBatch
    {
    public:
        explicit RouteBatch(CardRouteModel &model) : m_model(model) { ++m_model.m_batchDepth; }
        ~RouteBatch();
        RouteBatch(const RouteBatch &) = delete;
        RouteBatch &operator=(const RouteBatch &) = delete;

    private:
        CardRouteModel &m_model;
    };
    QList<int> outputsOfInput(int input) const;
    QList<int> routedOutputs() const { return m_routes.keys(); }
    void clearRoutes();

    // Number of preview output slots ("e" in the output letter list).
    static int previewCardCount(const QString &outLetters);

    // Bulk change on the outputs that already have a route entry; input and
    // output are 1-based. Mode 0 one route, 1 all closed, 2 one input to all,
    // 3 all through. Returns false for an unknown mode.
    bool updateRoutes(int mode, int input, int output);

    // Rebuilds the card map from the file and the letter lists. A file that
    // cannot be parsed is kept beside as "<name>.bad" and the map starts from
    // the letter lists; an entry whose "id" names no port is skipped (logged).
    void load(const QString &inLetters, const QString &outLetters);
    // Writes {"card-list": [...]} atomically; false when it could not.
    bool save() const;

    // True when the last load found a file it could not parse.
    bool loadFoundMalformedFile() const { return m_malformed; }

signals:
    // The route map changed (one route, a bulk update or a clear).
    void routesChanged();

private:
    bool applyBulkUpdate(int mode, int input, int output);
    void announceRoutes();

    QMap<int, QJsonObject> m_cards;
    QMap<int, int> m_routes;
    bool m_malformed = false;
    int m_batchDepth = 0;
    bool m_routesPending = false;
};
