<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>CAcceptDialog</name>
    <message>
        <source>确定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CCHelper</name>
    <message>
        <source>打开串口成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>打开串口失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在重连...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>客户端已发送: %1 字节.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通讯错误: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未连接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发送数据失败: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CConSetDialog</name>
    <message>
        <source>连接设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通讯方式：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I  P  地址：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端  口  号：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串  口  号：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP/IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口号不能为空！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法连接到设备，请检查连接信息！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CLoginDialog</name>
    <message>
        <source>登录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orvix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>账号：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>型号：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户名不能为空！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码不能为空！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>账号不存在...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码不正确...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户文件无法读取...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>账号密码验证通过</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在登录...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接设备失败...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接设备成功</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接设备成功，正在获取数据...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在获取板卡信息！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在获取输入板卡信息！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>获取输入板卡信息失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在获取输出板卡信息！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>获取输出板卡信息失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在获取设备版本信息！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>获取数据完成！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户文件无法读取，修复后才能登录。
%1：%2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CSelectCardTypeDialog</name>
    <message>
        <source>板卡类型设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>卡类型选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>序号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输入卡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输出卡</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CSysConfigWidget</name>
    <message>
        <source>名称含有不支持的字符！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>型号含有不支持的字符！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>中文简体</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>中文繁體</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发送</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清除窗口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>型号：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>名称：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>管理账号：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>管理员密码：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP地址：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口号：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>语言：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发送代码：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>反馈信息：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>接收</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>时间[%1] %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接设备成功</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接设备超时</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备连接已断开</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改名称成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改名称失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改型号成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改型号失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码不能为空！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码过长！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码含有不支持的字符！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>获取用户信息失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改密码失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改密码成功！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CUserManage</name>
    <message>
        <source>用户配置文件无法写入：%1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户配置文件无法读取，未被改写：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户配置文件在读取后已被修改，未被改写。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户配置文件在读取后已被修改，且不是完整的用户文件，未被改写。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户配置文件在读取后已被修改，该更改不适用于其中的用户，文件未被改写。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户配置文件中Id %1 的用户不是当前登录的用户“%2”。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不是用户文件：第 %1 字节处%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不是用户文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不是用户文件：没有用户列表</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>第 %1 条用户记录（“%2”）不完整</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户记录 Id %1 重复：“%2”与“%3”共用此Id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户名</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>描述</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户记录 Id %1（“%2”）的%3有 %4 字节，超过 %5 字节的上限</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户名“%1”重复：Id %2 与 Id %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Id %1 的用户是“%2”，不是“%3”，未删除任何用户。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CenterWindow</name>
    <message>
        <source>信号切换</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输入设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输出设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口切换</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口权限</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DecoderConfigWidget</name>
    <message>
        <source>读取视频源配置失败：设备返回的数据无法解析！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>解码器控制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>视频源列表</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>画面模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>单画面</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>两画面</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>四画面</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>九画面</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新配置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>失败，错误码%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选择画面模式！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取画面布局失败：设备返回的数据无法解析！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取画面布局失败，错误码%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取画面布局失败：%1（错误码%2）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能读取该画面模式的布局，请先更新配置！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能读取设备当前的画面模式，请先更新配置！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DecoderItems</name>
    <message>
        <source>未连接到设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备的应答不完整</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备无应答或连接已断开</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>数据超出设备单次可接收的长度</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>失败，错误码%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>失败：%1（错误码%2）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>分组“%1”（第%2组）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>名称不能包含控制字符！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>第%1组</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>既无分组名称也无视频源！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>视频源“%1”（第%2组第%3个）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备类型未知！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通道号超出范围！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通讯方式无效！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口超出范围！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>备份文件中没有分组或视频源！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EDIDOutListWidget</name>
    <message>
        <source>内置EDID列表</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EdidPortDialog</name>
    <message>
        <source>EDID数据长度错误！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>错误的EDID文件！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HisliconConfigDialog</name>
    <message>
        <source>网络设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>视频源管理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>解码器控制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>日志信息</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级维护</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未连接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接状态:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP地址:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已连接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP格式错误!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接失败!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>登录失败!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP 修改</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP地址无效</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改IP成功,请重新连接!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改IP失败!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HisliconLogTab</name>
    <message>
        <source>全部类型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>异常</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>操作</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信息</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>查询</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>序号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>类型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>时间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>内容</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共0条</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>日志类型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开始时间:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>结束时间:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>失败，错误码%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HisliconMaintenanceTab</name>
    <message>
        <source>重启设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重新启动设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重启</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>恢复出厂设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备恢复默认参数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备升级</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>浏览</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本信息</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本号:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新时间:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定要重新启动设备吗？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重启成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定要恢复设备参数到出厂设置吗？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>恢复出厂设置成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级文件(*.bin)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选择升级文件！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>固件文件打开失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件内容为空！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级文件过大！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级文件名含有设备无法识别的字符！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>失败，错误码%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备升级失败，错误码%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级成功,设备稍后自动重启！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备升级失败：%1（错误码%2）</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HisliconNetworkTab</name>
    <message>
        <source>读取网络配置失败：设备返回的数据无法解析！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新配置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP地址:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>子网掩码:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>默认网关:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DNS1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DNS2:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MAC:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP端口:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP端口:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请先读取网络配置！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP地址无效!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP地址与网关不一致!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取网络配置失败，错误码%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取网络配置失败：%1（错误码%2）</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HisliconVideoSources</name>
    <message>
        <source>读取视频源配置失败：设备返回的数据无法解析！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>显示名称</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备类型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户名</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通道号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>媒体端口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接状态</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>添加分组</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>添加视频源</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新配置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请先读取视频源配置！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>失败，错误码%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请输入分组名：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>名称不能为空！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>名称超出最大长度！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>视频源修改</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>分组命名</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>名称超出最大长度</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选择要删除的项！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>备份文件(*.dat)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>打开文件错误！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>备份文件格式错误！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>视频源列表超出设备可接收的大小，请删减视频源或缩短码流地址！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有可导出的视频源！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>备份文件写入失败，原文件未改动！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取视频源配置失败，错误码%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取视频源配置失败：%1（错误码%2）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>名称不能包含控制字符！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>备份文件格式错误！%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InputDataSettingWidget</name>
    <message>
        <source>板卡名称：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信号格式：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>音   频：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>字   幕：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>内   容：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>位   置：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>左上角</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>右上角</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>左下角</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>右下角</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>颜   色：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>白色</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红色</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>绿色</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>黑色</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>色   度：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>亮   度：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>对比度：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>锐   度：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法访问设备，请确认IP!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>字幕内容不能包含“%1”</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MCenterMainWindow</name>
    <message>
        <source>输
