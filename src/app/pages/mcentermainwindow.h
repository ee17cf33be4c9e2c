#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class MInputListWidget;
class MPreviewListWidget;
class MSenceListWidget;
class QPushButton;
class ScreenWidget;
class fpolygonButton;

// The "Switch" page: output screens in pages of 16 between the input list and
// the scene panel, with the preview strip below. Drops, clicks and double
// clicks on the screens switch and close outputs. Process-wide singleton,
// created on first use.
class CardRouteModel;
class MatrixSession;

class MCenterMainWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ScreensPerPage = 16;

    static MCenterMainWindow *getInstance();
    // The instance if it exists, without creating it.
    static MCenterMainWindow *existingInstance();
    ~MCenterMainWindow() override;

    // Lists the inputs (selected false: adding, true: renaming) and refreshes.
    void initConfig(bool selected);
    // How often the page was initialised, and with which flag last.
    int initCount() const { return m_initCount; }
    bool lastInitFlag() const { return m_lastInitFlag; }
    // Shows the routes on the screens; page -1 keeps the current page.
    void refreshScreens(int page);
    // Makes the screens and the preview tiles follow the route model: every
    // change of the route map refreshes them, whatever made it.
    void setRouteModel(CardRouteModel *model);
    // Follows the session: its route model as above, renamed cards on the
    // screens and tiles, and the preview sources a scene recall reports.
    void setSession(MatrixSession *session);

    int currentPage() const { return m_currentPage; }
    int pageCount() const;
    const QList<ScreenWidget *> &screens() const { return m_screens; }
    MInputListWidget *inputList() const { return m_inputList; }
    MSenceListWidget *senceList() const { return m_senceList; }
    MPreviewListWidget *previewList() const { return m_previewList; }
    QWidget *screenArea() const { return m_screenArea; }
    QPushButton *switchAllButton() const { return m_switchAllBtn; }
    QPushButton *closeAllButton() const { return m_closeAllBtn; }
    QPushButton *pageDownButton() const { return m_pageDownBtn; }
    QPushButton *pageUpButton() const { return m_pageUpBtn; }
    fpolygonButton *inputFoldButton() const { return m_inputFoldBtn; }
    fpolygonButton *previewFoldButton() const { return m_previewFoldBtn; }
    fpolygonButton *sceneFoldButton() const { return m_sceneFoldBtn; }

signals:
    void signalGroupRefresh();

public slots:
    void onSwicthStatusChanged(int input);
    void onScreenClicked();
    void onCloseSwicthStatus(int output);
    void onSwitchAll();
    void onCloseAll();
    void onPageDown();
    void onPageUp();
    void onSignalModeChanged(int mode);
    void onInputFlexibleClick();
    void onSenceFlexibleClick();
    void onPreviewFlexibleClick();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit MCenterMainWindow(QWidget *parent = nullptr);
    void initUi();
    void initLayout();
    void initConnections();
    // Switches input to one output through the session.
    void switchTo(int input, int output);
    void toggle(QWidget *panel);

    static MCenterMainWindow *s_instance;
    QPointer<CardRouteModel> m_routeModel;
    QPointer<MatrixSession> m_session;
    int m_initCount = 0;
    bool m_lastInitFlag = false;

    MInputListWidget *m_inputList = nullptr;
    QWidget *m_screenArea = nullptr;
    MPreviewListWidget *m_previewList = nullptr;
    QWidget *m_previewBtnWidget = nullptr;
    MSenceListWidget *m_senceList = nullptr;
    fpolygonButton *m_inputFoldBtn = nullptr;
    fpolygonButton *m_previewFoldBtn = nullptr;
    fpolygonButton *m_sceneFoldBtn = nullptr;
    QList<ScreenWidget *> m_screens;
    int m_currentPage = 0;
    QPushButton *m_switchAllBtn = nullptr;
    QPushButton *m_closeAllBtn = nullptr;
    QPushButton *m_pageDownBtn = nullptr;
    QPushButton *m_pageUpBtn = nullptr;
};
