/*
 * Builds a fixed-width column of SceneCount scene buttons, each paired with a hidden line edit for
 * renaming, plus save, recall and delete buttons. Scene names are read from, and written back to,
 * the client INI file's scene array. A click checks only the clicked button, a double-click swaps
 * a button for its edit, and finishing the edit stores the new name. The three command buttons act
 * only on the checked position: they turn it into the matrix's scene number and send the system
 * command pattern through CCHelper. A recall also raises a pending flag during the send and
 * afterwards records the recalled number.
 */
#include "msencelistwidget.h"
#include "settingswrite.h"

#include "devicereplyparser.h"

#include "cchelper.h"
#include "fcheckabelbutton.h"
#include "kitmessagebox.h"
#include "matrixsession.h"
#include "publicclass.h"
#include "settingskeys.h"
#include "styledpanel.h"
#include "vortanhelper.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

MSenceListWidget::MSenceListWidget(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(150);
    m_saveBtn = new QPushButton(tr("场景保存"), this);
    m_callBtn = new QPushButton(tr("场景调用"), this);
    m_delBtn = new QPushButton(tr("场景删除"), this);

    m_headLabel = new QLabel(tr("场景列表"), this);
    m_headLabel->setFixedSize(95, 30);
    m_headLabel->setAlignment(Qt::AlignCenter);
    m_headLabel->setProperty("Type", QStringLiteral("SenceHeadLabel"));

    auto *listLayout = new QVBoxLayout;
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addStretch(3);
    // Each position gets a button, an edit and an empty saved-name slot at the same index. The
    // three lists must stay aligned, because the double-click and edit handlers find the position
    // by indexOf in one list and use it in the others.
    for (int p = 0; p < SceneCount; ++p) {
        auto *button = new FCheckabelButton(this);
        button->setProperty("Type", QStringLiteral("PushButtonScene"));
        auto *edit = new QLineEdit(this);
        edit->setProperty("Type", QStringLiteral("LineEditScene"));
        edit->setMaxLength(8);
        edit->setAlignment(Qt::AlignCenter);
        // The edit stays hidden until a double-click, and onEditingFinished ignores hidden edits.
        edit->hide();
        m_buttons.append(button);
        m_edits.append(edit);
        m_namesBeforeRename.append(QString());
        listLayout->addWidget(button, 0, Qt::AlignHCenter);
        listLayout->addWidget(edit, 0, Qt::AlignHCenter);
        connect(button, &QPushButton::clicked, this, &MSenceListWidget::onSceneButtonClicked);
        connect(button, &FCheckabelButton::doubleClick, this,
                &MSenceListWidget::onSceneButtonDoubleClicked);
        connect(edit, &QLineEdit::editingFinished, this, &MSenceListWidget::onEditingFinished);
    }
    listLayout->addStretch(6);
    listLayout->addWidget(m_saveBtn, 0, Qt::AlignHCenter);
    listLayout->addWidget(m_callBtn, 0, Qt::AlignHCenter);
    listLayout->addWidget(m_delBtn, 0, Qt::AlignHCenter);

    auto *headRow = new QHBoxLayout;
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addStretch();
    headRow->addWidget(m_headLabel);
    headRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(headRow);
    layout->addLayout(listLayout);

    connect(m_saveBtn, &QPushButton::clicked, this, &MSenceListWidget::onSenceSave);
    connect(m_callBtn, &QPushButton::clicked, this, &MSenceListWidget::onSenceCall);
    connect(m_delBtn, &QPushButton::clicked, this, &MSenceListWidget::onSenceDel);

    // Names are loaded only after every button exists, since loadNames indexes m_buttons for all
    // SceneCount positions.
    loadNames();
}

void MSenceListWidget::loadNames()
{
    QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
    settings.beginReadArray(QString::fromLatin1(SettingsKeys::Client::SceneArray));
    for (int p = 0; p < SceneCount; ++p) {
        settings.setArrayIndex(p);
        // A missing entry falls back to the translated default with p + 1 filled in, so position 0
        // shows number 1.
        m_buttons.at(p)->setText(settings
                                     .value(QString::fromLatin1(SettingsKeys::Client::SceneName),
                                            tr("场景%1").arg(p + 1))
                                     .toString());
    }
    settings.endArray();
}

int MSenceListWidget::checkedPosition() const
{
    // The first checked button wins, and onSceneButtonClicked keeps at most one checked.
    for (int p = 0; p < m_buttons.size(); ++p) {
        if (m_buttons.at(p)->isChecked())
            return p;
    }
    return -1;
}

int MSenceListWidget::sceneNumber(int position)
{
    // For example, position 3 is sent as 4 on the _160x160 device type and as 3 on any other.
    return VortanHelper::Device_Type == PublicClass::_160x160 ? position + 1 : position;
}

