<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开连接</translation>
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
</context>
<context>
    <name>ActorItem</name>
    <message>
        <source>Single arm(Left)</source>
        <translation>单臂(左)</translation>
    </message>
    <message>
        <source>Single arm(Right)</source>
        <translation>单臂(右)</translation>
    </message>
    <message>
        <source>Upper body</source>
        <translation>上半身</translation>
    </message>
    <message>
        <source>Full body</source>
        <translation>全身</translation>
    </message>
    <message>
        <source>Lower body</source>
        <translation>下半身</translation>
    </message>
    <message>
        <source>Unknown mode</source>
        <translation>未知模式</translation>
    </message>
    <message>
        <source>Actor Name</source>
        <translation>角色名称</translation>
    </message>
    <message>
        <source>Body size</source>
        <translation>身体尺寸</translation>
    </message>
    <message>
        <source>Default body size</source>
        <translation>默认身体尺寸</translation>
    </message>
    <message>
        <source>Zero</source>
        <translation>归零</translation>
    </message>
    <message>
        <source>Z</source>
        <translation>零</translation>
    </message>
    <message>
        <source>Zero out error</source>
        <translation>归零误差</translation>
    </message>
    <message>
        <source>C</source>
        <translation>校</translation>
    </message>
    <message>
        <source>Calibrate</source>
        <translation>校准</translation>
    </message>
    <message>
        <source>Sensor Combination Mode</source>
        <translation>传感器组合模式</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Sleep</source>
        <translation>休眠</translation>
    </message>
    <message>
        <source>Power off</source>
        <translation>关机</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开连接</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>重新连接</translation>
    </message>
    <message>
        <source>Actor name can only contain letters, Numbers, and underscores</source>
        <translation>角色名称只能包含字母、数字和下划线</translation>
    </message>
    <message>
        <source>If you change the actor&apos;s body size, we suggest you do the calibration again.</source>
        <translation>更改角色的身体尺寸后，建议重新进行校准。</translation>
    </message>
</context>
<context>
    <name>ActorParamsWidget</name>
    <message>
        <source>The changed settings of %1 are not kept: its folder %2 holds the samples installed with the program.</source>
        <translation>%1 的设置更改未保存：其所在文件夹 %2 存放的是随程序安装的示例。</translation>
    </message>
    <message>
        <source>The changed settings of %1 could not be kept: its folder %2 cannot be written.</source>
        <translation>无法保存 %1 的设置更改：其所在文件夹 %2 不可写入。</translation>
    </message>
</context>
<context>
    <name>BodySize</name>
    <message>
        <source>Body size:</source>
        <translation>身体尺寸：</translation>
    </message>
    <message>
        <source>Head</source>
        <translation>头</translation>
    </message>
    <message>
        <source>Neck</source>
        <translation>颈</translation>
    </message>
    <message>
        <source>Body</source>
        <translation>躯干</translation>
    </message>
    <message>
        <source>Shoulder Width</source>
        <translation>肩宽</translation>
    </message>
    <message>
        <source>Upper Arm</source>
        <translation>上臂</translation>
    </message>
    <message>
        <source>Forearm</source>
        <translation>前臂</translation>
    </message>
    <message>
        <source>Palm</source>
        <translation>手掌</translation>
    </message>
    <message>
        <source>Hip Width</source>
        <translation>髋宽</translation>
    </message>
    <message>
        <source>Upper Leg</source>
        <translation>大腿</translation>
    </message>
    <message>
        <source>Lower Leg</source>
        <translation>小腿</translation>
    </message>
    <message>
        <source>Heel Height</source>
        <translation>脚跟高</translation>
    </message>
    <message>
        <source>Foot Length</source>
        <translation>脚长</translation>
    </message>
    <message>
        <source>No body-size profile came from Vexo Sorbel, so its default body size is offered. To use your own sizes, add a profile in Vexo Sorbel&apos;s Body Size Manager (Window &gt; Panels &gt; Body Size Manager) and start the import again.</source>
        <translation>Vexo Sorbel 没有提供身体尺寸配置，因此使用默认身体尺寸。如需使用您自己的尺寸，请在 Vexo Sorbel 的身体尺寸管理（窗口 &gt; 面板 &gt; 身体尺寸管理）中添加配置，然后重新开始导入。</translation>
    </message>
    <message>
        <source>Set Body Size</source>
        <translation>设置身体尺寸</translation>
    </message>
</context>
<context>
    <name>BoneMapGeneratorDlg</name>
    <message>
        <source>Bone Map Generator</source>
        <translation>骨骼映射生成器</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>十六进制</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>加载</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>BroadCastSettingsPanel</name>
    <message>
        <source>Broadcasting</source>
        <translation>广播</translation>
    </message>
</context>
<context>
    <name>BroadcastRemote</name>
    <message numerus="yes">
        <source>Remote control is off: %n command(s) from other computers refused (last from %1). Tick &quot;Allow remote control&quot; on the Broadcasting page to accept them.</source>
        <translation>
            <numerusform>远程控制已关闭：已拒绝来自其他计算机的 %n 条命令（最近一条来自 %1）。如需接受，请在“广播”页勾选“允许远程控制”。</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>BroadcastWidget</name>
    <message>
        <source>Advanced BVH</source>
        <translation>高级BVH</translation>
    </message>
    <message>
        <source>Calculation</source>
        <translation>计算数据</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>动作</translation>
    </message>
    <message>
        <source>Duplicated port numbers!</source>
        <translation>端口号重复！</translation>
    </message>
    <message>
        <source>Allow remote control</source>
        <translation>允许远程控制</translation>
    </message>
    <message>
        <source>Lets other computers zero out actors through the broadcast and data server ports. Off: only this computer may.</source>
        <translation>允许其他计算机通过广播端口和数据服务器端口将角色归零。关闭时仅本机可以归零。</translation>
    </message>
</context>
<context>
    <name>BroadcasterEx</name>
    <message>
        <source>BVH</source>
        <translation>BVH</translation>
    </message>
    <message>
        <source>Calculation</source>
        <translation>计算数据</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>动作</translation>
    </message>
    <message>
        <source>Advanced BVH</source>
        <translation>高级BVH</translation>
    </message>
    <message>
        <source>&apos;s port is invalid.</source>
        <translation>的端口无效。</translation>
    </message>
    <message>
        <source>The channel stays closed.</source>
        <translation>该通道保持关闭。</translation>
    </message>
</context>
<context>
    <name>BvhExportConfig</name>
    <message>
        <source>Displacement</source>
        <translation>位移</translation>
    </message>
    <message>
        <source>Rotation:</source>
        <translation>旋转：</translation>
    </message>
</context>
<context>
    <name>BvhSettingsItem</name>
    <message>
        <source>BVH</source>
        <translation>BVH</translation>
    </message>
    <message>
        <source>Use old header</source>
        <translation>使用旧版帧头</translation>
    </message>
</context>
<context>
    <name>CalcConfigWidget</name>
    <message>
        <source>Quaternion</source>
        <translation>四元数</translation>
    </message>
    <message>
        <source>Acceleration</source>
        <translation>加速度</translation>
    </message>
    <message>
        <source>Angular velocity</source>
        <translation>角速度</translation>
    </message>
    <message>
        <source>Sensor global</source>
        <translation>传感器全局</translation>
    </message>
    <message>
        <source>Bone global</source>
        <translation>骨骼全局</translation>
    </message>
    <message>
        <source>Bone local</source>
        <translation>骨骼局部</translation>
    </message>
    <message>
        <source>BVH local</source>
        <translation>BVH局部</translation>
    </message>
    <message>
        <source>BVH global</source>
        <translation>BVH全局</translation>
    </message>
    <message>
        <source>Sensor local</source>
        <translation>传感器局部</translation>
    </message>
</context>
<context>
    <name>CalibrateOper</name>
    <message>
        <source>Configure calibrate data...</source>
        <translation>正在配置校准数据...</translation>
    </message>
</context>
<context>
    <name>Calibrate_UI</name>
    <message>
        <source>Calibrate sensor</source>
        <translation>校准传感器</translation>
    </message>
    <message>
        <source>&lt; Back</source>
        <translation>&lt; 上一步</translation>
    </message>
    <message>
        <source>Next &gt;</source>
        <translation>下一步 &gt;</translation>
    </message>
    <message>
        <source>Please connect the tool cable to the hub. 
Then plug the Sorbel to be calibrated into the socket.</source>
        <translation>请将工具线连接到 Hub。
然后将要校准的 Sorbel 插入插座。</translation>
    </message>
    <message>
        <source>Place your Sorbel module still on the table and click &apos;Next&apos; for initial error cancellation.
Then review your sensor module motion.</source>
        <translation>请将 Sorbel 模块静置在桌面上，点击“下一步”消除初始误差。
然后查看传感器模块的运动。</translation>
    </message>
    <message>
        <source>Steady Pose</source>
        <translation>保持静止</translation>
    </message>
    <message>
        <source>Vexo Sorbel should not be used in an environment with strong magnetic interference.
Using the system in such an environment introduces significant errors to the motion capture 
results. Exposing Sorbels to such an environment for an extended period will cause sensor
magnetization.</source>
        <translation>Vexo Sorbel 不应在强磁场干扰的环境中使用。
在此类环境中使用本系统会给动作捕捉
结果带来明显误差。Sorbel 长时间处于此类环境中会导致传感器
磁化。</translation>
    </message>
    <message>
        <source>Please keep hardware connected during the calibrating process.</source>
        <translation>校准过程中请保持硬件连接。</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>正在准备...</translation>
    </message>
    <message>
        <source>Next Sensor &gt;</source>
        <translation>下一个传感器 &gt;</translation>
    </message>
    <message>
        <source>Do you want to connect other device?</source>
        <translation>是否要连接其他设备？</translation>
    </message>
    <message>
        <source>Please reconnect the target device in USB mode.</source>
        <translation>请以 USB 模式重新连接目标设备。</translation>
    </message>
    <message>
        <source>Searching</source>
        <translation>正在搜索</translation>
    </message>
    <message>
        <source>The current device was invalid, please change to single tool line module to calibrate sensor.</source>
        <translation>当前设备无效，请更换为单工具线模块来校准传感器。</translation>
    </message>
    <message>
        <source>Error, please check link state or change another single tool line.</source>
        <translation>出错，请检查连接状态或更换另一条单工具线。</translation>
    </message>
    <message>
        <source>Please check sensor and Hub connect state...</source>
        <translation>请检查传感器和 Hub 的连接状态...</translation>
    </message>
    <message>
        <source>Calibration failed. Please rotate the sensor in all directions and try again.</source>
        <translation>校准失败。请向各个方向旋转传感器后重试。</translation>
    </message>
    <message>
        <source>Calibration data written.</source>
        <translation>校准数据已写入。</translation>
    </message>
    <message>
        <source>The calibration data could not be written to the sensor.</source>
        <translation>无法将校准数据写入传感器。</translation>
    </message>
    <message>
        <source>Lost connection to the Hub...</source>
        <translation>与 Hub 的连接已断开...</translation>
    </message>
    <message>
        <source>Rotate your sensor...</source>
        <translation>请旋转传感器...</translation>
    </message>
    <message>
        <source>Do you want to restart capture?</source>
        <translation>是否重新开始捕捉？</translation>
    </message>
    <message>
        <source>This operation may cause fatal consequences (e.g. hardware failure). Go on ONLY IF you are sure that the Sorbel sensor is magnetized. Go on?</source>
        <translation>此操作可能造成严重后果（例如硬件故障）。请仅在确定 Sorbel 传感器已被磁化时继续。是否继续？</translation>
    </message>
</context>
<context>
    <name>CalibratingDlg</name>
    <message>
        <source>The following sensors failed this calibration. Please keep steady.
</source>
        <translation>以下传感器本次校准失败，请保持静止。
</translation>
    </message>
    <message>
        <source>&lt;h1&gt;Ready&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;准备&lt;/h1&gt;</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>跳过</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>T-Pose</source>
        <translation>T姿势</translation>
    </message>
    <message>
        <source>A-Pose</source>
        <translation>A姿势</translation>
    </message>
    <message>
        <source>S-Pose</source>
        <translation>S姿势</translation>
    </message>
    <message>
        <source>Steady - Pose</source>
        <translation>静止姿势</translation>
    </message>
    <message>
        <source>Steady-Pose</source>
        <translation>静止姿势</translation>
    </message>
    <message>
        <source>Calibration failed.</source>
        <translation>校准失败。</translation>
    </message>
    <message>
        <source>Calibration timeout!</source>
        <translation>校准超时！</translation>
    </message>
    <message>
        <source>%1: calibrated and saved.</source>
        <translation>%1：校准完成并已保存。</translation>
    </message>
    <message>
        <source>%1: calibrated, but the calibration could not be saved.</source>
        <translation>%1：校准完成，但校准数据无法保存。</translation>
    </message>
    <message>
        <source>%1: the %2 was rejected (%3 % reached in time).</source>
        <translation>%1：%2 未通过（限时内完成 %3 %）。</translation>
    </message>
    <message>
        <source>%1: the %2 was rejected (the sensor check failed).</source>
        <translation>%1：%2 未通过（传感器检测失败）。</translation>
    </message>
    <message>
        <source>%1: not calibrated: every pose was rejected.</source>
        <translation>%1：未校准：所有姿势均被拒绝。</translation>
    </message>
    <message>
        <source>%1: the %2 was taken in the same stance as the %3; the sensors shown did not turn between the two.</source>
        <translation>%1：%2 与 %3 采用了同一姿态；图中的传感器在两个姿势之间没有转动。</translation>
    </message>
</context>
<context>
    <name>CalibrationDlg</name>
    <message>
        <source>No Pose selected.</source>
        <translation>未选择姿势。</translation>
    </message>
    <message>
        <source>Deselect all</source>
        <translation>全部取消</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>全选</translation>
    </message>
</context>
<context>
    <name>CalibrationPosSel</name>
    <message>
        <source>Posture Calibration Selection</source>
        <translation>姿势校准选择</translation>
    </message>
    <message>
        <source>Postures</source>
        <translation>姿势</translation>
    </message>
    <message>
        <source>Steady pose</source>
        <translation>静止姿势</translation>
    </message>
    <message>
        <source>T pose</source>
        <translation>T姿势</translation>
    </message>
    <message>
        <source>A pose</source>
        <translation>A姿势</translation>
    </message>
    <message>
        <source>S pose</source>
        <translation>S姿势</translation>
    </message>
    <message>
        <source>Deselect all</source>
        <translation>全部取消</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一步</translation>
    </message>
</context>
<context>
    <name>CalibreateModule</name>
    <message>
        <source>Calibrate Sensor</source>
        <translation>校准传感器</translation>
    </message>
</context>
<context>
    <name>CandidateActorsDlg</name>
    <message>
        <source>Equipment list</source>
        <translation>设备列表</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>ChoiceSearchPath</name>
    <message>
        <source>Select Path:</source>
        <translation>选择路径：</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>Please select file path.</source>
        <translation>请选择文件路径。</translation>
    </message>
    <message>
        <source>Search Path</source>
        <translation>搜索路径</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>ContactEdit</name>
    <message>
        <source>LHand</source>
        <translation>左手</translation>
    </message>
    <message>
        <source>RHand</source>
        <translation>右手</translation>
    </message>
    <message>
        <source>LFoot</source>
        <translation>左脚</translation>
    </message>
    <message>
        <source>RFoot</source>
        <translation>右脚</translation>
    </message>
    <message>
        <source>Hip</source>
        <translation>髋部</translation>
    </message>
</context>
<context>
    <name>CustomBvhExportConfig</name>
    <message>
        <source>Rotation:</source>
        <translation>旋转：</translation>
    </message>
    <message>
        <source>Displacement</source>
        <translation>位移</translation>
    </message>
    <message>
        <source>Add T-Pose:</source>
        <translation>添加T姿势：</translation>
    </message>
    <message>
        <source>Head Frame</source>
        <translation>首帧</translation>
    </message>
    <message>
        <source>Tail Frame</source>
        <translation>尾帧</translation>
    </message>
    <message>
        <source>Head And Tail</source>
        <translation>首尾帧</translation>
    </message>
    <message>
        <source>None</source>
        <translation>不添加</translation>
    </message>
</context>
<context>
    <name>DataServerSettingsPanel</name>
    <message>
        <source>Enable</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>Command port:</source>
        <translation>命令端口：</translation>
    </message>
    <message>
        <source>Data stream port:</source>
        <translation>数据流端口：</translation>
    </message>
    <message>
        <source>Command port is invalid.</source>
        <translation>命令端口无效。</translation>
    </message>
    <message>
        <source>Data stream port is invalid.</source>
        <translation>数据流端口无效。</translation>
    </message>
    <message>
        <source>Duplicated port numbers!</source>
        <translation>端口号重复！</translation>
    </message>
    <message>
        <source>Listen on:</source>
        <translation>监听：</translation>
    </message>
    <message>
        <source>This computer only (127.0.0.1)</source>
        <translation>仅本机 (127.0.0.1)</translation>
    </message>
    <message>
        <source>All network interfaces</source>
        <translation>所有网络接口</translation>
    </message>
    <message>
        <source>Other computers can reach the data server, and ask it to zero out actors, only when it listens on all network interfaces.</source>
        <translation>只有在监听所有网络接口时，其他计算机才能连接数据服务器并请求将角色归零。</translation>
    </message>
    <message>
        <source>%1 (from the settings)</source>
        <translation>%1（来自设置）</translation>
    </message>
    <message>
        <source>Connections refused because every place was taken by a client at work: %1</source>
        <translation>因所有位置都被工作中的客户端占用而拒绝的连接：%1</translation>
    </message>
