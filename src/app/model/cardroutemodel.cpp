/*
 * Holds the matrix's card map and route map and keeps the card file in step with the cards. load
 * rebuilds the cards from the JSON file and zeroes every stored card_type, then sets the types
 * from the slot letter lists, four ports per slot. Each card setter writes the whole file back
 * through save. Routes change through setRoute, clearRoutes and updateRoutes, which emit
 * routesChanged only when the map really changed. A live RouteBatch defers that signal until its
 * outermost instance ends.
 */
#include "cardroutemodel.h"

#include "credentials.h"
#include "publicclass.h"
#include "settingswrite.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcCards, "orvix.cards")

int CardRouteModel::cardTypeForLetter(QChar letter, int port, bool input)
{
    using P = PublicClass;
    // An unknown letter gives eCARD_TYPE_NONE. 'f' names a card only on the input side, and 'e'
    // only on the output side.
    int type = P::eCARD_TYPE_NONE;
    switch (letter.toLatin1()) {
    case 'a': type = input ? P::eCARD_TYPE_HDMI_I : P::eCARD_TYPE_HDMI_O; break;
    case 'b': type = input ? P::eCARD_TYPE_DVI_I : P::eCARD_TYPE_DVI_O; break;
    case 'c': type = input ? P::eCARD_TYPE_SDI_I : P::eCARD_TYPE_SDI_O; break;
    case 'd': type = input ? P::eCARD_TYPE_AV_I : P::eCARD_TYPE_AV_O; break;
    case 'i': type = input ? P::eCARD_TYPE_HDMI_SDI_2HDMI_I : P::eCARD_TYPE_HDMI_SDI_2HDMI_O; break;
    case 'j': type = input ? P::eCARD_TYPE_VGA_I : P::eCARD_TYPE_VGA_O; break;
    case 'k': type = input ? P::eCARD_TYPE_HDMI_VGA_2HDMI_I : P::eCARD_TYPE_HDMI_VGA_2HDMI_O; break;
    case 'l': type = input ? P::eCARD_TYPE_HDBT_I : P::eCARD_TYPE_HDBT_O; break;
    case 't': type = input ? P::eCARD_TYPE_HDBT_C_I : P::eCARD_TYPE_HDBT_C_O; break;
    case 'm': type = input ? P::eCARD_TYPE_Fiber_I : P::eCARD_TYPE_Fiber_O; break;
    case 'z':
    case '0': type = input ? P::eCARD_TYPE_4K_HDMI_I : P::eCARD_TYPE_4K_HDMI_O; break;
    case '1': type = input ? P::eCARD_TYPE_4K_Fiber_I : P::eCARD_TYPE_4K_Fiber_O; break;
    case '3':
    case 'v': type = input ? P::eCARD_TYPE_4K_HDBT_I : P::eCARD_TYPE_4K_HDBT_O; break;
    case 'f': type = input ? P::eCARD_TYPE_IP_I : P::eCARD_TYPE_NONE; break;
    case 'e': type = input ? P::eCARD_TYPE_NONE : P::eCARD_TYPE_Preview_O; break;
    case 'r': type = input ? P::eCARD_TYPE_DVI_C_I : P::eCARD_TYPE_DVI_C_O; break;
    default: break;
    }
    // Ports 2 and 3 of a mixed card report its second kind. For example, letter 'i' on input port
    // 3 gives eCARD_TYPE_HDMI_SDI_2SDI_I, but on port 1 it gives eCARD_TYPE_HDMI_SDI_2HDMI_I.
    if (port >= 2) {
        switch (type) {
        case P::eCARD_TYPE_HDMI_SDI_2HDMI_I: return P::eCARD_TYPE_HDMI_SDI_2SDI_I;
        case P::eCARD_TYPE_HDMI_VGA_2HDMI_I: return P::eCARD_TYPE_HDMI_VGA_2VGA_I;
        case P::eCARD_TYPE_HDMI_SDI_2HDMI_O: return P::eCARD_TYPE_HDMI_SDI_2SDI_O;
        case P::eCARD_TYPE_HDMI_VGA_2HDMI_O: return P::eCARD_TYPE_HDMI_VGA_2VGA_O;
        default: break;
        }
    }
    return type;
}

