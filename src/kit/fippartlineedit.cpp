#include "fippartlineedit.h"

#include <QIntValidator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariant>

FIpPartLineEdit::FIpPartLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setProperty("Type", QStringLiteral("IpPartLineEdit"));
    setMaxLength(3);
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setValidator(new QIntValidator(0, 255, this));
    connect(this, &QLineEdit::textEdited, this, &FIpPartLineEdit::text_edited);
}

bool FIpPartLineEdit::isFull() const
{
    const QString digits = text();
    return digits.size() >= 3 || (digits.size() == 2 && digits.toInt() > 25);
}

void FIpPartLineEdit::focusNext(bool automatic)
{
    if (!m_nextTab)
        return;
    m_nextTab->setFocus(Qt::OtherFocusReason);
    m_nextTab->selectAll();
    m_nextTab->m_enteredByJump = automatic;
}

void FIpPartLineEdit::text_edited(const QString &text)
{
    QIntValidator validator(0, 255);
    QString copy = text;
    int pos = 0;
    if (validator.validate(copy, pos) != QValidator::Acceptable)
        return;
    if (text.size() == 3 || (text.size() == 2 && text.toInt() > 25))
        focusNext(true);
}

void FIpPartLineEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        // A modifier on its own is not typing.
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Period: {
        // The period the operator types after a full octet was already
        // answered by the automatic move; one in an empty part has no octet
        // to close.
        const bool jump = !m_enteredByJump && !text().isEmpty();
        m_enteredByJump = false;
        if (jump)
            focusNext(false);
        event->accept();
        return;
    }
    default:
        m_enteredByJump = false;
        QLineEdit::keyPressEvent(event);
        return;
    }
}

void FIpPartLineEdit::focusInEvent(QFocusEvent *event)
{
    selectAll();
    QLineEdit::focusInEvent(event);
    if (event->reason() == Qt::MouseFocusReason)
        m_selectOnRelease = true;
}

void FIpPartLineEdit::focusOutEvent(QFocusEvent *event)
{
    m_enteredByJump = false;
    m_selectOnRelease = false;
    QLineEdit::focusOutEvent(event);
}

void FIpPartLineEdit::mousePressEvent(QMouseEvent *event)
{
    m_enteredByJump = false;
    // The press places the cursor and drops the selection; a full octet would
    // then refuse every digit, so the release selects it again.
    if (event->button() == Qt::LeftButton && isFull())
        m_selectOnRelease = true;
    QLineEdit::mousePressEvent(event);
}

void FIpPartLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // A drag that selected part of the octet keeps its own selection.
    if (m_selectOnRelease && !hasSelectedText())
        selectAll();
    m_selectOnRelease = false;
}
