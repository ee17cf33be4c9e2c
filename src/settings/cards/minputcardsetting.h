#pragma once

#include <QWidget>

class InputDataSettingWidget;
class MInputListWidget;

// The input settings page: the input list on the left, the settings panel of
// the selected port beside it. Process-wide page singleton, created on first
// use.
class MInputCardSetting : public QWidget
{
    Q_OBJECT
public:
    static MInputCardSetting *getInstance();
    // The instance if it exists, without creating it.
    static MInputCardSetting *existingInstance();
    ~MInputCardSetting() override;

    // Lists every input port of the card map (adding an entry {"id": i} for
    // each missing port). flag false adds the items (first initialisation),
    // true relabels them.
    void initConfig(bool flag);

    MInputListWidget *inputList() const { return m_list; }
    InputDataSettingWidget *settingWidget() const { return m_panel; }

private:
    explicit MInputCardSetting(QWidget *parent = nullptr);
    static MInputCardSetting *s_instance;

    MInputListWidget *m_list = nullptr;
    InputDataSettingWidget *m_panel = nullptr;
};
