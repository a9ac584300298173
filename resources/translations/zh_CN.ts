<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MainWidget</name>
    <message>
        <source>MainWidget</source>
        <translation>主窗口</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>F2</source>
        <translation>F2</translation>
    </message>
    <message>
        <source>F3</source>
        <translation>F3</translation>
    </message>
    <message>
        <source>F4</source>
        <translation>F4</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;br/&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;br/&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>SPL</source>
        <translation>异频</translation>
    </message>
    <message>
        <source>ATU</source>
        <translation>天调</translation>
    </message>
    <message>
        <source>VSQL</source>
        <translation>静噪</translation>
    </message>
    <message>
        <source>NB</source>
        <translation>NB</translation>
    </message>
    <message>
        <source>NR</source>
        <translation>降噪</translation>
    </message>
    <message>
        <source>DNF</source>
        <translation>陷波</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>LSB</source>
        <translation>LSB</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>PRE</source>
        <translation>前放</translation>
    </message>
    <message>
        <source>ATT</source>
        <translation>衰减</translation>
    </message>
    <message>
        <source>USB</source>
        <translation>USB</translation>
    </message>
    <message>
        <source>FL1</source>
        <translation>FL1</translation>
    </message>
    <message>
        <source>AGC-S</source>
        <translation>AGC-S</translation>
    </message>
    <message>
        <source>PX24</source>
        <translation>PX24</translation>
    </message>
    <message>
        <source>WF</source>
        <translation>WF</translation>
    </message>
    <message>
        <source>BT</source>
        <translation>BT</translation>
    </message>
    <message>
        <source>F-TX</source>
        <translation>全频</translation>
    </message>
    <message>
        <source>MUTE</source>
        <translation>静音</translation>
    </message>
    <message>
        <source>MODEM</source>
        <translation>调制解调</translation>
    </message>
    <message>
        <source>SWR SCAN</source>
        <translation>驻波扫描</translation>
    </message>
    <message>
        <source>VOICE CALL</source>
        <translation>语音呼叫</translation>
    </message>
    <message>
        <source>FT8 DECODER</source>
        <translation>FT8解码</translation>
    </message>
    <message>
        <source>&lt;1&gt;KEY TYPE</source>
        <translation>&lt;1&gt;电键类型</translation>
    </message>
    <message>
        <source>KEY SPEED</source>
        <translation>电键速度</translation>
    </message>
    <message>
        <source>IAMBIC</source>
        <translation>自动键模式</translation>
    </message>
    <message>
        <source>TONE</source>
        <translation>侧音频率</translation>
    </message>
    <message>
        <source>TONE LEVEL</source>
        <translation>侧音音量</translation>
    </message>
    <message>
        <source>&lt;2&gt;QSK TIME</source>
        <translation>&lt;2&gt;QSK时间</translation>
    </message>
    <message>
        <source>DI/DA RATIO</source>
        <translation>点划比</translation>
    </message>
    <message>
        <source>CW TRAINER</source>
        <translation>CW训练器</translation>
    </message>
    <message>
        <source>CW DECODER</source>
        <translation>CW解码</translation>
    </message>
    <message>
        <source>CWD THRESH</source>
        <translation>解码门限</translation>
    </message>
    <message>
        <source>&lt;1&gt; MSG 1</source>
        <translation>&lt;1&gt; 消息 1</translation>
    </message>
    <message>
        <source>MSG 2</source>
        <translation>消息 2</translation>
    </message>
    <message>
        <source>MSG 3</source>
        <translation>消息 3</translation>
    </message>
    <message>
        <source>MSG 4</source>
        <translation>消息 4</translation>
    </message>
    <message>
        <source>MSG 5</source>
        <translation>消息 5</translation>
    </message>
    <message>
        <source>&lt;2&gt; MSG 1</source>
        <translation>&lt;2&gt; 消息 1</translation>
    </message>
    <message>
        <source>VOICE</source>
        <translation>VOICE</translation>
    </message>
    <message>
        <source>&lt;1&gt; NR   </source>
        <translation>&lt;1&gt; 降噪   </translation>
    </message>
    <message>
        <source>NR DEPTH</source>
        <translation>降噪深度</translation>
    </message>
    <message>
        <source>NB WIDTH</source>
        <translation>脉噪宽度</translation>
    </message>
    <message>
        <source>NB LEVEL</source>
        <translation>脉噪门限</translation>
    </message>
    <message>
        <source>&lt;2&gt; NOTCH</source>
        <translation>&lt;2&gt; 陷波器</translation>
    </message>
    <message>
        <source>NOTCH FC</source>
        <translation>陷波频率</translation>
    </message>
    <message>
        <source>SETTING1(1/2) GENERAL</source>
        <translation>设置1(1/2) 常规</translation>
    </message>
    <message>
        <source>SETTING1(2/2) AUDIO EQULIZER</source>
        <translation>设置1(2/2) 音频均衡</translation>
    </message>
    <message>
        <source>SETTING2(1/1) MISCS</source>
        <translation>设置2(1/1) 其他</translation>
    </message>
    <message>
        <source>DISPLAY(1/3)</source>
        <translation>显示(1/3)</translation>
    </message>
    <message>
        <source>DISPLAY(2/3)</source>
        <translation>显示(2/3)</translation>
    </message>
    <message>
        <source>DISPLAY(3/3)</source>
        <translation>显示(3/3)</translation>
    </message>
    <message>
        <source>EXIT</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>TIME
