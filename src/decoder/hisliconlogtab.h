/*
 * Declares the log tab. The binding gives each search its link and ticket, the pager keeps the
 * last answer and the page shown, and the getters expose the filter, table and labels.
 */
#pragma once

#include "decoderlogpager.h"

#include "decoderboxbinding.h"

#include <QPointer>
#include <QWidget>

class DeviceToHisilicon;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QTableWidget;

// The "日志信息" tab of the decoder panel: the box's log searched once (3/5)
// and paged locally.
class HisliconLogTab : public QWidget
{
    Q_OBJECT
public:
    explicit HisliconLogTab(QWidget *parent = nullptr);

    // Hands the link to the binding, and the next search uses it.
    void setDevice(DeviceToHisilicon *link);
    // Empties the table and forgets the last answer.
    void clear();

    QComboBox *logTypeCombo() const { return m_logType; }
    QDateTimeEdit *logStartEdit() const { return m_logStart; }
    QDateTimeEdit *logEndEdit() const { return m_logEnd; }
    QTableWidget *logTable() const { return m_logTable; }
    QLabel *logCountLabel() const { return m_logCount; }
    QLabel *logPageLabel() const { return m_logPage; }
    const DecoderLogPager &logPager() const { return m_logPager; }

public slots:
    void onFindLog();
    void onSwicthUpPage();
    void onSwicthDownPage();

private:
    // Rebuilds the table and the page label from the pager's current page.
    void redrawLogPage();

    // Source of the link and ticket for each search; clear() invalidates it.
    DecoderBoxBinding m_box;
    DecoderLogPager m_logPager;
    QComboBox *m_logType = nullptr;
    QDateTimeEdit *m_logStart = nullptr;
    QDateTimeEdit *m_logEnd = nullptr;
    QTableWidget *m_logTable = nullptr;
    QLabel *m_logCount = nullptr;
    QLabel *m_logPage = nullptr;
};
