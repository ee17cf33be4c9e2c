#include "matrixsession.h"

#include "cardcommands.h"
#include "cchelper.h"
#include "helpers.h"
#include "modalwait.h"
#include "publicclass.h"
#include "vortanhelper.h"

#include <QDebug>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <utility>

MatrixSession *MatrixSession::s_instance = nullptr;

MatrixSession::MatrixSession(QObject *parent)
    : QObject(parent),
      m_parser(m_model,
               DeviceReplyParser::Hooks{
                   // Views follow routesChanged(): nothing to refresh by hand.
                   nullptr,
                   // Recalls and reopened outputs are acted on once per
                   // batch of lines (endBatch).
                   [this] { m_batchWantsStatus = true; },
                   [this] { return m_recallPending && m_recallPending(); },
                   [this](int input, int output) { emit previewSourceReported(input, output); },
                   [this](int scene) { m_batchScene = scene; },
                   // So are reports of doubtful number.
                   [this] { m_batchDoubt = true; },
               })
{
    s_instance = this;
    m_cardClock.start();
    // A zero timer runs once the event loop has had its turn: it opens the
    // next slice of line reading.
    m_sliceTimer = new QTimer(this);
    m_sliceTimer->setSingleShot(true);
    m_sliceTimer->setInterval(0);
    connect(m_sliceTimer, &QTimer::timeout, this, &MatrixSession::nextSlice);
    m_statusWait = new QTimer(this);
    m_statusWait->setSingleShot(true);
    connect(m_statusWait, &QTimer::timeout, this, &MatrixSession::statusWaitOver);
    connect(&m_model, &CardRouteModel::routesChanged, this, &MatrixSession::routesChanged);
    CCHelper *link = CCHelper::getInstance();
    // The parser's reports do not hold a waiting command's reply open, and
    // the routing-status read settles what earlier commands still owe.
    DeviceReplyParser::teachLink(link);
    connect(link, &CCHelper::clientReceived, this, &MatrixSession::handleLine);
    // A refused switch or close was recorded when it was written: the
    // routing is read again so that the views show what the matrix does. A
    // refused card value goes back to what the matrix holds.
    connect(link, &CCHelper::commandRefused, this, &MatrixSession::noteRefusal);
    // A command the matrix never answered was found by a status read, whose
    // lines put the routes right; the operator is told which.
    connect(link, &CCHelper::commandsUnanswered, this, &MatrixSession::commandsUnanswered);
    connect(link, &CCHelper::commandsUnanswered, this, &MatrixSession::requestIOStatus);
    connect(link, &CCHelper::statusReadEnded, this, &MatrixSession::statusReadEnded);
    // The link came back (an automatic reconnection, or a new connection):
    // whatever changed meanwhile went unreported, so the routing is read anew.
    connect(link, &CCHelper::clientConnected, this, &MatrixSession::requestIOStatus);
    // Card addresses a read skipped while the link was down are read then too.
    connect(link, &CCHelper::clientConnected, this, &MatrixSession::rereadMissedAddresses);
}

void MatrixSession::rereadMissedAddresses()
{
    if (!m_addressesMissed || m_addressesScheduled)
        return;
    m_addressesScheduled = true;
    // Like the routing re-read: never inside another command's wait.
    VortanHelper::ModalWait::whenNoWait(this, [this] {
        m_addressesScheduled = false;
        if (m_addressesMissed)
            queryIpCardAddress();
    });
}

bool MatrixSession::linkReady()
{
    // A background read never raises the link's "not connected" box: a link
    // that is down is skipped, and the read after the reconnection covers it.
    // The full check (with its probe) runs once per read; single commands
    // within a read look at the link's state only.
    if (!CCHelper::getInstance()->isConnected()) {
        qDebug() << "链路未连接，跳过读取";
        return false;
    }
    return true;
}

MatrixSession::~MatrixSession()
{
    if (s_instance == this)
        s_instance = nullptr;
}

MatrixSession *MatrixSession::instance()
{
    return s_instance;
}

void MatrixSession::setCardInfo(int id, const QJsonObject &card)
{
    if (id < 0)
        return;
    m_model.setCardInfo(id, card);
    emit cardChanged(id);
}

