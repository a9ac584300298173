<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MainWidget</name>
    <message>
        <source>MainWidget</source>
        <translation>MainWidget</translation>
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
        <translation>SPL</translation>
    </message>
    <message>
        <source>ATU</source>
        <translation>ATU</translation>
    </message>
    <message>
        <source>VSQL</source>
        <translation>VSQL</translation>
    </message>
    <message>
        <source>NB</source>
        <translation>NB</translation>
    </message>
    <message>
        <source>NR</source>
        <translation>NR</translation>
    </message>
    <message>
        <source>DNF</source>
        <translation>DNF</translation>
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
        <translation>PRE</translation>
    </message>
    <message>
        <source>ATT</source>
        <translation>ATT</translation>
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
        <translation>F-TX</translation>
    </message>
    <message>
        <source>MUTE</source>
        <translation>MUTE</translation>
    </message>
    <message>
        <source>MODEM</source>
        <translation>MODEM</translation>
    </message>
    <message>
        <source>SWR SCAN</source>
        <translation>SWR SCAN</translation>
    </message>
    <message>
        <source>VOICE CALL</source>
        <translation>VOICE CALL</translation>
    </message>
    <message>
        <source>FT8 DECODER</source>
        <translation>FT8 DECODER</translation>
    </message>
    <message>
        <source>&lt;1&gt;KEY TYPE</source>
        <translation>&lt;1&gt;KEY TYPE</translation>
    </message>
    <message>
        <source>KEY SPEED</source>
        <translation>KEY SPEED</translation>
    </message>
    <message>
        <source>IAMBIC</source>
        <translation>IAMBIC</translation>
    </message>
    <message>
        <source>TONE</source>
        <translation>TONE</translation>
    </message>
    <message>
        <source>TONE LEVEL</source>
        <translation>TONE LEVEL</translation>
    </message>
    <message>
        <source>&lt;2&gt;QSK TIME</source>
        <translation>&lt;2&gt;QSK TIME</translation>
    </message>
    <message>
        <source>DI/DA RATIO</source>
        <translation>DI/DA RATIO</translation>
    </message>
    <message>
        <source>CW TRAINER</source>
        <translation>CW TRAINER</translation>
    </message>
    <message>
        <source>CW DECODER</source>
        <translation>CW DECODER</translation>
    </message>
    <message>
        <source>CWD THRESH</source>
        <translation>CWD THRESH</translation>
    </message>
    <message>
        <source>&lt;1&gt; MSG 1</source>
        <translation>&lt;1&gt; MSG 1</translation>
    </message>
    <message>
        <source>MSG 2</source>
        <translation>MSG 2</translation>
    </message>
    <message>
        <source>MSG 3</source>
        <translation>MSG 3</translation>
    </message>
    <message>
        <source>MSG 4</source>
        <translation>MSG 4</translation>
    </message>
    <message>
        <source>MSG 5</source>
        <translation>MSG 5</translation>
    </message>
    <message>
        <source>&lt;2&gt; MSG 1</source>
        <translation>&lt;2&gt; MSG 1</translation>
    </message>
    <message>
        <source>VOICE</source>
        <translation>VOICE</translation>
    </message>
    <message>
        <source>&lt;1&gt; NR   </source>
        <translation>&lt;1&gt; NR   </translation>
    </message>
    <message>
        <source>NR DEPTH</source>
        <translation>NR DEPTH</translation>
    </message>
    <message>
        <source>NB WIDTH</source>
        <translation>NB WIDTH</translation>
    </message>
    <message>
        <source>NB LEVEL</source>
        <translation>NB LEVEL</translation>
    </message>
    <message>
        <source>&lt;2&gt; NOTCH</source>
        <translation>&lt;2&gt; NOTCH</translation>
    </message>
    <message>
        <source>NOTCH FC</source>
        <translation>NOTCH FC</translation>
    </message>
    <message>
        <source>SETTING1(1/2) GENERAL</source>
        <translation>SETTING1(1/2) GENERAL</translation>
    </message>
    <message>
        <source>SETTING1(2/2) AUDIO EQULIZER</source>
        <translation>SETTING1(2/2) AUDIO EQULIZER</translation>
    </message>
    <message>
        <source>SETTING2(1/1) MISCS</source>
        <translation>SETTING2(1/1) MISCS</translation>
    </message>
    <message>
        <source>DISPLAY(1/3)</source>
        <translation>DISPLAY(1/3)</translation>
    </message>
    <message>
        <source>DISPLAY(2/3)</source>
        <translation>DISPLAY(2/3)</translation>
    </message>
    <message>
        <source>DISPLAY(3/3)</source>
        <translation>DISPLAY(3/3)</translation>
    </message>
    <message>
        <source>EXIT</source>
        <translation>EXIT</translation>
    </message>
    <message>
        <source>TIME
SETTING</source>
        <translation>TIME
SETTING</translation>
    </message>
    <message>
        <source>SYSTEM
INFO</source>
        <translation>SYSTEM
INFO</translation>
    </message>
    <message>
        <source>FIRMWARE
UPGRADE</source>
        <translation>FIRMWARE
UPGRADE</translation>
    </message>
    <message>
        <source>WLAN</source>
        <translation>WLAN</translation>
    </message>
    <message>
        <source>BLUETOOTH</source>
        <translation>BLUETOOTH</translation>
    </message>
    <message>
        <source>WFSERVER</source>
        <translation>WFSERVER</translation>
    </message>
    <message>
        <source>LANGUAGE</source>
        <translation>语言设置</translation>
    </message>
    <message>
        <source>FACTORY
RESET</source>
        <translation>FACTORY
RESET</translation>
    </message>
    <message>
        <source>POWER ON INIT</source>
        <translation>POWER ON INIT</translation>
    </message>
    <message>
        <source>VOLUME</source>
        <translation>VOLUME</translation>
    </message>
    <message>
        <source>SQL</source>
        <translation>SQL</translation>
    </message>
    <message>
        <source>SQL FM</source>
        <translation>SQL FM</translation>
    </message>
    <message>
        <source>RF GAIN</source>
        <translation>RF GAIN</translation>
    </message>
    <message>
        <source>POWER FAIL, POWER DOWN IN</source>
        <translation>POWER FAIL, POWER DOWN IN</translation>
    </message>
</context>
</TS>
