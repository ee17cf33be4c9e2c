#pragma once

#include <QString>
#include <functional>
#include <initializer_list>

class CardRouteModel;
struct LinkAnswerForm;
class CCHelper;

// Reads every line the matrix sends, awaited or not, and keeps the route map
// true: switch reports, close reports, scene recalls, "To All", "All
// Through.", "Open.", factory reset and status lists. The first matching
// token decides; lines that match nothing are ignored. Widget-free: what it
// needs of the pages comes in as hooks.
class DeviceReplyParser
{
public:
    struct Hooks
    {
        std::function<void()> refreshScreens;                        // Switch page, current page
        std::function<void()> queryIOStatus;                         // re-read the routing
        std::function<bool()> recallPending;                         // scene panel is recalling
        std::function<void(int input, int output)> setPreviewSource; // 1-based
        // A recall of scene 1 to 10 was reported. Without this hook the
        // parser stores the scene itself, line by line.
        std::function<void(int scene)> sceneRecalled;
        // A line ends in a report's form after text that is not part of it
        // (noise, the cut end of an earlier line), so that the number it
        // reads may not be the report's own, or the report was lost in it;
        // it changes no route. Without this hook queryIOStatus is asked.
        std::function<void()> routesInDoubt;
    };

    DeviceReplyParser(CardRouteModel &model, Hooks hooks);

    void handle(QString line);

    // What a device line reports, by the order of the tests handle() makes.
    // A switch report ("A:", "V:" or "AV:", input "->" output) and a status
    // list (an input directly followed by "A", "V" or "AV", then the outputs
    // that show it) count only when the whole line has that form: a noisy
    // line that merely holds such a piece reports nothing. A close ("Out3
    // Closed.", "All Closed."), a recall ("Recall scene 4.") and an
    // all-switch ("2 To All.") count when the line ends in their form, and
    // take their number from it, not from what came before it on the line.
    // Where text before the form could have merged into that number (a
    // close whose number follows neither "Out" nor the line's start, an
    // all-switch whose number does not start the line, or names none), and
    // where a noisy line ends in a switch report or a status list, the
    // routes are in doubt (Hooks::routesInDoubt) and the line changes none.
    // Every form is read in one pass over the line, and a line longer than
    // maxReportChars() is no report (only, when it ends in a report's form,
    // a doubt): no line costs more than reading it.
    enum class Kind {
        None,
        Closed,
        Switch,
        Recall,
        ToAll,
        AllThrough,
        Open,
        FactoryDefault,
        StatusList
    };
    static Kind kindOf(const QString &line);
    // Whether the line is one of the matrix's own reports (a change it made,
    // for this console or another one) rather than the answer to a query.
    static bool isReport(const QString &line) { return kindOf(line) != Kind::None; }
    // The same for a line as the link receives it (bytes, line end kept):
    // the link's report filter, so that reports of another console's
    // switching do not hold a waiting command's reply open.
    static bool isReportLine(const QByteArray &line);
    // The answer of a command that the matrix answers with one of its
    // reports: a report of these kinds, and of no other (an answer still
    // owed must not take a scene recall's "Recall From F1", say).
    static LinkAnswerForm answerOf(std::initializer_list<Kind> kinds);
    // The answer of the routing-status read: its list, and the switch and
    // close reports some matrices answer it with.
    static LinkAnswerForm statusAnswer();
    // The answers that name their command: the reports of a switch of input
    // to outputs (1-based; a report names one input and one output of
    // them, or one of the outputs closed), of a close of outputs, of a
    // switch of input to every output, and of closing every output.
    static LinkAnswerForm switchAnswer(int input, const QList<int> &outputs);
    static LinkAnswerForm closeAnswer(const QList<int> &outputs);
    static LinkAnswerForm toAllAnswer(int input);
    static LinkAnswerForm allClosedAnswer();
    // Teaches the link the matrix's reports and its step probe (the
    // routing-status read, which shows where the matrix stands).
    static void teachLink(CCHelper *link);

    // Port numbers a line may name: 1 to the chosen model's port count (at
    // most 256). Any other number in a report is ignored.
    static int portLimit();
    // The longest line read as a report: more than a status list of the
    // largest matrix needs.
    static int maxReportChars();
    // Stores scene as the last recalled one ("CLIENT_INFO/CurrentSencce" in
    // "data/ClientConfig.dat"), writing the file only when it changes.
    static void storeRecalledScene(int scene);
    static bool isPort(qint64 number);
    static constexpr int kMaxPorts = 256;

private:
    void refresh();

    CardRouteModel &m_model;
    Hooks m_hooks;
};
