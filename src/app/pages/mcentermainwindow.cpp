/*
 * Builds the single Switch page: the input list, a grid of up to 16 output screens with
 * switch-all, close-all and paging buttons, the preview strip and the scene panel, each side panel
 * folded by a button. The constructor creates the widgets, lays them out and wires their signals
 * in that order, then attaches the current MatrixSession if there is one. Screen and button
 * actions become session calls; the page changes no route itself. Screens redraw from
 * CenterWindow's card info and routes on paging, on every route-model change and on every card
 * change.
 */
#include "mcentermainwindow.h"

#include "cardroutemodel.h"
#include "centerwindow.h"
#include "fpolygonbutton.h"
#include "mainwindow.h"
#include "matrixsession.h"
#include "minputlistwidget.h"
#include "mpreviewlistwidget.h"
#include "msencelistwidget.h"
#include "publicclass.h"
#include "screenwidget.h"
#include "styledpanel.h"
#include "vortanhelper.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMutex>
#include <QPushButton>
#include <QVBoxLayout>

MCenterMainWindow *MCenterMainWindow::s_instance = nullptr;

MCenterMainWindow *MCenterMainWindow::getInstance()
{
    static QMutex mutex;
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        if (!s_instance)
            s_instance = new MCenterMainWindow;
    }
    return s_instance;
}

MCenterMainWindow *MCenterMainWindow::existingInstance()
{
    return s_instance;
}

MCenterMainWindow::MCenterMainWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MCenterMainWindow"));
    initUi();
    initLayout();
    initConnections();
    // Binds only to a session that already exists; until setSession() is called, switch and close
    // actions return without sending anything.
    if (MatrixSession *session = MatrixSession::instance())
        setSession(session);
}

MCenterMainWindow::~MCenterMainWindow()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void MCenterMainWindow::initUi()
{
    // languageIndex 2 gets the wider sizes: 105 instead of 90 pixels for the fold buttons, and a
    // 32 instead of 40 pixel right margin for the button row.
    const bool english = VortanHelper::languageIndex == 2;
    m_inputList = new MInputListWidget(this);
    m_inputList->setFixedWidth(200);
    m_screenArea = new QWidget(this);
    m_screenArea->setObjectName(QStringLiteral("ScreenViewWidget"));
    m_previewList = new MPreviewListWidget(this);
    m_previewBtnWidget = new QWidget(this);
    m_previewBtnWidget->setProperty("Type", QStringLiteral("previewBtnWidget"));
    m_previewBtnWidget->setFixedHeight(20);
    m_senceList = new MSenceListWidget(this);

    m_inputFoldBtn = new fpolygonButton(tr("输\n入"), this);
    m_previewFoldBtn = new fpolygonButton(tr("视频预览"), this);
    m_sceneFoldBtn = new fpolygonButton(tr("场\n景"), this);
    for (fpolygonButton *button : {m_inputFoldBtn, m_previewFoldBtn, m_sceneFoldBtn})
        button->setProperty("Type", QStringLiteral("ShrinkBtn"));
    m_inputFoldBtn->setFixedSize(20, english ? 105 : 90);
    m_sceneFoldBtn->setFixedSize(20, english ? 105 : 90);
    m_previewFoldBtn->setFixedSize(english ? 105 : 90, 20);
    m_inputFoldBtn->initPolygon(0);
    m_previewFoldBtn->initPolygon(3);
    m_sceneFoldBtn->initPolygon(1);

    // One page's worth of screens, or fewer on a smaller device: Device_Type 36 makes 16 screens,
    // which refreshScreens() reuses for every page.
    const int count = qMin(VortanHelper::Device_Type, ScreensPerPage);
    for (int k = 0; k < count; ++k) {
        auto *screen = new ScreenWidget(m_screenArea);
        screen->setObjectName(QStringLiteral("Screen%1").arg(k));
        m_screens.append(screen);
    }

    m_switchAllBtn = new QPushButton(tr("切换所有"), this);
    m_switchAllBtn->setObjectName(QStringLiteral("SwitchAll"));
    m_closeAllBtn = new QPushButton(tr("关闭所有"), this);
    m_closeAllBtn->setObjectName(QStringLiteral("CloseAll"));
    m_pageDownBtn = new QPushButton(tr("下一页"), this);
    m_pageDownBtn->setObjectName(QStringLiteral("PageDown"));
    m_pageUpBtn = new QPushButton(tr("上一页"), this);
    m_pageUpBtn->setObjectName(QStringLiteral("PageUp"));
}

