/*
 * Start values of the program-wide state, used until the settings files or a login replace them.
 */
#include "vortanhelper.h"

namespace VortanHelper {

int nConnectType = 0;
QString strDevAddr = QStringLiteral("192.168.0.178");
int nDevTcpPort = 4001;
QString strSerialPort;
QString strUserName = QStringLiteral("Admin");
QString strUserPassword;
qint64 lLoginID = 0;
bool bIsAdmin = false;
int Device_Type = 8;
QString strInCardTypeList;
QString strOutCardTypeList;
int languageIndex = 0;
int screenWidth = 1024;
int screenHeight = 720;

} // namespace VortanHelper
