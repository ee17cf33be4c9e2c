<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CAcceptDialog</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CCHelper</name>
    <message>
        <source>打开串口成功！</source>
        <translation>Serial port opened successfully!</translation>
    </message>
    <message>
        <source>打开串口失败！</source>
        <translation>Failed to open serial port!</translation>
    </message>
    <message>
        <source>正在重连...</source>
        <translation>Reconnecting...</translation>
    </message>
    <message>
        <source>客户端已发送: %1 字节.</source>
        <translation>Client sent: %1 bytes.</translation>
    </message>
    <message>
        <source>通讯错误: </source>
        <translation>Communication error: </translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>发送数据失败: %1</source>
        <translation>Failed to send data: %1</translation>
    </message>
</context>
<context>
    <name>CConSetDialog</name>
    <message>
        <source>连接设置</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>通讯方式：</source>
        <translation>Connection Type:</translation>
    </message>
    <message>
        <source>I  P  地址：</source>
        <translation>IP Address:</translation>
    </message>
    <message>
        <source>端  口  号：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>串  口  号：</source>
        <translation>Serial Port:</translation>
    </message>
    <message>
        <source>TCP/IP</source>
        <translation>TCP/IP</translation>
    </message>
    <message>
        <source>COM口</source>
        <translation>COM Port</translation>
    </message>
    <message>
        <source>端口号不能为空！</source>
        <translation>Port number cannot be empty!</translation>
    </message>
    <message>
        <source>无法连接到设备，请检查连接信息！</source>
        <translation>Unable to connect to the device, please check the connection settings!</translation>
    </message>
</context>
<context>
    <name>CLoginDialog</name>
    <message>
        <source>登录</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>连接设置</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Orvix</source>
        <translation>Orvix</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Remember password</translation>
    </message>
    <message>
        <source>账号：</source>
        <translation>Account:</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>型号：</source>
        <translation>Model:</translation>
    </message>
    <message>
        <source>用户名不能为空！</source>
        <translation>User name cannot be empty!</translation>
    </message>
    <message>
        <source>密码不能为空！</source>
        <translation>Password cannot be empty!</translation>
    </message>
    <message>
        <source>账号不存在...</source>
        <translation>Account does not exist...</translation>
    </message>
    <message>
        <source>密码不正确...</source>
        <translation>Incorrect password...</translation>
    </message>
    <message>
        <source>用户文件无法读取...</source>
        <translation>The user file cannot be read...</translation>
    </message>
    <message>
        <source>账号密码验证通过</source>
        <translation>Account and password verified</translation>
    </message>
    <message>
        <source>正在登录...</source>
        <translation>Logging in...</translation>
    </message>
    <message>
        <source>连接设备失败...</source>
        <translation>Failed to connect to the device...</translation>
    </message>
    <message>
        <source>连接设备成功</source>
        <translation>Device connected</translation>
    </message>
    <message>
        <source>连接设备成功，正在获取数据...</source>
        <translation>Device connected, retrieving data...</translation>
    </message>
    <message>
        <source>正在获取板卡信息！</source>
        <translation>Retrieving card information!</translation>
    </message>
    <message>
        <source>正在获取输入板卡信息！</source>
        <translation>Retrieving input card information!</translation>
    </message>
    <message>
        <source>获取输入板卡信息失败！</source>
        <translation>Failed to retrieve input card information!</translation>
    </message>
    <message>
        <source>正在获取输出板卡信息！</source>
        <translation>Retrieving output card information!</translation>
    </message>
    <message>
        <source>获取输出板卡信息失败！</source>
        <translation>Failed to retrieve output card information!</translation>
    </message>
    <message>
        <source>正在获取设备版本信息！</source>
        <translation>Retrieving device version information!</translation>
    </message>
    <message>
        <source>获取数据完成！</source>
        <translation>Data retrieval complete!</translation>
    </message>
    <message>
        <source>用户文件无法读取，修复后才能登录。
%1：%2</source>
        <translation>The user file cannot be read; mend it to log in.
%1: %2</translation>
    </message>
</context>
<context>
    <name>CSelectCardTypeDialog</name>
    <message>
        <source>板卡类型设置</source>
        <translation>Card Type Settings</translation>
    </message>
    <message>
        <source>卡类型选择</source>
        <translation>Card Type Selection</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>输入卡</source>
        <translation>Input Card</translation>
    </message>
    <message>
        <source>输出卡</source>
        <translation>Output Card</translation>
    </message>