void MCenterMainWindow::initLayout()
{
    const bool english = VortanHelper::languageIndex == 2;
    auto *grid = new QGridLayout(m_screenArea);
    grid->setSpacing(10);
    grid->setContentsMargins(10, 10, 10, 10);
    for (int k = 0; k < m_screens.size(); ++k) {
        // Four screens per row: screen k sits at row k/4, column k%4, so screen 9 lands in row 2,
        // column 1, and each used row and column stretches equally.
        grid->addWidget(m_screens.at(k), k / 4, k % 4);
        grid->setRowStretch(k / 4, 1);
        grid->setColumnStretch(k % 4, 1);
    }

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(5);
    buttonRow->setContentsMargins(0, 0, english ? 32 : 40, 0);
    buttonRow->addStretch();
    buttonRow->addWidget(m_switchAllBtn);
    buttonRow->addWidget(m_closeAllBtn);
    buttonRow->addWidget(m_pageUpBtn);
    buttonRow->addWidget(m_pageDownBtn);

    auto *previewHolder = new QHBoxLayout(m_previewBtnWidget);
    previewHolder->setContentsMargins(0, 0, 0, 0);
    previewHolder->addStretch();
    previewHolder->addWidget(m_previewFoldBtn);
    previewHolder->addStretch();

    auto *centre = new QVBoxLayout;
    centre->setSpacing(0);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(m_screenArea, 1);
    centre->addLayout(buttonRow);
    centre->addWidget(m_previewBtnWidget);
    centre->addWidget(m_previewList);

    auto *inputHolder = new QWidget(this);
    inputHolder->setProperty("Type", QStringLiteral("inputBtnWidget"));
    inputHolder->setFixedWidth(20);
    auto *inputHolderLayout = new QVBoxLayout(inputHolder);
    inputHolderLayout->setContentsMargins(0, 0, 0, 0);
    inputHolderLayout->addStretch();
    inputHolderLayout->addWidget(m_inputFoldBtn);
    inputHolderLayout->addStretch();

    auto *sceneHolder = new QWidget(this);
    sceneHolder->setProperty("Type", QStringLiteral("sceneBtnWidget"));
    sceneHolder->setFixedWidth(20);
    auto *sceneHolderLayout = new QVBoxLayout(sceneHolder);
    sceneHolderLayout->setContentsMargins(0, 0, 0, 0);
    sceneHolderLayout->addStretch();
    sceneHolderLayout->addWidget(m_sceneFoldBtn);
    sceneHolderLayout->addStretch();

    auto *inner = new QHBoxLayout;
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(inputHolder);
    inner->addLayout(centre, 1);
    inner->addWidget(sceneHolder);
    inner->addWidget(m_senceList);

    auto *outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_inputList);
    outer->addLayout(inner, 1);
}

void MCenterMainWindow::initConnections()
{
    // Each screen reports a drop carrying the dragged input, a click, and a close request carrying
    // its output.
    for (ScreenWidget *screen : qAsConst(m_screens)) {
        connect(screen, &ScreenWidget::dropped, this, &MCenterMainWindow::onSwicthStatusChanged);
        connect(screen, &ScreenWidget::clicked, this, &MCenterMainWindow::onScreenClicked);
        connect(screen, &ScreenWidget::signalCloseSwicth, this,
                &MCenterMainWindow::onCloseSwicthStatus);
    }
    connect(m_switchAllBtn, &QPushButton::clicked, this, &MCenterMainWindow::onSwitchAll);
    connect(m_closeAllBtn, &QPushButton::clicked, this, &MCenterMainWindow::onCloseAll);
    connect(m_pageDownBtn, &QPushButton::clicked, this, &MCenterMainWindow::onPageDown);
    connect(m_pageUpBtn, &QPushButton::clicked, this, &MCenterMainWindow::onPageUp);
    for (fpolygonButton *button : {m_inputFoldBtn, m_previewFoldBtn, m_sceneFoldBtn})
        connect(button, &fpolygonButton::signalModeChanged, this,
                &MCenterMainWindow::onSignalModeChanged);
}