bool MatrixSession::setCardValue(int id, const QString &half, const QString &key,
                                 const QJsonValue &value)
{
    if (id < 0)
        return false;
    const bool saved = m_model.setCardValue(id, half, key, value);
    emit cardChanged(id);
    return saved;
}

bool MatrixSession::sendCardValue(int id, const QString &half, const QString &key,
                                  const QJsonValue &value, const QString &command)
{
    if (id < 0 || command.isEmpty())
        return false;
    settleCardValues();
    auto settingOf = [this, id, &half, &key] {
        for (int s = 0; s < m_cardSettings.size(); ++s) {
            const CardSetting &setting = m_cardSettings.at(s);
            if (setting.id == id && setting.half == half && setting.key == key)
                return s;
        }
        return -1;
    };
    if (settingOf() < 0) {
        CardSetting setting;
        setting.id = id;
        setting.half = half;
        setting.key = key;
        setting.held = m_model.cardInfo(id).value(half).toObject().value(key);
        m_cardSettings.append(setting);
    }
    // Counted as sent before the write: the link may hand on lines (a
    // refusal of it included) before it returns.
    const quint64 serial = ++m_cardSerial;
    m_cardSettings[settingOf()].sent.append({command, value, m_cardClock.elapsed(), serial});

    QPointer<MatrixSession> self(this);
    const bool written = CCHelper::getInstance()->sendData(command, false, false);
    if (!self)
        return false;
    const int s = settingOf();
    int at = -1;
    for (int i = 0; s >= 0 && i < m_cardSettings.at(s).sent.size(); ++i) {
        if (m_cardSettings.at(s).sent.at(i).serial == serial)
            at = i;
    }
    if (!written) {
        if (at >= 0) {
            m_cardSettings[s].sent.removeAt(at);
            if (m_cardSettings.at(s).sent.isEmpty())
                m_cardSettings.removeAt(s);
        }
        return false;
    }
    // Stored unless refused already, or followed by a later value meanwhile.
    if (at >= 0 && at == m_cardSettings.at(s).sent.size() - 1)
        setCardValue(id, half, key, value);
    return true;
}

int MatrixSession::unsettledCardValues(int id)
{
    settleCardValues();
    int count = 0;
    for (const CardSetting &setting : qAsConst(m_cardSettings)) {
        if (id < 0 || setting.id == id)
            count += setting.sent.size();
    }
    return count;
}

void MatrixSession::settleCardValues()
{
    // A value whose answer's wait has passed without a refusal is taken.
    // Values are kept for a few hundred commands at most; older ones count
    // as taken too.
    constexpr int MaxUnsettled = 256;
    const qint64 now = m_cardClock.elapsed();
    for (int s = m_cardSettings.size() - 1; s >= 0; --s) {
        CardSetting &setting = m_cardSettings[s];
        while (!setting.sent.isEmpty()) {
            const SentCardValue &first = setting.sent.first();
            const int wait =
                CCHelper::replyWaitMs(first.command.toUtf8(), VortanHelper::Device_Type, true);
            if (now - first.sentAt <= wait && setting.sent.size() <= MaxUnsettled)
                break;
            setting.held = first.value;
            setting.sent.removeFirst();
        }
        if (setting.sent.isEmpty())
            m_cardSettings.removeAt(s);
    }
}

bool MatrixSession::takeCardRefusal(const QString &command)
{
    settleCardValues();
    for (int s = 0; s < m_cardSettings.size(); ++s) {
        CardSetting &setting = m_cardSettings[s];
        // Refusals come in the order sent: the oldest value of that command.
        for (int i = 0; i < setting.sent.size(); ++i) {
            if (setting.sent.at(i).command != command)
                continue;
            const bool last = i == setting.sent.size() - 1;
            setting.sent.removeAt(i);
            const CardSetting now = setting;
            if (setting.sent.isEmpty())
                m_cardSettings.removeAt(s);
            // A later value still stands; otherwise the setting returns to
            // the value before the refused one.
            if (last) {
                const QJsonValue back = now.sent.isEmpty() ? now.held : now.sent.last().value;
                qInfo() << "卡设置恢复为设备的值" << now.id << now.half << now.key << back;
                setCardValue(now.id, now.half, now.key, back);
            }
            return true;
        }
    }
    return false;
}

void MatrixSession::loadCards()
{
    m_model.load(VortanHelper::strInCardTypeList, VortanHelper::strOutCardTypeList);
}