SETTING</source>
        <translation>时间设置</translation>
    </message>
    <message>
        <source>SYSTEM
INFO</source>
        <translation>系统信息</translation>
    </message>
    <message>
        <source>FIRMWARE
UPGRADE</source>
        <translation>固件升级</translation>
    </message>
    <message>
        <source>WLAN</source>
        <translation>无线网络</translation>
    </message>
    <message>
        <source>BLUETOOTH</source>
        <translation>蓝牙</translation>
    </message>
    <message>
        <source>WFSERVER</source>
        <translation>远程控制
(WFSERVER)</translation>
    </message>
    <message>
        <source>FACTORY
RESET</source>
        <translation>工厂复位</translation>
    </message>
    <message>
        <source>POWER ON INIT</source>
        <translation>开机初始化</translation>
    </message>
    <message>
        <source>VOLUME</source>
        <translation>音量</translation>
    </message>
    <message>
        <source>SQL</source>
        <translation>静噪</translation>
    </message>
    <message>
        <source>SQL FM</source>
        <translation>FM静噪</translation>
    </message>
    <message>
        <source>RF GAIN</source>
        <translation>射频增益</translation>
    </message>
    <message>
        <source>POWER FAIL, POWER DOWN IN</source>
        <translation>电源故障，即将关机</translation>
    </message>
</context>
<context>
    <name>VRadioSystemSetting</name>
    <message>
        <source> SYSTEM SETTING</source>
        <translation> 系统</translation>
    </message>
</context>
<context>
    <name>DialogLanguageSetting</name>
    <message>
        <source>PREV</source>
        <translation>上一个</translation>
    </message>
    <message>
        <source>NEXT</source>
        <translation>下一个</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>DialogSystemInfo</name>
    <message>
        <source> SYSTEM INFO</source>
        <translation> 系统信息</translation>
    </message>
    <message>
        <source>EXIT</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>APP     : </source>
        <translation>应用程序: </translation>
    </message>
    <message>
        <source>FIRMWARE: </source>
        <translation>基带固件: </translation>
    </message>
    <message>
        <source>FPGA    : </source>
        <translation>FPGA固件: </translation>
    </message>
    <message>
        <source>HARDWARE: </source>
        <translation>基带硬件: </translation>
    </message>
    <message>
        <source>NETWORK:</source>
        <translation>网络信息:</translation>
    </message>
</context>
<context>
    <name>DialogFactoryReset</name>
    <message>
        <source> FACTORY RESET</source>
        <translation> 工厂复位</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>WARNING: DO FACTORY RESET
YOUR DATA WILL LOST!</source>
        <translation>警告: 工厂复位
会删除所有用户数据!</translation>
    </message>
    <message>
        <source>WARNING: DO FACTORY RESET
YOUR DATA WILL LOST!
PRESS OK BUTTON AGAIN...</source>
        <translation>警告: 工厂复位
会删除所有用户数据!
再次按下[OK]键确认执行...</translation>
    </message>
    <message>
        <source>FACTORY RESET RUNNING...
THE RADIO RESTARTS WHEN DONE</source>
        <translation>工厂复位进行中...
完成后将自动重启</translation>
    </message>
</context>
<context>
    <name>DialogTimeSetting</name>
    <message>
        <source> TIME SETTING</source>
        <translation> 时间设置</translation>
    </message>
    <message>
        <source>YEAR</source>
        <translation>年</translation>
    </message>
    <message>
        <source>MONTH</source>
        <translation>月</translation>
    </message>
    <message>
        <source>DAY</source>
        <translation>天</translation>
    </message>
    <message>
        <source>HOUR</source>
        <translation>时</translation>
    </message>
    <message>
        <source>MINUTE</source>
        <translation>分</translation>
    </message>
    <message>
        <source>UTC
OFFSET</source>
        <translation>UTC
偏移</translation>
    </message>
    <message>
        <source>NTP SERVER 1</source>
        <translation>NTP 服务器1</translation>
    </message>
    <message>
        <source>NTP SERVER 2</source>
        <translation>NTP 服务器2</translation>
    </message>
    <message>
        <source>NTP