</context>
<context>
    <name>CSysConfigWidget</name>
    <message>
        <source>名称含有不支持的字符！</source>
        <translation>Name contains unsupported characters!</translation>
    </message>
    <message>
        <source>型号含有不支持的字符！</source>
        <translation>Model contains unsupported characters!</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Change Password</translation>
    </message>
    <message>
        <source>中文简体</source>
        <translation>中文简体</translation>
    </message>
    <message>
        <source>中文繁體</source>
        <translation>中文繁體</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>清除窗口</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>型号：</source>
        <translation>Matrix Type:</translation>
    </message>
    <message>
        <source>名称：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>管理账号：</source>
        <translation>Admin Account:</translation>
    </message>
    <message>
        <source>管理员密码：</source>
        <translation>Admin Password:</translation>
    </message>
    <message>
        <source>IP地址：</source>
        <translation>IP Addr:</translation>
    </message>
    <message>
        <source>端口号：</source>
        <translation>TCP Port:</translation>
    </message>
    <message>
        <source>语言：</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>发送代码：</source>
        <translation>Send Code:</translation>
    </message>
    <message>
        <source>反馈信息：</source>
        <translation>Receive:</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>Receive</translation>
    </message>
    <message>
        <source>时间[%1] %2: %3</source>
        <translation>Time[%1] %2: %3</translation>
    </message>
    <message>
        <source>连接设备成功</source>
        <translation>Device connected</translation>
    </message>
    <message>
        <source>连接设备超时</source>
        <translation>Device connection timed out</translation>
    </message>
    <message>
        <source>设备连接已断开</source>
        <translation>Device disconnected</translation>
    </message>
    <message>
        <source>修改名称成功！</source>
        <translation>Name modification succeeded!</translation>
    </message>
    <message>
        <source>修改名称失败！</source>
        <translation>Failed to modify name!</translation>
    </message>
    <message>
        <source>修改型号成功！</source>
        <translation>Matrix type modification succeeded!</translation>
    </message>
    <message>
        <source>修改型号失败！</source>
        <translation>Failed to modify matrix type!</translation>
    </message>
    <message>
        <source>密码不能为空！</source>
        <translation>Password cannot be empty!</translation>
    </message>
    <message>
        <source>密码过长！</source>
        <translation>Password is too long!</translation>
    </message>
    <message>
        <source>密码含有不支持的字符！</source>
        <translation>Password contains unsupported characters!</translation>
    </message>
    <message>
        <source>获取用户信息失败！</source>
        <translation>Failed to get user information!</translation>
    </message>
    <message>
        <source>修改密码失败！</source>
        <translation>Failed to modify password!</translation>
    </message>
    <message>
        <source>修改密码成功！</source>
        <translation>Password modification succeeded!</translation>
    </message>
</context>
<context>
    <name>CUserManage</name>
    <message>
        <source>用户配置文件无法写入：%1：%2</source>
        <translation>The user file cannot be written: %1: %2</translation>
    </message>
    <message>
        <source>用户配置文件无法读取，未被改写：%1</source>
        <translation>The user file cannot be read and was left unchanged: %1</translation>
    </message>
    <message>
        <source>用户配置文件在读取后已被修改，未被改写。</source>
        <translation>The user file was changed after it was read; it was left unchanged.</translation>
    </message>
    <message>
        <source>用户配置文件在读取后已被修改，且不是完整的用户文件，未被改写。</source>
        <translation>The user file was changed after it was read and is not a complete user file; it was left unchanged.</translation>
    </message>
    <message>
        <source>用户配置文件在读取后已被修改，该更改不适用于其中的用户，文件未被改写。</source>
        <translation>The user file was changed after it was read; the change does not apply to the users it holds, and the file was left unchanged.</translation>
    </message>
    <message>
        <source>用户配置文件中Id %1 的用户不是当前登录的用户“%2”。</source>
        <translation>In the user file, Id %1 belongs to a user who is not the logged-in user &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>不是用户文件：第 %1 字节处%2</source>
        <translation>Not a user file: at byte %1, %2</translation>
    </message>
    <message>
        <source>不是用户文件</source>
        <translation>Not a user file</translation>
    </message>
    <message>
        <source>不是用户文件：没有用户列表</source>
        <translation>Not a user file: it has no user list</translation>
    </message>
    <message>
        <source>第 %1 条用户记录（“%2”）不完整</source>
        <translation>User record %1 (&quot;%2&quot;) is incomplete</translation>
    </message>
    <message>
        <source>用户记录 Id %1 重复：“%2”与“%3”共用此Id</source>
        <translation>User record Id %1 is repeated: &quot;%2&quot; and &quot;%3&quot; share this Id</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>user name</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>password</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>description</translation>
    </message>
    <message>
        <source>用户记录 Id %1（“%2”）的%3有 %4 字节，超过 %5 字节的上限</source>
        <translation>In user record Id %1 (&quot;%2&quot;) the %3 has %4 bytes, more than the limit of %5 bytes</translation>
    </message>
    <message>
        <source>用户名“%1”重复：Id %2 与 Id %3</source>
        <translation>User name &quot;%1&quot; is repeated: Id %2 and Id %3</translation>
    </message>
    <message>
        <source>Id %1 的用户是“%2”，不是“%3”，未删除任何用户。</source>
        <translation>The user under Id %1 is &quot;%2&quot;, not &quot;%3&quot;; no user was deleted.</translation>
    </message>
</context>
<context>
    <name>CenterWindow</name>
    <message>
        <source>信号切换</source>
        <translation>Switch</translation>
    </message>
    <message>
        <source>输入设置</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>输出设置</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>EDID设置</source>
        <translation>EDID</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>端口切换</source>
        <translation>Port Switch</translation>
    </message>
    <message>
        <source>端口权限</source>
        <translation>Port Rights</translation>
    </message>