void MatrixSession::saveCards()
{
    m_model.save();
}

void MatrixSession::handleLine(const QString &line)
{
    m_lines.enqueue(line);
    // Being read further up the stack (a line's handling processed events):
    // the reader there takes it in turn.
    if (m_readingLines)
        return;
    // The first line since the event loop last ran opens a slice.
    if (!m_sliceTimer->isActive()) {
        m_sliceClock.start();
        m_sliceTimer->start();
    }
    readLines();
}

void MatrixSession::readLines()
{
    QPointer<MatrixSession> self(this);
    m_readingLines = true;
    while (!m_lines.isEmpty() && m_sliceClock.elapsed() < lineSliceMs()) {
        m_parser.handle(m_lines.dequeue());
        if (!self)
            return;
        ++m_batchLines;
    }
    m_readingLines = false;
    // The rest, or the end of the batch, waits for the event loop's turn.
    if (!m_sliceTimer->isActive())
        m_sliceTimer->start();
}

void MatrixSession::endBatch()
{
    // Every line at hand has been read. What the batch reported is acted on
    // once: the last scene recalled is stored (unless the console recalled
    // one itself meanwhile), and one re-read of the routing is asked for
    // however many recalls and reopened outputs it held.
    const int scene = m_ownRecall ? 0 : m_batchScene;
    const bool reread = m_batchWantsStatus;
    const bool doubt = m_batchDoubt;
    const bool lines = m_batchLines > 0;
    m_batchLines = 0;
    m_batchScene = 0;
    m_batchWantsStatus = false;
    m_batchDoubt = false;
    m_ownRecall = false;
    if (!lines)
        return;
    ++m_batches;
    if (scene > 0)
        DeviceReplyParser::storeRecalledScene(scene);
    if (reread)
        requestIOStatus();
    if (doubt)
        rereadForDoubt();
}

void MatrixSession::storeOwnRecall(int scene)
{
    // Its reply is among the lines being read, in the matrix's wording: the
    // number the console sent is the one kept.
    if (m_batchLines > 0 || !m_lines.isEmpty())
        m_ownRecall = true;
    DeviceReplyParser::storeRecalledScene(scene);
}

void MatrixSession::nextSlice()
{
    // A reader further up the stack (inside a nested event loop) goes on
    // once it returns, and asks for the next slice itself.
    if (m_readingLines)
        return;
    // The event loop had its turn and no line came meanwhile: the lines the
    // link handed on together (a read's worth, a burst) were one batch.
    if (m_lines.isEmpty()) {
        endBatch();
        return;
    }
    m_sliceClock.start();
    m_sliceTimer->start();
    readLines();
}

QString MatrixSession::statusCommand()
{
    return VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM, QStringLiteral("COMMAND"),
                                QStringLiteral("IOStatus"));
}

int MatrixSession::statusWaitMs()
{
    return VortanHelper::Device_Type * 40;
}

bool MatrixSession::queryIOStatus()
{
    // One status read at a time. A request that comes while one waits (a
    // recall or "Open." reported meanwhile) may have changed the routing
    // after the query went out: one more read follows once the wait is over,
    // however many requests came.
    if (m_statusWait->isActive()) {
        m_statusRequeued = true;
        return false;
    }
    m_statusRequeued = false;
    // The reconnection asks for the read the link being down skipped.
    if (!linkReady())
        return false;
    // Its answer is the status list: report lines, read by the parser
    // whenever they come. The wait for them is a timer, not a loop of its
    // own: the operator's gestures (a drag under way included) go on in the
    // event loop that runs now.
    if (!CCHelper::getInstance()->sendData(statusCommand(), false, false,
                                           DeviceReplyParser::statusAnswer()))
        return false;
    ++m_statusQueries;
    m_readForDoubt = std::exchange(m_doubtAsked, false);
    m_statusWait->start(statusWaitMs());
    return true;
}

void MatrixSession::statusWaitOver()
{
    // The read asked for during the wait goes the way of every request:
    // from the event loop, never inside another command's wait.
    if (m_statusRequeued) {
        m_statusRequeued = false;
        requestIOStatus();
    }
}

