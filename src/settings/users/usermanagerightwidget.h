#pragma once

#include <QWidget>

namespace Ui {
class UserManageRightWidget;
}

class QAbstractButton;
class QButtonGroup;
class QCheckBox;

// The right side of the user management page: one check box per input and
// per output port for the selected operator, saved as that operator's rights.
class UserManageRightWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PortCount = 160;

    explicit UserManageRightWidget(QWidget *parent = nullptr);
    ~UserManageRightWidget() override;

    qint64 currentUserId() const { return m_currentId; }
    QButtonGroup *inputGroup() const { return m_inputGroup; }
    QButtonGroup *outputGroup() const { return m_outputGroup; }

public slots:
    void buttonGroupInput_buttonClicked(QAbstractButton *button);
    void buttonGroupOutput_buttonClicked(QAbstractButton *button);
    void on_spinBoxStart_2_valueChanged(int value);
    void on_pushButtonChecked_2_clicked();
    void on_pushButtonUnchecked_2_clicked();
    void on_pushButtonCheckedAll_2_clicked();
    void on_spinBoxStart_valueChanged(int value);
    void on_pushButtonChecked_clicked();
    void on_pushButtonUnchecked_clicked();
    void on_pushButtonCheckedAll_clicked();
    void on_pushButtonOk_clicked();
    void widgetLeft_UserItemSelected(qint64 id);

private:
    QButtonGroup *makePortBoxes(QWidget *host, class QGridLayout *grid);
    // Checks the boxes whose 0-based id lies in first..last, unchecks the rest.
    static void checkRange(QButtonGroup *group, int first, int last);

    Ui::UserManageRightWidget *ui;
    QButtonGroup *m_inputGroup = nullptr;
    QButtonGroup *m_outputGroup = nullptr;
    qint64 m_currentId = -1;
    QString m_currentName; // the name shown for m_currentId
};