</context>
<context>
    <name>DecoderConfigWidget</name>
    <message>
        <source>读取视频源配置失败：设备返回的数据无法解析！</source>
        <translation>Reading the video sources failed: the device&apos;s answer could not be read!</translation>
    </message>
    <message>
        <source>解码器控制</source>
        <translation>Decoder Control</translation>
    </message>
    <message>
        <source>视频源列表</source>
        <translation>Video Source List</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>PTZ Control</translation>
    </message>
    <message>
        <source>画面模式</source>
        <translation>View Mode</translation>
    </message>
    <message>
        <source>单画面</source>
        <translation>1 View</translation>
    </message>
    <message>
        <source>两画面</source>
        <translation>2 Views</translation>
    </message>
    <message>
        <source>四画面</source>
        <translation>4 Views</translation>
    </message>
    <message>
        <source>九画面</source>
        <translation>9 Views</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>更新配置</source>
        <translation>Refresh Config</translation>
    </message>
    <message>
        <source>失败，错误码%1</source>
        <translation>Failed, error code: %1</translation>
    </message>
    <message>
        <source>保存成功！</source>
        <translation>Saved successfully!</translation>
    </message>
    <message>
        <source>更新成功！</source>
        <translation>Updated successfully!</translation>
    </message>
    <message>
        <source>请选择画面模式！</source>
        <translation>Please choose a view mode!</translation>
    </message>
    <message>
        <source>读取画面布局失败：设备返回的数据无法解析！</source>
        <translation>Reading the wall layout failed: the device&apos;s answer could not be read!</translation>
    </message>
    <message>
        <source>读取画面布局失败，错误码%1</source>
        <translation>Reading the wall layout failed, error code: %1</translation>
    </message>
    <message>
        <source>读取画面布局失败：%1（错误码%2）</source>
        <translation>Reading the wall layout failed: %1 (error code %2)</translation>
    </message>
    <message>
        <source>未能读取该画面模式的布局，请先更新配置！</source>
        <translation>The layout of this view mode could not be read; please update first!</translation>
    </message>
    <message>
        <source>未能读取设备当前的画面模式，请先更新配置！</source>
        <translation>The device&apos;s current view mode could not be read; please update first!</translation>
    </message>
</context>
<context>
    <name>DecoderItems</name>
    <message>
        <source>未连接到设备</source>
        <translation>not connected to the device</translation>
    </message>
    <message>
        <source>设备的应答不完整</source>
        <translation>the device&apos;s answer was incomplete</translation>
    </message>
    <message>
        <source>设备无应答或连接已断开</source>
        <translation>the device did not answer, or the connection was lost</translation>
    </message>
    <message>
        <source>数据超出设备单次可接收的长度</source>
        <translation>the data is longer than the device accepts in one request</translation>
    </message>
    <message>
        <source>失败，错误码%1</source>
        <translation>Failed, error code: %1</translation>
    </message>
    <message>
        <source>失败：%1（错误码%2）</source>
        <translation>Failed: %1 (error code %2)</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>分组“%1”（第%2组）</source>
        <translation>Group &quot;%1&quot; (group %2)</translation>
    </message>
    <message>
        <source>名称不能包含控制字符！</source>
        <translation>The name must not contain control characters!</translation>
    </message>
    <message>
        <source>第%1组</source>
        <translation>Group %1</translation>
    </message>
    <message>
        <source>既无分组名称也无视频源！</source>
        <translation>Neither a group name nor any video source!</translation>
    </message>
    <message>
        <source>视频源“%1”（第%2组第%3个）</source>
        <translation>Video source &quot;%1&quot; (group %2, no. %3)</translation>
    </message>
    <message>
        <source>设备类型未知！</source>
        <translation>Unknown device type!</translation>
    </message>
    <message>
        <source>通道号超出范围！</source>
        <translation>Channel number out of range!</translation>
    </message>
    <message>
        <source>通讯方式无效！</source>
        <translation>Invalid transport!</translation>
    </message>
    <message>
        <source>端口超出范围！</source>
        <translation>Port out of range!</translation>
    </message>
    <message>
        <source>备份文件中没有分组或视频源！</source>
        <translation>The backup file holds no group or video source!</translation>
    </message>
</context>
<context>
    <name>EDIDOutListWidget</name>
    <message>
        <source>内置EDID列表</source>
        <translation>Built-in EDID list</translation>
    </message>
</context>
<context>
    <name>EdidPortDialog</name>
    <message>
        <source>EDID数据长度错误！</source>
        <translation>EDID data length error!</translation>
    </message>
    <message>
        <source>错误的EDID文件！</source>
        <translation>Wrong EDID file!</translation>
    </message>
</context>
<context>
    <name>HisliconConfigDialog</name>
    <message>
        <source>网络设置</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>视频源管理</source>
        <translation>Video Sources</translation>
    </message>
    <message>
        <source>解码器控制</source>
        <translation>Decoder Control</translation>
    </message>
    <message>
        <source>日志信息</source>
        <translation>Logs</translation>
    </message>
    <message>
        <source>升级维护</source>
        <translation>Maintenance</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Modify</translation>
    </message>
    <message>
        <source>连接状态:</source>
        <translation>Connection Status:</translation>
    </message>
    <message>
        <source>IP地址:</source>
        <translation>IP Address:</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>IP格式错误!</source>
        <translation>Invalid IP format!</translation>
    </message>
    <message>
        <source>连接失败!</source>
        <translation>Connection failed!</translation>
    </message>
    <message>
        <source>登录失败!</source>
        <translation>Login failed!</translation>
    </message>
    <message>
        <source>IP 修改</source>
        <translation>Modify IP</translation>
    </message>
    <message>
        <source>IP地址无效</source>
        <translation>Invalid IP address</translation>
    </message>
    <message>
        <source>修改IP成功,请重新连接!</source>
        <translation>IP modified successfully, please reconnect!</translation>
    </message>
    <message>
        <source>修改IP失败!</source>
        <translation>Failed to change the IP address!</translation>
    </message>
</context>
<context>
    <name>HisliconLogTab</name>
    <message>
        <source>全部类型</source>
        <translation>All Types</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Exception</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>共0条</source>
        <translation>Total: 0</translation>
    </message>
    <message>
        <source>日志类型</source>
        <translation>Log Type</translation>
    </message>
    <message>
        <source>开始时间:</source>
        <translation>Start Time:</translation>
    </message>
    <message>
        <source>结束时间:</source>
        <translation>End Time:</translation>
    </message>
    <message>
        <source>失败，错误码%1</source>
        <translation>Failed, error code: %1</translation>
    </message>
