/*
 * Shared helpers for the sysusers tests. BoxRecorder installs a message-box interceptor for its
 * lifetime, records every request and answers 1, then restores the previous interceptor. fileBytes
 * reads a whole file. answerFileDialog answers the next modal QFileDialog from a timer, so a test
 * can trigger a dialog that would otherwise block. makeUser builds a user whose password is
 * derived from its Id.
 */
#pragma once

#include "cusermanage.h"
#include "kitmessagebox.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QtTest>

// Records the boxes of both kit families while it lives, answering OK.
struct BoxRecorder
{
    QList<VortanHelper::MessageBoxRequest> boxes;
    VortanHelper::MessageBoxInterceptor previous;
    BoxRecorder()
    {
        // The previous interceptor is kept and put back by the destructor, so recorders can nest.
        // The lambda captures this, so the recorder must stay where it is while it is installed.
        previous = VortanHelper::setMessageBoxInterceptor(
            [this](const VortanHelper::MessageBoxRequest &r) {
                boxes.append(r);
                return 1;
            });
    }
    ~BoxRecorder() { VortanHelper::setMessageBoxInterceptor(previous); }
    QStringList texts() const
    {
        QStringList t;
        for (const auto &b : boxes)
            t << b.text;
        return t;
    }
    // The last box, as "error: text" or "info: text"; empty when none.
    QString last() const
    {
        if (boxes.isEmpty())
            return QString();
        const auto &b = boxes.last();
        // Kind 2 is shown as "error: "; every other kind is shown as "info: ".
        return (b.kind == 2 ? QStringLiteral("error: ") : QStringLiteral("info: ")) + b.text;
    }
};

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the next file dialog with fileName (empty: the dialog is cancelled).
inline void answerFileDialog(const QString &fileName, int attempts = 250)
{
    // The first call, with 250 attempts, checks at once; each retry waits 20 ms, so it gives up
    // silently after about five seconds without a dialog. An empty fileName rejects the dialog;
    // otherwise the file is selected and accept is invoked.
    QTimer::singleShot(attempts == 250 ? 0 : 20, [fileName, attempts]() {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (attempts > 0)
                answerFileDialog(fileName, attempts - 1);
            return;
        }
        if (fileName.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(fileName);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

inline User_Info makeUser(qint64 id, const QString &name, int group = 1)
{
    User_Info user;
    user.Id = id;
    user.Group = group;
    user.setUserName(name);
    // The password is "pw" followed by the Id, so Id 3 gives "pw3", passed through setPassword.
    user.setPassword(QStringLiteral("pw") + QString::number(id));
    return user;
}
