#pragma once

#include <QString>
#include <QtGlobal>

// Program-wide state shared by every window of the console. The values are
// plain variables, read and written directly; their persistent form lives in
// data/ClientConfig.dat and data/MainConfig.dat (see settingskeys.h).
namespace VortanHelper {

extern int nConnectType;          // 0 TCP, 1 serial
extern QString strDevAddr;        // matrix address for TCP
extern int nDevTcpPort;           // matrix TCP port
extern QString strSerialPort;     // matrix serial port name
extern QString strUserName;       // logged-in user
extern QString strUserPassword;   // password as typed or remembered
extern qint64 lLoginID;           // Id of the logged-in user
extern bool bIsAdmin;             // logged-in user belongs to group 0
extern int Device_Type;           // matrix model, a PublicClass::eDEVICE_TYPE value
extern QString strInCardTypeList; // one letter per input card slot, "*" empty
extern QString strOutCardTypeList;// one letter per output card slot, "*" empty
extern int languageIndex;         // 0 simplified Chinese, 1 traditional, 2 English
extern int screenWidth;           // available desktop width of the primary screen
extern int screenHeight;          // available desktop height of the primary screen

// The application title: window title, application name, single-instance key.
inline const char *applicationTitle() { return "Orvix"; }

} // namespace VortanHelper
