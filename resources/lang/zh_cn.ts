<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>LanguageManager</name>
    <message>
        <source>English UnitedStates</source>
        <translation>简体中文</translation>
    </message>
</context>
<context>
    <name>YTShortCutManager</name>
    <message>
        <source>Play forward</source>
        <translation>向前播放</translation>
    </message>
    <message>
        <source>Play backward</source>
        <translation>向后播放</translation>
    </message>
    <message>
        <source>Step forward</source>
        <translation>前进一帧</translation>
    </message>
    <message>
        <source>Step backward</source>
        <translation>后退一帧</translation>
    </message>
    <message>
        <source>First frame</source>
        <translation>第一帧</translation>
    </message>
    <message>
        <source>Last frame</source>
        <translation>最后一帧</translation>
    </message>
    <message>
        <source>Loop toggle</source>
        <translation>循环开关</translation>
    </message>
    <message>
        <source>Left foot contact/uncontact</source>
        <translation>左脚接触/取消接触</translation>
    </message>
    <message>
        <source>Right foot contact/uncontact</source>
        <translation>右脚接触/取消接触</translation>
    </message>
    <message>
        <source>Hip contact/uncontact</source>
        <translation>髋部接触/取消接触</translation>
    </message>
    <message>
        <source>Left hand contact/uncontact</source>
        <translation>左手接触/取消接触</translation>
    </message>
    <message>
        <source>Right hand contact/uncontact</source>
        <translation>右手接触/取消接触</translation>
    </message>
    <message>
        <source>Left foot default</source>
        <translation>左脚默认</translation>
    </message>
    <message>
        <source>Right foot default</source>
        <translation>右脚默认</translation>
    </message>
    <message>
        <source>Hip default</source>
        <translation>髋部默认</translation>
    </message>
    <message>
        <source>Left hand default</source>
        <translation>左手默认</translation>
    </message>
    <message>
        <source>Right hand default</source>
        <translation>右手默认</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开</translation>
    </message>
    <message>
        <source>Power off</source>
        <translation>关机</translation>
    </message>
    <message>
        <source>Calibration wizard</source>
        <translation>校准向导</translation>
    </message>
    <message>
        <source>Zero out</source>
        <translation>归零</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>录制</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>全屏</translation>
    </message>
</context>
</TS>