</context>
<context>
    <name>HisliconMaintenanceTab</name>
    <message>
        <source>重启设备</source>
        <translation>Restart Device</translation>
    </message>
    <message>
        <source>重新启动设备</source>
        <translation>Restart the device</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>恢复出厂设置</source>
        <translation>Factory Reset</translation>
    </message>
    <message>
        <source>设备恢复默认参数</source>
        <translation>Restore the device&apos;s default parameters</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Restore Defaults</translation>
    </message>
    <message>
        <source>设备升级</source>
        <translation>Device Upgrade</translation>
    </message>
    <message>
        <source>升级文件</source>
        <translation>Upgrade File</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>版本信息</source>
        <translation>Version Info</translation>
    </message>
    <message>
        <source>版本号:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>更新时间:</source>
        <translation>Update Time:</translation>
    </message>
    <message>
        <source>确定要重新启动设备吗？</source>
        <translation>Are you sure you want to restart the device?</translation>
    </message>
    <message>
        <source>重启成功！</source>
        <translation>Restarted successfully!</translation>
    </message>
    <message>
        <source>确定要恢复设备参数到出厂设置吗？</source>
        <translation>Are you sure you want to restore the device to factory settings?</translation>
    </message>
    <message>
        <source>恢复出厂设置成功！</source>
        <translation>Factory settings restored!</translation>
    </message>
    <message>
        <source>升级文件(*.bin)</source>
        <translation>Upgrade File(*.bin)</translation>
    </message>
    <message>
        <source>请选择升级文件！</source>
        <translation>Please select an upgrade file!</translation>
    </message>
    <message>
        <source>固件文件打开失败！</source>
        <translation>Failed to open the firmware file!</translation>
    </message>
    <message>
        <source>文件内容为空！</source>
        <translation>File content is empty!</translation>
    </message>
    <message>
        <source>升级文件过大！</source>
        <translation>Upgrade file is too large!</translation>
    </message>
    <message>
        <source>升级文件名含有设备无法识别的字符！</source>
        <translation>The upgrade file name holds characters the device cannot read!</translation>
    </message>
    <message>
        <source>失败，错误码%1</source>
        <translation>Failed, error code: %1</translation>
    </message>
    <message>
        <source>设备升级失败，错误码%1</source>
        <translation>Device upgrade failed, error code: %1</translation>
    </message>
    <message>
        <source>升级成功,设备稍后自动重启！</source>
        <translation>Upgrade succeeded, the device will restart automatically shortly!</translation>
    </message>
    <message>
        <source>设备升级失败：%1（错误码%2）</source>
        <translation>Device upgrade failed: %1 (error code %2)</translation>
    </message>
</context>
<context>
    <name>HisliconNetworkTab</name>
    <message>
        <source>读取网络配置失败：设备返回的数据无法解析！</source>
        <translation>Reading the network settings failed: the device&apos;s answer could not be read!</translation>
    </message>
    <message>
        <source>更新配置</source>
        <translation>Refresh Config</translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>Save Config</translation>
    </message>
    <message>
        <source>IP地址:</source>
        <translation>IP Address:</translation>
    </message>
    <message>
        <source>子网掩码:</source>
        <translation>Subnet Mask:</translation>
    </message>
    <message>
        <source>默认网关:</source>
        <translation>Default Gateway:</translation>
    </message>
    <message>
        <source>DNS1:</source>
        <translation>DNS1:</translation>
    </message>
    <message>
        <source>DNS2:</source>
        <translation>DNS2:</translation>
    </message>
    <message>
        <source>MAC:</source>
        <translation>MAC:</translation>
    </message>
    <message>
        <source>TCP端口:</source>
        <translation>TCP Port:</translation>
    </message>
    <message>
        <source>HTTP端口:</source>
        <translation>HTTP Port:</translation>
    </message>
    <message>
        <source>请先读取网络配置！</source>
        <translation>Please read the network settings first!</translation>
    </message>
    <message>
        <source>IP地址无效!</source>
        <translation>Invalid IP address!</translation>
    </message>
    <message>
        <source>IP地址与网关不一致!</source>
        <translation>IP address and gateway do not match!</translation>
    </message>
    <message>
        <source>保存成功！</source>
        <translation>Saved successfully!</translation>
    </message>
    <message>
        <source>读取网络配置失败，错误码%1</source>
        <translation>Reading the network settings failed, error code: %1</translation>
    </message>
    <message>
        <source>读取网络配置失败：%1（错误码%2）</source>
        <translation>Reading the network settings failed: %1 (error code %2)</translation>
    </message>