int CardRouteModel::portIndexOf(const QJsonValue &id)
{
    if (!id.isDouble())
        return -1;
    const double number = id.toDouble();
    // The negated range test also rejects NaN. For example, 3.0 gives 3, while 3.5, -1 and 256
    // give -1.
    if (!(number >= 0 && number < PortIndexLimit) || number != std::floor(number))
        return -1;
    return int(number);
}

QJsonObject CardRouteModel::cardInfo(int id) const
{
    // An unknown id gives an empty object.
    return m_cards.value(id);
}

bool CardRouteModel::setCardInfo(int id, const QJsonObject &card)
{
    if (id < 0)
        return false;
    m_cards.insert(id, card);
    // Written at once, so a crash loses no setting made since start-up.
    return save();
}

bool CardRouteModel::setCardValue(int id, const QString &half, const QString &key,
                                  const QJsonValue &value)
{
    if (id < 0)
        return false;
    // Starts from the card as stored now, so the other keys of both halves survive; an unknown id
    // starts from an empty card.
    QJsonObject card = m_cards.value(id);
    QJsonObject part = card.value(half).toObject();
    part.insert(key, value);
    card.insert(half, part);
    return setCardInfo(id, card);
}

void CardRouteModel::setRoute(int output, int input)
{
    if (output < 0)
        return;
    const auto it = m_routes.constFind(output);
    // Setting a route to the input it already has emits nothing.
    if (it != m_routes.cend() && it.value() == input)
        return;
    m_routes.insert(output, input);
    announceRoutes();
}

void CardRouteModel::announceRoutes()
{
    // Inside a batch the change is only remembered, and RouteBatch's destructor emits it.
    if (m_batchDepth > 0)
        m_routesPending = true;
    else
        emit routesChanged();
}

CardRouteModel::RouteBatch::~RouteBatch()
{
    // Only the outermost batch, when the depth is back to 0, emits, and it emits once however many
    // routes changed; inner batches just lower the depth.
    if (--m_model.m_batchDepth == 0 && m_model.m_routesPending) {
        m_model.m_routesPending = false;
        emit m_model.routesChanged();
    }
}

void CardRouteModel::clearRoutes()
{
    // An already empty map emits nothing.
    if (m_routes.isEmpty())
        return;
    m_routes.clear();
    announceRoutes();
}

QList<int> CardRouteModel::outputsOfInput(int input) const
{
    QList<int> outputs;
    // Scans every route; the outputs come in ascending order because QMap is sorted by key.
    for (auto it = m_routes.cbegin(); it != m_routes.cend(); ++it)
        if (it.value() == input)
            outputs.append(it.key());
    return outputs;
}

int CardRouteModel::previewCardCount(const QString &outLetters)
{
    return outLetters.count(QLatin1Char('e'));
}

bool CardRouteModel::updateRoutes(int mode, int input, int output)
{
    // The whole map is compared after the update, so a bulk change that only rewrites the same
    // values emits nothing, and neither does an unknown mode.
    const QMap<int, int> before = m_routes;
    const bool known = applyBulkUpdate(mode, input, output);
    if (m_routes != before)
        announceRoutes();
    return known;
}

bool CardRouteModel::applyBulkUpdate(int mode, int input, int output)
{
    switch (mode) {
    // Mode 0 touches only an existing entry. For example, output 5 and input 2 set entry 4 to 1;
    // an output without an entry is ignored, not added.
    case 0:
        if (output >= 1 && m_routes.contains(output - 1))
            m_routes[output - 1] = input - 1;
        return true;
    // Modes 1 to 3 rewrite only the outputs already in the map and never add entries.
    case 1:
        for (auto it = m_routes.begin(); it != m_routes.end(); ++it)
            it.value() = -1;
        return true;
    case 2:
        for (auto it = m_routes.begin(); it != m_routes.end(); ++it)
            it.value() = input - 1;
        return true;
    case 3:
        // Each output is routed to the input with its own index.
        for (auto it = m_routes.begin(); it != m_routes.end(); ++it)
            it.value() = it.key();
        return true;
    default:
        return false;
    }
}