void MCenterMainWindow::initConfig(bool selected)
{
    ++m_initCount;
    m_lastInitFlag = selected;
    CenterWindow *center = CenterWindow::getInstance();
    // Uses getInstance(), so CenterWindow is created here if needed; a slot with no card first
    // gets a stub entry holding only its id.
    for (int i = 0; i < VortanHelper::Device_Type; ++i) {
        QJsonObject obj;
        if (!center->hasCard(i)) {
            obj.insert(QStringLiteral("id"), i);
            center->setCardInfo(i, obj);
        } else {
            obj = center->cardInfo(i);
        }
        const int inType = obj.value(QStringLiteral("in-card"))
                               .toObject()
                               .value(QStringLiteral("card_type"))
                               .toInt();
        // An even-indexed slot holding a 4K HDBT input card adds no list entry: with that card in
        // slots 0 to 3, only slots 1 and 3 are listed.
        if (inType == PublicClass::eCARD_TYPE_4K_HDBT_I && i % 2 == 0)
            continue;
        m_inputList->setCardData(i, obj, 0, selected, -1);
    }
    refreshScreens(-1);
}

int MCenterMainWindow::pageCount() const
{
    // Rounds Device_Type / 16 up: 16 outputs give 1 page, 17 give 2, 36 give 3.
    return (VortanHelper::Device_Type - 1) / ScreensPerPage + 1;
}

void MCenterMainWindow::refreshScreens(int page)
{
    // A negative page keeps m_currentPage, so route and card notifications redraw whatever page is
    // showing.
    if (page >= 0)
        m_currentPage = page;
    // existingInstance() keeps a refresh from creating CenterWindow; before it exists nothing is
    // drawn.
    CenterWindow *center = CenterWindow::existingInstance();
    if (!center)
        return;
    // Page 2 covers outputs 32 to 47; the loop stops at the first output for which CenterWindow
    // holds no card.
    const int first = m_currentPage * ScreensPerPage;
    const int count = qMin(ScreensPerPage, VortanHelper::Device_Type);
    const int n = center->cardCount();
    for (int o = first; o < first + count; ++o) {
        if (o >= n)
            break;
        // The screen is the output's position on its page, o % 16, so output 35 uses screen 3.
        ScreenWidget *screen = m_screens.value(o % ScreensPerPage);
        if (!screen)
            break;
        const QJsonObject out = center->cardInfo(o).value(QStringLiteral("out-card")).toObject();
        const int type = out.value(QStringLiteral("card_type")).toInt();
        QString text = out.value(QStringLiteral("name")).toString();
        // An unnamed output shows its card-type name and 1-based number, so output index 4 reads
        // "<type>-5".
        if (text.isEmpty())
            text = cardTypeName(type, 0) + QStringLiteral("-%1").arg(o + 1);
        screen->setIndex(o);
        screen->setOutputText(text);
        // A screen is disabled for an empty slot, a preview output card, or an even-indexed 4K
        // HDBT output, matching the even-slot skip for 4K HDBT inputs in initConfig().
        const bool disabled = type == PublicClass::eCARD_TYPE_NONE ||
                              type == PublicClass::eCARD_TYPE_Preview_O ||
                              (type == PublicClass::eCARD_TYPE_4K_HDBT_O && o % 2 == 0);
        screen->setEnabled(!disabled);
        screen->setSourceText(center->routeOf(o), false);
    }
}

void MCenterMainWindow::setRouteModel(CardRouteModel *model)
{
    // Every connection from the old model to this page is cut first, so a replaced model triggers
    // no more refreshes.
    if (m_routeModel)
        disconnect(m_routeModel, nullptr, this, nullptr);
    m_routeModel = model;
    if (model)
        connect(model, &CardRouteModel::routesChanged, this, [this] { refreshScreens(-1); });
    m_previewList->setRouteModel(model);
}

