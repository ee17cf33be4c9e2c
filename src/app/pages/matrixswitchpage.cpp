#include "matrixswitchpage.h"

#include <QMutex>

MatrixSwitchPage *MatrixSwitchPage::s_instance = nullptr;

MatrixSwitchPage *MatrixSwitchPage::getInstance()
{
    static QMutex mutex;
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        if (!s_instance)
            s_instance = new MatrixSwitchPage;
    }
    return s_instance;
}

MatrixSwitchPage *MatrixSwitchPage::existingInstance()
{
    return s_instance;
}

MatrixSwitchPage::MatrixSwitchPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("MatrixSwitchPage"), parent)
{
    setObjectName(QStringLiteral("MatrixSwitchPage"));
}

MatrixSwitchPage::~MatrixSwitchPage()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void MatrixSwitchPage::initConfig(bool selected)
{
    noteInit(selected);
}
