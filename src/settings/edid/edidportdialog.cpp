/*
 * Holds what the input-port and output-port EDID dialogs share: the port stored with the title,
 * the system command chosen by side, the common layout frame, the messages for a failed EDID check
 * and the way the dialog ends. finish sets m_done before closing, and closeEvent turns the close
 * into accept or reject according to that flag.
 */
#include "edidportdialog.h"

#include "ftitlebar.h"
#include "kitmessagebox.h"
#include "publicclass.h"
#include "vortanhelper.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

EdidPortDialog::EdidPortDialog(CardSide side, QWidget *parent)
    : CMeetingBaseDialog(parent), m_side(side)
{
    setProperty("Type", QStringLiteral("MeetingBaseDialog"));
    getTitleBar()->setTitleColor(178, 16, 22);
}

void EdidPortDialog::setPortTitle(int port, const QString &name, const QString &action)
{
    m_port = port;
    setTitle(name + QStringLiteral("-") + action);
}

QString EdidPortDialog::portCommand() const
{
    const QString key =
        m_side == CardSide::Input ? QStringLiteral("EdidWrite") : QStringLiteral("EdidRead");
    // arg fills the command's lowest placeholder with the stored port, which stays -1 until
    // setPortTitle has run.
    return VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM, QStringLiteral("COMMAND"), key)
        .arg(m_port);
}

bool EdidPortDialog::reportCheck(EdidData::Check result, QWidget *focusOnBadLength)
{
    switch (result) {
    case EdidData::Check::BadLength:
        showMessageBoxError(tr("EDID数据长度错误！"));
        // A wrong length is the only failure that moves the focus, and only when the caller passed
        // a widget.
        if (focusOnBadLength)
            focusOnBadLength->setFocus();
        return false;
    case EdidData::Check::BadChecksum:
        showMessageBoxError(tr("错误的EDID文件！"));
        return false;
    case EdidData::Check::Valid:
        break;
    }
    return true;
}

void EdidPortDialog::layOut(QWidget *label, const QMargins &labelMargins, QLayout *body,
                            QPushButton *first, QPushButton *second, const QMargins &buttonMargins)
{
    auto *labelRow = new QHBoxLayout;
    labelRow->setSpacing(10);
    labelRow->setContentsMargins(labelMargins);
    labelRow->addWidget(label);
    labelRow->addStretch();

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(10);
    buttonRow->setContentsMargins(buttonMargins);
    buttonRow->addStretch();
    buttonRow->addWidget(first);
    buttonRow->addWidget(second);

    QVBoxLayout *layout = mainLayout();
    layout->addSpacing(10);
    layout->addLayout(labelRow);
    layout->addSpacing(3);
    layout->addLayout(body);
    layout->addStretch();
    layout->addLayout(buttonRow);
}

void EdidPortDialog::finish()
{
    // The flag must be set before close(), because closeEvent reads it to choose accept over
    // reject.
    m_done = true;
    close();
}

void EdidPortDialog::closeEvent(QCloseEvent *event)
{
    // A close through cancel or the title bar leaves m_done false, so the dialog ends as rejected.
    if (m_done)
        accept();
    else
        reject();
    // The event is accepted either way, so the window closes whatever the result.
    event->accept();
}