</context>
<context>
    <name>DataSettingsItem</name>
    <message>
        <source>The port should be in valid range(5001~65535)</source>
        <translation>端口应在有效范围内(5001~65535)</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>ServerPort:</source>
        <translation>服务端口：</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>格式：</translation>
    </message>
    <message>
        <source>Binary</source>
        <translation>二进制</translation>
    </message>
    <message>
        <source>String</source>
        <translation>字符串</translation>
    </message>
    <message>
        <source>ClientPort:</source>
        <translation>客户端端口：</translation>
    </message>
    <message>
        <source>&apos;s server-port is empty.</source>
        <translation>的服务端口为空。</translation>
    </message>
    <message>
        <source>&apos;s client-port is empty.</source>
        <translation>的客户端端口为空。</translation>
    </message>
    <message>
        <source>&apos;s port is invalid.</source>
        <translation>的端口无效。</translation>
    </message>
</context>
<context>
    <name>DeleteTipDialog</name>
    <message>
        <source>Don&apos;t show this again.</source>
        <translation>不再显示。</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Cancel(15)</source>
        <translation>取消(15)</translation>
    </message>
    <message>
        <source>Cancel(%1)</source>
        <translation>取消(%1)</translation>
    </message>
</context>
<context>
    <name>DeviceModel</name>
    <message>
        <source>HubPID</source>
        <translation>Hub PID</translation>
    </message>
    <message>
        <source>SensorPID</source>
        <translation>传感器PID</translation>
    </message>
    <message>
        <source>Boot version</source>
        <translation>引导程序版本</translation>
    </message>
    <message>
        <source>App version</source>
        <translation>应用程序版本</translation>
    </message>
    <message>
        <source>Boot state</source>
        <translation>引导程序状态</translation>
    </message>
    <message>
        <source>App state</source>
        <translation>应用程序状态</translation>
    </message>
</context>
<context>
    <name>DirModule</name>
    <message>
        <source>Working Directory</source>
        <translation>工作目录</translation>
    </message>
</context>
<context>
    <name>DocDetail</name>
    <message>
        <source>Document detail</source>
        <translation>文档详情</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>EquipmentIDelegateimpl</name>
    <message>
        <source>There is no sensor found,Check the Equipment and retry!</source>
        <translation>未找到传感器，请检查设备后重试！</translation>
    </message>
    <message>
        <source>Connect Timeout! Please retry!</source>
        <translation>连接超时！请重试！</translation>
    </message>
    <message>
        <source>Connect Error.Please retry!</source>
        <translation>连接错误。请重试！</translation>
    </message>
    <message>
        <source>Searching</source>
        <translation>正在搜索</translation>
    </message>
    <message>
        <source>Legacy:</source>
        <translation>Legacy:</translation>
    </message>
    <message>
        <source> is Discovered!</source>
        <translation> 已发现！</translation>
    </message>
    <message>
        <source> is Lost!</source>
        <translation> 已丢失！</translation>
    </message>
    <message>
        <source>Sorbel:</source>
        <translation>Sorbel:</translation>
    </message>
    <message>
        <source>Tool Wire! Can&apos;t connect.</source>
        <translation>仅检测到单线工具传感器！无法连接。</translation>
    </message>
    <message>
        <source>There are some sensors not found.Continue?</source>
        <translation>部分传感器未找到。是否继续？</translation>
    </message>
    <message>
        <source>There is hardware error.</source>
        <translation>硬件出现错误。</translation>
    </message>
</context>
<context>
    <name>ExportFileDetail</name>
    <message>
        <source>Import File Info</source>
        <translation>导入文件信息</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>File Explore</source>
        <translation>浏览文件夹</translation>
    </message>
    <message>
        <source>Import File</source>
        <translation>导入文件</translation>
    </message>
    <message>
        <source>Save file to path:</source>
        <translation>保存到路径：</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>文件名：</translation>
    </message>
    <message>
        <source>Body size:</source>
        <translation>身体尺寸：</translation>
    </message>
    <message>
        <source>Sensor map mode:</source>
        <translation>传感器映射模式：</translation>
    </message>
</context>
<context>
    <name>ExportReason</name>
    <message>
        <source>the export was cancelled</source>
        <translation>导出已取消</translation>
    </message>
    <message>
        <source>no private folder for the conversion</source>
        <translation>无法建立转换用的私有文件夹</translation>
    </message>
    <message>
        <source>%1 already exists</source>
        <translation>%1 已存在</translation>
    </message>
    <message>
        <source>the solver&apos;s file is kept as %1</source>
        <translation>求解器的文件保留为 %1</translation>
    </message>
    <message>
        <source>the solver wrote no file for this actor</source>
        <translation>求解器没有为该角色写出文件</translation>
    </message>
    <message>
        <source>the solver&apos;s file could not be written: %1</source>
        <translation>求解器的文件无法写入：%1</translation>
    </message>
    <message>
        <source>cannot write the frame count again</source>
        <translation>无法再次写入帧数</translation>
    </message>
    <message>
        <source>the file was not created</source>
        <translation>文件未创建</translation>
    </message>
    <message>
        <source>the file was closed already</source>
        <translation>文件已关闭</translation>
    </message>
    <message>
        <source>cannot create a file in %1: %2</source>
        <translation>无法在 %1 中创建文件：%2</translation>
    </message>
    <message>
        <source>cannot open a file in %1: %2</source>
        <translation>无法在 %1 中打开文件：%2</translation>
    </message>
    <message>
        <source>cannot open the exported file: %1</source>
        <translation>无法打开导出的文件：%1</translation>
    </message>
    <message>
        <source>cannot find the exported file: %1</source>
        <translation>找不到导出的文件：%1</translation>
    </message>
    <message>
        <source>cannot put the destination in place: %1</source>
        <translation>无法将文件放到目标位置：%1</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>no exported file</source>
        <translation>没有导出的文件</translation>
    </message>
    <message>
        <source>no destination</source>
        <translation>没有目标位置</translation>
    </message>
    <message>
        <source>the exported file is not a regular file</source>
        <translation>导出的文件不是普通文件</translation>
    </message>
    <message>
        <source>the converted file could not be written</source>
        <translation>无法写入转换后的文件</translation>
    </message>
    <message>
        <source>the conversion layer could not be set up</source>
        <translation>无法建立转换层</translation>
    </message>
    <message>
        <source>%1 frames were dropped for their value count (%2 where the skeleton has %3 channels)</source>
        <translation>%1 帧因数值个数不符被丢弃（该帧有 %2 个数值，骨架有 %3 个通道）</translation>
    </message>
    <message>
        <source>%1 frames were dropped as cut short</source>
        <translation>%1 帧因不完整被丢弃</translation>
    </message>
    <message>
        <source>; </source>
        <translation>；</translation>
    </message>
</context>
<context>
    <name>FileDetail</name>
    <message>
        <source>This Is An Invalid File!</source>
        <translation>这是一个无效的文件！</translation>
    </message>
    <message>
        <source>Create Time: %1</source>
        <translation>创建时间: %1</translation>
    </message>
    <message>
        <source>%1-%2-%3 %4:%5:%6</source>
        <translation>%1-%2-%3 %4:%5:%6</translation>
    </message>
    <message>
        <source>Calculation Engine: %1</source>
        <translation>计算引擎: %1</translation>
    </message>
    <message>
        <source>%1.%2.%3.%4</source>
        <translation>%1.%2.%3.%4</translation>
    </message>
    <message>
        <source>Sensor Type: %1</source>
        <translation>传感器类型: %1</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Legacy</source>
        <translation>Legacy</translation>
    </message>
    <message>
        <source>Sorbel</source>
        <translation>Sorbel</translation>
    </message>
    <message>
        <source>Frequency: %1</source>
        <translation>频率: %1</translation>
    </message>
    <message>
        <source>%1Hz</source>
        <translation>%1Hz</translation>
    </message>
    <message>
        <source>Total Frames: %1</source>
        <translation>总帧数: %1</translation>
    </message>
    <message>
        <source>Total Time: %1</source>
        <translation>总时长: %1</translation>
    </message>
    <message>
        <source>%1s</source>
        <translation>%1秒</translation>
    </message>
    <message>
        <source>Character Count: %1</source>
        <translation>角色数: %1</translation>
    </message>
</context>
<context>
    <name>FileExportDlg</name>
    <message>
        <source>%1 cannot be written by this program. Choose &quot;FBX binary (*.fbx)&quot; or &quot;FBX ascii (*.fbx)&quot; (FBX 7.5).</source>
        <translation>本程序无法写入%1。请选择“FBX 二进制格式 (*.fbx)”或“FBX 文本格式 (*.fbx)”(FBX 7.5)。</translation>
    </message>
    <message>
        <source>Character</source>
        <translation>角色</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Export Files</source>
        <translation>导出文件</translation>
    </message>
    <message>
        <source>Please select a RAW file for data export.</source>
        <translation>请选择要导出数据的RAW文件。</translation>
    </message>
    <message>
        <source>Get Directory</source>
        <translation>选择目录</translation>
    </message>
    <message>
        <source>The directory is invalid!</source>
        <translation>目录无效！</translation>
    </message>
    <message>
        <source>%1 already exists.</source>
        <translation>%1 已存在。</translation>
    </message>
    <message>
        <source>The file name contains invalid characters or Chinese!</source>
        <translation>文件名包含无效字符或中文！</translation>
    </message>
    <message>
        <source>The file name contains invalid characters!</source>
        <translation>文件名包含无效字符！</translation>
    </message>
    <message>
        <source>The actor&apos;s file name is not allowed to be empty</source>
        <translation>角色的文件名不能为空</translation>
    </message>
    <message>
        <source>The actor&apos;s file name is repeated!</source>
        <translation>角色的文件名重复！</translation>
    </message>
    <message>
        <source>No character selected.</source>
        <translation>未选择角色。</translation>
    </message>
    <message>
        <source>The export could not be started.</source>
        <translation>无法开始导出。</translation>
    </message>
    <message>
        <source>Exporting...</source>
        <translation>正在导出...</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>完成。</translation>
    </message>
    <message>
        <source>Export failed.</source>
        <translation>导出失败。</translation>
    </message>
    <message>
        <source>These files could not be written:</source>
        <translation>以下文件无法写入：</translation>
    </message>
    <message>
        <source>Biovision BVH(*.bvh)</source>
        <translation>Biovision BVH 格式 (*.bvh)</translation>
    </message>
    <message>
        <source>3ds max biped(*.bvh)</source>
        <translation>3ds Max Biped 格式 (*.bvh)</translation>
    </message>
    <message>
        <source>Processed BVH(*.bvh)</source>
        <translation>处理后的 BVH (*.bvh)</translation>
    </message>
    <message>
        <source>Calculation Files (*.calc)</source>
        <translation>计算数据文件 (*.calc)</translation>
    </message>
    <message>
        <source>Center of mass (*.txt)</source>
        <translation>质心 (*.txt)</translation>
    </message>
    <message>
        <source>FBX 6.0 ascii (*.fbx)</source>
        <translation>FBX 6.0 文本格式 (*.fbx)</translation>
    </message>
    <message>
        <source>FBX 6.0 binary (*.fbx)</source>
        <translation>FBX 6.0 二进制格式 (*.fbx)</translation>
    </message>
    <message>
        <source>FBX 6.0 encrypted (*.fbx)</source>
        <translation>FBX 6.0 加密格式 (*.fbx)</translation>
    </message>
    <message>
        <source>FBX binary (*.fbx)</source>
        <translation>FBX 二进制格式 (*.fbx)</translation>
    </message>
    <message>
        <source>FBX ascii (*.fbx)</source>
        <translation>FBX 文本格式 (*.fbx)</translation>
    </message>
    <message>
        <source>FBX encrypted (*.fbx)</source>
        <translation>FBX 加密格式 (*.fbx)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Export cancelled; the files of this export were removed.</source>
        <translation>导出已取消，本次导出的文件已删除。</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>正在取消...</translation>
    </message>
    <message>
        <source>Export cancelled.</source>
        <translation>导出已取消。</translation>
    </message>
    <message>
        <source>Export cancelled. These files of the export could not be removed:</source>
        <translation>导出已取消。本次导出的以下文件无法删除：</translation>
    </message>
    <message>
        <source>Frames you want to export are out of range, the max range is from %1 to %2.</source>
        <translation>要导出的帧超出范围，最大范围为 %1 到 %2。</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <source>No File!</source>
        <translation>没有文件！</translation>
    </message>
</context>
<context>
    <name>FloatLabel</name>
    <message>
        <source>&lt;h1&gt;Press &quot;ESC&quot; to exit full screen.&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;按“ESC”键退出全屏。&lt;/h1&gt;</translation>
    </message>
</context>
<context>
    <name>GuideWidget</name>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Usb device is detected, Do you want to search .raw file?</source>
        <translation>检测到USB设备，是否搜索 .raw 文件？</translation>
    </message>
    <message>
        <source>File Explore</source>
        <translation>浏览文件夹</translation>
    </message>
    <message>
        <source>Can&apos;t start Harvester.</source>
        <translation>无法启动 Harvester。</translation>
    </message>
    <message>
        <source>The import program was stopped by the system (signal 9), which happens when memory runs out.</source>
        <translation>导入程序被系统终止（信号 9），通常是内存不足所致。</translation>
    </message>
    <message>
        <source>The import program stopped unexpectedly: %1 (signal %2).</source>
        <translation>导入程序意外停止：%1（信号 %2）。</translation>
    </message>
    <message>
        <source>The import program stopped with error code %1.</source>
        <translation>导入程序已停止，错误代码 %1。</translation>
    </message>
</context>
<context>
    <name>Harvester</name>
    <message>
        <source>Harvester is started by Vexo Sorbel (File &gt; Import...); it does not run on its own.</source>
        <translation>Harvester 由 Vexo Sorbel 启动（文件 &gt; 导入...），不能单独运行。</translation>
    </message>
</context>
<context>
    <name>HubIndicator</name>
    <message>
        <source>%1: lost</source>
        <translation>%1：已丢失</translation>
    </message>
    <message>
        <source>%1: streaming, %2 Hz</source>
        <translation>%1：传输中，%2 Hz</translation>
    </message>
    <message>
        <source>%1: streaming</source>
        <translation>%1：传输中</translation>
    </message>
</context>
<context>
    <name>KovaCandidateSensorMapWiget</name>
    <message>
        <source>&lt;h2&gt;Some candidate sensors are detected, please check if they mapped correct, if not, you can drag them into right position.&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;检测到一些候选传感器，请检查它们的映射是否正确；如果不正确，可以把它们拖到正确的位置。&lt;/h2&gt;</translation>
    </message>
</context>
<context>
    <name>LanguageManager</name>
    <message>
        <source>English (United States)</source>
        <translation>简体中文</translation>
    </message>
</context>
<context>
    <name>LogDlg</name>
    <message>
        <source>Details</source>
        <translation>详细信息</translation>
    </message>
</context>
<context>
    <name>MR_Module</name>
    <message>
        <source>Single</source>
        <translation>单视图</translation>
    </message>
    <message>
        <source>Double</source>
        <translation>双视图</translation>
    </message>
    <message>
        <source>Triple</source>
        <translation>三视图</translation>
    </message>
    <message>
        <source>Quadruple</source>
        <translation>四视图</translation>
    </message>
    <message>
        <source>&amp;Scene View Toolbar</source>
        <translation>场景视图工具栏(&amp;S)</translation>
    </message>
    <message>
        <source>Window layout</source>
        <translation>窗口布局</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>全屏</translation>
    </message>
    <message>
        <source>&amp;View </source>
        <translation>视图(&amp;V) </translation>
    </message>
    <message>
        <source>Background</source>
        <translation>背景</translation>
    </message>
    <message>
        <source>Camera Track</source>
        <translation>相机跟踪</translation>
    </message>
    <message>
        <source>Center of Mass</source>
        <translation>质心</translation>
    </message>
    <message>
        <source>Shadow</source>
        <translation>阴影</translation>
    </message>
    <message>
        <source>Origin Marker</source>
        <translation>原点标记</translation>
    </message>
    <message>
        <source>Home View</source>
        <translation>默认视角</translation>
    </message>