void MCenterMainWindow::setSession(MatrixSession *session)
{
    // The old session's connections are cut first; a null session also detaches the route model
    // and leaves switchTo() and the close slots sending nothing.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    setRouteModel(session ? &session->model() : nullptr);
    if (!session)
        return;
    // A renamed or changed card redraws the screens and brings the preview tiles back in line with
    // the routes.
    connect(session, &MatrixSession::cardChanged, this, [this] {
        refreshScreens(-1);
        m_previewList->syncWithRoutes();
    });
    connect(session, &MatrixSession::previewSourceReported, m_previewList,
            &MPreviewListWidget::setPreviewSource);
}

void MCenterMainWindow::switchTo(int input, int output)
{
    // Without a chosen input, or on a screen that shows no output, nothing is
    // sent. The screens follow the route the session records.
    if (input < 0 || output < 0 || !m_session)
        return;
    m_session->switchIO(input, {output});
}

void MCenterMainWindow::onSwicthStatusChanged(int input)
{
    // sender() tells which screen emitted, and its index() is the output it currently shows; a
    // call from anything else does nothing.
    auto *screen = qobject_cast<ScreenWidget *>(sender());
    if (!screen)
        return;
    switchTo(input, screen->index());
}

void MCenterMainWindow::onScreenClicked()
{
    auto *screen = qobject_cast<ScreenWidget *>(sender());
    if (!screen)
        return;
    // A click switches the input selected in the input list; with no selection the index is
    // negative and switchTo() sends nothing.
    switchTo(m_inputList->currentIndex(), screen->index());
}

void MCenterMainWindow::onCloseSwicthStatus(int output)
{
    if (output < 0 || !m_session)
        return;
    m_session->closeOutputs({output});
}

void MCenterMainWindow::onSwitchAll()
{
    const int input = m_inputList->currentIndex();
    if (input < 0 || !m_session)
        return;
    m_session->switchAll(input);
}

void MCenterMainWindow::onCloseAll()
{
    if (m_session)
        m_session->closeAll();
}

void MCenterMainWindow::onPageDown()
{
    // Past the last page, (Device_Type - 1) / 16, paging returns to page 0: with 36 outputs it
    // goes 0, 1, 2, 0.
    int page = m_currentPage + 1;
    if (page > (VortanHelper::Device_Type - 1) / ScreensPerPage)
        page = 0;
    refreshScreens(page);
}

void MCenterMainWindow::onPageUp()
{
    // Below page 0 it wraps to the same last page onPageDown() uses.
    int page = m_currentPage - 1;
    if (page < 0)
        page = (VortanHelper::Device_Type - 1) / ScreensPerPage;
    refreshScreens(page);
}

void MCenterMainWindow::toggle(QWidget *panel)
{
    panel->setVisible(panel->isHidden());
    // Forces a relayout of the main window, which then goes back to exactly
    // the size it had: a full-screen window is kept at its size by the
    // system, so shrinking it "back" by a pixel would lose one on every fold.
    if (MainWindow *main = MainWindow::existingInstance()) {
        const QSize size = main->size();
        main->resize(size + QSize(1, 1));
        main->repaint();
        main->resize(size);
    }
}

void MCenterMainWindow::onSignalModeChanged(int mode)
{
    // Mode 1 folds the input list, 4 the preview strip and 2 the scene panel; any other mode does
    // nothing.
    if (mode == 1)
        toggle(m_inputList);
    else if (mode == 4)
        toggle(m_previewList);
    else if (mode == 2)
        toggle(m_senceList);
}

void MCenterMainWindow::onInputFlexibleClick()
{
    onSignalModeChanged(1);
}

void MCenterMainWindow::onSenceFlexibleClick()
{
    onSignalModeChanged(2);
}

void MCenterMainWindow::onPreviewFlexibleClick()
{
    onSignalModeChanged(4);
}

void MCenterMainWindow::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    paintStyledPanel(this);
}