</context>
<context>
    <name>HisliconVideoSources</name>
    <message>
        <source>读取视频源配置失败：设备返回的数据无法解析！</source>
        <translation>Reading the video sources failed: the device&apos;s answer could not be read!</translation>
    </message>
    <message>
        <source>显示名称</source>
        <translation>Display Name</translation>
    </message>
    <message>
        <source>设备类型</source>
        <translation>Device Type</translation>
    </message>
    <message>
        <source>设备IP</source>
        <translation>Device IP</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User Name</translation>
    </message>
    <message>
        <source>通道号</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>媒体端口</source>
        <translation>Media Port</translation>
    </message>
    <message>
        <source>连接状态</source>
        <translation>Connection Status</translation>
    </message>
    <message>
        <source>添加分组</source>
        <translation>Add Group</translation>
    </message>
    <message>
        <source>添加视频源</source>
        <translation>Add Video Source</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>更新配置</source>
        <translation>Refresh Config</translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>Save Config</translation>
    </message>
    <message>
        <source>请先读取视频源配置！</source>
        <translation>Please read the video sources first!</translation>
    </message>
    <message>
        <source>失败，错误码%1</source>
        <translation>Failed, error code: %1</translation>
    </message>
    <message>
        <source>请输入分组名：</source>
        <translation>Please enter a group name:</translation>
    </message>
    <message>
        <source>名称不能为空！</source>
        <translation>Name cannot be empty!</translation>
    </message>
    <message>
        <source>名称超出最大长度！</source>
        <translation>Name exceeds the maximum length!</translation>
    </message>
    <message>
        <source>视频源修改</source>
        <translation>Edit Video Source</translation>
    </message>
    <message>
        <source>分组命名</source>
        <translation>Rename Group</translation>
    </message>
    <message>
        <source>名称超出最大长度</source>
        <translation>Name exceeds the maximum length</translation>
    </message>
    <message>
        <source>请选择要删除的项！</source>
        <translation>Please select the items to delete!</translation>
    </message>
    <message>
        <source>备份文件(*.dat)</source>
        <translation>Backup File(*.dat)</translation>
    </message>
    <message>
        <source>打开文件错误！</source>
        <translation>Error opening file!</translation>
    </message>
    <message>
        <source>备份文件格式错误！</source>
        <translation>Invalid backup file format!</translation>
    </message>
    <message>
        <source>视频源列表超出设备可接收的大小，请删减视频源或缩短码流地址！</source>
        <translation>The video source list is larger than the device accepts; remove video sources or shorten stream addresses!</translation>
    </message>
    <message>
        <source>没有可导出的视频源！</source>
        <translation>There are no video sources to export!</translation>
    </message>
    <message>
        <source>备份文件写入失败，原文件未改动！</source>
        <translation>Writing the backup file failed; the existing file was left unchanged!</translation>
    </message>
    <message>
        <source>读取视频源配置失败，错误码%1</source>
        <translation>Reading the video sources failed, error code: %1</translation>
    </message>
    <message>
        <source>读取视频源配置失败：%1（错误码%2）</source>
        <translation>Reading the video sources failed: %1 (error code %2)</translation>
    </message>
    <message>
        <source>名称不能包含控制字符！</source>
        <translation>The name must not contain control characters!</translation>
    </message>
    <message>
        <source>备份文件格式错误！%1</source>
        <translation>Invalid backup file format! %1</translation>
    </message>
</context>
<context>
    <name>InputDataSettingWidget</name>
    <message>
        <source>板卡名称：</source>
        <translation>Card Name:</translation>
    </message>
    <message>
        <source>信号格式：</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>音   频：</source>
        <translation>Audio:</translation>
    </message>
    <message>
        <source>字   幕：</source>
        <translation>Subtitle:</translation>
    </message>
    <message>
        <source>关</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>内   容：</source>
        <translation>Content:</translation>
    </message>
    <message>
        <source>位   置：</source>
        <translation>Pos.:</translation>
    </message>
    <message>
        <source>左上角</source>
        <translation>Top Left</translation>
    </message>
    <message>
        <source>右上角</source>
        <translation>Top Right</translation>
    </message>
    <message>
        <source>左下角</source>
        <translation>Bottom Left</translation>
    </message>
    <message>
        <source>右下角</source>
        <translation>Bottom Right</translation>
    </message>
    <message>
        <source>颜   色：</source>
        <translation>Color:</translation>
    </message>
    <message>
        <source>白色</source>
        <translation>White</translation>
    </message>
    <message>
        <source>红色</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>绿色</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>色   度：</source>
        <translation>Chroma:</translation>
    </message>
    <message>
        <source>亮   度：</source>
        <translation>Brightness:</translation>
    </message>
    <message>
        <source>对比度：</source>
        <translation>Contrast:</translation>
    </message>
    <message>
        <source>锐   度：</source>
        <translation>Sharpness:</translation>
    </message>
    <message>
        <source>无法访问设备，请确认IP!</source>
        <translation>Unable to access the device, please confirm IP!</translation>
    </message>
    <message>
        <source>字幕内容不能包含“%1”</source>
        <translation>Subtitle content cannot contain &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>MCenterMainWindow</name>
    <message>
        <source>输
入</source>
        <translation>I
N
P
U
T</translation>
    </message>
    <message>
        <source>视频预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>场
景</source>
        <translation>S
C
E
N
E</translation>
    </message>
    <message>
        <source>切换所有</source>
        <translation>Switch All</translation>
    </message>
    <message>
        <source>关闭所有</source>
        <translation>Close All</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>PageDown</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>PageUp</translation>
    </message>
</context>
<context>
    <name>MEDIDSettingWidget</name>
    <message>
        <source>下一页</source>
        <translation>PageDown</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>PageUp</translation>
    </message>
</context>
<context>
    <name>MInputCardSetting</name>
    <message>
        <source>输入列表</source>
        <translation>Input List</translation>
    </message>
