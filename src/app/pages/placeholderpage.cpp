/*
 * Builds a page that only shows its name in a centred label. It also counts how often a subclass
 * initialised it, and with which flag last.
 */
#include "placeholderpage.h"

#include <QVariant>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString &name, QWidget *parent)
    : QWidget(parent)
{
    setProperty("Type", QStringLiteral("MainPage"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(name, this);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("PlaceholderName"));
    layout->addWidget(label);
}

void PlaceholderPage::noteInit(bool flag)
{
    // Repeated calls keep adding to the count. Only the latest flag is kept.
    ++m_initCount;
    m_lastFlag = flag;
}
