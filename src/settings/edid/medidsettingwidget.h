#pragma once

#include <QList>
#include <QWidget>

class EDIDOutListWidget;
class QPushButton;
class ScreenWidget;

// The EDID page: outputs on the left (dragged onto an input cell, the matrix
// copies that output's EDID to the input) and the input cells on the right,
// 16 a page; a clicked input can be given one of the matrix's built-in EDIDs.
// What was done is kept in the card map ("EDID-OUT", "internal_edid").
class MEDIDSettingWidget : public QWidget
{
    Q_OBJECT
public:
    static MEDIDSettingWidget *getInstance();
    // The instance if it exists, without creating it.
    static MEDIDSettingWidget *existingInstance();
    ~MEDIDSettingWidget() override;

    // Lists the EDID-capable outputs (refresh false adds them, true renames
    // the listed ones) and shows the current page of inputs.
    void initOutputList(bool refresh);
    // Fills the cells with the inputs of page; a negative page keeps the
    // current one.
    void showPage(int page);

    // Lets the input cells' "EDID写入" entry and the port trees' EDID read
    // open the EDID dialogs. Done when the page is made; repeating is harmless.
    static void installDialogHandlers();

    static constexpr int CellsPerPage = 16;

    EDIDOutListWidget *outList() const { return m_outList; }
    QList<ScreenWidget *> screens() const { return m_screens; }
    int currentPage() const { return m_curPage; }
    QPushButton *nextPageButton() const { return m_nextBtn; }
    QPushButton *previousPageButton() const { return m_prevBtn; }
    ScreenWidget *selectedScreen() const { return m_selected; }

public slots:
    void onSwicthStatusChanged(int output);
    void onPageDown();
    void onPageUp();
    void onScreenClick();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit MEDIDSettingWidget(QWidget *parent = nullptr);
    void createWidgets();
    void initLayout();
    int lastPage() const;

    static MEDIDSettingWidget *s_instance;

    EDIDOutListWidget *m_outList = nullptr;
    QWidget *m_screenView = nullptr;
    QList<ScreenWidget *> m_screens;
    int m_curPage = 0;
    QPushButton *m_nextBtn = nullptr;
    QPushButton *m_prevBtn = nullptr;
    ScreenWidget *m_selected = nullptr;
};