void MatrixSession::requestIOStatus()
{
    // Runs from the event loop, not from inside the signal: every request
    // that arrives before then becomes the same single read. Nor does it run
    // inside another wait (a command awaiting its answer, a paced switch,
    // the start-up): it would find the link busy and be lost. It follows
    // once that wait is over.
    if (m_statusWait->isActive()) {
        m_statusRequeued = true;
        return;
    }
    if (m_statusScheduled)
        return;
    m_statusScheduled = true;
    VortanHelper::ModalWait::whenNoWait(this, [this] {
        m_statusScheduled = false;
        queryIOStatus();
    });
}

void MatrixSession::statusReadEnded()
{
    // The matrix has shown its routing: a read asked for meanwhile need not
    // wait out the rest of the read's time.
    if (m_statusWait->isActive()) {
        m_statusWait->stop();
        statusWaitOver();
    }
}

void MatrixSession::noteRefusal(const QString &command, const QString &line)
{
    qInfo() << "设备拒绝了命令" << command << ":" << line;
    // A refused status query is not asked again: it would be refused again,
    // without end. The next report or reconnection reads the routing.
    if (command == statusCommand())
        return;
    if (!m_refused.contains(command))
        m_refused.append(command);
    // A card value changes no route: it goes back, and is told, without a
    // re-read.
    // Told at once, the refusals of one burst together (one operator action
    // sent in chunks is told when its wait is over).
    tellRefusals();
    if (takeCardRefusal(command))
        return;
    requestIOStatus();
}

void MatrixSession::tellRefusals()
{
    if (m_tellScheduled)
        return;
    m_tellScheduled = true;
    VortanHelper::ModalWait::whenNoWait(this, [this] {
        m_tellScheduled = false;
        if (!m_refused.isEmpty())
            emit commandsRefused(std::exchange(m_refused, QStringList()));
    });
}

void MatrixSession::rereadForDoubt()
{
    // The read under way was asked for by such a report: its own lines may
    // be what reads as doubtful. They ask for no further read.
    if (m_statusWait->isActive() && m_readForDoubt) {
        qDebug() << "路由读取中，存疑报告不再重读";
        return;
    }
    m_doubtAsked = true;
    requestIOStatus();
}

void MatrixSession::queryIpCardAddress()
{
    // A read that finds the link down stops there, without a box; the
    // reconnection reads every address again.
    if (m_readingAddresses)
        return;
    if (!linkReady()) {
        m_addressesMissed = true;
        return;
    }
    QPointer<MatrixSession> self(this);
    m_addressesMissed = false;
    m_readingAddresses = true;
    const bool whole = readIpCardAddresses();
    if (!self)
        return;
    m_readingAddresses = false;
    if (!whole) {
        m_addressesMissed = true;
        // The link went and came back while the read ran: its reconnection
        // found this read busy, so the next one is asked for here.
        if (CCHelper::getInstance()->linkIsUp())
            rereadMissedAddresses();
    }
}

bool MatrixSession::readIpCardAddresses()
{
    using CardCommands::Side;
    QPointer<MatrixSession> self(this);
    const CCHelper *const link = CCHelper::getInstance();
    const QString addrTemplate = VortanHelper::getCMD(
        PublicClass::eCARD_TYPE_SYSTEM, QStringLiteral("COMMAND"), QStringLiteral("IpCardAddr"));
    auto select = [](Side side, int slot) {
        QString reply;
        CCHelper::getInstance()->sendData(CardCommands::selectSlot(side, slot), reply, true);
    };
    // One read of slot's address (kind 1 input, 2 output): empty when the
    // query was not written or the reply was not an address (the stored one
    // stays).
    auto readAddress = [&addrTemplate](int kind, int slot) {
        QString text;
        QByteArray bytes;
        if (!CCHelper::getInstance()->sendData(QString(addrTemplate).arg(kind).arg(slot + 1), text,
                                               bytes, true, false))
            return QString();
        return CardCommands::addressFromReply(bytes);
    };

    // IP input cards: two reads, for ports 0 and 1, then for ports 2 and 3.
    const QString inLetters = VortanHelper::strInCardTypeList;
    for (int s = 0; s < inLetters.size(); ++s) {
        if (inLetters.at(s) != QLatin1Char('f'))
            continue;
        if (!link->linkIsUp())
            return false;
        select(Side::Input, s);
        if (!self)
            return false;
        for (int k = 0; k <= 2; k += 2) {
            if (!link->linkIsUp())
                return false;
            const QString address = readAddress(1, s);
            if (!self)
                return false;
            if (address.isEmpty())
                continue;
            for (int id : {s * 4 + k, s * 4 + k + 1})
                setCardValue(id, QStringLiteral("in-card"), QStringLiteral("ip"), address);
        }
    }

    // Preview output cards: one read, kept on the card's first port.
    const QString outLetters = VortanHelper::strOutCardTypeList;
    for (int s = 0; s < outLetters.size(); ++s) {
        if (outLetters.at(s) != QLatin1Char('e'))
            continue;
        if (!link->linkIsUp())
            return false;
        select(Side::Output, s);
        if (!self || !link->linkIsUp())
            return false;
        const QString address = readAddress(2, s);
        if (!self)
            return false;
        if (!address.isEmpty())
            setCardValue(s * 4, QStringLiteral("out-card"), QStringLiteral("preview-Ip"), address);
    }
    return true;
}

