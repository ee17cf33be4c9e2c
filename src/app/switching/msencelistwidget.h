#pragma once

#include <QList>
#include <QWidget>

class FCheckabelButton;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QPushButton;

// The Switch page's scene panel: ten scenes whose names the console keeps in
// "SCENE_INFO", and the commands that make the matrix save the current routes
// into the chosen scene, recall it or clear it.
class MSenceListWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SceneCount = 10;

    explicit MSenceListWidget(QWidget *parent = nullptr);

    bool isRecallPending() const { return m_recallPending; }
    // Position of the checked scene button, -1 when none is checked.
    int checkedPosition() const;
    // Number the matrix knows the scene at position by: 1-based on the
    // 160-port model, 0-based on every other.
    static int sceneNumber(int position);

    FCheckabelButton *sceneButton(int position) const { return m_buttons.value(position); }
    QLineEdit *renameEdit(int position) const { return m_edits.value(position); }
    QPushButton *saveButton() const { return m_saveBtn; }
    QPushButton *callButton() const { return m_callBtn; }
    QPushButton *deleteButton() const { return m_delBtn; }

public slots:
    void onSenceCall();
    void onSenceDel();
    void onUpPage();
    void onDownPage();
    void onReName(QListWidgetItem *item);
    void onOpenDefualtMode();
    void onCloseDefualtMode();
    void onSenceSave();
    void onSceneButtonClicked();
    void onSceneButtonDoubleClicked();
    void onEditingFinished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadNames();
    bool sendSceneCommand(const QString &key, int position);

    QList<FCheckabelButton *> m_buttons;
    QList<QLineEdit *> m_edits;
    QList<QString> m_namesBeforeRename;
    QLabel *m_headLabel = nullptr;
    QPushButton *m_saveBtn = nullptr;
    QPushButton *m_callBtn = nullptr;
    QPushButton *m_delBtn = nullptr;
    bool m_recallPending = false;
};