</context>
<context>
    <name>MailGui</name>
    <message>
        <source>TroubleShoot</source>
        <translation>故障排查</translation>
    </message>
    <message>
        <source>Attachment:</source>
        <translation>附件：</translation>
    </message>
    <message>
        <source>Your Opinion:</source>
        <translation>您的意见：</translation>
    </message>
    <message>
        <source>Send Report</source>
        <translation>发送报告</translation>
    </message>
    <message>
        <source>You can write your advice in here.</source>
        <translation>您可以在此填写建议。</translation>
    </message>
    <message>
        <source>We have recorded your operating steps and saved as a text document.</source>
        <translation>我们已记录您的操作步骤并保存为文本文档。</translation>
    </message>
    <message>
        <source>You can send it to us to help us improve the quality of hardware.</source>
        <translation>您可以将其发送给我们，帮助我们改进硬件质量。</translation>
    </message>
    <message>
        <source>This document is considered to be anonymous.</source>
        <translation>本文档为匿名文档。</translation>
    </message>
    <message>
        <source>CPU Count:%1</source>
        <translation>CPU数量：%1</translation>
    </message>
    <message>
        <source>CPU Type:%2</source>
        <translation>CPU类型：%2</translation>
    </message>
    <message>
        <source>CPU Level:%3</source>
        <translation>CPU级别：%3</translation>
    </message>
    <message>
        <source>CPU Version:%4</source>
        <translation>CPU版本：%4</translation>
    </message>
    <message>
        <source>%1:%2</source>
        <translation>%1:%2</translation>
    </message>
    <message>
        <source>Sent successfully!</source>
        <translation>发送成功！</translation>
    </message>
    <message>
        <source>Server connect failed!</source>
        <translation>服务器连接失败！</translation>
    </message>
    <message>
        <source>Log failed!</source>
        <translation>登录失败！</translation>
    </message>
    <message>
        <source>send failed!</source>
        <translation>发送失败！</translation>
    </message>
    <message>
        <source>Click this to view document detail...</source>
        <translation>点击此处查看文档详情...</translation>
    </message>
    <message>
        <source>No report mailbox is set up in this program, so the report cannot be mailed. Save it as a file and send it to your supplier.</source>
        <translation>本程序未设置接收报告的邮箱，无法通过邮件发送报告。请将报告保存为文件，再发送给您的供应商。</translation>
    </message>
    <message>
        <source>Sending...</source>
        <translation>正在发送...</translation>
    </message>
    <message>
        <source>Save Report...</source>
        <translation>保存报告...</translation>
    </message>
    <message>
        <source>Save trouble-shoot report</source>
        <translation>保存故障排查报告</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>文本文件 (*.txt)</translation>
    </message>
    <message>
        <source>The report could not be saved to %1.</source>
        <translation>无法将报告保存到 %1。</translation>
    </message>
    <message>
        <source>The report was saved to %1.</source>
        <translation>报告已保存到 %1。</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>F&amp;ull Function</source>
        <translation>完整功能(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Editing</source>
        <translation>编辑(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Capture</source>
        <translation>捕捉(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Replay and Demo</source>
        <translation>回放与演示(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Open File...</source>
        <translation>打开文件(&amp;O)...</translation>
    </message>
    <message>
        <source>Open &amp;Directory...</source>
        <translation>打开目录(&amp;D)...</translation>
    </message>
    <message>
        <source>Se&amp;ttings...</source>
        <translation>设置(&amp;T)...</translation>
    </message>
    <message>
        <source>&amp;Dark</source>
        <translation>深色(&amp;D)</translation>
    </message>
    <message>
        <source>L&amp;ight</source>
        <translation>浅色(&amp;I)</translation>
    </message>
    <message>
        <source>&amp;Simple</source>
        <translation>简洁(&amp;S)</translation>
    </message>
    <message>
        <source>Re&amp;set Current Layout</source>
        <translation>重置当前布局(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;New Layout</source>
        <translation>新建布局(&amp;N)</translation>
    </message>
    <message>
        <source>Dele&amp;te Layout</source>
        <translation>删除布局(&amp;T)</translation>
    </message>
    <message>
        <source>Status &amp;Bar</source>
        <translation>状态栏(&amp;B)</translation>
    </message>
    <message>
        <source>Welco&amp;me...</source>
        <translation>欢迎(&amp;M)...</translation>
    </message>
    <message>
        <source>Body &amp;Size</source>
        <translation>身体尺寸(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Demo Files</source>
        <translation>演示文件(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>设置(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Layout</source>
        <translation>布局(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>退出(&amp;E)</translation>
    </message>
    <message>
        <source>Working &amp;Mode Reference Diagram...</source>
        <translation>工作模式参考图(&amp;M)...</translation>
    </message>
    <message>
        <source>&amp;Quick Start Guide...</source>
        <translation>快速入门指南(&amp;Q)...</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>关于(&amp;A)...</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>Re&amp;cent File</source>
        <translation>最近的文件(&amp;C)</translation>
    </message>
    <message>
        <source>Recent Di&amp;rectory</source>
        <translation>最近的目录(&amp;R)</translation>
    </message>
    <message>
        <source>Wi&amp;ndow</source>
        <translation>窗口(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Style</source>
        <translation>样式(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Panels</source>
        <translation>面板(&amp;P)</translation>
    </message>
    <message>
        <source>Next layout</source>
        <translation>下一个布局</translation>
    </message>
    <message>
        <source>Previous layout</source>
        <translation>上一个布局</translation>
    </message>
    <message>
        <source>Reset Current Layout</source>
        <translation>重置当前布局</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>Open &amp;Folder</source>
        <translation>打开文件夹(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Reset</source>
        <translation>重置(&amp;R)</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>名称：</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Please input a name.</source>
        <translation>请输入名称。</translation>
    </message>
    <message>
        <source>Layouts:</source>
        <translation>布局：</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>At least one layout is needed.</source>
        <translation>至少需要保留一个布局。</translation>
    </message>
    <message>
        <source>This file does not exist.</source>
        <translation>该文件不存在。</translation>
    </message>
    <message>
        <source>Can&apos;t start quick start guide dialog.</source>
        <translation>无法启动快速入门指南。</translation>
    </message>
    <message>
        <source>Working Mode Reference Diagram</source>
        <translation>工作模式参考图</translation>
    </message>
    <message>
        <source>Vexo is recording, will you save record and close?</source>
        <translation>Vexo 正在录制，是否保存录制并关闭？</translation>
    </message>
    <message>
        <source>There are devices connected, close anyway?</source>
        <translation>有已连接的设备，是否仍要关闭？</translation>
    </message>
    <message>
        <source>&amp;Bone Map Generator...</source>
        <translation>骨骼映射生成器(&amp;B)...</translation>
    </message>
    <message>
        <source>The built-in layouts cannot be deleted, and there is no layout of your own.</source>
        <translation>内置布局不能删除，且没有您自己的布局。</translation>
    </message>
    <message>
        <source>Delete the layout &quot;%1&quot;? It cannot be restored.</source>
        <translation>删除布局“%1”？删除后无法恢复。</translation>
    </message>
    <message>
        <source>Reset every layout to the program&apos;s default?</source>
        <translation>将所有布局重置为程序默认布局？</translation>
    </message>
    <message>
        <source>Your own layouts will be deleted: %1.</source>
        <translation>您自己的布局将被删除：%1。</translation>
    </message>
    <message>
        <source>The built-in layouts lose their changes, and the answers remembered with &quot;Don&apos;t show this again&quot; are asked again.</source>
        <translation>内置布局的更改将丢失，已选择“不再显示”的提示将重新询问。</translation>
    </message>
</context>
<context>
    <name>ModeMatchHintDlg</name>
    <message>
        <source>Mode Hint</source>
        <translation>模式提示</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>重新连接</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>继续</translation>
    </message>
</context>
<context>
    <name>MyDialog</name>
    <message>
        <source>Upgrade Mode</source>
        <translation>升级模式</translation>
    </message>
    <message>
        <source>Upgrade Hub only.</source>
        <translation>仅升级Hub。</translation>
    </message>
    <message>
        <source> 
All the sensors connected to the Hub have abnormal status like 0.3Hz slow flashing.
Please try to connect each sensor to the Hub with single tools line and then press &quot;Next&quot;.</source>
        <translation> 
连接到Hub的所有传感器都处于异常状态(如0.3Hz慢闪)。
请尝试用单线工具线将每个传感器分别连接到Hub，然后按“下一步”。</translation>
    </message>
    <message>
        <source> 
If the sensor already connect to the Hub  with single tools line, 
Please make sure the sensor is plugged in correctly and then press &quot;Next&quot;.</source>
        <translation> 
如果传感器已经用单线工具线连接到Hub，
请确认传感器已正确插好，然后按“下一步”。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>Please select a operate!</source>
        <translation>请选择一项操作！</translation>
    </message>
</context>
<context>
    <name>MyItemDelegate</name>
    <message>
        <source>Failed</source>
        <translation>失败</translation>
    </message>
</context>
<context>
    <name>Page01</name>
    <message>
        <source>Frame</source>
        <translation>框架</translation>
    </message>
    <message>
        <source>PUT ON THE GLOVE(S) AND/OR BODY STRAPS</source>
        <translation>穿戴手套和/或身体绑带</translation>
    </message>
    <message>
        <source>Plug Sorbels into the glove(s) and / or body straps.</source>
        <translation>将Sorbel插入手套和/或身体绑带。</translation>
    </message>
    <message>
        <source>Put on the glove(s) and/or body straps.</source>
        <translation>穿戴手套和/或身体绑带。</translation>
    </message>
    <message>
        <source>Fasten the straps so that no Sorbel can move.</source>
        <translation>系紧绑带，使所有 Sorbel 都不能移动。</translation>
    </message>
</context>
<context>
    <name>Page02</name>
    <message>
        <source>Frame</source>
        <translation>框架</translation>
    </message>
    <message>
        <source>Necessary</source>
        <translation>必需</translation>
    </message>
    <message>
        <source>Optional</source>
        <translation>可选</translation>
    </message>
    <message>
        <source>Suggested</source>
        <translation>推荐</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>完整</translation>
    </message>
    <message>
        <source>Simplified</source>
        <translation>简化</translation>
    </message>
    <message>
        <source>SINGLE ARM</source>
        <translation>单臂</translation>
    </message>
    <message>
        <source>UPPER BODY</source>
        <translation>上半身</translation>
    </message>
    <message>
        <source>FULL BODY</source>
        <translation>全身</translation>
    </message>
    <message>
        <source> node</source>
        <translation> 节点</translation>
    </message>
</context>
<context>
    <name>Page03</name>
    <message>
        <source>Frame</source>
        <translation>框架</translation>
    </message>
    <message>
        <source>CONNECT TO COMPUTER --- USB MODE</source>
        <translation>连接电脑 --- USB模式</translation>
    </message>
</context>
<context>
    <name>PixelSlider</name>
    <message>
        <source>Contact</source>
        <translation>接触</translation>
    </message>
    <message>
        <source>Uncontact</source>
        <translation>取消接触</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>Recalculate the selected frames</source>
        <translation>重新计算所选帧</translation>
    </message>
    <message>
        <source>Recalculate from the current frame to the end</source>
        <translation>从当前帧重新计算到末尾</translation>
    </message>
    <message>
        <source>Recalculate all frames</source>
        <translation>重新计算所有帧</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Contact Editing is unavailable because smooth factor is enabled.</source>
        <translation>已启用平滑系数，无法进行接触编辑。</translation>
    </message>
</context>
<context>
    <name>PlayControllerModule</name>
    <message>
        <source>Contact Editing</source>
        <translation>接触编辑</translation>
    </message>
</context>
<context>
    <name>PropsPanel</name>
    <message>
        <source>Props binding</source>
        <translation>道具绑定</translation>
    </message>
    <message>
        <source>Adjust contact point</source>
        <translation>调整接触点</translation>
    </message>
    <message>
        <source>Show manipulator</source>
        <translation>显示操纵器</translation>
    </message>
    <message>
        <source>Adjust props geometry</source>
        <translation>调整道具几何形状</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
</context>
<context>
    <name>ProtocolSettingsItem</name>
    <message>
        <source>Tcp/Udp</source>
        <translation>Tcp/Udp</translation>
    </message>
</context>
<context>
    <name>QLineEdit</name>
    <message>
        <source>&amp;Undo</source>
        <translation>撤销(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>恢复(&amp;R)</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>剪切(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>复制(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>粘贴(&amp;P)</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全选</translation>
    </message>
</context>
<context>
    <name>QMessageBox</name>
    <message>
        <source>Show Details...</source>
        <translation>显示详细信息...</translation>
    </message>
    <message>
        <source>Hide Details...</source>
        <translation>隐藏详细信息...</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Hips</source>
        <translation>臀部</translation>
    </message>
    <message>
        <source>RightUpLeg</source>
        <translation>右大腿</translation>
    </message>
    <message>
        <source>RightLeg</source>
        <translation>右小腿</translation>
    </message>
    <message>
        <source>RightFoot</source>
        <translation>右脚</translation>
    </message>
    <message>
        <source>LeftUpLeg</source>
        <translation>左大腿</translation>
    </message>
    <message>
        <source>LeftLeg</source>
        <translation>左小腿</translation>
    </message>
    <message>
        <source>LeftFoot</source>
        <translation>左脚</translation>
    </message>
    <message>
        <source>RightShoulder</source>
        <translation>右肩</translation>
    </message>
    <message>
        <source>RightArm</source>
        <translation>右上臂</translation>
    </message>
    <message>
        <source>RightForeArm</source>
        <translation>右前臂</translation>
    </message>
    <message>
        <source>RightHand</source>
        <translation>右手</translation>
    </message>
    <message>
        <source>LeftShoulder</source>
        <translation>左肩</translation>
    </message>
    <message>
        <source>LeftArm</source>
        <translation>左上臂</translation>
    </message>
    <message>
        <source>LeftForeArm</source>
        <translation>左前臂</translation>
    </message>
    <message>
        <source>LeftHand</source>
        <translation>左手</translation>
    </message>
    <message>
        <source>Head</source>
        <translation>头</translation>
    </message>
    <message>
        <source>Neck</source>
        <translation>颈</translation>
    </message>
    <message>
        <source>Spine3</source>
        <translation>脊柱3</translation>
    </message>
    <message>
        <source>Spine2</source>
        <translation>脊柱2</translation>
    </message>
    <message>
        <source>Spine1</source>
        <translation>脊柱1</translation>
    </message>
    <message>
        <source>Spine</source>
        <translation>脊柱</translation>
    </message>
    <message>
        <source>RightToeBase</source>
        <translation>右脚趾根</translation>
    </message>
    <message>
        <source>LeftToeBase</source>
        <translation>左脚趾根</translation>
    </message>
    <message>
        <source>RightFingerBase</source>
        <translation>右手指根</translation>
    </message>
    <message>
        <source>RightInHandThumb</source>
        <translation>右拇指内侧</translation>
    </message>
    <message>
        <source>RightHandThumb1</source>
        <translation>右拇指1</translation>
    </message>
    <message>
        <source>RightHandThumb2</source>
        <translation>右拇指2</translation>
    </message>
    <message>
        <source>RightHandThumb3</source>
        <translation>右拇指3</translation>
    </message>
    <message>
        <source>RightHandThumb4</source>
        <translation>右拇指4</translation>
    </message>
    <message>
        <source>RightInHandIndex</source>
        <translation>右食指内侧</translation>
    </message>
    <message>
        <source>RightHandIndex1</source>
        <translation>右食指1</translation>
    </message>
    <message>
        <source>RightHandIndex2</source>
        <translation>右食指2</translation>
    </message>
    <message>
        <source>RightHandIndex3</source>
        <translation>右食指3</translation>
    </message>
    <message>
        <source>RightHandIndex4</source>
        <translation>右食指4</translation>
    </message>
    <message>
        <source>RightInHandMiddle</source>
        <translation>右中指内侧</translation>
    </message>
    <message>
        <source>RightHandMiddle1</source>
        <translation>右中指1</translation>
    </message>
    <message>
        <source>RightHandMiddle2</source>
        <translation>右中指2</translation>
    </message>
    <message>
        <source>RightHandMiddle3</source>
        <translation>右中指3</translation>
    </message>
    <message>
        <source>RightHandMiddle4</source>
        <translation>右中指4</translation>
    </message>
    <message>
        <source>RightInHandRing</source>
        <translation>右无名指内侧</translation>
    </message>
    <message>
        <source>RightHandRing1</source>
        <translation>右无名指1</translation>
    </message>
    <message>
        <source>RightHandRing2</source>
        <translation>右无名指2</translation>
    </message>
    <message>
        <source>RightHandRing3</source>
        <translation>右无名指3</translation>
    </message>
    <message>
        <source>RightHandRing4</source>
        <translation>右无名指4</translation>
    </message>
    <message>
        <source>RightInHandPinky</source>
        <translation>右小指内侧</translation>
    </message>
    <message>
        <source>RightHandPinky1</source>
        <translation>右小指1</translation>
    </message>
    <message>
        <source>RightHandPinky2</source>
        <translation>右小指2</translation>
    </message>
    <message>
        <source>RightHandPinky3</source>
        <translation>右小指3</translation>
    </message>
    <message>
        <source>RightHandPinky4</source>
        <translation>右小指4</translation>
    </message>
    <message>
        <source>RightInHandExtraFinger</source>
        <translation>右附加指内侧</translation>
    </message>
    <message>
        <source>RightHandExtraFinger1</source>
        <translation>右附加指1</translation>
    </message>
    <message>
        <source>RightHandExtraFinger2</source>
        <translation>右附加指2</translation>
    </message>
    <message>
        <source>RightHandExtraFinger3</source>
        <translation>右附加指3</translation>
    </message>
    <message>
        <source>RightHandExtraFinger4</source>
        <translation>右附加指4</translation>
    </message>
    <message>
        <source>LeftFingerBase</source>
        <translation>左手指根</translation>
    </message>
    <message>
        <source>LeftInHandThumb</source>
        <translation>左拇指内侧</translation>
    </message>
    <message>
        <source>LeftHandThumb1</source>
        <translation>左拇指1</translation>
    </message>
    <message>
        <source>LeftHandThumb2</source>
        <translation>左拇指2</translation>
    </message>
    <message>
        <source>LeftHandThumb3</source>
        <translation>左拇指3</translation>
    </message>
    <message>
        <source>LeftHandThumb4</source>
        <translation>左拇指4</translation>
    </message>
    <message>
        <source>LeftInHandIndex</source>
        <translation>左食指内侧</translation>
    </message>
    <message>
        <source>LeftHandIndex1</source>
        <translation>左食指1</translation>
    </message>
    <message>
        <source>LeftHandIndex2</source>
        <translation>左食指2</translation>
    </message>
    <message>
        <source>LeftHandIndex3</source>
        <translation>左食指3</translation>
    </message>
    <message>
        <source>LeftHandIndex4</source>
        <translation>左食指4</translation>
    </message>
    <message>
        <source>LeftInHandMiddle</source>
        <translation>左中指内侧</translation>
    </message>
    <message>
        <source>LeftHandMiddle1</source>
        <translation>左中指1</translation>
    </message>
    <message>
        <source>LeftHandMiddle2</source>
        <translation>左中指2</translation>
    </message>
    <message>
        <source>LeftHandMiddle3</source>
        <translation>左中指3</translation>
    </message>
    <message>
        <source>LeftHandMiddle4</source>
        <translation>左中指4</translation>
    </message>
    <message>
        <source>LeftInHandRing</source>
        <translation>左无名指内侧</translation>
    </message>
    <message>
        <source>LeftHandRing1</source>
        <translation>左无名指1</translation>
    </message>
    <message>
        <source>LeftHandRing2</source>
        <translation>左无名指2</translation>
    </message>
    <message>
        <source>LeftHandRing3</source>
        <translation>左无名指3</translation>
    </message>
    <message>
        <source>LeftHandRing4</source>
        <translation>左无名指4</translation>
    </message>
    <message>
        <source>LeftInHandPinky</source>
        <translation>左小指内侧</translation>
    </message>
    <message>
        <source>LeftHandPinky1</source>
        <translation>左小指1</translation>
    </message>
    <message>
        <source>LeftHandPinky2</source>
        <translation>左小指2</translation>
    </message>
    <message>
        <source>LeftHandPinky3</source>
        <translation>左小指3</translation>
    </message>
    <message>
        <source>LeftHandPinky4</source>
        <translation>左小指4</translation>
    </message>
    <message>
        <source>LeftInHandExtraFinger</source>
        <translation>左附加指内侧</translation>
    </message>
    <message>
        <source>LeftHandExtraFinger1</source>
        <translation>左附加指1</translation>
    </message>
    <message>
        <source>LeftHandExtraFinger2</source>
        <translation>左附加指2</translation>
    </message>
    <message>
        <source>LeftHandExtraFinger3</source>
        <translation>左附加指3</translation>
    </message>
    <message>
        <source>LeftHandExtraFinger4</source>
        <translation>左附加指4</translation>
    </message>
    <message>
        <source>RightInFootThumb</source>
        <translation>右拇趾内侧</translation>
    </message>
    <message>
        <source>RightFootThumb1</source>
        <translation>右拇趾1</translation>
    </message>
    <message>
        <source>RightFootThumb2</source>
        <translation>右拇趾2</translation>
    </message>
    <message>
        <source>RightFootThumb3</source>
        <translation>右拇趾3</translation>
    </message>
    <message>
        <source>RightFootThumb4</source>
        <translation>右拇趾4</translation>
    </message>
    <message>
        <source>RightInFootIndex</source>
        <translation>右二趾内侧</translation>
    </message>
    <message>
        <source>RightFootIndex1</source>
        <translation>右二趾1</translation>
    </message>
    <message>
        <source>RightFootIndex2</source>
        <translation>右二趾2</translation>
    </message>
    <message>
        <source>RightFootIndex3</source>
        <translation>右二趾3</translation>
    </message>
    <message>
        <source>RightFootIndex4</source>
        <translation>右二趾4</translation>
    </message>
    <message>
        <source>RightInFootMiddle</source>
        <translation>右中趾内侧</translation>
    </message>
    <message>
        <source>RightFootMiddle1</source>
        <translation>右中趾1</translation>
    </message>
    <message>
        <source>RightFootMiddle2</source>
        <translation>右中趾2</translation>
    </message>
    <message>
        <source>RightFootMiddle3</source>
        <translation>右中趾3</translation>
    </message>
    <message>
        <source>RightFootMiddle4</source>
        <translation>右中趾4</translation>
    </message>
    <message>
        <source>RightInFootRing</source>
        <translation>右四趾内侧</translation>
    </message>
    <message>
        <source>RightFootRing1</source>
        <translation>右四趾1</translation>
    </message>
    <message>
        <source>RightFootRing2</source>
        <translation>右四趾2</translation>
    </message>
    <message>
        <source>RightFootRing3</source>
        <translation>右四趾3</translation>
    </message>
    <message>
        <source>RightFootRing4</source>
        <translation>右四趾4</translation>
    </message>
    <message>
        <source>RightInFootPinky</source>
        <translation>右小趾内侧</translation>
    </message>
    <message>
        <source>RightFootPinky1</source>
        <translation>右小趾1</translation>
    </message>
    <message>
        <source>RightFootPinky2</source>
        <translation>右小趾2</translation>
    </message>
    <message>
        <source>RightFootPinky3</source>
        <translation>右小趾3</translation>
    </message>
    <message>
        <source>RightFootPinky4</source>
        <translation>右小趾4</translation>
    </message>
    <message>
        <source>RightInFootExtraFinger</source>
        <translation>右附加趾内侧</translation>
    </message>
    <message>
        <source>RightFootExtraFinger1</source>
        <translation>右附加趾1</translation>
    </message>
    <message>
        <source>RightFootExtraFinger2</source>
        <translation>右附加趾2</translation>
    </message>
    <message>
        <source>RightFootExtraFinger3</source>
        <translation>右附加趾3</translation>
    </message>
    <message>
        <source>RightFootExtraFinger4</source>
        <translation>右附加趾4</translation>
    </message>
    <message>
        <source>LeftInFootThumb</source>
        <translation>左拇趾内侧</translation>
    </message>
    <message>
        <source>LeftFootThumb1</source>
        <translation>左拇趾1</translation>
    </message>
    <message>
        <source>LeftFootThumb2</source>
        <translation>左拇趾2</translation>
    </message>
    <message>
        <source>LeftFootThumb3</source>
        <translation>左拇趾3</translation>
    </message>
    <message>
        <source>LeftFootThumb4</source>
        <translation>左拇趾4</translation>
    </message>
    <message>
        <source>LeftInFootIndex</source>
        <translation>左二趾内侧</translation>
    </message>
    <message>
        <source>LeftFootIndex1</source>
        <translation>左二趾1</translation>
    </message>
    <message>
        <source>LeftFootIndex2</source>
        <translation>左二趾2</translation>
    </message>
    <message>
        <source>LeftFootIndex3</source>
        <translation>左二趾3</translation>
    </message>
    <message>
        <source>LeftFootIndex4</source>
        <translation>左二趾4</translation>
    </message>
    <message>
        <source>LeftInFootMiddle</source>
        <translation>左中趾内侧</translation>
    </message>
    <message>
        <source>LeftFootMiddle1</source>
        <translation>左中趾1</translation>
    </message>
    <message>
        <source>LeftFootMiddle2</source>
        <translation>左中趾2</translation>
    </message>
    <message>
        <source>LeftFootMiddle3</source>
        <translation>左中趾3</translation>
    </message>
    <message>
        <source>LeftFootMiddle4</source>
        <translation>左中趾4</translation>
    </message>
    <message>
        <source>LeftInFootRing</source>
        <translation>左四趾内侧</translation>
    </message>
    <message>
        <source>LeftFootRing1</source>
        <translation>左四趾1</translation>
    </message>
    <message>
        <source>LeftFootRing2</source>
        <translation>左四趾2</translation>
    </message>
    <message>
        <source>LeftFootRing3</source>
        <translation>左四趾3</translation>
    </message>
    <message>
        <source>LeftFootRing4</source>
        <translation>左四趾4</translation>
    </message>
    <message>
        <source>LeftInFootPinky</source>
        <translation>左小趾内侧</translation>
    </message>
    <message>
        <source>LeftFootPinky1</source>
        <translation>左小趾1</translation>
    </message>
    <message>
        <source>LeftFootPinky2</source>
        <translation>左小趾2</translation>
    </message>
    <message>
        <source>LeftFootPinky3</source>
        <translation>左小趾3</translation>
    </message>
    <message>
        <source>LeftFootPinky4</source>
        <translation>左小趾4</translation>
    </message>
    <message>
        <source>LeftInFootExtraFinger</source>
        <translation>左附加趾内侧</translation>
    </message>
    <message>
        <source>LeftFootExtraFinger1</source>
        <translation>左附加趾1</translation>
    </message>
    <message>
        <source>LeftFootExtraFinger2</source>
        <translation>左附加趾2</translation>
    </message>
    <message>
        <source>LeftFootExtraFinger3</source>
        <translation>左附加趾3</translation>
    </message>
    <message>
        <source>LeftFootExtraFinger4</source>
        <translation>左附加趾4</translation>
    </message>
    <message>
        <source>Neck1</source>
        <translation>颈1</translation>
    </message>
    <message>
        <source>Neck2</source>
        <translation>颈2</translation>
    </message>
    <message>
        <source>Neck3</source>
        <translation>颈3</translation>
    </message>
    <message>
        <source>Neck4</source>
        <translation>颈4</translation>
    </message>
    <message>
        <source>Neck5</source>
        <translation>颈5</translation>
    </message>
    <message>
        <source>Neck6</source>
        <translation>颈6</translation>
    </message>
    <message>
        <source>Neck7</source>
        <translation>颈7</translation>
    </message>
    <message>
        <source>Neck8</source>
        <translation>颈8</translation>
    </message>
    <message>
        <source>Neck9</source>
        <translation>颈9</translation>
    </message>
    <message>
        <source>Spine4</source>
        <translation>脊柱4</translation>
    </message>
    <message>
        <source>Spine5</source>
        <translation>脊柱5</translation>
    </message>
    <message>
        <source>Spine6</source>
        <translation>脊柱6</translation>
    </message>
    <message>
        <source>Spine7</source>
        <translation>脊柱7</translation>
    </message>
    <message>
        <source>Spine8</source>
        <translation>脊柱8</translation>
    </message>
    <message>
        <source>Spine9</source>
        <translation>脊柱9</translation>
    </message>
    <message>
        <source>Props0</source>
        <translation>道具0</translation>
    </message>
    <message>
        <source>Props1</source>
        <translation>道具1</translation>
    </message>
    <message>
        <source>Props2</source>
        <translation>道具2</translation>
    </message>
    <message>
        <source>Props3</source>
        <translation>道具3</translation>
    </message>
    <message>
        <source>Props4</source>
        <translation>道具4</translation>
    </message>
    <message>
        <source>RightShoulderExtra</source>
        <translation>右肩附加</translation>
    </message>
    <message>
        <source>LeftShoulderExtra</source>
        <translation>左肩附加</translation>
    </message>
    <message>
        <source>Ratio:</source>
        <translation>比率：</translation>
    </message>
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
        <translation>循环切换</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Model Alignment</source>
        <translation>模型对齐</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>参数</translation>
    </message>
    <message>
        <source>Body Size Manager</source>
        <translation>身体尺寸管理</translation>
    </message>
    <message>
        <source>Smooth Factor</source>
        <translation>平滑系数</translation>
    </message>
    <message>
        <source>Kalman Contact</source>
        <translation>卡尔曼接触</translation>
    </message>
    <message>
        <source>KalmanParameters</source>
        <translation>卡尔曼参数</translation>
    </message>
    <message>
        <source>Sensor Map</source>
        <translation>传感器映射</translation>
    </message>
    <message>
        <source>E&amp;xport...</source>
        <translation>导出(&amp;X)...</translation>
    </message>
    <message>
        <source>Left foot contact/uncontact</source>
        <translation>左脚接触/取消接触</translation>
    </message>
    <message>
        <source>Left foot default</source>
        <translation>左脚默认</translation>
    </message>
    <message>
        <source>Right foot contact/uncontact</source>
        <translation>右脚接触/取消接触</translation>
    </message>
    <message>
        <source>Right foot default</source>
        <translation>右脚默认</translation>
    </message>
    <message>
        <source>Left hand contact/uncontact</source>
        <translation>左手接触/取消接触</translation>
    </message>
    <message>
        <source>Left hand default</source>
        <translation>左手默认</translation>
    </message>
    <message>
        <source>Right hand contact/uncontact</source>
        <translation>右手接触/取消接触</translation>
    </message>
    <message>
        <source>Right hand default</source>
        <translation>右手默认</translation>
    </message>
    <message>
        <source>Hip contact/uncontact</source>
        <translation>髋部接触/取消接触</translation>
    </message>
    <message>
        <source>Hip default</source>
        <translation>髋部默认</translation>
    </message>
    <message>
        <source>Prop Settings</source>
        <translation>道具设置</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>询问</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>工具(&amp;T)</translation>
    </message>
    <message>
        <source>Recording, you can&apos;t update device.</source>
        <translation>正在录制，无法更新设备。</translation>
    </message>
    <message>
        <source>There is no upgrade file.</source>
        <translation>没有升级文件。</translation>
    </message>
    <message>
        <source>Please reconnect the Hub to your computer via the USB data cable and then check device information.</source>
        <translation>请用USB数据线将Hub重新连接到电脑，然后查看设备信息。</translation>
    </message>
    <message>
        <source>Quick Start Guide</source>
        <translation>快速入门指南</translation>
    </message>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; 上一步(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>下一步(&amp;N) &gt;</translation>
    </message>
    <message>
        <source>&amp;Finish</source>
        <translation>完成(&amp;F)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Calibrate</source>
        <translation>校准</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>录制</translation>
    </message>
    <message>
        <source>&amp;Import...</source>
        <translation>导入(&amp;I)...</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>是(&amp;Y)</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>否(&amp;N)</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>&amp;Troubleshooting...</source>
        <translation>故障排查(&amp;T)...</translation>
    </message>
    <message>
        <source>Troubleshooting</source>
        <translation>故障排查</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>功能</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>按键</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>Stand still for the Steady pose, then stand in the A pose, the T pose and the S pose as the calibration dialog asks, keeping still until each pose completes.</source>
        <translation>先保持静止完成静止姿势，然后按照校准对话框的提示依次做A姿势、T姿势和S姿势，每个姿势完成前请保持不动。</translation>
    </message>
    <message>
        <source>Put on the sensors, switch the hub on and connect it over USB or Wi-Fi. The hub appears in the device list (Connect in the 3D view&apos;s tool bar) once it is found.</source>
        <translation>穿戴好传感器，打开集线器，通过 USB 或 Wi-Fi 连接。找到集线器后，它会出现在设备列表中（3D 视图工具栏中的“连接”）。</translation>
    </message>
    <message>
        <source>Press Record in the 3D view&apos;s tool bar, perform, and press Stop. The recording appears in the work directory and can be replayed and exported.</source>
        <translation>在 3D 视图工具栏中按“录制”，开始表演，然后按“停止”。录制文件会出现在工作目录中，可以回放和导出。</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Save All</source>
        <translation>全部保存</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>是(&amp;Y)</translation>
    </message>
    <message>
        <source>Yes to &amp;All</source>
        <translation>全部是(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>否(&amp;N)</translation>
    </message>
    <message>
        <source>N&amp;o to All</source>
        <translation>全部否(&amp;O)</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>中止</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>忽略</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>放弃</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>恢复默认</translation>
    </message>
</context>
<context>
    <name>QWizard</name>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; 上一步(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>下一步(&amp;N) &gt;</translation>
    </message>
    <message>
        <source>&amp;Next</source>
        <translation>下一步(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Finish</source>
        <translation>完成(&amp;F)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>Commit</source>
        <translation>提交</translation>
    </message>
</context>
<context>
    <name>RawFileList</name>
    <message>
        <source>File List</source>
        <translation>文件列表</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Please choose the recording that you want to import:</source>
        <translation>请选择要导入的录制文件：</translation>
    </message>
    <message>
        <source>File Explore</source>
        <translation>浏览文件夹</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
</context>
<context>
    <name>RawFileOperator</name>
    <message>
        <source>The T-pose calibration did not complete.</source>
        <translation>T姿势校准未完成。</translation>
    </message>
    <message>
        <source>The A-pose calibration did not complete.</source>
        <translation>A姿势校准未完成。</translation>
    </message>
    <message>
        <source>The S-pose calibration did not complete.</source>
        <translation>S姿势校准未完成。</translation>
    </message>
    <message>
        <source>There is no actor to convert the recording with.</source>
        <translation>没有可用于转换该录制文件的角色。</translation>
    </message>
    <message>
        <source>The recording %1 is no longer available.</source>
        <translation>录制文件 %1 已不可用。</translation>
    </message>
    <message>
        <source>The file name is invalid!</source>
        <translation>文件名无效！</translation>
    </message>
    <message>
        <source>The recording %1 lists no sensors.</source>
        <translation>录制文件 %1 中没有传感器。</translation>
    </message>
    <message>
        <source>The recording %1 has no data frequency.</source>
        <translation>录制文件 %1 没有数据频率。</translation>
    </message>
    <message>
        <source>The solver started no raw recording: %1</source>
        <translation>解算器未能开始raw录制：%1</translation>
    </message>
    <message>
        <source>The recording %1 gave no motion.</source>
        <translation>录制文件 %1 未产生动作数据。</translation>
    </message>
    <message>
        <source>The file %1 could not be written: %2</source>
        <translation>无法写入文件 %1：%2</translation>
    </message>
    <message>
        <source>The T-pose was refused: these sensors turned while it was held: %1.</source>
        <translation>T姿势被拒绝：保持姿势时以下传感器发生了转动：%1。</translation>
    </message>
    <message>
        <source>The A-pose was refused: these sensors turned while it was held: %1.</source>
        <translation>A姿势被拒绝：保持姿势时以下传感器发生了转动：%1。</translation>
    </message>
    <message>
        <source>The S-pose was refused: these sensors turned while it was held: %1.</source>
        <translation>S姿势被拒绝：保持姿势时以下传感器发生了转动：%1。</translation>
    </message>
    <message>
        <source>The S-pose was refused: it was taken in the same stance as the A-pose; these sensors did not turn between the two: %1.</source>
        <translation>S姿势被拒绝：它与A姿势采用了同一姿态；以下传感器在两个姿势之间没有转动：%1。</translation>
    </message>
    <message>
        <source>The T-pose was refused: it was taken in the same stance as the A-pose; these sensors did not turn between the two: %1.</source>
        <translation>T姿势被拒绝：它与A姿势采用了同一姿态；以下传感器在两个姿势之间没有转动：%1。</translation>
    </message>
    <message>
        <source>The T-pose was refused: it was taken in the same stance as the S-pose; these sensors did not turn between the two: %1.</source>
        <translation>T姿势被拒绝：它与S姿势采用了同一姿态；以下传感器在两个姿势之间没有转动：%1。</translation>
    </message>
    <message>
        <source>The recording of %1 was removed from the solver&apos;s folder while it was written, and what it held could not be saved beside %2: %3. Nothing of the conversion was kept.</source>
        <translation>%1 的录制文件在写入期间被从解算器的文件夹中删除，其已有内容也无法保存到 %2 旁边：%3。此次转换没有保留任何内容。</translation>
    </message>
    <message>
        <source>The conversion of %1 stopped because its file could not be written: %2. The first %3 s of the take (%4 frames, %5 bytes) are kept in %6.</source>
        <translation>%1 的转换已停止，因为无法写入录制文件：%2。已保留录制的前 %3 秒（%4 帧，%5 字节），位于 %6。</translation>
    </message>
    <message>
        <source>The conversion of %1 stopped because its file could not be written: %2. What was written (%3 bytes) could not be closed as a take; it is kept in %4 and opens only as far as it is whole.</source>
        <translation>%1 的转换已停止，因为无法写入录制文件：%2。已写入的部分（%3 字节）无法正常结束为录制文件；它保留在 %4，打开时只有完整的部分可用。</translation>
    </message>
</context>
<context>
    <name>RecordingNotice</name>
    <message>
        <source>binding</source>
        <translation>绑定</translation>
    </message>
    <message>
        <source>parameter</source>
        <translation>参数</translation>
    </message>
    <message>
        <source>calibration</source>
        <translation>校准</translation>
    </message>
    <message>
        <source>solver state</source>
        <translation>解算器状态</translation>
    </message>
    <message>
        <source>truncated</source>
        <translation>不完整</translation>
    </message>
    <message>
        <source>dimension out of range</source>
        <translation>尺寸超出范围</translation>
    </message>
    <message>
        <source>sequence number out of range</source>
        <translation>序列号超出范围</translation>
    </message>
    <message>
        <source>sequence span out of range</source>
        <translation>序列跨度超出范围</translation>
    </message>
    <message>
        <source>pending instant out of range</source>
        <translation>待处理时刻超出范围</translation>
    </message>
    <message>
        <source>pending sensor count out of range</source>
        <translation>待处理传感器数超出范围</translation>
    </message>
    <message>
        <source>step count out of range</source>
        <translation>步数超出范围</translation>
    </message>
    <message>
        <source>sample step out of range</source>
        <translation>采样步超出范围</translation>
    </message>
    <message>
        <source>contact step out of range</source>
        <translation>接触步超出范围</translation>
    </message>
    <message>
        <source>root position not a number</source>
        <translation>根位置不是数值</translation>
    </message>
    <message>
        <source>joint position not a number</source>
        <translation>关节位置不是数值</translation>
    </message>
    <message>
        <source>filter state not a number</source>
        <translation>滤波器状态不是数值</translation>
    </message>
    <message>
        <source>calibration pose out of range</source>
        <translation>校准姿势超出范围</translation>
    </message>
    <message>
        <source>calibration count out of range</source>
        <translation>校准次数超出范围</translation>
    </message>
    <message>
        <source>calibration progress not a number</source>
        <translation>校准进度不是数值</translation>
    </message>
    <message>
        <source>calibration sums not numbers</source>
        <translation>校准累加值不是数值</translation>
    </message>
    <message>
        <source>The file changed on disk while it was opened; only the frames read before the change are open.</source>
        <translation>文件在打开期间已在磁盘上被更改；只打开了更改前已读取的帧。</translation>
    </message>
    <message>
        <source>%1 bytes of the file hold no record that checks (an empty or damaged stretch) and were skipped.</source>
        <translation>文件中有 %1 字节不含可校验的记录（空白或损坏的部分），已被跳过。</translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>（无名称）</translation>
    </message>
    <message>
        <source>Actor %1: the %2 record was refused (%3).</source>
        <translation>角色 %1：%2记录被拒绝（%3）。</translation>
    </message>
    <message>
        <source>This take ended without its end record: its recording was interrupted (the program or the computer stopped), or the file was cut short. Frames kept: %1.</source>
        <translation>该录制没有结束记录：录制被中断（程序或计算机停止运行），或文件被截断。保留的帧数：%1。</translation>
    </message>
    <message>
        <source>Parts of this recording are damaged and were left out; the rest of the take is open.
%1</source>
        <translation>该录制文件有部分内容已损坏并被跳过，其余部分已打开。
%1</translation>
    </message>
</context>
<context>
    <name>RoleManagerWidget</name>
    <message>
        <source>Head</source>
        <translation>头</translation>
    </message>
    <message>
        <source>Neck</source>
        <translation>颈</translation>
    </message>
    <message>
        <source>Body</source>
        <translation>躯干</translation>
    </message>
    <message>
        <source>Shoulder Width</source>
        <translation>肩宽</translation>
    </message>
    <message>
        <source>Upper Arm</source>
        <translation>上臂</translation>
    </message>
    <message>
        <source>Forearm</source>
        <translation>前臂</translation>
    </message>
    <message>
        <source>Palm</source>
        <translation>手掌</translation>
    </message>
    <message>
        <source>Hip Width</source>
        <translation>髋宽</translation>
    </message>
    <message>
        <source>Upper Leg</source>
        <translation>大腿</translation>
    </message>
    <message>
        <source>Lower Leg</source>
        <translation>小腿</translation>
    </message>
    <message>
        <source>Heel Height</source>
        <translation>脚跟高</translation>
    </message>
    <message>
        <source>Foot Length</source>
        <translation>脚长</translation>
    </message>
    <message>
        <source>Add body size</source>
        <translation>添加身体尺寸</translation>
    </message>
    <message>
        <source>Delete body size</source>
        <translation>删除身体尺寸</translation>
    </message>
    <message>
        <source>Export body size</source>
        <translation>导出身体尺寸</translation>
    </message>
    <message>
        <source>Import body size</source>
        <translation>导入身体尺寸</translation>
    </message>
    <message>
        <source>Body Size Manager Tool Bar</source>
        <translation>身体尺寸管理工具栏</translation>
    </message>
    <message>
        <source>Unit:cm</source>
        <translation>单位：厘米</translation>
    </message>
    <message>
        <source>Please select a Body Size!</source>
        <translation>请选择一个身体尺寸！</translation>
    </message>
    <message>
        <source>Please select a body!</source>
        <translation>请选择一个身体尺寸！</translation>
    </message>
    <message>
        <source>Export body size file</source>
        <translation>导出身体尺寸文件</translation>
    </message>
    <message>
        <source>The body size could not be written to %1.</source>
        <translation>无法将身体尺寸写入 %1。</translation>
    </message>
    <message>
        <source>Vexo Sorbel import body size xml File, Please select a body size.</source>
        <translation>Vexo Sorbel 导入身体尺寸 xml 文件，请选择一个身体尺寸。</translation>
    </message>
    <message>
        <source>%1 holds no body size; nothing was imported.</source>
        <translation>%1 中没有身体尺寸，未导入任何内容。</translation>
    </message>
    <message>
        <source>The name ( %1 ) of this body size is invalid, it has been reset.</source>
        <translation>该身体尺寸的名称( %1 )无效，已被重置。</translation>
    </message>
    <message>
        <source>The Body Size name has existed!</source>
        <translation>该身体尺寸名称已存在！</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Delete the body size &quot;%1&quot; and its file forever?</source>
        <translation>永久删除身体尺寸“%1”及其文件？</translation>
    </message>
</context>
<context>
    <name>SDReader</name>
    <message>
        <source>%1 recording folders whose files could not be read</source>
        <translation>%1 个录制文件夹的文件无法读取</translation>
    </message>
    <message>
        <source>%1 folders more than %2 levels deep</source>
        <translation>%1 个深度超过 %2 层的文件夹</translation>
    </message>
    <message>
        <source>%1 folders past the first %2</source>
        <translation>前 %2 个之后的 %1 个文件夹</translation>
    </message>
    <message>
        <source>%1 folders that could not be opened</source>
        <translation>%1 个无法打开的文件夹</translation>
    </message>
    <message>
        <source>The search left out %1. Recordings there are not listed.</source>
        <translation>搜索跳过了：%1。其中的录制文件未列出。</translation>
    </message>
</context>
<context>
    <name>SSIDConfirmDialog</name>
    <message>
        <source>Finish</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Unplug the USB data cable and link your Hub with a USB
power pack(5V/2A).You should hear a long beep in 20
seconds which means the Hub is successfully linked with
the WiFi router.</source>
        <translation>拔下 USB 数据线，用 USB 移动电源(5V/2A)为集线器供电。
20 秒内应听到一声长鸣，
表示集线器已成功连接
WiFi 路由器。</translation>
    </message>
</context>
<context>
    <name>SSIDPasswordDlg</name>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>Display password</source>
        <translation>显示密码</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
</context>
<context>
    <name>SensorMap</name>
    <message>
        <source>work mode:</source>
        <translation>工作模式：</translation>
    </message>
    <message>
        <source>Single arm(Left)</source>
        <translation>单臂(左)</translation>
    </message>
    <message>
        <source>Single arm(Right)</source>
        <translation>单臂(右)</translation>
    </message>
    <message>
        <source>Upper body</source>
        <translation>上半身</translation>
    </message>
    <message>
        <source>Full body</source>
        <translation>全身</translation>
    </message>
    <message>
        <source>Lower body</source>
        <translation>下半身</translation>
    </message>
    <message>
        <source>Unknown mode</source>
        <translation>未知模式</translation>
    </message>
    <message>
        <source>Sensor Map</source>
        <translation>传感器映射</translation>
    </message>
</context>
<context>
    <name>SettingsAdvanced</name>
    <message>
        <source>Advanced</source>
        <translation>高级</translation>
    </message>
    <message>
        <source>9 axis</source>
        <translation>九轴</translation>
    </message>
    <message>
        <source>6 axis</source>
        <translation>六轴</translation>
    </message>
    <message>
        <source>Auto detect</source>
        <translation>自动检测</translation>
    </message>
</context>
<context>
    <name>SettingsGeneral</name>
    <message>
        <source>Language:</source>
        <translation>语言：</translation>
    </message>
    <message>
        <source>Sorbel Host Address</source>
        <translation>Sorbel 主机地址</translation>
    </message>
    <message>
        <source>IP:</source>
        <translation>IP：</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>端口：</translation>
    </message>
    <message>
        <source>General</source>
        <translation>常规</translation>
    </message>
    <message>
        <source>Net address changed!</source>
        <translation>网络地址已更改！</translation>
    </message>
    <message>
        <source>There&apos;s no available net address! Please check your network settings.</source>
        <translation>没有可用的网络地址！请检查网络设置。</translation>
    </message>
    <message>
        <source>Net address bind failed! Maybe another software used the same port.</source>
        <translation>网络地址绑定失败！可能有其他软件占用了同一端口。</translation>
    </message>
    <message>
        <source>Port is not valid! Please input a number from 1 to 65535.</source>
        <translation>端口无效！请输入 1 到 65535 之间的数字。</translation>
    </message>
    <message>
        <source>IP address is not valid! Please find a valid IP address and try again!</source>
        <translation>IP 地址无效！请选择有效的 IP 地址后重试！</translation>
    </message>
    <message>
        <source>Language changed</source>
        <translation>语言已更改</translation>
    </message>
    <message>
        <source>No network address: network hubs are found once this computer has one.</source>
        <translation>没有网络地址：本机获得网络地址后即可发现网络集线器。</translation>
    </message>
    <message>
        <source>A new net address is configured!</source>
        <translation>已配置新的网络地址！</translation>
    </message>
</context>
<context>
    <name>SettingsOutputFormat</name>
    <message>
        <source>BVH Data</source>
        <translation>BVH 数据</translation>
    </message>
    <message>
        <source>Displacement</source>
        <translation>位移</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>参考</translation>
    </message>
    <message>
        <source>Frequency reducing:</source>
        <translation>降频：</translation>
    </message>
    <message>
        <source>Rotation:</source>
        <translation>旋转顺序：</translation>
    </message>
    <message>
        <source>Calculation Data</source>
        <translation>计算数据</translation>
    </message>
    <message>
        <source>Quaternion:</source>
        <translation>四元数：</translation>
    </message>
    <message>
        <source>Acceleration:</source>
        <translation>加速度：</translation>
    </message>
    <message>
        <source>Angular velocity:</source>
        <translation>角速度：</translation>
    </message>
    <message>
        <source>Output Format</source>
        <translation>输出格式</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>1/2</source>
        <translation>1/2</translation>
    </message>
    <message>
        <source>1/4</source>
        <translation>1/4</translation>
    </message>
    <message>
        <source>1/8</source>
        <translation>1/8</translation>
    </message>
    <message>
        <source>Sensor global</source>
        <translation>传感器全局</translation>
    </message>
    <message>
        <source>Bone global</source>
        <translation>骨骼全局</translation>
    </message>
    <message>
        <source>Bone local</source>
        <translation>骨骼局部</translation>
    </message>
    <message>
        <source>BVH local</source>
        <translation>BVH 局部</translation>
    </message>
    <message>
        <source>BVH global</source>
        <translation>BVH 全局</translation>
    </message>
    <message>
        <source>Sensor local</source>
        <translation>传感器局部</translation>
    </message>
</context>
<context>
    <name>SingleLegacyModelView</name>
    <message>
        <source>Recoding, please don&apos;t move node!</source>
        <translation>正在录制，请勿移动节点！</translation>
    </message>
</context>
<context>
    <name>ToolTipWidget</name>
    <message>
        <source>There is no detail picture.</source>
        <translation>没有详细图片。</translation>
    </message>
</context>
<context>
    <name>TroubleShootHubPage</name>
    <message>
        <source>Is Hub working (breathing status)?</source>
        <translation>Hub是否正常工作（呼吸状态）？</translation>
    </message>
    <message>
        <source>Is Hub LED light off?</source>
        <translation>Hub的LED灯是否熄灭？</translation>
    </message>
    <message>
        <source>Is Hub fast flashing (5Hz) continuously for more than 1 minute?</source>
        <translation>Hub是否持续快闪（5Hz）超过1分钟？</translation>
    </message>
    <message>
        <source>Connect to computer using another USB cable and check if Hub&apos;s LED light is on?</source>
        <translation>使用另一根USB线连接电脑，Hub的LED灯是否亮起？</translation>
    </message>
    <message>
        <source>Please replace the original USB cable.</source>
        <translation>请更换原来的USB线。</translation>
    </message>
    <message>
        <source>Hub has problem. Please send report file to us.</source>
        <translation>Hub有问题。请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>Is this the first time that the Hub is connected to Wifi?</source>
        <translation>这是Hub第一次连接Wifi吗？</translation>
    </message>
    <message>
        <source>Please config Hub&apos;s Wifi SSID and Password.</source>
        <translation>请配置Hub的Wifi名称（SSID）和密码。</translation>
    </message>
    <message>
        <source>Is your Wifi name(SSID) or Wifi password changed?</source>
        <translation>您的Wifi名称（SSID）或密码是否已更改？</translation>
    </message>
    <message>
        <source>Please reconfig Hub&apos;s Wifi SSID and Password.</source>
        <translation>请重新配置Hub的Wifi名称（SSID）和密码。</translation>
    </message>
    <message>
        <source>Please restart Wifi router and replug Hub&apos;s USB cable, then setup Wifi connection, is Hub&apos;s LED still in fast flashing status over 1 minutes?</source>
        <translation>请重启Wifi路由器并重新插拔Hub的USB线，然后设置Wifi连接。Hub的LED是否仍快闪超过1分钟？</translation>
    </message>
    <message>
        <source>Please change router.</source>
        <translation>请更换路由器。</translation>
    </message>
</context>
<context>
    <name>TroubleShootSorbelPage</name>
    <message>
        <source>Are all sorbel sensors&apos; lights in breathing mode?</source>
        <translation>所有Sorbel传感器的灯是否都处于呼吸模式？</translation>
    </message>
    <message>
        <source>The device is in normal status.</source>
        <translation>设备状态正常。</translation>
    </message>
    <message>
        <source>Are all sorbel sensors light off?</source>
        <translation>所有Sorbel传感器的灯是否都熄灭？</translation>
    </message>
    <message>
        <source>Are the light off sorbel sensors located in neighboring sockets?</source>
        <translation>熄灭的Sorbel传感器是否位于相邻插槽？</translation>
    </message>
    <message>
        <source>Are the light off sorbel sensors located in scattered sockets?</source>
        <translation>熄灭的Sorbel传感器是否分散在各插槽？</translation>
    </message>
    <message>
        <source>Are all sorbel sensors flashing slowly?</source>
        <translation>所有Sorbel传感器是否都在慢闪？</translation>
    </message>
    <message>
        <source>Are sorbel sensors in slow flashing mode located in neighboring sockets?</source>
        <translation>慢闪的Sorbel传感器是否位于相邻插槽？</translation>
    </message>
    <message>
        <source>Are sorbel sensors in slow flashing mode located in scattered sockets?</source>
        <translation>慢闪的Sorbel传感器是否分散在各插槽？</translation>
    </message>
    <message>
        <source>Is there any sorbel sensor with light constantly on?</source>
        <translation>是否有Sorbel传感器的灯常亮？</translation>
    </message>
    <message>
        <source>The sorbel sensor with light constantly on has problem. Please send report fileto us.</source>
        <translation>灯常亮的Sorbel传感器有问题。请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>Connect any socket to Hub directly, then replug Hub&apos;s USB cable. Is sorbel sensor light on?</source>
        <translation>将任一插槽直接连接到Hub，然后重新插拔Hub的USB线。Sorbel传感器的灯是否亮起？</translation>
    </message>
    <message>
        <source>Connect another socket to current socket, then replug Hub&apos;s USB cable, and check if the sorbel sensor turns to breathing mode. Repeat this action until a problematic socket is found. Is the problematic socket located? </source>
        <translation>将另一个插槽连接到当前插槽，然后重新插拔Hub的USB线，检查Sorbel传感器是否转为呼吸模式。重复此操作直到找到有问题的插槽。是否找到了有问题的插槽？</translation>
    </message>
    <message>
        <source>Incorrect operation. Please send report file to us.</source>
        <translation>操作不正确。请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>Change to another Hub if possible, and/or USB cable and connect to computer again. Is the sensor light on?</source>
        <translation>如有可能请更换另一个Hub和/或USB线，然后重新连接电脑。传感器的灯是否亮起？</translation>
    </message>
    <message>
        <source>Hub has problem. Please send report file to us.</source>
        <translation>Hub有问题。请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>Connect the light off sorbel sensor&apos;s socket to Hub directly by dual pogo pin cable. Is the sensor light on?</source>
        <translation>用双头弹簧针线将灯熄灭的Sorbel传感器的插槽直接连接到Hub。传感器的灯是否亮起？</translation>
    </message>
    <message>
        <source>The socket closer to the Hub has problem. Please send the report file to us.</source>
        <translation>靠近Hub的插槽有问题。请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>Switch the light off sorbel sensor to another socket where sorbel sensor works. Does the sensor&apos;s light turn to breathing mode?</source>
        <translation>将灯熄灭的Sorbel传感器换到一个传感器工作正常的插槽。传感器的灯是否转为呼吸模式？</translation>
    </message>
    <message>
        <source>The socket has problem. Please send report file to us.</source>
        <translation>插槽有问题。请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>The sensor with light off has problem. Please send the report file to us.</source>
        <translation>灯熄灭的传感器有问题。请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>Switch the light off sorbel sensor to another socket where  sorbel sensor works. Does the sensor&apos;s light turn to breathing mode?</source>
        <translation>将灯熄灭的Sorbel传感器换到另一个传感器工作正常的插槽。传感器的灯是否转为呼吸模式？</translation>
    </message>
    <message>
        <source>Change to another Hub if possible, and/or USB cable, then replug Hub&apos;s USB cable. Is sorbel sensor light on?</source>
        <translation>如有可能请更换另一个Hub和/或USB线，然后重新插拔Hub的USB线。Sorbel传感器的灯是否亮起？</translation>
    </message>
    <message>
        <source>Connect the light off sensor&apos;s socket to Hub directly by dual pogo pin cable. Is the sensor light on?</source>
        <translation>用双头弹簧针线将灯熄灭的传感器的插槽直接连接到Hub。传感器的灯是否亮起？</translation>
    </message>
    <message>
        <source>This socket has problem. Please send the report file to us.</source>
        <translation>此插槽有问题。请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>The light off sorbel sensor has problem, please send the report file to us.</source>
        <translation>灯熄灭的Sorbel传感器有问题，请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>Connect the socket with light off sensor to Hub directly by dual pogo pin cable. Is sorbel sensor light on?</source>
        <translation>用双头弹簧针线将装有灯熄灭传感器的插槽直接连接到Hub。Sorbel传感器的灯是否亮起？</translation>
    </message>
    <message>
        <source>Replug Hub&apos;s USB cable. Does the sorbel sensor turn to breathing mode?</source>
        <translation>重新插拔Hub的USB线。Sorbel传感器是否转为呼吸模式？</translation>
    </message>
    <message>
        <source>The system is not properly connected. Please send report file to us</source>
        <translation>系统连接不正确。请将报告文件发送给我们</translation>
    </message>
    <message>
        <source>Connect any socket to Hub directly, then replug Hub&apos;s USB cable. Does the sorbel sensor turn to breathing status?</source>
        <translation>将任一插槽直接连接到Hub，然后重新插拔Hub的USB线。Sorbel传感器是否转为呼吸状态？</translation>
    </message>
    <message>
        <source>Incorrect operation. Please send report file to us</source>
        <translation>操作不正确。请将报告文件发送给我们</translation>
    </message>
    <message>
        <source>Change to another Hub and USB cable and connect to computer. Does the sorbel sensor turn to breathing status?</source>
        <translation>更换另一个Hub和USB线并连接电脑。Sorbel传感器是否转为呼吸状态？</translation>
    </message>
    <message>
        <source>Connect any socket to Hub directly, then replug Hub&apos;s USB cable. Does the sorbel sensor turn to breathing mode?</source>
        <translation>将任一插槽直接连接到Hub，然后重新插拔Hub的USB线。Sorbel传感器是否转为呼吸模式？</translation>
    </message>
    <message>
        <source>Connect the socket with slow flashing sensor to Hub directly by dual pogo pin cable. Does the sorbel sensor turn to breathing status?</source>
        <translation>用双头弹簧针线将装有慢闪传感器的插槽直接连接到Hub。Sorbel传感器是否转为呼吸状态？</translation>
    </message>
    <message>
        <source>The previous socket which is closer to the Hub has problem, please send the report file to us.</source>
        <translation>靠近Hub的前一个插槽有问题，请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing status?</source>
        <translation>将慢闪的Sorbel传感器换到另一个插槽。传感器是否转为呼吸状态？</translation>
    </message>
    <message>
        <source>The socket which has the sensors flashing in slow mode has problem. Please send report file to us.</source>
        <translation>装有慢闪传感器的插槽有问题。请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>The sorbel sensor in slow flashing mode has problem. Please send the report file to us.</source>
        <translation>慢闪的Sorbel传感器有问题。请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>Connect the socket with slow flashing sensor to Hub directly by dual pogo pin cable. Does the sorbel sensor turn to breathing mode?</source>
        <translation>用双头弹簧针线将装有慢闪传感器的插槽直接连接到Hub。Sorbel传感器是否转为呼吸模式？</translation>
    </message>
    <message>
        <source>Change to another Hub if possible, and/or USB cable, then replug Hub&apos;s USB cable. Does the sorbel sensor turn to breathing mode?</source>
        <translation>如有可能请更换另一个Hub和/或USB线，然后重新插拔Hub的USB线。Sorbel传感器是否转为呼吸模式？</translation>
    </message>
    <message>
        <source>Switch the slow flashing sensor to another socket in which the sorbel sensor works properly. Does the problematic sensor turn to breathing mode?</source>
        <translation>将慢闪的传感器换到一个传感器工作正常的插槽。有问题的传感器是否转为呼吸模式？</translation>
    </message>
    <message>
        <source>The sorbel sensor has problem. Please send the report file to us.</source>
        <translation>Sorbel传感器有问题。请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>Connect the socket in which the sorbel sensor flashes slowly to Hub directly. Does the sorbel sensor turn to breathing status?</source>
        <translation>将装有慢闪Sorbel传感器的插槽直接连接到Hub。Sorbel传感器是否转为呼吸状态？</translation>
    </message>
    <message>
        <source>Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing mode?</source>
        <translation>将慢闪的Sorbel传感器换到另一个插槽。传感器是否转为呼吸模式？</translation>
    </message>
    <message>
        <source>Connect the socket in which the sorbel sensor flashes slowly to Hub directly. Does the slow flashing sensor turn to breathing status?</source>
        <translation>将装有慢闪Sorbel传感器的插槽直接连接到Hub。慢闪的传感器是否转为呼吸状态？</translation>
    </message>
</context>
<context>
    <name>TroubleShootWizard</name>
    <message>
        <source>Unknown Hub error. Please send report file to us.</source>
        <translation>未知的Hub错误。请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>Unknown sorbel sensor error. Please send report file to us.</source>
        <translation>未知的Sorbel传感器错误。请将报告文件发送给我们。</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>上一步</translation>
    </message>
    <message>
        <source>It is suggested to start with modes (&lt;font color=&quot;#FF0000&quot;&gt;*&lt;/font&gt;) with less number of Sorbels.</source>
        <translation>建议从Sorbel数量较少的模式（&lt;font color=&quot;#FF0000&quot;&gt;*&lt;/font&gt;）开始。</translation>
    </message>
    <message>
        <source>Connect the Hub to your computer via the USB data cable.</source>
        <translation>用USB数据线将Hub连接到电脑。</translation>
    </message>
    <message>
        <source>Click &apos;Next&apos; to begin hardware troubleshooting.</source>
        <translation>点击“下一步”开始硬件故障排查。</translation>
    </message>
    <message>
        <source>No report mailbox is set up in this program: if the trouble-shooter ends in a report, you can save the report as a file and send it yourself.</source>
        <translation>本程序未设置接收报告的邮箱：如果故障排查最后生成报告，您可以将报告保存为文件后自行发送。</translation>
    </message>
</context>
<context>
    <name>UdpIpsSettingsItem</name>
    <message>
        <source>Udp Ips</source>
        <translation>Udp地址</translation>
    </message>
    <message>
        <source>%1 is not a valid IPv4 address.</source>
        <translation>%1 不是有效的IPv4地址。</translation>
    </message>
</context>
<context>
    <name>UpdateOper</name>
    <message>
        <source>The latest firmware version of Hub: </source>
        <translation>Hub的最新固件版本：</translation>
    </message>
    <message>
        <source>The latest firmware version of Vexo Sorbel sensor: </source>
        <translation>Vexo Sorbel 传感器的最新固件版本：</translation>
    </message>
    <message>
        <source>All device upgraded success...</source>
        <translation>所有设备升级成功...</translation>
    </message>
    <message>
        <source>Hub upgrade successfully...</source>
        <translation>Hub升级成功...</translation>
    </message>
    <message>
        <source>The hub stopped answering during its own firmware update. Reconnect the hub and run the update again.</source>
        <translation>集线器在自身固件更新过程中停止响应。请重新连接集线器并再次运行更新。</translation>
    </message>
    <message>
        <source>Some sensor upgrade error... The sensors marked Failed did not take their firmware: run the update again.</source>
        <translation>部分传感器升级出错……标记为“失败”的传感器未写入固件：请再次运行更新。</translation>
    </message>
</context>
<context>
    <name>UpdateWidget</name>
    <message>
        <source>This operation may cause hardware failure. Please keep hardware connected during the updating process. Continue the upgrade operation?</source>
        <translation>此操作可能导致硬件故障。升级过程中请保持硬件连接。是否继续升级？</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Searching</source>
        <translation>正在搜索</translation>
    </message>
    <message>
        <source>Please reconnect the Hub to your computer via the USB data cable and then upgrade it.</source>
        <translation>请用USB数据线将Hub重新连接到电脑，然后再升级。</translation>
    </message>
    <message>
        <source>Query device infomation...</source>
        <translation>正在查询设备信息...</translation>
    </message>
    <message>
        <source>Hub need upgrade...</source>
        <translation>Hub需要升级...</translation>
    </message>
    <message>
        <source>Some sensors need an upgrade...</source>
        <translation>部分传感器需要升级...</translation>
    </message>
    <message>
        <source>Maybe equipment losted...</source>
        <translation>设备可能已丢失...</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>upgrading...</source>
        <translation>正在升级...</translation>
    </message>
    <message>
        <source>Device was removed.</source>
        <translation>设备已被移除。</translation>
    </message>
    <message>
        <source>Upgrading...</source>
        <translation>正在升级...</translation>
    </message>
    <message>
        <source>We are strongly suggesting you to upgrade device first, Are you sure to give up upgrade?</source>
        <translation>强烈建议先升级设备，确定放弃升级吗？</translation>
    </message>
    <message>
        <source>The hub was disconnected during the update: the images marked Failed did not finish. Reconnect the hub and run the update again.</source>
        <translation>更新过程中集线器已断开：标记为“失败”的固件未完成。请重新连接集线器并再次运行更新。</translation>
    </message>
</context>
<context>
    <name>VexoApplication</name>
    <message>
        <source>Opening</source>
        <translation>正在打开</translation>
    </message>
    <message>
        <source>Net address changed!</source>
        <translation>网络地址已更改！</translation>
    </message>
    <message>
        <source>A new net address is configured!</source>
        <translation>已配置新的网络地址！</translation>
    </message>
    <message>
        <source>Net address bind failed! Maybe another software used the same port.</source>
        <translation>网络地址绑定失败！可能有其他软件占用了同一端口。</translation>
    </message>
    <message>
        <source>There are devices connected, these devices will be sleeped before file open, continue anyway?</source>
        <translation>有已连接的设备，打开文件前这些设备将进入休眠，是否继续？</translation>
    </message>
    <message>
        <source>A file has been opened, close this opened file and continue?</source>
        <translation>已打开一个文件，是否关闭该文件并继续？</translation>
    </message>
    <message>
        <source>Vexo is recording, open file will cause recording stop, continue anyway?</source>
        <translation>Vexo 正在录制，打开文件将停止录制，是否继续？</translation>
    </message>
    <message>
        <source>Vexo Sorbel: Open Raw File</source>
        <translation>Vexo Sorbel：打开 Raw 文件</translation>
    </message>
    <message>
        <source>RAW Files (*.raw)</source>
        <translation>RAW文件 (*.raw)</translation>
    </message>
    <message>
        <source>This file does not exist.</source>
        <translation>该文件不存在。</translation>
    </message>
    <message>
        <source>This file has already been opened.</source>
        <translation>该文件已经打开。</translation>
    </message>
    <message>
        <source>Vexo Sorbel Open Directory</source>
        <translation>Vexo Sorbel 打开目录</translation>
    </message>
    <message>
        <source>Can not calibrate during recording.</source>
        <translation>录制期间无法校准。</translation>
    </message>
    <message>
        <source>There is no device detected.</source>
        <translation>未检测到设备。</translation>
    </message>
    <message>
        <source>%1 (meant for %2): %3</source>
        <translation>%1 (用于 %2)：%3</translation>
    </message>
    <message>
        <source>A take was interrupted when the program ended. What it recorded was recovered:</source>
        <translation>程序结束时有一段录制被中断，已录制的内容已恢复：</translation>
    </message>
    <message>
        <source>A take interrupted when the program ended could not be recovered; it stays where it is:</source>
        <translation>程序结束时被中断的一段录制无法恢复，文件保留在原处：</translation>
    </message>
    <message>
        <source>This recording holds no actor: there is nothing to play.</source>
        <translation>该录制文件中没有角色，无法播放。</translation>
    </message>
    <message>
        <source>Port %1 could not be bound: hubs on the network cannot reach this program.</source>
        <translation>无法绑定端口 %1：网络上的集线器无法连接本程序。</translation>
    </message>
    <message>
        <source>The recording keeps its edits in %1, but that is not a file. Rename or remove it, then open the recording again.</source>
        <translation>录制文件的编辑保存在 %1 中，但它不是文件。请将其重命名或删除，然后再次打开录制文件。</translation>
    </message>
    <message>
        <source>The parameter file %1 was damaged and has been kept as %2. The actor&apos;s parameters start again from their defaults.</source>
        <translation>参数文件 %1 已损坏，已保存为 %2。演员的参数将从默认值重新开始。</translation>
    </message>
    <message>
        <source>No network address: network hubs are found once this computer has one. Serial hubs work as usual.</source>
        <translation>没有网络地址：本机获得网络地址后即可发现网络集线器。串口集线器照常工作。</translation>
    </message>
    <message>
        <source>Vexo Sorbel cannot start: there is no folder of this user&apos;s alone for the socket through which a second start reaches it (%1).</source>
        <translation>Vexo Sorbel 无法启动：没有仅属于本用户的文件夹来存放供第二次启动联系它的套接字（%1）。</translation>
    </message>
    <message>
        <source>Vexo Sorbel cannot start: another start of Vexo Sorbel is still under way.</source>
        <translation>Vexo Sorbel 无法启动：Vexo Sorbel 的另一次启动仍在进行中。</translation>
    </message>
    <message>
        <source>Vexo Sorbel cannot start: the lock file %1 cannot be made.</source>
        <translation>Vexo Sorbel 无法启动：无法创建锁文件 %1。</translation>
    </message>
    <message>
        <source>Vexo Sorbel is already running, but this start could not hand it its request (%1).</source>
        <translation>Vexo Sorbel 已在运行，但本次启动无法将请求交给它（%1）。</translation>
    </message>
    <message>
        <source>Vexo Sorbel is already running (process %1) but does not answer on %2.</source>
        <translation>Vexo Sorbel 已在运行（进程 %1），但它在 %2 上没有应答。</translation>
    </message>
    <message>
        <source>Vexo Sorbel cannot start: the socket %1, through which a second start reaches it, cannot be opened (%2).</source>
        <translation>Vexo Sorbel 无法启动：无法打开供第二次启动联系它的套接字 %1（%2）。</translation>
    </message>
    <message>
        <source>Vexo Sorbel cannot start: its device managers did not start.</source>
        <translation>Vexo Sorbel 无法启动：其设备管理器未能启动。</translation>
    </message>
    <message>
        <source>%1 is a recording, but only recordings whose name ends in &quot;.raw&quot; are opened. Rename it to %2 and open it again.</source>
        <translation>%1 是录制文件，但只能打开文件名以“.raw”结尾的录制文件。请将其重命名为 %2 后再打开。</translation>
    </message>
    <message>
        <source>The files shipped with the program could not be copied into %1: %2.</source>
        <translation>随程序提供的文件无法复制到 %1：%2。</translation>
    </message>
    <message>
        <source>C.UTF-8</source>
        <comment>the C library&apos;s locale of this language</comment>
        <translation>zh_CN.UTF-8</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link, not a folder</source>
        <translation>%1 是符号链接，不是文件夹</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 不是文件夹</translation>
    </message>
    <message>
        <source>%1 belongs to another user</source>
        <translation>%1 属于另一个用户</translation>
    </message>
    <message>
        <source>%1 is open to other users</source>
        <translation>%1 对其他用户开放</translation>
    </message>
    <message>
        <source>%1: the socket&apos;s name does not fit in it</source>
        <translation>%1：套接字的名称放不进其中</translation>
    </message>
    <message>
        <source>it does not exist</source>
        <translation>该文件不存在</translation>
    </message>
    <message>
        <source>it is not a file</source>
        <translation>它不是文件</translation>
    </message>
    <message>
        <source>it is not a recording (its name does not end in &quot;.raw&quot; and it does not begin as one)</source>
        <translation>它不是录制文件（名称不以“.raw”结尾，开头也不是录制文件的开头）</translation>
    </message>
    <message>
        <source>The file %1 named on the command line is not opened: %2.</source>
        <translation>命令行中指定的文件 %1 未被打开：%2。</translation>
    </message>
</context>
<context>
    <name>VideoWidget</name>
    <message>
        <source>Option 1</source>
        <translation>方式 1</translation>
    </message>
    <message>
        <source>Option 2</source>
        <translation>方式 2</translation>
    </message>
    <message>
        <source>You need to rotate the Sorbel module like the videos 
showing above during the next calibration step.</source>
        <translation>在接下来的校准步骤中，
需要按上方视频所示旋转 Sorbel 模块。</translation>
    </message>
</context>
<context>
    <name>WelcomeDialog</name>
    <message>
        <source>Welcome</source>
        <translation>欢迎</translation>
    </message>
    <message>
        <source>Open the file</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Recent files</source>
        <translation>最近的文件</translation>
    </message>
    <message>
        <source>Don&apos;t show this again</source>
        <translation>不再显示</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>WizardPageManager</name>
    <message>
        <source>Import File</source>
        <translation>导入文件</translation>
    </message>
    <message>
        <source>Next File</source>
        <translation>下一个文件</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Please Select Import File!</source>
        <translation>请选择要导入的文件！</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>The file name is invalid!</source>
        <translation>文件名无效！</translation>
    </message>
    <message>
        <source>The file %1.raw already exists in %2. Overwrite it?</source>
        <translation>文件 %1.raw 已存在于 %2 中。是否覆盖？</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>No complete recording was found in the chosen folder.</source>
        <translation>在所选文件夹中没有找到完整的录制文件。</translation>
    </message>
    <message>
        <source>No body-size profile is chosen. Add one in Vexo Sorbel&apos;s Body Size Manager (Window &gt; Panels &gt; Body Size Manager) and start the import again.</source>
        <translation>没有选择身体尺寸配置。请在 Vexo Sorbel 的身体尺寸管理（窗口 &gt; 面板 &gt; 身体尺寸管理）中添加一个，然后重新开始导入。</translation>
    </message>
    <message>
        <source>%1 bytes of the capture hold no whole frame (noise or damage) and were left out.</source>
        <translation>采集数据中有 %1 字节不含完整的帧（噪声或损坏），已被略去。</translation>
    </message>
    <message>
        <source>Done: %1 was imported as %2.</source>
        <translation>完成：%1 已导入为 %2。</translation>
    </message>
    <message>
        <source>Done: %1 was imported uncalibrated as %2.</source>
        <translation>完成：%1 已以未校准状态导入为 %2。</translation>
    </message>
    <message>
        <source>Stopped: %1 was not imported; nothing was written.</source>
        <translation>已停止：%1 未导入，没有写入任何文件。</translation>
    </message>
    <message>
        <source>No calibration pose is left, so the take will be imported uncalibrated. Import it uncalibrated?</source>
        <translation>没有可用的校准姿势，录制将以未校准状态导入。是否以未校准状态导入？</translation>
    </message>
    <message>
        <source>Import the take calibrated without the refused poses?</source>
        <translation>是否不使用被拒绝的姿势，校准并导入该录制？</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>校准</translation>
    </message>
</context>
<context>
    <name>WorkDirWidget</name>
    <message>
        <source>Working Directory Tool Bar</source>
        <translation>工作目录工具栏</translation>
    </message>
    <message>
        <source>Open File...</source>
        <translation>打开文件...</translation>
    </message>
    <message>
        <source>Open Folder...</source>
        <translation>打开文件夹...</translation>
    </message>
    <message>
        <source>Open Raw File Property Dialog...</source>
        <translation>打开Raw文件属性对话框...</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Open containing folder...</source>
        <translation>打开所在文件夹...</translation>
    </message>
    <message>
        <source>File name is not allowed to NULL</source>
        <translation>文件名不能为空</translation>
    </message>
    <message>
        <source>%1 already exists.</source>
        <translation>%1 已存在。</translation>
    </message>
    <message>
        <source>%1 could not be renamed.</source>
        <translation>%1 无法重命名。</translation>
    </message>
    <message>
        <source>Delete file</source>
        <translation>删除文件</translation>
    </message>
    <message>
        <source>These files could not be removed:
%1</source>
        <translation>以下文件无法删除：
%1</translation>
    </message>
    <message>
        <source>No file manager could open the folder &quot;%1&quot;.</source>
        <translation>没有文件管理器能打开文件夹“%1”。</translation>
    </message>
    <message>
        <source>the recording &quot;%1&quot;</source>
        <translation>录制文件“%1”</translation>
    </message>
    <message>
        <source>the file &quot;%1&quot;</source>
        <translation>文件“%1”</translation>
    </message>
    <message>
        <source>Move %1 to the trash?</source>
        <translation>将%1移到回收站？</translation>
    </message>
    <message>
        <source>Remove %1 forever? It cannot be restored.</source>
        <translation>永久删除%1？删除后无法恢复。</translation>
    </message>
    <message>
        <source>These files could not be moved to the trash and were left in place:
%1</source>
        <translation>以下文件无法移到回收站，已保留在原处：
%1</translation>
    </message>
</context>
<context>
    <name>YTAboutDialog</name>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Vexo Sorbel Version:</source>
        <translation>Vexo Sorbel 版本：</translation>
    </message>
    <message>
        <source>Calculation Engine Version:</source>
        <translation>计算引擎版本：</translation>
    </message>
</context>
<context>
    <name>YTActorAlignmentWidget</name>
    <message>
        <source>Model alignment</source>
        <translation>模型对齐</translation>
    </message>
    <message>
        <source>CCW</source>
        <translation>逆时针</translation>
    </message>
    <message>
        <source>CW</source>
        <translation>顺时针</translation>
    </message>
    <message>
        <source>Yaw:</source>
        <translation>偏航：</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>后</translation>
    </message>
    <message>
        <source>Front</source>
        <translation>前</translation>
    </message>
    <message>
        <source>Pitch:</source>
        <translation>俯仰：</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>左</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>右</translation>
    </message>
    <message>
        <source>Roll:</source>
        <translation>横滚：</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
</context>
<context>
    <name>YTBoneMapGeneratorDlg</name>
    <message>
        <source>Join Name</source>
        <translation>关节名称</translation>
    </message>
    <message>
        <source>Join Tag</source>
        <translation>关节编号</translation>
    </message>
    <message>
        <source>Sensor ID</source>
        <translation>传感器ID</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>XML files (*.xml)</source>
        <translation>XML 文件 (*.xml)</translation>
    </message>
    <message>
        <source>%1 cannot be read as a bone map: it is missing, damaged or too large.</source>
        <translation>无法将 %1 读取为骨骼映射：文件不存在、已损坏或过大。</translation>
    </message>
    <message>
        <source>Invalid sensor ID for joint %1.</source>
        <translation>关节 %1 的传感器ID无效。</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>保存文件</translation>
    </message>
    <message>
        <source>The bone map cannot be written to %1.</source>
        <translation>无法将骨骼映射写入 %1。</translation>
    </message>
</context>
<context>
    <name>YTDVmodule</name>
    <message>
        <source>Data Visualizer</source>
        <translation>数据可视化</translation>
    </message>
</context>
<context>
    <name>YTDataVlCanvasWidget</name>
    <message>
        <source>Scale Window</source>
        <translation>刻度窗口</translation>
    </message>
</context>
<context>
    <name>YTDataVlConfigWidget</name>
    <message>
        <source>Displacement:cm
Angle:degree</source>
        <translation>位移:厘米
角度:度</translation>
    </message>
    <message>
        <source>Displacement:        cm
Angle:               degree</source>
        <translation>位移:        厘米
角度:        度</translation>
    </message>
    <message>
        <source>Displacement:      m
Velocity:          m/s
Acceleration:      g
Gyro:              rad/s</source>
        <translation>位移:      米
速度:      米/秒
加速度:    g
角速度:    弧度/秒</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>Plotting properties</source>
        <translation>绘图属性</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Curve Mode</source>
        <translation>曲线模式</translation>
    </message>
    <message>
        <source>Data Type</source>
        <translation>数据类型</translation>
    </message>
    <message>
        <source>Adaptive Mode</source>
        <translation>自适应模式</translation>
    </message>
    <message>
        <source>Fixed Mode</source>
        <translation>固定模式</translation>
    </message>
    <message>
        <source>Calculation</source>
        <translation>计算数据</translation>
    </message>
    <message>
        <source>BVH</source>
        <translation>BVH</translation>
    </message>
</context>
<context>
    <name>YTDataVlTreeWidget</name>
    <message>
        <source>@Displacement</source>
        <translation>@位移</translation>
    </message>
    <message>
        <source>@Angle</source>
        <translation>@角度</translation>
    </message>
    <message>
        <source>@Velocity</source>
        <translation>@速度</translation>
    </message>
    <message>
        <source>@Quat</source>
        <translation>@四元数</translation>
    </message>
    <message>
        <source>@Acceleration</source>
        <translation>@加速度</translation>
    </message>
    <message>
        <source>@Gyro</source>
        <translation>@角速度</translation>
    </message>
    <message>
        <source>PlotTitle</source>
        <translation>绘图</translation>
    </message>
</context>
<context>
    <name>YTExportDlg</name>
    <message>
        <source>Export Settings</source>
        <translation>导出设置</translation>
    </message>
    <message>
        <source>Frame:</source>
        <translation>帧：</translation>
    </message>
    <message>
        <source>Directory:</source>
        <translation>目录：</translation>
    </message>
    <message>
        <source>File Name:</source>
        <translation>文件名：</translation>
    </message>
    <message>
        <source>File Type:</source>
        <translation>文件类型：</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>YTGuiManager</name>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>询问</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Don&apos;t show this again.</source>
        <translation>不再显示。</translation>
    </message>
</context>
<context>
    <name>YTKalmanContactWidget</name>
    <message>
        <source>stick:</source>
        <translation>stick:</translation>
    </message>
    <message>
        <source>KBodyX:</source>
        <translation>KBodyX:</translation>
    </message>
    <message>
        <source>atol:</source>
        <translation>atol:</translation>
    </message>
    <message>
        <source>tcrrr:</source>
        <translation>tcrrr:</translation>
    </message>
    <message>
        <source>kBodyV:</source>
        <translation>kBodyV:</translation>
    </message>
    <message>
        <source>vtol:</source>
        <translation>vtol:</translation>
    </message>
    <message>
        <source>tol1:</source>
        <translation>tol1:</translation>
    </message>
    <message>
        <source>kFeetX:</source>
        <translation>kFeetX:</translation>
    </message>
    <message>
        <source>tol2:</source>
        <translation>tol2:</translation>
    </message>
    <message>
        <source>kFeetV:</source>
        <translation>kFeetV:</translation>
    </message>
    <message>
        <source>tol3:</source>
        <translation>tol3:</translation>
    </message>
    <message>
        <source>kFeetZ:</source>
        <translation>kFeetZ:</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
</context>
<context>
    <name>YTKalmanParametersWidget</name>
    <message>
        <source>wERR:</source>
        <translation>wERR:</translation>
    </message>
    <message>
        <source>damp:</source>
        <translation>damp:</translation>
    </message>
    <message>
        <source>aERR:</source>
        <translation>aERR:</translation>
    </message>
    <message>
        <source>damp1:</source>
        <translation>damp1:</translation>
    </message>
    <message>
        <source>dERR:</source>
        <translation>dERR:</translation>
    </message>
    <message>
        <source>c:</source>
        <translation>c:</translation>
    </message>
    <message>
        <source>gERR:</source>
        <translation>gERR:</translation>
    </message>
    <message>
        <source>g:</source>
        <translation>g:</translation>
    </message>
    <message>
        <source>alpha:</source>
        <translation>alpha:</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source> Apply </source>
        <translation> 应用 </translation>
    </message>
</context>
<context>
    <name>YTKovaCandidateSensorMapDlg</name>
    <message>
        <source>   OK   </source>
        <translation>   确定   </translation>
    </message>
</context>
<context>
    <name>YTLayoutManager</name>
    <message>
        <source>Invalid</source>
        <translation>无效</translation>
    </message>
</context>
<context>
    <name>YTMotionCaptureForm</name>
    <message>
        <source>Recording stopped due to device disconnection.</source>
        <translation>设备断开，录制已停止。</translation>
    </message>
    <message>
        <source>&amp;Motion Capture Toolbar</source>
        <translation>动作捕捉工具栏(&amp;M)</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>录制</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开连接</translation>
    </message>
    <message>
        <source>Calibrate</source>
        <translation>校准</translation>
    </message>
    <message>
        <source>Zero out error</source>
        <translation>归零误差</translation>
    </message>
    <message>
        <source>Toggle on Shutter function</source>
        <translation>开启快门功能</translation>
    </message>
    <message>
        <source>No Device!</source>
        <translation>没有设备！</translation>
    </message>
    <message>
        <source>There is no device connecting.</source>
        <translation>没有已连接的设备。</translation>
    </message>
    <message>
        <source>Sleep</source>
        <translation>休眠</translation>
    </message>
    <message>
        <source>Power off</source>
        <translation>关机</translation>
    </message>
    <message>
        <source>There is no device detected.</source>
        <translation>未检测到设备。</translation>
    </message>
    <message>
        <source>Reconnecting</source>
        <translation>正在重新连接</translation>
    </message>
    <message>
        <source>Recording can not start, because actor %1 is not in a supported combination mode.</source>
        <translation>无法开始录制，因为角色 %1 的传感器组合模式不受支持。</translation>
    </message>
    <message>
        <source>A recording file name must end in &quot;.raw&quot;.</source>
        <translation>录制文件名必须以“.raw”结尾。</translation>
    </message>
    <message>
        <source>Some parameters will be locked during recording, are you ready to record?</source>
        <translation>录制期间部分参数将被锁定，是否准备开始录制？</translation>
    </message>
    <message>
        <source>The recording could not start: %1</source>
        <translation>无法开始录制：%1</translation>
    </message>
    <message>
        <source>No data can record.</source>
        <translation>没有可录制的数据。</translation>
    </message>
    <message>
        <source>Hub %1 streams again.</source>
        <translation>集线器 %1 已恢复传输。</translation>
    </message>
    <message>
        <source>Hub %1 disconnected.</source>
        <translation>集线器 %1 已断开连接。</translation>
    </message>
    <message>
        <source>Recording %1 for %2</source>
        <translation>正在录制 %1，已录 %2</translation>
    </message>
    <message>
        <source>Hub %1 lost: no motion for 3 seconds.</source>
        <translation>集线器 %1 已丢失：3 秒内没有动作数据。</translation>
    </message>
    <message>
        <source>Hub %1 sends %2 samples per second per sensor, but announced %3.</source>
        <translation>集线器 %1 每个传感器每秒发送 %2 个采样，但声明的频率为 %3。</translation>
    </message>
    <message>
        <source>The parameter file %1 of the recording could not be written.</source>
        <translation>无法写入录制文件的参数文件 %1。</translation>
    </message>
    <message>
        <source>The parameter file of the recording could not be moved to %1. It is kept at %2.</source>
        <translation>无法将录制文件的参数文件移到 %1，它仍保留在 %2。</translation>
    </message>
    <message>
        <source>Zeroing could not be sent to the hub. Try again.</source>
        <translation>归零命令未能发送到集线器。请重试。</translation>
    </message>
    <message>
        <source>Reconnecting could not be sent to the hub. Try again.</source>
        <translation>重新连接命令未能发送到集线器。请重试。</translation>
    </message>
    <message>
        <source>The recording stopped at %1 because its file could not be written: %2. The first %3 s of the take (%4 frames, %5 bytes) are kept in %6.</source>
        <translation>录制在 %1 停止，因为无法写入录制文件：%2。已保留录制的前 %3 秒（%4 帧，%5 字节），位于 %6。</translation>
    </message>
    <message>
        <source>The recording stopped at %1 because its file could not be written: %2. What was written (%3 bytes) could not be closed as a take; it is kept in %4 and opens only as far as it is whole.</source>
        <translation>录制在 %1 停止，因为无法写入录制文件：%2。已写入的部分（%3 字节）无法正常结束为录制文件；它保留在 %4，打开时只有完整的部分可用。</translation>
    </message>
    <message>
        <source>The recording could not be moved to %1 (%2). It is kept at %3.</source>
        <translation>录制文件无法移动到 %1（%2），已保留在 %3。</translation>
    </message>
    <message>
        <source>The recording's file was removed while recording, and what it held could not be saved to %1 (%2). Nothing of the take was kept.</source>
        <translation>录制文件在录制过程中被删除，其中的内容无法保存到 %1（%2）。本次录制未保留任何内容。</translation>
    </message>
    <message>
        <source>The file of the take being recorded was removed from %1. The take goes on; what it records is saved to %2 when it stops.</source>
        <translation>正在录制的文件已从 %1 中被删除。录制继续进行；停止时，已录制的内容将保存到 %2。</translation>
    </message>
</context>
<context>
    <name>YTParametersWidget</name>
    <message>
        <source>Joint &amp;&amp; Step</source>
        <translation>关节与步伐</translation>
    </message>
    <message>
        <source>Joint stiffness:</source>
        <translation>关节刚度：</translation>
    </message>
    <message>
        <source>Step stiffness:</source>
        <translation>步伐刚度：</translation>
    </message>
    <message>
        <source>Step constraint:</source>
        <translation>步伐约束：</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>接触</translation>
    </message>
    <message>
        <source>Anti - Mag:</source>
        <translation>抗磁：</translation>
    </message>
    <message>
        <source>Ground constraint(bate):</source>
        <translation>地面约束(测试版)：</translation>
    </message>
    <message>
        <source>Ground height:</source>
        <translation>地面高度：</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>厘米</translation>
    </message>
    <message>
        <source>Foot lock:</source>
        <translation>脚部锁定：</translation>
    </message>
    <message>
        <source>Contact points:</source>
        <translation>接触点：</translation>
    </message>
    <message>
        <source>Feet</source>
        <translation>双脚</translation>
    </message>
    <message>
        <source>Hands</source>
        <translation>双手</translation>
    </message>
    <message>
        <source>Hip</source>
        <translation>髋部</translation>
    </message>
    <message>
        <source>Hip height:</source>
        <translation>髋部高度：</translation>
    </message>
    <message>
        <source>CoM acc threshold:</source>
        <translation>质心加速度阈值：</translation>
    </message>
    <message>
        <source>g</source>
        <translation>g</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>On-feet</source>
        <translation>仅脚部</translation>
    </message>
    <message>
        <source>On-entire</source>
        <translation>全身</translation>
    </message>
</context>
<context>
    <name>YTPlayControllerPanel</name>
    <message>
        <source>First Frame</source>
        <translation>第一帧</translation>
    </message>
    <message>
        <source>First frame</source>
        <translation>第一帧</translation>
    </message>
    <message>
        <source>Previous Frame</source>
        <translation>上一帧</translation>
    </message>
    <message>
        <source>Play Back</source>
        <translation>倒放</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>播放</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Next Frame</source>
        <translation>下一帧</translation>
    </message>
    <message>
        <source>End Frame</source>
        <translation>最后一帧</translation>
    </message>
    <message>
        <source>1/10</source>
        <translation>1/10</translation>
    </message>
    <message>
        <source>1/5</source>
        <translation>1/5</translation>
    </message>
    <message>
        <source>1/2</source>
        <translation>1/2</translation>
    </message>
    <message>
        <source>1x</source>
        <translation>1x</translation>
    </message>
    <message>
        <source>2x</source>
        <translation>2x</translation>
    </message>
    <message>
        <source>5x</source>
        <translation>5x</translation>
    </message>
    <message>
        <source>10x</source>
        <translation>10x</translation>
    </message>
</context>
<context>
    <name>YTRawFileInfoDlg</name>
    <message>
        <source>Raw File Property</source>
        <translation>Raw文件属性</translation>
    </message>
    <message>
        <source>Browser...</source>
        <translation>浏览...</translation>
    </message>
    <message>
        <source>File Explore</source>
        <translation>浏览文件夹</translation>
    </message>
    <message>
        <source>ArmOnly</source>
        <translation>单臂</translation>
    </message>
    <message>
        <source>UpperBody</source>
        <translation>上半身</translation>
    </message>
    <message>
        <source>FullBody</source>
        <translation>全身</translation>
    </message>
    <message>
        <source>LowerBody</source>
        <translation>下半身</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>SensorCombinationModes:%1</source>
        <translation>传感器组合模式:%1</translation>
    </message>
    <message>
        <source>FrontDirection :x=%1 y=%2 z=%3
-------------------------------</source>
        <translation>正面方向 :x=%1 y=%2 z=%3
-------------------------------</translation>
    </message>
    <message>
        <source>Head(cm):---------------%1</source>
        <translation>头(cm):-----------------%1</translation>
    </message>
    <message>
        <source>Neck(cm):---------------%1</source>
        <translation>颈(cm):-----------------%1</translation>
    </message>
    <message>
        <source>Body(cm):---------------%1</source>
        <translation>躯干(cm):---------------%1</translation>
    </message>
    <message>
        <source>ShoulderWidth(cm):------%1</source>
        <translation>肩宽(cm):---------------%1</translation>
    </message>
    <message>
        <source>UpperArm(cm):-----------%1</source>
        <translation>上臂(cm):---------------%1</translation>
    </message>
    <message>
        <source>ForeArm(cm):------------%1</source>
        <translation>前臂(cm):---------------%1</translation>
    </message>
    <message>
        <source>Palm(cm):---------------%1</source>
        <translation>手掌(cm):---------------%1</translation>
    </message>
    <message>
        <source>HipWidth(cm):-----------%1</source>
        <translation>髋宽(cm):---------------%1</translation>
    </message>
    <message>
        <source>UpperLeg(cm):-----------%1</source>
        <translation>大腿(cm):---------------%1</translation>
    </message>
    <message>
        <source>LowerLeg(cm):-----------%1</source>
        <translation>小腿(cm):---------------%1</translation>
    </message>
    <message>
        <source>HeelHeight(cm):---------%1</source>
        <translation>脚跟高(cm):-------------%1</translation>
    </message>
    <message>
        <source>FootLength(cm):---------%1</source>
        <translation>脚长(cm):---------------%1</translation>
    </message>
</context>
<context>
    <name>YTRecentRecorder</name>
    <message>
        <source>This Directory does not exist.</source>
        <translation>该目录不存在。</translation>
    </message>
</context>
<context>
    <name>YTRecordSettingDialog</name>
    <message>
        <source>Record Settings</source>
        <translation>录制设置</translation>
    </message>
    <message>
        <source>File Folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Please input a valid file name.</source>
        <translation>请输入有效的文件名。</translation>
    </message>
    <message>
        <source>Invalid file folder</source>
        <translation>无效的文件夹</translation>
    </message>
    <message>
        <source>Invalid file name</source>
        <translation>无效的文件名</translation>
    </message>
    <message>
        <source>%1.raw already exists.</source>
        <translation>%1.raw 已存在。</translation>
    </message>
    <message>
        <source>Select file folder</source>
        <translation>选择文件夹</translation>
    </message>
</context>
<context>
    <name>YTSettingsDlg</name>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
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
<context>
    <name>YTSmoothFactorWidget</name>
    <message>
        <source>Smooth factor settings</source>
        <translation>平滑系数设置</translation>
    </message>
    <message>
        <source>Displacement</source>
        <translation>位移</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>旋转</translation>
    </message>
    <message>
        <source>Hip</source>
        <translation>髋部</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>Feet</source>
        <translation>双脚</translation>
    </message>
    <message>
        <source>Others</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Lost data fit</source>
        <translation>丢失数据拟合</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>Range(1--50)</source>
        <translation>范围(1--50)</translation>
    </message>
    <message>
        <source>Error, Value is invalid!</source>
        <translation>错误，数值无效！</translation>
    </message>
</context>
<context>
    <name>YTStatusBar</name>
    <message>
        <source>Ready</source>
        <translation>就绪</translation>
    </message>
    <message>
        <source>Warning: </source>
        <translation>警告：</translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>错误：</translation>
    </message>
</context>
<context>
    <name>YTStatusIndicator</name>
    <message>
        <source>Can not open this file.</source>
        <translation>无法打开该文件。</translation>
    </message>
    <message>
        <source>The file of this recording changed on disk while it was open; only the frames read before the change can be played. Open the file again to read it as it is now.</source>
        <translation>此录制的文件在打开期间已在磁盘上被更改；只能播放更改前已读取的帧。请重新打开该文件以按其当前内容读取。</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>正在加载...</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Calculating from %1 to %2 ...</source>
        <translation>正在计算 %1 到 %2 ...</translation>
    </message>
    <message>
        <source>Calculation finished</source>
        <translation>计算完成</translation>
    </message>
</context>
<context>
    <name>YTsensorMap</name>
    <message>
        <source>Sensor Map</source>
        <translation>传感器映射</translation>
    </message>
</context>
<context>
    <name>candidatewizard</name>
    <message>
        <source>Wizard</source>
        <translation>向导</translation>
    </message>
    <message>
        <source>Manual input</source>
        <translation>手动输入</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>上一步</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>跳过</translation>
    </message>
    <message>
        <source>Link your computer with the WiFi router.
Using a network cable for computer/router connection is suggested.
It&apos;s also suggested to use a dedicated WiFi router with
Vexo Sorbel.</source>
        <translation>将电脑连接到 WiFi 路由器。
建议用网线连接电脑和路由器。
也建议为
Vexo Sorbel 使用一台专用的 WiFi 路由器。</translation>
    </message>
    <message>
        <source>There&apos;s no available net address!</source>
        <translation>没有可用的网络地址！</translation>
    </message>
    <message>
        <source>Invalid net address! Please go to the settings and make sure the net address is correct.</source>
        <translation>网络地址无效！请到设置中确认网络地址正确。</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
</context>
<context>
    <name>dataservermodule</name>
    <message>
        <source>Data server: port %1 could not be opened.</source>
        <translation>数据服务器：无法打开端口 %1。</translation>
    </message>
    <message>
        <source>Data Server</source>
        <translation>数据服务器</translation>
    </message>
    <message>
        <source>The data server is not running; choose another port or close the program that holds it.</source>
        <translation>数据服务器未运行；请选择其他端口，或关闭占用该端口的程序。</translation>
    </message>
</context>
<context>
    <name>otherssidlg</name>
    <message>
        <source>Manual input</source>
        <translation>手动输入</translation>
    </message>
    <message>
        <source>SSID:</source>
        <translation>SSID：</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>Display password</source>
        <translation>显示密码</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Please input SSID name</source>
        <translation>请输入 SSID 名称</translation>
    </message>
</context>
<context>
    <name>settingsAdvanced</name>
    <message>
        <source>Contact Optimization Level</source>
        <translation>接触优化等级</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>等级</translation>
    </message>
    <message>
        <source> More Finger DoFs </source>
        <translation> 更多手指自由度 </translation>
    </message>
    <message>
        <source>Gyro Mode:</source>
        <translation>陀螺仪模式：</translation>
    </message>
</context>
<context>
    <name>settingshortcut</name>
    <message>
        <source>Set default</source>
        <translation>恢复默认</translation>
    </message>
    <message>
        <source>Shortcuts</source>
        <translation>快捷键</translation>
    </message>
    <message>
        <source>Shortcut conflict!</source>
        <translation>快捷键冲突！</translation>
    </message>
</context>
<context>
    <name>xmlguard</name>
    <message>
        <source>larger than %1 bytes</source>
        <translation>大于 %1 字节</translation>
    </message>
    <message>
        <source>nested deeper than %1 levels</source>
        <translation>嵌套深度超过 %1 层</translation>
    </message>
    <message>
        <source>holds a document type declaration</source>
        <translation>含有文档类型声明</translation>
    </message>
    <message>
        <source>an element holds more than %1 attributes</source>
        <translation>某个元素含有超过 %1 个属性</translation>
    </message>
    <message>
        <source>not in UTF-8 or UTF-16</source>
        <translation>不是 UTF-8 或 UTF-16 编码</translation>
    </message>
    <message>
        <source>declares the encoding %1; only UTF-8 and UTF-16 are read</source>
        <translation>声明的编码为 %1；只读取 UTF-8 和 UTF-16</translation>
    </message>
    <message>
        <source>a start tag is longer than %1 bytes</source>
        <translation>某个开始标签长于 %1 字节</translation>
    </message>
</context>
<context>
    <name>ytCandidateActorList</name>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Net address changed!</source>
        <translation>网络地址已更改！</translation>
    </message>
    <message>
        <source>We can&apos;t support an SSID containing &apos;:&apos; or control characters.</source>
        <translation>不支持包含 &apos;:&apos; 或控制字符的 SSID。</translation>
    </message>
    <message>
        <source>We can&apos;t support such a long SSID.Make it less than 32 characters.</source>
        <translation>不支持这么长的 SSID。请少于 32 个字符。</translation>
    </message>
    <message>
        <source>We can&apos;t support a PassWord containing control characters.</source>
        <translation>不支持包含控制字符的密码。</translation>
    </message>
    <message>
        <source>We can&apos;t support such a long PassWord.Make it less than 30 characters.</source>
        <translation>不支持这么长的密码。请少于 30 个字符。</translation>
    </message>
    <message>
        <source>Refresh SSID</source>
        <translation>刷新 SSID</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>当前</translation>
    </message>
    <message>
        <source>There&apos;s no available net address!</source>
        <translation>没有可用的网络地址！</translation>
    </message>
    <message>
        <source>Setup Error.</source>
        <translation>设置错误。</translation>
    </message>
    <message>
        <source>The scan for routers failed. Do you want to retry?</source>
        <translation>扫描路由器失败。是否重试？</translation>
    </message>
    <message>
        <source>A new net address is configured!</source>
        <translation>已配置新的网络地址！</translation>
    </message>
    <message>
        <source>No network address: network hubs are found once this computer has one.</source>
        <translation>没有网络地址：本机获得网络地址后即可发现网络集线器。</translation>
    </message>
</context>
</TS>
