/*
 * Joins four FIpPartLineEdit octet fields and three period labels into one IPv4 editor. Each
 * part's tab order and next-edit link point to its right neighbour, so the focus runs left to
 * right. setText checks the whole string before splitting it into the parts, and text() joins them
 * again. A change or edit in any part is re-emitted as the full dotted string.
 */
#include "fipaddredit.h"

#include "fippartlineedit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegExp>
#include <QRegExpValidator>
#include <QVariant>

FIpAddrEdit::FIpAddrEdit(QWidget *parent) : QWidget(parent)
{
    setProperty("Type", QStringLiteral("IpAddrEdit"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QHBoxLayout(this);
    // Parts and dots alternate, part, dot, part, dot, part, dot, part; i < 3 keeps the dots at
    // three.
    for (int i = 0; i < 4; ++i) {
        m_parts[i] = new FIpPartLineEdit(this);
        layout->addWidget(m_parts[i]);
        if (i < 3) {
            m_dots[i] = new QLabel(QStringLiteral("."), this);
            m_dots[i]->setProperty("Type", QStringLiteral("IpDotLabel"));
            layout->addWidget(m_dots[i]);
        }
    }
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // The fourth part gets no next edit, so a move out of it has nowhere to go.
    for (int i = 0; i < 3; ++i) {
        QWidget::setTabOrder(m_parts[i], m_parts[i + 1]);
        m_parts[i]->setNextTabEdit(m_parts[i + 1]);
    }
    for (FIpPartLineEdit *edit : m_parts) {
        connect(edit, &QLineEdit::textChanged, this, &FIpAddrEdit::textchangedslot);
        connect(edit, &QLineEdit::textEdited, this, &FIpAddrEdit::texteditedslot);
    }
    setText(QStringLiteral("127.0.0.1"));
}

void FIpAddrEdit::setText(const QString &text)
{
    static const QRegExp pattern(
        QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"));
    QRegExpValidator validator(pattern);
    QString copy = text;
    int pos = 0;
    if (validator.validate(copy, pos) == QValidator::Acceptable) {
        // An Acceptable match holds exactly four period-separated pieces, so at(i) stays in range.
        const QStringList pieces = text.split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i)
            m_parts[i]->setText(pieces.at(i));
    } else {
        for (FIpPartLineEdit *edit : m_parts)
            edit->setText(QString());
    }
}

QString FIpAddrEdit::text() const
{
    // Empty parts still get their periods: four empty parts give "...".
    return QStringLiteral("%1.%2.%3.%4")
        .arg(m_parts[0]->text(), m_parts[1]->text(), m_parts[2]->text(), m_parts[3]->text());
}

void FIpAddrEdit::textchangedslot(const QString &text)
{
    // The part's own text is not used; the signal carries the whole address.
    Q_UNUSED(text)
    emit textchanged(this->text());
}

void FIpAddrEdit::texteditedslot(const QString &text)
{
    Q_UNUSED(text)
    emit textedited(this->text());
}