namespace {
int g_chunkPauseMs = 2000;
}

int MatrixSession::chunkPauseMs()
{
    return g_chunkPauseMs;
}

void MatrixSession::setChunkPauseMs(int ms)
{
    g_chunkPauseMs = ms;
}

int MatrixSession::switchIO(int input, const QList<int> &outputs, Pacing pacing)
{
    if (input < 0)
        return 0;
    return sendChunked(QStringLiteral("SwitchIO"), input, outputs, pacing);
}

int MatrixSession::closeOutputs(const QList<int> &outputs, Pacing pacing)
{
    return sendChunked(QStringLiteral("CloseOut"), -1, outputs, pacing);
}

int MatrixSession::sendChunked(const QString &key, int input, const QList<int> &outputs,
                               Pacing pacing)
{
    QPointer<MatrixSession> self(this);
    const QString pattern =
        VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM, QStringLiteral("COMMAND"), key);
    const bool closing = key == QLatin1String("CloseOut");
    int written = 0;
    for (int first = 0; first < outputs.size(); first += MaxOutputsPerCommand) {
        const QList<int> chunk = outputs.mid(first, MaxOutputsPerCommand);
        QStringList numbers;
        for (int o : chunk)
            numbers.append(QString::number(o + 1));
        const QString list = numbers.join(QLatin1Char(','));
        const QString cmd =
            closing ? QString(pattern).arg(list) : QString(pattern).arg(input + 1).arg(list);
        // A command that never left records nothing, and the rest is not sent.
        // The matrix answers a switch or a close with its reports.
        QList<int> named;
        for (int o : chunk)
            named << o + 1;
        const LinkAnswerForm answer = closing ? DeviceReplyParser::closeAnswer(named)
                                              : DeviceReplyParser::switchAnswer(input + 1, named);
        if (!CCHelper::getInstance()->sendData(cmd, false, false, answer) || !self)
            return written;
        {
            CardRouteModel::RouteBatch batch(m_model);
            for (int o : chunk)
                m_model.setRoute(o, closing ? -1 : input);
        }
        written += chunk.size();
        if (pacing == Pacing::AfterEachChunk) {
            VortanHelper::sleepMs(g_chunkPauseMs);
            if (!self)
                return written;
        }
    }
    return written;
}

bool MatrixSession::closeAll()
{
    const QString cmd = VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM,
                                             QStringLiteral("COMMAND"), QStringLiteral("CloseAll"));
    if (!CCHelper::getInstance()->sendData(cmd, false, false, DeviceReplyParser::allClosedAnswer()))
        return false;
    CardRouteModel::RouteBatch batch(m_model);
    for (int o = 0; o < VortanHelper::Device_Type; ++o)
        m_model.setRoute(o, -1);
    return true;
}

bool MatrixSession::switchAll(int input)
{
    if (input < 0)
        return false;
    const QString cmd = VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM,
                                             QStringLiteral("COMMAND"), QStringLiteral("SwitchAll"))
                            .arg(input + 1);
    if (!CCHelper::getInstance()->sendData(cmd, false, false,
                                           DeviceReplyParser::toAllAnswer(input + 1)))
        return false;
    CardRouteModel::RouteBatch batch(m_model);
    for (int o = 0; o < VortanHelper::Device_Type; ++o)
        m_model.setRoute(o, input);
    return true;
}