bool MSenceListWidget::sendSceneCommand(const QString &key, int position)
{
    const QString pattern =
        VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM, QStringLiteral("COMMAND"), key);
    const QString cmd = QString(pattern).arg(sceneNumber(position));
    if (key == QLatin1String("SceneSave")) {
        qDebug() << "350---strCMD = " << pattern;
        qDebug() << "352---strCMD = " << cmd;
    }
    QString reply;
    // A recall is answered by the matrix's report of it; a save or a clear
    // by a line of its own, never by a report.
    const LinkAnswerForm answer =
        key == QLatin1String("SceneCall")
            ? DeviceReplyParser::answerOf({DeviceReplyParser::Kind::Recall})
            : LinkAnswerForm::reply();
    // The reply text is filled but not read here; only the send's boolean result decides success.
    return CCHelper::getInstance()->sendData(cmd, reply, true, answer);
}

void MSenceListWidget::onSenceSave()
{
    // Without a chosen scene nothing is sent: the matrix would otherwise
    // overwrite scene 0 (1) behind the operator's back.
    const int position = checkedPosition();
    if (position < 0)
        return;
    if (sendSceneCommand(QStringLiteral("SceneSave"), position))
        VortanHelper::showInfo(tr("保存场景成功！"));
    else
        VortanHelper::showError(tr("保存场景失败！"));
}

void MSenceListWidget::onSenceDel()
{
    // As with saving, when no scene is checked nothing is sent and no message appears.
    const int position = checkedPosition();
    if (position < 0)
        return;
    if (sendSceneCommand(QStringLiteral("SceneClear"), position))
        VortanHelper::showInfo(tr("删除场景成功！"));
    else
        VortanHelper::showError(tr("删除场景失败！"));
}

void MSenceListWidget::onSenceCall()
{
    const int position = checkedPosition();
    if (position < 0)
        return;
    // The reply parser relabels the preview tiles while this is set; it runs
    // inside the waiting send below.
    m_recallPending = true;
    if (!sendSceneCommand(QStringLiteral("SceneCall"), position)) {
        VortanHelper::showError(tr("调用场景失败！"));
        return;
    }
    // The flag is lowered only after a successful send.
    m_recallPending = false;
    // The session reads the reply's recall report in a batch it acts on
    // later; it keeps this number over the one the report names.
    if (MatrixSession *session = MatrixSession::instance())
        session->storeOwnRecall(sceneNumber(position));
    else
        DeviceReplyParser::storeRecalledScene(sceneNumber(position));
    VortanHelper::showInfo(tr("调用场景成功！"));
}

void MSenceListWidget::onSceneButtonClicked()
{
    // When there is no sender, no button matches and all are left unchecked.
    auto *sender = qobject_cast<FCheckabelButton *>(this->sender());
    for (FCheckabelButton *button : qAsConst(m_buttons))
        button->setChecked(button == sender);
}

void MSenceListWidget::onSceneButtonDoubleClicked()
{
    // The position is -1 when the sender is not one of the scene buttons.
    const int p = m_buttons.indexOf(qobject_cast<FCheckabelButton *>(sender()));
    if (p < 0)
        return;
    FCheckabelButton *button = m_buttons.at(p);
    QLineEdit *edit = m_edits.at(p);
    // The current name is kept so that an emptied edit can restore it.
    m_namesBeforeRename[p] = button->text();
    button->hide();
    edit->show();
    // Focus lets editingFinished fire on Return or when focus leaves the edit.
    edit->setFocus();
    edit->setText(button->text());
}

void MSenceListWidget::onEditingFinished()
{
    const int p = m_edits.indexOf(qobject_cast<QLineEdit *>(sender()));
    // A later editingFinished from an already hidden edit returns here, so the name is not applied
    // and stored twice.
    if (p < 0 || m_edits.at(p)->isHidden())
        return;
    QLineEdit *edit = m_edits.at(p);
    FCheckabelButton *button = m_buttons.at(p);
    // An emptied name keeps the name the scene had.
    if (edit->text().trimmed().isEmpty())
        edit->setText(m_namesBeforeRename.at(p));
    button->show();
    edit->hide();
    button->setText(edit->text());

    QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
    settings.beginWriteArray(QString::fromLatin1(SettingsKeys::Client::SceneArray));
    // Only the entry at p is written, under the same array and key that loadNames reads, and then
    // it is committed.
    settings.setArrayIndex(p);
    settings.setValue(QString::fromLatin1(SettingsKeys::Client::SceneName), edit->text());
    settings.endArray();
    VortanHelper::commitSettings(settings);
}

void MSenceListWidget::onOpenDefualtMode()
{
    // Disabling the panel also disables every child button and edit while default mode is open.
    setEnabled(false);
}

void MSenceListWidget::onCloseDefualtMode()
{
    setEnabled(true);
}

// Paging is a no-op; all SceneCount buttons are always laid out.
void MSenceListWidget::onUpPage() {}

void MSenceListWidget::onDownPage() {}

void MSenceListWidget::onReName(QListWidgetItem *item)
{
    Q_UNUSED(item)
}

void MSenceListWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    paintStyledPanel(this);
}