UPDATE</source>
        <translation>NTP
更新</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>DialogWfserverSetting</name>
    <message>
        <source> WFSERVER SETTING</source>
        <translation> WFSERVER设置</translation>
    </message>
    <message>
        <source> WFSERVER SETTING (server running)</source>
        <translation> WFSERVER设置 (服务运行中)</translation>
    </message>
    <message>
        <source> WFSERVER SETTING (server stopped)</source>
        <translation> WFSERVER设置 (服务已停止)</translation>
    </message>
    <message>
        <source>RIG NAME</source>
        <translation>设 备 名</translation>
    </message>
    <message>
        <source>USER NAME</source>
        <translation>用 户 名</translation>
    </message>
    <message>
        <source>PASSWORD</source>
        <translation>密    码</translation>
    </message>
    <message>
        <source>CTRL PORT</source>
        <translation>控制端口</translation>
    </message>
    <message>
        <source>CIV PORT</source>
        <translation>CI-V端口</translation>
    </message>
    <message>
        <source>AUDIO PORT</source>
        <translation>音频端口</translation>
    </message>
    <message>
        <source>START</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>DEFAULT</source>
        <translation>默认值</translation>
    </message>
    <message>
        <source>CLEAR</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>EXIT</source>
        <translation>退出</translation>
    </message>
</context>
<context>
    <name>VTextEditor</name>
    <message>
        <source>KEYBOARD</source>
        <translation>键盘</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>SPACE</source>
        <translation>空格</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>EXIT</source>
        <translation>退出</translation>
    </message>
</context>
<context>
    <name>VRadioChSetting</name>
    <message>
        <source>MEMORY CHANNEL</source>
        <translation>存储信道</translation>
    </message>
    <message>
        <source>--Empty--</source>
        <translation>--空--</translation>
    </message>
    <message>
        <source>TAG</source>
        <translation>命名</translation>
    </message>
    <message>
        <source>MEM TO VFO</source>
        <translation>调入VFO</translation>
    </message>
    <message>
        <source>ERASE MEMO</source>
        <translation>删除信道</translation>
    </message>
    <message>
        <source>SAVE VFO</source>
        <translation>保存VFO</translation>
    </message>
    <message>
        <source>EXIT</source>
        <translation>退出</translation>
    </message>
</context>
<context>
    <name>VRadioFilterSetting</name>
    <message>
        <source>FILTER1</source>
        <translation>滤波器1</translation>
    </message>
    <message>
        <source>FILTER2</source>
        <translation>滤波器2</translation>
    </message>
    <message>
        <source>FILTER3</source>
        <translation>滤波器3</translation>
    </message>
    <message>
        <source>DEFAULT</source>
        <translation>默认值</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>BW: </source>
        <translation>带宽: </translation>
    </message>
    <message>
        <source>SHIFT: </source>
        <translation>偏移: </translation>
    </message>
</context>
<context>
    <name>DialogBluetoothSetting</name>
    <message>
        <source> BLUETOOTH SETTING</source>
        <translation> 蓝牙设置</translation>
    </message>
    <message>
        <source> BLUETOOTH SETTING: MAC </source>
        <translation> 蓝牙设置: MAC </translation>
    </message>
    <message>
        <source> BLUETOOTH SETTING: NO CONTROLLER</source>
        <translation> 蓝牙设置: 没找到控制器</translation>
    </message>
    <message>
        <source>Bluetooth</source>
        <translation>蓝牙</translation>
    </message>
    <message>
        <source>SCAN</source>
        <translation>扫描</translation>
    </message>
    <message>
        <source>SCANNING</source>
        <translation>扫描中</translation>
    </message>
    <message>
        <source>CONNECT</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>DISCONNECT</source>
        <translation>断开</translation>
    </message>
    <message>
        <source>ON</source>
        <translation>开</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>关</translation>
    </message>
    <message>
        <source>EXIT</source>
        <translation>退出</translation>
    </message>
    <message>
        <source> PAIRING REQUEST</source>
        <translation> 配对请求</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>是</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>否</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Give PIN %1 to this device?</source>
        <translation>向此设备提供PIN码 %1？</translation>
    </message>
    <message>
        <source>Does the device show %1?</source>
        <translation>设备是否显示 %1？</translation>
    </message>
    <message>
        <source>Type %1 on the device.</source>
        <translation>请在设备上输入 %1。</translation>
    </message>
    <message>
        <source>Allow this device to pair?</source>
        <translation>允许此设备配对？</translation>
    </message>
    <message>
        <source>PASSKEY FOR %1</source>
        <translation>%1 的配对码</translation>
    </message>
</context>
<context>
    <name>DialogBtExec</name>
    <message>
        <source>Please Wait</source>
        <translation>请稍候</translation>
    </message>
</context>
</TS>