入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>视频预览</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>场
景</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>切换所有</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭所有</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下一页</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上一页</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MEDIDSettingWidget</name>
    <message>
        <source>下一页</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上一页</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MInputCardSetting</name>
    <message>
        <source>输入列表</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MInputEDIDConfigDialog</name>
    <message>
        <source>确定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选择EDID文件：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>浏览</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID写入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选择一个EDID配置文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID文件名不能为空！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID文件不存在！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID文件打开失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件内容为空！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID数据长度错误！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>错误的EDID文件！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID写入成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID写入失败！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MInputListWidget</name>
    <message>
        <source>输入列表</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MInputTreeList</name>
    <message>
        <source>EDID写入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>查找</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口已创建备份</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID读取</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口备份</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭备份</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口创建备份失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口创建备份成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭备份失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭备份成功！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MOutputCardSetting</name>
    <message>
        <source>输出列表</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MOutputEDIDConfigDialog</name>
    <message>
        <source>读取</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取输出端口的EDID：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID读取</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID读取数据失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID数据长度错误！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>错误的EDID文件！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID数据不能为空！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出EDID文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Protocol File(*.bin)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID数据导出失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EDID数据导出成功！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MPreviewListWidget</name>
    <message>
        <source>无</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MSenceListWidget</name>
    <message>
        <source>场景保存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>场景调用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>场景删除</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>场景列表</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>场景%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存场景成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存场景失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除场景成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除场景失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>调用场景失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>调用场景成功！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Orvix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接设备成功</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备连接已断开</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接设备超时</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备拒绝了命令: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备没有回复命令: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>您确定要退出吗？</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MatrixSwitchLeftWidget</name>
    <message>
        <source>用户名：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>原密码：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新密码：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输入列表</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输出列表</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>获取用户信息失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码不能为空！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>旧密码错误！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新密码过长！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新密码含有不支持的字符！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改密码失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改密码成功！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MatrixSwitchRightWidget</name>
    <message>
        <source>MatrixSwitchRightWidget</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>从</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>到</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全选</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确认切换</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭所选</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭所有</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>获取用户信息失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选择输入！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选择输出！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>切换失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭失败！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OutDataSettingWidget</name>
    <message>
        <source>板卡名称：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>分辨率：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>音频：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信号格式：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>亮度：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>对比度：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>饱和度：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>主码流</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>子码流</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>卡名称:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP地址:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>主码流:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>子码流:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>预览码流:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP地址无效</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改失败!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>预览卡IP修改成功，重启软件生效!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>设置和日志无法保存，本次运行中的更改在退出后将丢失：
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>程序文件夹“%1”不可写，本账户的设置、用户和日志保存在“%2”。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>数据文件夹“%1”未能准备完整：
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法确认本程序是否已在运行，程序退出：
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>程序已经在运行！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已连接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未连接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>该位置是一个文件夹</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件不可写</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>原因不明</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设置无法保存，此后的更改在退出后将丢失：
%1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>日志无法写入，本次运行的日志不再保存：
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ScreenWidget</name>
    <message>
        <source>EDID写入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingMenu</name>
    <message>
        <source>注销</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>退出</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingMenuController</name>
    <message>
        <source>您确定要注销吗？</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UserManageLeftWidget</name>
    <message>
        <source>用户名：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新增用户</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除用户</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户列表</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码过长！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码含有不支持的字符！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户名不能为空！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码不能为空！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户名已存在!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户名过长！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新增用户失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新增用户成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请从列表中选择一个用户！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>获取用户信息失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改密码失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改密码成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除用户失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除用户成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出配置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>备份文件(*.bak)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出配置失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出配置成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导入配置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导入配置失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导入配置成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件过大，不是用户备份文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不是用户备份文件，或已损坏</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不是完整的用户配置，或其中有重复的用户</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>其中没有可登录的管理员账号</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UserManageRightWidget</name>
    <message>
        <source>当前用户：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>从</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>到</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全选</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>获取用户信息失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存设置失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存设置成功！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VideoSourceConfigDialog</name>
    <message>
        <source>视频源配置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备协议</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>搜索</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备名称:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备类型:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备IP:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>媒体端口:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通讯方式:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ONVIF端口:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户名:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通道号:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>主码流</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>子码流</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确认</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>失败，错误码%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备名称不能为空！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP 地址无效！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备名称超出最大长度！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1只能包含英文字母、数字和符号！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户名</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备名称不能包含控制字符！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
