/*
 * Registers two things with InputDataSettingWidget: a factory that builds a HisliconConfigDialog
 * with no address, and a callback that drives such a page through three steps.
 */
#include "decoderpanelhooks.h"

#include "hisliconconfigdialog.h"
#include "inputdatasettingwidget.h"

void installDecoderPanelHooks()
{
    InputDataSettingWidget::setDecoderPageFactory(
        [](QWidget *parent) -> QWidget * { return new HisliconConfigDialog(QString(), parent); });
    InputDataSettingWidget::setDecoderTarget([](QWidget *page,
                                                InputDataSettingWidget::DecoderStep step,
                                                const QString &address, int cardIndex) {
        // A page that is not a HisliconConfigDialog is left alone.
        auto *panel = qobject_cast<HisliconConfigDialog *>(page);
        if (!panel)
            return;
        switch (step) {
        // Select returns to the connect page and binds the panel to the card port and address.
        // OpenLinked reads the box over the link already bound. Connect opens a connection.
        case InputDataSettingWidget::DecoderStep::Select:
            panel->setCurrentPage(0);
            panel->setCardIndex(cardIndex);
            panel->setDeviceIp(address);
            break;
        case InputDataSettingWidget::DecoderStep::OpenLinked:
            panel->onClickConfig();
            break;
        case InputDataSettingWidget::DecoderStep::Connect:
            panel->onClickConnect();
            break;
        }
    });
}
