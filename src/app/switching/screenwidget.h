#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;
class QTimer;

// One output cell: the input it shows (upper line) and the output's own name
// (lower line). A dropped port switches that input here, a single click
// (300 ms after the press) reports clicked(), a double click only asks to
// close the output. On the EDID page the cells stand for inputs and offer the
// "EDID写入" action.
class ScreenWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenWidget(QWidget *parent = nullptr);
    ~ScreenWidget() override;

    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    // Source text from the card map: "无" for port < 0, else the port's name
    // or its card-type name and number (input half, or output half).
    void setSourceText(int port, bool outputSide);
    QString sourceText() const { return m_sourceText; }
    void setOutputText(const QString &text);
    QString outputText() const { return m_outputText; }
    void setThirdText(const QString &text);
    QString thirdText() const { return m_thirdText; }

    // Cells that stand for an input (the EDID page) offer the EDID write
    // action; output cells of the Switch page never do.
    void setInputCell(bool input) { m_inputCell = input; }
    bool isInputCell() const { return m_inputCell; }

    // Opens the EDID write dialog for a 1-based input port; installed by the
    // EDID pages (parent: the cell, text: the cell's output text).
    using EdidWriteHandler = std::function<void(QWidget *parent, int port, const QString &text)>;
    static void setEdidWriteHandler(EdidWriteHandler handler);
    // The installed handler (empty when none), for other input port views.
    static EdidWriteHandler edidWriteHandler();

    // Whether the context menu would open on a right press now.
    bool contextMenuAvailable() const;
    QMenu *contextMenu() const { return m_menu; }
    bool clickPending() const;

    // Single-click delay.
    static constexpr int ClickDelayMs = 300;

signals:
    void dropped(int index);
    void signalCloseSwicth(int index);
    void clicked();

public slots:
    void mouseClick();
    void onEDIDWrite();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QString m_outputText;
    QString m_sourceText;
    QString m_thirdText;
    int m_index = -1;
    bool m_selected = false;
    bool m_inputCell = false;
    QTimer *m_clickTimer = nullptr;
    QMenu *m_menu = nullptr;
    QList<QAction *> m_actions;
    QMap<QString, QAction *> m_actionMap;
};
