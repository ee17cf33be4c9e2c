#pragma once

#include <QWidget>

class FIpPartLineEdit;
class QLabel;

// A dotted-quad IPv4 editor made of four one-octet parts.
class FIpAddrEdit : public QWidget
{
    Q_OBJECT
public:
    explicit FIpAddrEdit(QWidget *parent = nullptr);

    // Fills the four parts from a valid address; anything else empties them.
    void setText(const QString &text);
    // The four parts joined by periods (empty parts give empty fields).
    QString text() const;

    FIpPartLineEdit *part(int index) const { return m_parts[index]; }

signals:
    void textchanged(const QString &text);
    void textedited(const QString &text);

public slots:
    void textchangedslot(const QString &text);
    void texteditedslot(const QString &text);

private:
    FIpPartLineEdit *m_parts[4] = {};
    QLabel *m_dots[3] = {};
};
