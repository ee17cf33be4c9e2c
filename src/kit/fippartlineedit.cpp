#include "fippartlineedit.h"

#include <QIntValidator>
#include <QKeyEvent>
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

void FIpPartLineEdit::focusNext()
{
    if (!m_nextTab)
        return;
    m_nextTab->setFocus(Qt::OtherFocusReason);
    m_nextTab->selectAll();
}

void FIpPartLineEdit::text_edited(const QString &text)
{
    QIntValidator validator(0, 255);
    QString copy = text;
    int pos = 0;
    if (validator.validate(copy, pos) != QValidator::Acceptable)
        return;
    if (text.size() == 3 || (text.size() == 2 && text.toInt() > 25))
        focusNext();
}

void FIpPartLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Period)
        focusNext();
    QLineEdit::keyPressEvent(event);
}

void FIpPartLineEdit::focusInEvent(QFocusEvent *event)
{
    selectAll();
    QLineEdit::focusInEvent(event);
}