</context>
<context>
    <name>MInputEDIDConfigDialog</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>请选择EDID文件：</source>
        <translation>Please select an EDID file:</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>EDID写入</source>
        <translation>EDID Write</translation>
    </message>
    <message>
        <source>请选择一个EDID配置文件</source>
        <translation>Please select an EDID profile</translation>
    </message>
    <message>
        <source>EDID文件</source>
        <translation>EDID File</translation>
    </message>
    <message>
        <source>EDID文件名不能为空！</source>
        <translation>EDID file name cannot be empty!</translation>
    </message>
    <message>
        <source>EDID文件不存在！</source>
        <translation>EDID file does not exist!</translation>
    </message>
    <message>
        <source>EDID文件打开失败！</source>
        <translation>Failed to open the EDID file!</translation>
    </message>
    <message>
        <source>文件内容为空！</source>
        <translation>File content is empty!</translation>
    </message>
    <message>
        <source>EDID数据长度错误！</source>
        <translation>EDID data length error!</translation>
    </message>
    <message>
        <source>错误的EDID文件！</source>
        <translation>Wrong EDID file!</translation>
    </message>
    <message>
        <source>EDID写入成功！</source>
        <translation>EDID write succeeded!</translation>
    </message>
    <message>
        <source>EDID写入失败！</source>
        <translation>EDID write failed!</translation>
    </message>
</context>
<context>
    <name>MInputListWidget</name>
    <message>
        <source>输入列表</source>
        <translation>Input List</translation>
    </message>
</context>
<context>
    <name>MInputTreeList</name>
    <message>
        <source>EDID写入</source>
        <translation>EDID Write</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>端口已创建备份</source>
        <translation>Port backup created</translation>
    </message>
    <message>
        <source>EDID读取</source>
        <translation>EDID Read</translation>
    </message>
    <message>
        <source>端口备份</source>
        <translation>Port Backup</translation>
    </message>
    <message>
        <source>关闭备份</source>
        <translation>Turn Off Backup</translation>
    </message>
    <message>
        <source>端口创建备份失败！</source>
        <translation>Failed to create port backup!</translation>
    </message>
    <message>
        <source>端口创建备份成功！</source>
        <translation>Port backup created successfully!</translation>
    </message>
    <message>
        <source>关闭备份失败！</source>
        <translation>Failed to turn off backup!</translation>
    </message>
    <message>
        <source>关闭备份成功！</source>
        <translation>Backup turned off successfully!</translation>
    </message>
</context>
<context>
    <name>MOutputCardSetting</name>
    <message>
        <source>输出列表</source>
        <translation>Output List</translation>
    </message>
</context>
<context>
    <name>MOutputEDIDConfigDialog</name>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>读取输出端口的EDID：</source>
        <translation>Read the EDID of the output port:</translation>
    </message>
    <message>
        <source>EDID读取</source>
        <translation>EDID Read</translation>
    </message>
    <message>
        <source>EDID读取数据失败！</source>
        <translation>Failed to read EDID data!</translation>
    </message>
    <message>
        <source>EDID数据长度错误！</source>
        <translation>EDID data length error!</translation>
    </message>
    <message>
        <source>错误的EDID文件！</source>
        <translation>Wrong EDID file!</translation>
    </message>
    <message>
        <source>EDID数据不能为空！</source>
        <translation>EDID data cannot be empty!</translation>
    </message>
    <message>
        <source>导出EDID文件</source>
        <translation>Export EDID file</translation>
    </message>
    <message>
        <source>Protocol File(*.bin)</source>
        <translation>Protocol File(*.bin)</translation>
    </message>
    <message>
        <source>EDID数据导出失败！</source>
        <translation>Failed to export EDID data!</translation>
    </message>
    <message>
        <source>EDID数据导出成功！</source>
        <translation>EDID data exported successfully!</translation>
    </message>
</context>
<context>
    <name>MPreviewListWidget</name>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>MSenceListWidget</name>
    <message>
        <source>场景保存</source>
        <translation>Save Scene</translation>
    </message>
    <message>
        <source>场景调用</source>
        <translation>Recall Scene</translation>
    </message>
    <message>
        <source>场景删除</source>
        <translation>Delete Scene</translation>
    </message>
    <message>
        <source>场景列表</source>
        <translation>Scene List</translation>
    </message>
    <message>
        <source>场景%1</source>
        <translation>Scene%1</translation>
    </message>
    <message>
        <source>保存场景成功！</source>
        <translation>Scene saved successfully!</translation>
    </message>
    <message>
        <source>保存场景失败！</source>
        <translation>Failed to save scene!</translation>
    </message>
    <message>
        <source>删除场景成功！</source>
        <translation>Scene deleted successfully!</translation>
    </message>
    <message>
        <source>删除场景失败！</source>
        <translation>Failed to delete scene!</translation>
    </message>
    <message>
        <source>调用场景失败！</source>
        <translation>Failed to recall scene!</translation>
    </message>
    <message>
        <source>调用场景成功！</source>
        <translation>Scene recalled successfully!</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Orvix</source>
        <translation>Orvix</translation>
    </message>
    <message>
        <source>连接设备成功</source>
        <translation>Device connected</translation>
    </message>
    <message>
        <source>设备连接已断开</source>
        <translation>Device disconnected</translation>
    </message>
    <message>
        <source>连接设备超时</source>
        <translation>Device connection timed out</translation>
    </message>
    <message>
        <source>设备拒绝了命令: %1</source>
        <translation>Refused by the device: %1</translation>
    </message>
    <message>
        <source>设备没有回复命令: %1</source>
        <translation>Not answered by the device: %1</translation>
    </message>
    <message>
        <source>您确定要退出吗？</source>
        <translation>Are you sure you want to exit?</translation>
    </message>
