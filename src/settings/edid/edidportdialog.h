#pragma once

#include "cardside.h"
#include "cmeetingbasedialog.h"
#include "ediddata.h"

#include <QMargins>

class QLayout;
class QPushButton;

// What the two EDID dialogs of one matrix port share: the port they address,
// the system command that moves the EDID, the frame of their layout, the
// report of a failed EDID check and the way they end. An input port takes an
// EDID written to it ("EdidWrite"); an output port gives the one its display
// sent ("EdidRead").
class EdidPortDialog : public CMeetingBaseDialog
{
    Q_OBJECT
public:
    CardSide side() const { return m_side; }
    // The matrix's 1-based port number, -1 until a port is set.
    int port() const { return m_port; }
    // Set once the dialog did its work; closing then ends it as accepted.
    bool isDone() const { return m_done; }

protected:
    EdidPortDialog(CardSide side, QWidget *parent);

    // Stores the port and titles the dialog name, "-" and action.
    void setPortTitle(int port, const QString &name, const QString &action);
    // The side's command of the system card type for the port.
    QString portCommand() const;
    // Shows the message of a failed check, with the focus on
    // focusOnBadLength for a wrong length; true for a valid EDID.
    bool reportCheck(EdidData::Check result, QWidget *focusOnBadLength = nullptr);
    // Lays the dialog out under its title: after 10 px the label in a row of
    // its own, after 3 px the body, a stretch, then the two buttons on the
    // right of the bottom row (both rows with spacing 10).
    void layOut(QWidget *label, const QMargins &labelMargins, QLayout *body, QPushButton *first,
                QPushButton *second, const QMargins &buttonMargins);
    // The work is done: the dialog closes and ends as accepted.
    void finish();

    void closeEvent(QCloseEvent *event) override;

private:
    const CardSide m_side;
    int m_port = -1;
    bool m_done = false;
};
