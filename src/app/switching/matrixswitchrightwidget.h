#pragma once

#include "matrixsession.h"
#include "user_info.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

// The right pane of the port-switching page: 160 input radio buttons, 160
// output check boxes, a range selector and the switch / close actions. Which
// buttons are usable follows the logged-in user's rights as the user store
// holds them now (re-applied whenever the stored users change).
class MatrixSwitchRightWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PortCount = 160;
    static constexpr int MaxOutputsPerCommand = MatrixSession::MaxOutputsPerCommand;

    explicit MatrixSwitchRightWidget(QWidget *parent = nullptr);

    QButtonGroup *inputGroup() const { return m_inputGroup; }
    QButtonGroup *outputGroup() const { return m_outputGroup; }
    QAbstractButton *inputButton(int id) const;
    QAbstractButton *outputButton(int id) const;
    QSpinBox *spinBoxStart() const { return m_spinBoxStart; }
    QSpinBox *spinBoxEnd() const { return m_spinBoxEnd; }
    QPushButton *buttonCloseAll() const { return m_pushButtonCloseAll; }
    // Enabled, checked output ids in ascending order.
    QList<int> selectedOutputs() const;

    // Pause after every "SwitchIO" / "CloseOut" command of one action (the
    // session's chunk pause).
    static int chunkPauseMs();
    static void setChunkPauseMs(int ms);

public slots:
    void getInputSelectCardIndexChanged(int index);
    void getOutputSelectCardIndexChanged(int index);
    void buttonGroupInput_buttonClicked(QAbstractButton *button);
    void buttonGroupOutput_buttonClicked(QAbstractButton *button);
    void on_spinBoxStart_valueChanged(int i);
    void on_pushButtonChecked_clicked();
    void on_pushButtonUnchecked_clicked();
    void on_pushButtonCheckedAll_clicked();
    void on_pushButtonOk_clicked();
    void on_pushButtonClose_clicked();
    void on_pushButtonCloseAll_clicked();

private:
    void buildForm();
    void createPortButtons();
    // Applies the logged-in user's rights to the port buttons.
    void initConfig();
    void showOutputsOf(int input);
    // The session actions go through (the console's, made with it if need be).
    static MatrixSession *session();

    QGroupBox *m_groupBox = nullptr;
    QWidget *m_widgetInput = nullptr;
    QGridLayout *m_gridLayoutInput = nullptr;
    QGroupBox *m_groupBox2 = nullptr;
    QLabel *m_label = nullptr;
    QSpinBox *m_spinBoxStart = nullptr;
    QLabel *m_label2 = nullptr;
    QSpinBox *m_spinBoxEnd = nullptr;
    QPushButton *m_pushButtonChecked = nullptr;
    QPushButton *m_pushButtonUnchecked = nullptr;
    QPushButton *m_pushButtonCheckedAll = nullptr;
    QWidget *m_widgetOutput = nullptr;
    QGridLayout *m_gridLayoutOutput = nullptr;
    QPushButton *m_pushButtonOk = nullptr;
    QPushButton *m_pushButtonClose = nullptr;
    QPushButton *m_pushButtonCloseAll = nullptr;

    QButtonGroup *m_inputGroup = nullptr;
    QButtonGroup *m_outputGroup = nullptr;
    User_Info m_userInfo;
};