</context>
<context>
    <name>MatrixSwitchLeftWidget</name>
    <message>
        <source>用户名：</source>
        <translation>User Name:</translation>
    </message>
    <message>
        <source>原密码：</source>
        <translation>Old Password:</translation>
    </message>
    <message>
        <source>新密码：</source>
        <translation>New Password:</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Change Password</translation>
    </message>
    <message>
        <source>输入列表</source>
        <translation>Input List</translation>
    </message>
    <message>
        <source>输出列表</source>
        <translation>Output List</translation>
    </message>
    <message>
        <source>获取用户信息失败！</source>
        <translation>Failed to get user information!</translation>
    </message>
    <message>
        <source>密码不能为空！</source>
        <translation>Password cannot be empty!</translation>
    </message>
    <message>
        <source>旧密码错误！</source>
        <translation>Incorrect old password!</translation>
    </message>
    <message>
        <source>新密码过长！</source>
        <translation>New password is too long!</translation>
    </message>
    <message>
        <source>新密码含有不支持的字符！</source>
        <translation>New password contains unsupported characters!</translation>
    </message>
    <message>
        <source>修改密码失败！</source>
        <translation>Failed to modify password!</translation>
    </message>
    <message>
        <source>修改密码成功！</source>
        <translation>Password modification succeeded!</translation>
    </message>
</context>
<context>
    <name>MatrixSwitchRightWidget</name>
    <message>
        <source>MatrixSwitchRightWidget</source>
        <translation>MatrixSwitchRightWidget</translation>
    </message>
    <message>
        <source>输入</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>取消选择</source>
        <translation>Deselect</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>确认切换</source>
        <translation>Confirm Switching</translation>
    </message>
    <message>
        <source>关闭所选</source>
        <translation>Close Selected</translation>
    </message>
    <message>
        <source>关闭所有</source>
        <translation>Close All</translation>
    </message>
    <message>
        <source>获取用户信息失败！</source>
        <translation>Failed to get user information!</translation>
    </message>
    <message>
        <source>请选择输入！</source>
        <translation>Please select input!</translation>
    </message>
    <message>
        <source>请选择输出！</source>
        <translation>Please select output!</translation>
    </message>
    <message>
        <source>切换失败！</source>
        <translation>Switching failed!</translation>
    </message>
    <message>
        <source>关闭失败！</source>
        <translation>Close failed!</translation>
    </message>
</context>
<context>
    <name>OutDataSettingWidget</name>
    <message>
        <source>板卡名称：</source>
        <translation>Card Name:</translation>
    </message>
    <message>
        <source>分辨率：</source>
        <translation>Resolution:</translation>
    </message>
    <message>
        <source>音频：</source>
        <translation>Audio:</translation>
    </message>
    <message>
        <source>信号格式：</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>亮度：</source>
        <translation>Brightness:</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>对比度：</source>
        <translation>Contrast:</translation>
    </message>
    <message>
        <source>饱和度：</source>
        <translation>Saturation:</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Modify</translation>
    </message>
    <message>
        <source>主码流</source>
        <translation>Main stream</translation>
    </message>
    <message>
        <source>子码流</source>
        <translation>Sub-stream</translation>
    </message>
    <message>
        <source>卡名称:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>IP地址:</source>
        <translation>IP:</translation>
    </message>
    <message>
        <source>主码流:</source>
        <translation>Main stream:</translation>
    </message>
    <message>
        <source>子码流:</source>
        <translation>Sub-stream:</translation>
    </message>
    <message>
        <source>预览码流:</source>
        <translation>Preview stream:</translation>
    </message>
    <message>
        <source>IP地址无效</source>
        <translation>Invalid IP address</translation>
    </message>
    <message>
        <source>修改失败!</source>
        <translation>Modification failed!</translation>
    </message>
    <message>
        <source>预览卡IP修改成功，重启软件生效!</source>
        <translation>Preview card IP changed, restart the program to apply!</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>设置和日志无法保存，本次运行中的更改在退出后将丢失：
%1</source>
        <translation>Settings and log cannot be saved; changes made now are lost when the program ends:
%1</translation>
    </message>
    <message>
        <source>程序文件夹“%1”不可写，本账户的设置、用户和日志保存在“%2”。</source>
        <translation>The program folder “%1” cannot be written; this account’s settings, users and log are kept in “%2”.</translation>
    </message>
    <message>
        <source>数据文件夹“%1”未能准备完整：
%2</source>
        <translation>The data folder “%1” could not be fully set up:
%2</translation>
    </message>
    <message>
        <source>无法确认本程序是否已在运行，程序退出：
%1</source>
        <translation>Cannot tell whether the program is already running; it ends:
%1</translation>
    </message>
    <message>
        <source>程序已经在运行！</source>
        <translation>The program is already running!</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>The folder does not exist</translation>
    </message>
    <message>
        <source>该位置是一个文件夹</source>
        <translation>A folder is in its place</translation>
    </message>
    <message>
        <source>文件不可写</source>
        <translation>The file is not writable</translation>
    </message>
    <message>
        <source>原因不明</source>
        <translation>Unknown reason</translation>
    </message>
    <message>
        <source>设置无法保存，此后的更改在退出后将丢失：
%1：%2</source>
        <translation>Settings cannot be saved; further changes are lost when the program ends:
%1: %2</translation>
    </message>
    <message>
        <source>日志无法写入，本次运行的日志不再保存：
%1</source>
        <translation>The log cannot be written; this run is no longer logged:
%1</translation>
    </message>
</context>
<context>
    <name>ScreenWidget</name>
    <message>
        <source>EDID写入</source>
        <translation>EDID Write</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>SettingMenu</name>
    <message>
        <source>注销</source>
        <translation>Logout</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>SettingMenuController</name>
    <message>
        <source>您确定要注销吗？</source>
        <translation>Are you sure you want to log out?</translation>
    </message>