void CardRouteModel::load(const QString &inLetters, const QString &outLetters)
{
    // The route map is left untouched; only the cards are rebuilt.
    m_cards.clear();
    m_malformed = false;

    QFile file(QString::fromLatin1(FileName));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        file.close();
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        // A parse error or a non-object root leaves the map to start from the letters alone. Any
        // older .bad is removed first, because QFile::copy does not overwrite an existing file.
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            m_malformed = true;
            qCWarning(lcCards) << "card file cannot be read:" << error.errorString()
                               << "- kept as" << QString::fromLatin1(FileName) + ".bad";
            QFile::remove(QString::fromLatin1(FileName) + QStringLiteral(".bad"));
            QFile::copy(QString::fromLatin1(FileName), QString::fromLatin1(FileName) + QStringLiteral(".bad"));
        } else {
            const QJsonArray list = doc.object().value(QStringLiteral("card-list")).toArray();
            for (const QJsonValue &value : list) {
                QJsonObject card = value.toObject();
                const int id = portIndexOf(card.value(QStringLiteral("id")));
                if (id < 0) {
                    // Read as port 0 it would replace that port's whole
                    // record, and the next save would make the loss lasting.
                    qCWarning(lcCards).noquote()
                        << "card entry without a valid port index skipped:"
                        << QString::fromUtf8(QJsonDocument(card).toJson(QJsonDocument::Compact))
                               .left(200);
                    continue;
                }
                QJsonObject in = card.value(QStringLiteral("in-card")).toObject();
                QJsonObject out = card.value(QStringLiteral("out-card")).toObject();
                // Stored types are discarded, so card types come only from the letter lists; a
                // port that no letter covers keeps card_type 0.
                in.insert(QStringLiteral("card_type"), 0);
                out.insert(QStringLiteral("card_type"), 0);
                card.insert(QStringLiteral("in-card"), in);
                card.insert(QStringLiteral("out-card"), out);
                m_cards.insert(id, card);
            }
        }
    }

    // Slot s covers ids s*4 to s*4+3. For example, letter 'a' at index 1 of the input list sets
    // the in-card types of ids 4 to 7 and leaves the out-card half and the other keys as they were
    // loaded.
    auto applyLetters = [this](const QString &letters, bool input) {
        const QString half = input ? QStringLiteral("in-card") : QStringLiteral("out-card");
        for (int s = 0; s < letters.size(); ++s) {
            for (int p = 0; p < 4; ++p) {
                const int id = s * 4 + p;
                QJsonObject card = m_cards.value(id);
                QJsonObject part = card.value(half).toObject();
                part.insert(QStringLiteral("card_type"), cardTypeForLetter(letters.at(s), p, input));
                card.insert(half, part);
                m_cards.insert(id, card);
            }
        }
    };
    applyLetters(inLetters, true);
    applyLetters(outLetters, false);
}

bool CardRouteModel::save() const
{
    QJsonArray list;
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        QJsonObject card = it.value();
        // The map key is written back as "id" and replaces any id field the stored object holds.
        card.insert(QStringLiteral("id"), it.key());
        list.append(card);
    }
    QJsonObject root;
    root.insert(QStringLiteral("card-list"), list);

    const QByteArray bytes = QJsonDocument(root).toJson();
    QString reason;
    // The account's own, like the other files of the data folder.
    const QString path = QString::fromLatin1(FileName);
    // replaceFileContents writes the file with owner-only permissions; on failure the cards in
    // memory stay as they are.
    if (!VortanHelper::replaceFileContents(path, bytes, &reason,
                                           VortanHelper::ownerOnlyPermissionsFor(path))) {
        // The matrix and the page keep the setting; the file does not.
        VortanHelper::reportSettingsWriteFailure(path, reason);
        return false;
    }
    return true;
}
