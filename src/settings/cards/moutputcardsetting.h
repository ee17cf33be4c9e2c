#pragma once

#include <QWidget>

class MInputListWidget;
class OutDataSettingWidget;

// The output settings page: the output list on the left, the settings panel
// of the selected port beside it. Process-wide page singleton, created on
// first use.
class MOutputCardSetting : public QWidget
{
    Q_OBJECT
public:
    static MOutputCardSetting *getInstance();
    // The instance if it exists, without creating it.
    static MOutputCardSetting *existingInstance();
    ~MOutputCardSetting() override;

    // Lists every output port of the card map (adding an entry {"id": i} for
    // each missing port). refresh false adds the items (first
    // initialisation), true relabels them.
    void initConfig(bool refresh);

    MInputListWidget *outputList() const { return m_list; }
    OutDataSettingWidget *settingWidget() const { return m_panel; }

private:
    explicit MOutputCardSetting(QWidget *parent = nullptr);
    static MOutputCardSetting *s_instance;

    MInputListWidget *m_list = nullptr;
    OutDataSettingWidget *m_panel = nullptr;
};
