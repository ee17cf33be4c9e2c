#pragma once

// Every key of the console's two INI settings files, with the default a reader
// uses when the key is missing. Readers and writers open a short-lived
// QSettings(path, QSettings::IniFormat) on the relative path; the working
// folder is the program folder from start-up on.

namespace SettingsKeys {

// ---- data/ClientConfig.dat -------------------------------------------------
namespace Client {
constexpr const char *File = "data/ClientConfig.dat";

constexpr const char *UserName = "CLIENT_INFO/user_name";
constexpr const char *UserNameDefault = "Admin";
// The factory password ("472815") ships in the settings file itself; a
// missing key reads as empty.
constexpr const char *UserPassword = "CLIENT_INFO/user_password";
constexpr const char *DevType = "CLIENT_INFO/dev_type"; // index in the model list
constexpr int DevTypeDefault = 0;
constexpr const char *RememberPassword = "CLIENT_INFO/RememberPassWord";
constexpr bool RememberPasswordDefault = false;
constexpr const char *Language = "CLIENT_INFO/Language";
constexpr int LanguageDefault = 0;
constexpr const char *AutoLogin = "CLIENT_INFO/auto_login";          // written false by log-out
constexpr const char *CurrentScene = "CLIENT_INFO/CurrentSencce";    // last recalled scene

constexpr const char *ConType = "DEVICE_INFO/dev_con_type"; // 0 TCP, 1 serial
constexpr int ConTypeDefault = 0;
constexpr const char *DevAddr = "DEVICE_INFO/dev_addr";
constexpr const char *DevAddrDefault = "192.168.0.178";
constexpr const char *DevTcpPort = "DEVICE_INFO/dev_tcp_port";
constexpr int DevTcpPortDefault = 4001;
constexpr const char *DevSerialPort = "DEVICE_INFO/dev_serial_port";
constexpr const char *DevSerialPortDefault = "COM1";
constexpr const char *InCardType = "DEVICE_INFO/dev_incard_type";
constexpr const char *OutCardType = "DEVICE_INFO/dev_outcard_type";
constexpr const char *FrontPanelVer = "DEVICE_INFO/FrontPanelVer";
constexpr const char *BackPanelVer = "DEVICE_INFO/BackPanelVer";
constexpr const char *KeyBoardLock = "DEVICE_INFO/KeyBoardLock"; // 0 locked, 1 free
constexpr const char *DevName = "DEVICE_INFO/dev_Name";
constexpr const char *DevModel = "DEVICE_INFO/dev_Type";

// QSettings array of scene names, entries 1 to 10, value "Name";
// default tr("场景%1") with the scene number.
constexpr const char *SceneArray = "SCENE_INFO";
constexpr const char *SceneName = "Name";
} // namespace Client

// ---- data/MainConfig.dat ---------------------------------------------------
namespace Main {
constexpr const char *File = "data/MainConfig.dat";

constexpr const char *SkinFile = "Skin/FileName";
constexpr const char *SkinFileDefault = "skin/qss/default.qss";

constexpr const char *LastWidth = "MainWindow/LastWidth";
constexpr int LastWidthDefault = 1366;
constexpr const char *LastHeight = "MainWindow/LastHeight";
constexpr int LastHeightDefault = 768;
constexpr const char *LastLeft = "MainWindow/LastLeft"; // default (screenWidth - width) / 2
constexpr const char *LastTop = "MainWindow/LastTop";   // default (screenHeight - height) / 2
constexpr const char *FullScreen = "MainWindow/FullScreen";
constexpr bool FullScreenDefault = true;
// Only read, by the kit's frameless main window: defaults 60 % of the available
// desktop, placed at (20 %, 10 %) of it.
constexpr const char *Size = "MainWindow/size";
constexpr const char *Pos = "MainWindow/pos";

constexpr const char *EdidImport = "EdidPath/Import";
constexpr const char *EdidExport = "EdidPath/Export";
constexpr const char *EdidPathDefault = "C:/Users/Administrator/Desktop/";

// Salt of the password transform; the value is part of every stored password,
// so changing it invalidates the user file.
constexpr const char *PasswordSalt = "Security/PasswordSalt";
constexpr const char *PasswordSaltDefault = "5836";

// Account the console logs in to a network decoder box with; the factory
// account of the box is the default. Never written to the log.
constexpr const char *DecoderUser = "Decoder/LoginUser";
constexpr const char *DecoderUserDefault = "vondu";
constexpr const char *DecoderPassword = "Decoder/LoginPassword";
constexpr const char *DecoderPasswordDefault = "vondu";
} // namespace Main

// ---- per-user native settings (the language value) ---------------------------
namespace Native {
constexpr const char *Language = "Language"; // "zh_CN", "zh_TW" or "en_US"
constexpr const char *LanguageDefault = "zh_CN";
} // namespace Native

} // namespace SettingsKeys