</context>
<context>
    <name>UserManageLeftWidget</name>
    <message>
        <source>用户名：</source>
        <translation>User Name:</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>新增用户</source>
        <translation>Add User</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Change Password</translation>
    </message>
    <message>
        <source>删除用户</source>
        <translation>Delete User</translation>
    </message>
    <message>
        <source>用户列表</source>
        <translation>User List</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>密码过长！</source>
        <translation>Password is too long!</translation>
    </message>
    <message>
        <source>密码含有不支持的字符！</source>
        <translation>Password contains unsupported characters!</translation>
    </message>
    <message>
        <source>用户名不能为空！</source>
        <translation>User name cannot be empty!</translation>
    </message>
    <message>
        <source>密码不能为空！</source>
        <translation>Password cannot be empty!</translation>
    </message>
    <message>
        <source>用户名已存在!</source>
        <translation>User name already exists!</translation>
    </message>
    <message>
        <source>用户名过长！</source>
        <translation>User name is too long!</translation>
    </message>
    <message>
        <source>新增用户失败！</source>
        <translation>Failed to add user!</translation>
    </message>
    <message>
        <source>新增用户成功！</source>
        <translation>User added successfully!</translation>
    </message>
    <message>
        <source>请从列表中选择一个用户！</source>
        <translation>Please select a user from the list!</translation>
    </message>
    <message>
        <source>获取用户信息失败！</source>
        <translation>Failed to get user information!</translation>
    </message>
    <message>
        <source>修改密码失败！</source>
        <translation>Failed to modify password!</translation>
    </message>
    <message>
        <source>修改密码成功！</source>
        <translation>Password modification succeeded!</translation>
    </message>
    <message>
        <source>删除用户失败！</source>
        <translation>Failed to delete user!</translation>
    </message>
    <message>
        <source>删除用户成功！</source>
        <translation>User deleted successfully!</translation>
    </message>
    <message>
        <source>导出配置</source>
        <translation>Export Config</translation>
    </message>
    <message>
        <source>备份文件(*.bak)</source>
        <translation>Backup File(*.bak)</translation>
    </message>
    <message>
        <source>导出配置失败！</source>
        <translation>Failed to export config!</translation>
    </message>
    <message>
        <source>导出配置成功！</source>
        <translation>Config exported successfully!</translation>
    </message>
    <message>
        <source>导入配置</source>
        <translation>Import Config</translation>
    </message>
    <message>
        <source>导入配置失败！</source>
        <translation>Failed to import config!</translation>
    </message>
    <message>
        <source>导入配置成功！</source>
        <translation>Config imported successfully!</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>文件过大，不是用户备份文件</source>
        <translation>The file is too large to be a user backup</translation>
    </message>
    <message>
        <source>不是用户备份文件，或已损坏</source>
        <translation>Not a user backup, or damaged</translation>
    </message>
    <message>
        <source>不是完整的用户配置，或其中有重复的用户</source>
        <translation>Not a complete user configuration, or it holds repeated users</translation>
    </message>
    <message>
        <source>其中没有可登录的管理员账号</source>
        <translation>It holds no administrator account that can log in</translation>
    </message>
</context>
<context>
    <name>UserManageRightWidget</name>
    <message>
        <source>当前用户：</source>
        <translation>Current User:</translation>
    </message>
    <message>
        <source>输入</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>取消选择</source>
        <translation>Deselect</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>保存设置</source>
        <translation>Save Settings</translation>
    </message>
    <message>
        <source>获取用户信息失败！</source>
        <translation>Failed to get user information!</translation>
    </message>
    <message>
        <source>保存设置失败！</source>
        <translation>Failed to save settings!</translation>
    </message>
    <message>
        <source>保存设置成功！</source>
        <translation>Settings saved successfully!</translation>
    </message>
</context>
<context>
    <name>VideoSourceConfigDialog</name>
    <message>
        <source>视频源配置</source>
        <translation>Video Source Settings</translation>
    </message>
    <message>
        <source>设备协议</source>
        <translation>Device Protocol</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>设备名称:</source>
        <translation>Device Name:</translation>
    </message>
    <message>
        <source>设备类型:</source>
        <translation>Device Type:</translation>
    </message>
    <message>
        <source>设备IP:</source>
        <translation>Device IP:</translation>
    </message>
    <message>
        <source>媒体端口:</source>
        <translation>Media Port:</translation>
    </message>
    <message>
        <source>通讯方式:</source>
        <translation>Transport:</translation>
    </message>
    <message>
        <source>ONVIF端口:</source>
        <translation>ONVIF Port:</translation>
    </message>
    <message>
        <source>用户名:</source>
        <translation>User Name:</translation>
    </message>
    <message>
        <source>密码:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>通道号:</source>
        <translation>Channel:</translation>
    </message>
    <message>
        <source>主码流</source>
        <translation>Main stream</translation>
    </message>
    <message>
        <source>子码流</source>
        <translation>Sub-stream</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>失败，错误码%1</source>
        <translation>Failed, error code: %1</translation>
    </message>
    <message>
        <source>设备名称不能为空！</source>
        <translation>Device name cannot be empty!</translation>
    </message>
    <message>
        <source>IP 地址无效！</source>
        <translation>Invalid IP address!</translation>
    </message>
    <message>
        <source>设备名称超出最大长度！</source>
        <translation>Device name exceeds the maximum length!</translation>
    </message>
    <message>
        <source>%1只能包含英文字母、数字和符号！</source>
        <translation>%1 may hold only English letters, digits and symbols!</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>设备名称不能包含控制字符！</source>
        <translation>The device name must not contain control characters!</translation>
    </message>
</context>
</TS>
