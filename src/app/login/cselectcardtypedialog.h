#pragma once

#include "cacceptdialog.h"

#include <QList>

class FTableWidget;
class QComboBox;
class QLabel;

// Lets the operator confirm the card kind of every input and output slot
// after the device query. The device's report is merged with the stored lists
// first; the lists reach the settings only through OK.
class CSelectCardTypeDialog : public CAcceptDialog
{
    Q_OBJECT
public:
    explicit CSelectCardTypeDialog(QWidget *parent = nullptr);

    FTableWidget *table() const { return m_table; }
    const QList<QComboBox *> &inputCombos() const { return m_inCombos; }
    const QList<QComboBox *> &outputCombos() const { return m_outCombos; }

public slots:
    void onOkButtonClicked();
    void changeCardType(int index);

private:
    void initConfig();
    void readSettings();
    void writeSettings();
    void initUi();
    void initLayout();

    FTableWidget *m_table = nullptr;
    QList<QComboBox *> m_inCombos;
    QList<QComboBox *> m_outCombos;
    QLabel *m_titleLabel = nullptr;
};
