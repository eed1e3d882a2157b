<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Power off</source>
        <translation>Power off</translation>
    </message>
    <message>
        <source>Calibration wizard</source>
        <translation>Calibration wizard</translation>
    </message>
    <message>
        <source>Zero out</source>
        <translation>Zero out</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
</context>
<context>
    <name>ActorItem</name>
    <message>
        <source>Single arm(Left)</source>
        <translation>Single arm(Left)</translation>
    </message>
    <message>
        <source>Single arm(Right)</source>
        <translation>Single arm(Right)</translation>
    </message>
    <message>
        <source>Upper body</source>
        <translation>Upper body</translation>
    </message>
    <message>
        <source>Full body</source>
        <translation>Full body</translation>
    </message>
    <message>
        <source>Lower body</source>
        <translation>Lower body</translation>
    </message>
    <message>
        <source>Unknown mode</source>
        <translation>Unknown mode</translation>
    </message>
    <message>
        <source>Actor Name</source>
        <translation>Actor Name</translation>
    </message>
    <message>
        <source>Body size</source>
        <translation>Body size</translation>
    </message>
    <message>
        <source>Default body size</source>
        <translation>Default body size</translation>
    </message>
    <message>
        <source>Zero</source>
        <translation>Zero</translation>
    </message>
    <message>
        <source>Z</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>Zero out error</source>
        <translation>Zero out error</translation>
    </message>
    <message>
        <source>C</source>
        <translation>C</translation>
    </message>
    <message>
        <source>Calibrate</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>Sensor Combination Mode</source>
        <translation>Sensor Combination Mode</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Sleep</source>
        <translation>Sleep</translation>
    </message>
    <message>
        <source>Power off</source>
        <translation>Power off</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>Actor name can only contain letters, Numbers, and underscores</source>
        <translation>Actor name can only contain letters, Numbers, and underscores</translation>
    </message>
    <message>
        <source>If you change the actor&apos;s body size, we suggest you do the calibration again.</source>
        <translation>If you change the actor&apos;s body size, we suggest you do the calibration again.</translation>
    </message>
</context>
<context>
    <name>ActorParamsWidget</name>
    <message>
        <source>The changed settings of %1 are not kept: its folder %2 holds the samples installed with the program.</source>
        <translation>The changed settings of %1 are not kept: its folder %2 holds the samples installed with the program.</translation>
    </message>
    <message>
        <source>The changed settings of %1 could not be kept: its folder %2 cannot be written.</source>
        <translation>The changed settings of %1 could not be kept: its folder %2 cannot be written.</translation>
    </message>
</context>
<context>
    <name>BodySize</name>
    <message>
        <source>Body size:</source>
        <translation>Body size:</translation>
    </message>
    <message>
        <source>Head</source>
        <translation>Head</translation>
    </message>
    <message>
        <source>Neck</source>
        <translation>Neck</translation>
    </message>
    <message>
        <source>Body</source>
        <translation>Body</translation>
    </message>
    <message>
        <source>Shoulder Width</source>
        <translation>Shoulder Width</translation>
    </message>
    <message>
        <source>Upper Arm</source>
        <translation>Upper Arm</translation>
    </message>
    <message>
        <source>Forearm</source>
        <translation>Forearm</translation>
    </message>
    <message>
        <source>Palm</source>
        <translation>Palm</translation>
    </message>
    <message>
        <source>Hip Width</source>
        <translation>Hip Width</translation>
    </message>
    <message>
        <source>Upper Leg</source>
        <translation>Upper Leg</translation>
    </message>
    <message>
        <source>Lower Leg</source>
        <translation>Lower Leg</translation>
    </message>
    <message>
        <source>Heel Height</source>
        <translation>Heel Height</translation>
    </message>
    <message>
        <source>Foot Length</source>
        <translation>Foot Length</translation>
    </message>
    <message>
        <source>No body-size profile came from Vexo Sorbel, so its default body size is offered. To use your own sizes, add a profile in Vexo Sorbel&apos;s Body Size Manager (Window &gt; Panels &gt; Body Size Manager) and start the import again.</source>
        <translation>No body-size profile came from Vexo Sorbel, so its default body size is offered. To use your own sizes, add a profile in Vexo Sorbel&apos;s Body Size Manager (Window &gt; Panels &gt; Body Size Manager) and start the import again.</translation>
    </message>
    <message>
        <source>Set Body Size</source>
        <translation>Set Body Size</translation>
    </message>
</context>
<context>
    <name>BoneMapGeneratorDlg</name>
    <message>
        <source>Bone Map Generator</source>
        <translation>Bone Map Generator</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>BroadCastSettingsPanel</name>
    <message>
        <source>Broadcasting</source>
        <translation>Broadcasting</translation>
    </message>
</context>
<context>
    <name>BroadcastRemote</name>
    <message numerus="yes">
        <source>Remote control is off: %n command(s) from other computers refused (last from %1). Tick &quot;Allow remote control&quot; on the Broadcasting page to accept them.</source>
        <translation>
            <numerusform>Remote control is off: %n command from other computers refused (last from %1). Tick &quot;Allow remote control&quot; on the Broadcasting page to accept them.</numerusform>
            <numerusform>Remote control is off: %n commands from other computers refused (last from %1). Tick &quot;Allow remote control&quot; on the Broadcasting page to accept them.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>BroadcastWidget</name>
    <message>
        <source>Advanced BVH</source>
        <translation>Advanced BVH</translation>
    </message>
    <message>
        <source>Calculation</source>
        <translation>Calculation</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Duplicated port numbers!</source>
        <translation>Duplicated port numbers!</translation>
    </message>
    <message>
        <source>Allow remote control</source>
        <translation>Allow remote control</translation>
    </message>
    <message>
        <source>Lets other computers zero out actors through the broadcast and data server ports. Off: only this computer may.</source>
        <translation>Lets other computers zero out actors through the broadcast and data server ports. Off: only this computer may.</translation>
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
        <translation>Calculation</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Advanced BVH</source>
        <translation>Advanced BVH</translation>
    </message>
    <message>
        <source>&apos;s port is invalid.</source>
        <translation>&apos;s port is invalid.</translation>
    </message>
    <message>
        <source>The channel stays closed.</source>
        <translation>The channel stays closed.</translation>
    </message>
</context>
<context>
    <name>BvhExportConfig</name>
    <message>
        <source>Displacement</source>
        <translation>Displacement</translation>
    </message>
    <message>
        <source>Rotation:</source>
        <translation>Rotation:</translation>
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
        <translation>Use old header</translation>
    </message>
</context>
<context>
    <name>CalcConfigWidget</name>
    <message>
        <source>Quaternion</source>
        <translation>Quaternion</translation>
    </message>
    <message>
        <source>Acceleration</source>
        <translation>Acceleration</translation>
    </message>
    <message>
        <source>Angular velocity</source>
        <translation>Angular velocity</translation>
    </message>
    <message>
        <source>Sensor global</source>
        <translation>Sensor global</translation>
    </message>
    <message>
        <source>Bone global</source>
        <translation>Bone global</translation>
    </message>
    <message>
        <source>Bone local</source>
        <translation>Bone local</translation>
    </message>
    <message>
        <source>BVH local</source>
        <translation>BVH local</translation>
    </message>
    <message>
        <source>BVH global</source>
        <translation>BVH global</translation>
    </message>
    <message>
        <source>Sensor local</source>
        <translation>Sensor local</translation>
    </message>
</context>
<context>
    <name>CalibrateOper</name>
    <message>
        <source>Configure calibrate data...</source>
        <translation>Configure calibrate data...</translation>
    </message>
</context>
<context>
    <name>Calibrate_UI</name>
    <message>
        <source>Calibrate sensor</source>
        <translation>Calibrate sensor</translation>
    </message>
    <message>
        <source>&lt; Back</source>
        <translation>&lt; Back</translation>
    </message>
    <message>
        <source>Next &gt;</source>
        <translation>Next &gt;</translation>
    </message>
    <message>
        <source>Please connect the tool cable to the hub. 
Then plug the Sorbel to be calibrated into the socket.</source>
        <translation>Please connect the tool cable to the hub. 
Then plug the Sorbel to be calibrated into the socket.</translation>
    </message>
    <message>
        <source>Place your Sorbel module still on the table and click &apos;Next&apos; for initial error cancellation.
Then review your sensor module motion.</source>
        <translation>Place your Sorbel module still on the table and click &apos;Next&apos; for initial error cancellation.
Then review your sensor module motion.</translation>
    </message>
    <message>
        <source>Steady Pose</source>
        <translation>Steady Pose</translation>
    </message>
    <message>
        <source>Vexo Sorbel should not be used in an environment with strong magnetic interference.
Using the system in such an environment introduces significant errors to the motion capture 
results. Exposing Sorbels to such an environment for an extended period will cause sensor
magnetization.</source>
        <translation>Vexo Sorbel should not be used in an environment with strong magnetic interference.
Using the system in such an environment introduces significant errors to the motion capture 
results. Exposing Sorbels to such an environment for an extended period will cause sensor
magnetization.</translation>
    </message>
    <message>
        <source>Please keep hardware connected during the calibrating process.</source>
        <translation>Please keep hardware connected during the calibrating process.</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>Preparing...</translation>
    </message>
    <message>
        <source>Next Sensor &gt;</source>
        <translation>Next Sensor &gt;</translation>
    </message>
    <message>
        <source>Do you want to connect other device?</source>
        <translation>Do you want to connect other device?</translation>
    </message>
    <message>
        <source>Please reconnect the target device in USB mode.</source>
        <translation>Please reconnect the target device in USB mode.</translation>
    </message>
    <message>
        <source>Searching</source>
        <translation>Searching</translation>
    </message>
    <message>
        <source>The current device was invalid, please change to single tool line module to calibrate sensor.</source>
        <translation>The current device was invalid, please change to single tool line module to calibrate sensor.</translation>
    </message>
    <message>
        <source>Error, please check link state or change another single tool line.</source>
        <translation>Error, please check link state or change another single tool line.</translation>
    </message>
    <message>
        <source>Please check sensor and Hub connect state...</source>
        <translation>Please check sensor and Hub connect state...</translation>
    </message>
    <message>
        <source>Calibration failed. Please rotate the sensor in all directions and try again.</source>
        <translation>Calibration failed. Please rotate the sensor in all directions and try again.</translation>
    </message>
    <message>
        <source>Calibration data written.</source>
        <translation>Calibration data written.</translation>
    </message>
    <message>
        <source>The calibration data could not be written to the sensor.</source>
        <translation>The calibration data could not be written to the sensor.</translation>
    </message>
    <message>
        <source>Lost connection to the Hub...</source>
        <translation>Lost connection to the Hub...</translation>
    </message>
    <message>
        <source>Rotate your sensor...</source>
        <translation>Rotate your sensor...</translation>
    </message>
    <message>
        <source>Do you want to restart capture?</source>
        <translation>Do you want to restart capture?</translation>
    </message>
    <message>
        <source>This operation may cause fatal consequences (e.g. hardware failure). Go on ONLY IF you are sure that the Sorbel sensor is magnetized. Go on?</source>
        <translation>This operation may cause fatal consequences (e.g. hardware failure). Go on ONLY IF you are sure that the Sorbel sensor is magnetized. Go on?</translation>
    </message>
</context>
<context>
    <name>CalibratingDlg</name>
    <message>
        <source>The following sensors failed this calibration. Please keep steady.
</source>
        <translation>The following sensors failed this calibration. Please keep steady.
</translation>
    </message>
    <message>
        <source>&lt;h1&gt;Ready&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;Ready&lt;/h1&gt;</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>T-Pose</source>
        <translation>T-Pose</translation>
    </message>
    <message>
        <source>A-Pose</source>
        <translation>A-Pose</translation>
    </message>
    <message>
        <source>S-Pose</source>
        <translation>S-Pose</translation>
    </message>
    <message>
        <source>Steady - Pose</source>
        <translation>Steady - Pose</translation>
    </message>
    <message>
        <source>Steady-Pose</source>
        <translation>Steady-Pose</translation>
    </message>
    <message>
        <source>Calibration failed.</source>
        <translation>Calibration failed.</translation>
    </message>
    <message>
        <source>Calibration timeout!</source>
        <translation>Calibration timeout!</translation>
    </message>
    <message>
        <source>%1: calibrated and saved.</source>
        <translation>%1: calibrated and saved.</translation>
    </message>
    <message>
        <source>%1: calibrated, but the calibration could not be saved.</source>
        <translation>%1: calibrated, but the calibration could not be saved.</translation>
    </message>
    <message>
        <source>%1: the %2 was rejected (%3 % reached in time).</source>
        <translation>%1: the %2 was rejected (%3 % reached in time).</translation>
    </message>
    <message>
        <source>%1: the %2 was rejected (the sensor check failed).</source>
        <translation>%1: the %2 was rejected (the sensor check failed).</translation>
    </message>
    <message>
        <source>%1: not calibrated: every pose was rejected.</source>
        <translation>%1: not calibrated: every pose was rejected.</translation>
    </message>
    <message>
        <source>%1: the %2 was taken in the same stance as the %3; the sensors shown did not turn between the two.</source>
        <translation>%1: the %2 was taken in the same stance as the %3; the sensors shown did not turn between the two.</translation>
    </message>
</context>
<context>
    <name>CalibrationDlg</name>
    <message>
        <source>No Pose selected.</source>
        <translation>No Pose selected.</translation>
    </message>
    <message>
        <source>Deselect all</source>
        <translation>Deselect all</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Select all</translation>
    </message>
</context>
<context>
    <name>CalibrationPosSel</name>
    <message>
        <source>Posture Calibration Selection</source>
        <translation>Posture Calibration Selection</translation>
    </message>
    <message>
        <source>Postures</source>
        <translation>Postures</translation>
    </message>
    <message>
        <source>Steady pose</source>
        <translation>Steady pose</translation>
    </message>
    <message>
        <source>T pose</source>
        <translation>T pose</translation>
    </message>
    <message>
        <source>A pose</source>
        <translation>A pose</translation>
    </message>
    <message>
        <source>S pose</source>
        <translation>S pose</translation>
    </message>
    <message>
        <source>Deselect all</source>
        <translation>Deselect all</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
</context>
<context>
    <name>CalibreateModule</name>
    <message>
        <source>Calibrate Sensor</source>
        <translation>Calibrate Sensor</translation>
    </message>
</context>
<context>
    <name>CandidateActorsDlg</name>
    <message>
        <source>Equipment list</source>
        <translation>Equipment list</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ChoiceSearchPath</name>
    <message>
        <source>Select Path:</source>
        <translation>Select Path:</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>Browser</translation>
    </message>
    <message>
        <source>Please select file path.</source>
        <translation>Please select file path.</translation>
    </message>
    <message>
        <source>Search Path</source>
        <translation>Search Path</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ContactEdit</name>
    <message>
        <source>LHand</source>
        <translation>LHand</translation>
    </message>
    <message>
        <source>RHand</source>
        <translation>RHand</translation>
    </message>
    <message>
        <source>LFoot</source>
        <translation>LFoot</translation>
    </message>
    <message>
        <source>RFoot</source>
        <translation>RFoot</translation>
    </message>
    <message>
        <source>Hip</source>
        <translation>Hip</translation>
    </message>
</context>
<context>
    <name>CustomBvhExportConfig</name>
    <message>
        <source>Rotation:</source>
        <translation>Rotation:</translation>
    </message>
    <message>
        <source>Displacement</source>
        <translation>Displacement</translation>
    </message>
    <message>
        <source>Add T-Pose:</source>
        <translation>Add T-Pose:</translation>
    </message>
    <message>
        <source>Head Frame</source>
        <translation>Head Frame</translation>
    </message>
    <message>
        <source>Tail Frame</source>
        <translation>Tail Frame</translation>
    </message>
    <message>
        <source>Head And Tail</source>
        <translation>Head And Tail</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>DataServerSettingsPanel</name>
    <message>
        <source>Enable</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>Command port:</source>
        <translation>Command port:</translation>
    </message>
    <message>
        <source>Data stream port:</source>
        <translation>Data stream port:</translation>
    </message>
    <message>
        <source>Command port is invalid.</source>
        <translation>Command port is invalid.</translation>
    </message>
    <message>
        <source>Data stream port is invalid.</source>
        <translation>Data stream port is invalid.</translation>
    </message>
    <message>
        <source>Duplicated port numbers!</source>
        <translation>Duplicated port numbers!</translation>
    </message>
    <message>
        <source>Listen on:</source>
        <translation>Listen on:</translation>
    </message>
    <message>
        <source>This computer only (127.0.0.1)</source>
        <translation>This computer only (127.0.0.1)</translation>
    </message>
    <message>
        <source>All network interfaces</source>
        <translation>All network interfaces</translation>
    </message>
    <message>
        <source>Other computers can reach the data server, and ask it to zero out actors, only when it listens on all network interfaces.</source>
        <translation>Other computers can reach the data server, and ask it to zero out actors, only when it listens on all network interfaces.</translation>
    </message>
    <message>
        <source>%1 (from the settings)</source>
        <translation>%1 (from the settings)</translation>
    </message>
    <message>
        <source>Connections refused because every place was taken by a client at work: %1</source>
        <translation>Connections refused because every place was taken by a client at work: %1</translation>
    </message>
</context>
<context>
    <name>DataSettingsItem</name>
    <message>
        <source>The port should be in valid range(5001~65535)</source>
        <translation>The port should be in valid range(5001~65535)</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>ServerPort:</source>
        <translation>ServerPort:</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Binary</source>
        <translation>Binary</translation>
    </message>
    <message>
        <source>String</source>
        <translation>String</translation>
    </message>
    <message>
        <source>ClientPort:</source>
        <translation>ClientPort:</translation>
    </message>
    <message>
        <source>&apos;s server-port is empty.</source>
        <translation>&apos;s server-port is empty.</translation>
    </message>
    <message>
        <source>&apos;s client-port is empty.</source>
        <translation>&apos;s client-port is empty.</translation>
    </message>
    <message>
        <source>&apos;s port is invalid.</source>
        <translation>&apos;s port is invalid.</translation>
    </message>
</context>
<context>
    <name>DeleteTipDialog</name>
    <message>
        <source>Don&apos;t show this again.</source>
        <translation>Don&apos;t show this again.</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Cancel(15)</source>
        <translation>Cancel(15)</translation>
    </message>
    <message>
        <source>Cancel(%1)</source>
        <translation>Cancel(%1)</translation>
    </message>
</context>
<context>
    <name>DeviceModel</name>
    <message>
        <source>HubPID</source>
        <translation>HubPID</translation>
    </message>
    <message>
        <source>SensorPID</source>
        <translation>SensorPID</translation>
    </message>
    <message>
        <source>Boot version</source>
        <translation>Boot version</translation>
    </message>
    <message>
        <source>App version</source>
        <translation>App version</translation>
    </message>
    <message>
        <source>Boot state</source>
        <translation>Boot state</translation>
    </message>
    <message>
        <source>App state</source>
        <translation>App state</translation>
    </message>
</context>
<context>
    <name>DirModule</name>
    <message>
        <source>Working Directory</source>
        <translation>Working Directory</translation>
    </message>
</context>
<context>
    <name>DocDetail</name>
    <message>
        <source>Document detail</source>
        <translation>Document detail</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>EquipmentIDelegateimpl</name>
    <message>
        <source>There is no sensor found,Check the Equipment and retry!</source>
        <translation>There is no sensor found,Check the Equipment and retry!</translation>
    </message>
    <message>
        <source>Connect Timeout! Please retry!</source>
        <translation>Connect Timeout! Please retry!</translation>
    </message>
    <message>
        <source>Connect Error.Please retry!</source>
        <translation>Connect Error.Please retry!</translation>
    </message>
    <message>
        <source>Searching</source>
        <translation>Searching</translation>
    </message>
    <message>
        <source>Legacy:</source>
        <translation>Legacy:</translation>
    </message>
    <message>
        <source> is Discovered!</source>
        <translation> is Discovered!</translation>
    </message>
    <message>
        <source> is Lost!</source>
        <translation> is Lost!</translation>
    </message>
    <message>
        <source>Sorbel:</source>
        <translation>Sorbel:</translation>
    </message>
    <message>
        <source>Tool Wire! Can&apos;t connect.</source>
        <translation>Tool Wire! Can&apos;t connect.</translation>
    </message>
    <message>
        <source>There are some sensors not found.Continue?</source>
        <translation>There are some sensors not found.Continue?</translation>
    </message>
    <message>
        <source>There is hardware error.</source>
        <translation>There is hardware error.</translation>
    </message>
</context>
<context>
    <name>ExportFileDetail</name>
    <message>
        <source>Import File Info</source>
        <translation>Import File Info</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>File Explore</source>
        <translation>File Explore</translation>
    </message>
    <message>
        <source>Import File</source>
        <translation>Import File</translation>
    </message>
    <message>
        <source>Save file to path:</source>
        <translation>Save file to path:</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>Body size:</source>
        <translation>Body size:</translation>
    </message>
    <message>
        <source>Sensor map mode:</source>
        <translation>Sensor map mode:</translation>
    </message>
</context>
<context>
    <name>ExportReason</name>
    <message>
        <source>the export was cancelled</source>
        <translation>the export was cancelled</translation>
    </message>
    <message>
        <source>no private folder for the conversion</source>
        <translation>no private folder for the conversion</translation>
    </message>
    <message>
        <source>%1 already exists</source>
        <translation>%1 already exists</translation>
    </message>
    <message>
        <source>the solver&apos;s file is kept as %1</source>
        <translation>the solver&apos;s file is kept as %1</translation>
    </message>
    <message>
        <source>the solver wrote no file for this actor</source>
        <translation>the solver wrote no file for this actor</translation>
    </message>
    <message>
        <source>the solver&apos;s file could not be written: %1</source>
        <translation>the solver&apos;s file could not be written: %1</translation>
    </message>
    <message>
        <source>cannot write the frame count again</source>
        <translation>cannot write the frame count again</translation>
    </message>
    <message>
        <source>the file was not created</source>
        <translation>the file was not created</translation>
    </message>
    <message>
        <source>the file was closed already</source>
        <translation>the file was closed already</translation>
    </message>
    <message>
        <source>cannot create a file in %1: %2</source>
        <translation>cannot create a file in %1: %2</translation>
    </message>
    <message>
        <source>cannot open a file in %1: %2</source>
        <translation>cannot open a file in %1: %2</translation>
    </message>
    <message>
        <source>cannot open the exported file: %1</source>
        <translation>cannot open the exported file: %1</translation>
    </message>
    <message>
        <source>cannot find the exported file: %1</source>
        <translation>cannot find the exported file: %1</translation>
    </message>
    <message>
        <source>cannot put the destination in place: %1</source>
        <translation>cannot put the destination in place: %1</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>cannot write %1: %2</translation>
    </message>
    <message>
        <source>no exported file</source>
        <translation>no exported file</translation>
    </message>
    <message>
        <source>no destination</source>
        <translation>no destination</translation>
    </message>
    <message>
        <source>the exported file is not a regular file</source>
        <translation>the exported file is not a regular file</translation>
    </message>
    <message>
        <source>the converted file could not be written</source>
        <translation>the converted file could not be written</translation>
    </message>
    <message>
        <source>the conversion layer could not be set up</source>
        <translation>the conversion layer could not be set up</translation>
    </message>
    <message>
        <source>%1 frames were dropped for their value count (%2 where the skeleton has %3 channels)</source>
        <translation>%1 frames were dropped for their value count (%2 where the skeleton has %3 channels)</translation>
    </message>
    <message>
        <source>%1 frames were dropped as cut short</source>
        <translation>%1 frames were dropped as cut short</translation>
    </message>
    <message>
        <source>; </source>
        <translation>; </translation>
    </message>
</context>
<context>
    <name>FileDetail</name>
    <message>
        <source>This Is An Invalid File!</source>
        <translation>This Is An Invalid File!</translation>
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
        <source>Unknown</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Create Time: %1</source>
        <translation>Create Time: %1</translation>
    </message>
    <message>
        <source>%1-%2-%3 %4:%5:%6</source>
        <translation>%1-%2-%3 %4:%5:%6</translation>
    </message>
    <message>
        <source>Calculation Engine: %1</source>
        <translation>Calculation Engine: %1</translation>
    </message>
    <message>
        <source>%1.%2.%3.%4</source>
        <translation>%1.%2.%3.%4</translation>
    </message>
    <message>
        <source>Sensor Type: %1</source>
        <translation>Sensor Type: %1</translation>
    </message>
    <message>
        <source>Frequency: %1</source>
        <translation>Frequency: %1</translation>
    </message>
    <message>
        <source>%1Hz</source>
        <translation>%1Hz</translation>
    </message>
    <message>
        <source>Total Frames: %1</source>
        <translation>Total Frames: %1</translation>
    </message>
    <message>
        <source>Total Time: %1</source>
        <translation>Total Time: %1</translation>
    </message>
    <message>
        <source>%1s</source>
        <translation>%1s</translation>
    </message>
    <message>
        <source>Character Count: %1</source>
        <translation>Character Count: %1</translation>
    </message>
</context>
<context>
    <name>FileExportDlg</name>
    <message>
        <source>%1 cannot be written by this program. Choose &quot;FBX binary (*.fbx)&quot; or &quot;FBX ascii (*.fbx)&quot; (FBX 7.5).</source>
        <translation>%1 cannot be written by this program. Choose &quot;FBX binary (*.fbx)&quot; or &quot;FBX ascii (*.fbx)&quot; (FBX 7.5).</translation>
    </message>
    <message>
        <source>Character</source>
        <translation>Character</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>File Name</translation>
    </message>
    <message>
        <source>Export Files</source>
        <translation>Export Files</translation>
    </message>
    <message>
        <source>Please select a RAW file for data export.</source>
        <translation>Please select a RAW file for data export.</translation>
    </message>
    <message>
        <source>Get Directory</source>
        <translation>Get Directory</translation>
    </message>
    <message>
        <source>The directory is invalid!</source>
        <translation>The directory is invalid!</translation>
    </message>
    <message>
        <source>%1 already exists.</source>
        <translation>%1 already exists.</translation>
    </message>
    <message>
        <source>The file name contains invalid characters or Chinese!</source>
        <translation>The file name contains invalid characters or Chinese!</translation>
    </message>
    <message>
        <source>The file name contains invalid characters!</source>
        <translation>The file name contains invalid characters!</translation>
    </message>
    <message>
        <source>The actor&apos;s file name is not allowed to be empty</source>
        <translation>The actor&apos;s file name is not allowed to be empty</translation>
    </message>
    <message>
        <source>The actor&apos;s file name is repeated!</source>
        <translation>The actor&apos;s file name is repeated!</translation>
    </message>
    <message>
        <source>No character selected.</source>
        <translation>No character selected.</translation>
    </message>
    <message>
        <source>The export could not be started.</source>
        <translation>The export could not be started.</translation>
    </message>
    <message>
        <source>Exporting...</source>
        <translation>Exporting...</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Done.</translation>
    </message>
    <message>
        <source>Export failed.</source>
        <translation>Export failed.</translation>
    </message>
    <message>
        <source>These files could not be written:</source>
        <translation>These files could not be written:</translation>
    </message>
    <message>
        <source>Biovision BVH(*.bvh)</source>
        <translation>Biovision BVH(*.bvh)</translation>
    </message>
    <message>
        <source>3ds max biped(*.bvh)</source>
        <translation>3ds max biped(*.bvh)</translation>
    </message>
    <message>
        <source>Processed BVH(*.bvh)</source>
        <translation>Processed BVH(*.bvh)</translation>
    </message>
    <message>
        <source>Calculation Files (*.calc)</source>
        <translation>Calculation Files (*.calc)</translation>
    </message>
    <message>
        <source>Center of mass (*.txt)</source>
        <translation>Center of mass (*.txt)</translation>
    </message>
    <message>
        <source>FBX 6.0 ascii (*.fbx)</source>
        <translation>FBX 6.0 ascii (*.fbx)</translation>
    </message>
    <message>
        <source>FBX 6.0 binary (*.fbx)</source>
        <translation>FBX 6.0 binary (*.fbx)</translation>
    </message>
    <message>
        <source>FBX 6.0 encrypted (*.fbx)</source>
        <translation>FBX 6.0 encrypted (*.fbx)</translation>
    </message>
    <message>
        <source>FBX binary (*.fbx)</source>
        <translation>FBX binary (*.fbx)</translation>
    </message>
    <message>
        <source>FBX ascii (*.fbx)</source>
        <translation>FBX ascii (*.fbx)</translation>
    </message>
    <message>
        <source>FBX encrypted (*.fbx)</source>
        <translation>FBX encrypted (*.fbx)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Export cancelled; the files of this export were removed.</source>
        <translation>Export cancelled; the files of this export were removed.</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Cancelling...</translation>
    </message>
    <message>
        <source>Export cancelled.</source>
        <translation>Export cancelled.</translation>
    </message>
    <message>
        <source>Export cancelled. These files of the export could not be removed:</source>
        <translation>Export cancelled. These files of the export could not be removed:</translation>
    </message>
    <message>
        <source>Frames you want to export are out of range, the max range is from %1 to %2.</source>
        <translation>Frames you want to export are out of range, the max range is from %1 to %2.</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <source>No File!</source>
        <translation>No File!</translation>
    </message>
</context>
<context>
    <name>FloatLabel</name>
    <message>
        <source>&lt;h1&gt;Press &quot;ESC&quot; to exit full screen.&lt;/h1&gt;</source>
        <translation>&lt;h1&gt;Press &quot;ESC&quot; to exit full screen.&lt;/h1&gt;</translation>
    </message>
</context>
<context>
    <name>GuideWidget</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Usb device is detected, Do you want to search .raw file?</source>
        <translation>Usb device is detected, Do you want to search .raw file?</translation>
    </message>
    <message>
        <source>File Explore</source>
        <translation>File Explore</translation>
    </message>
    <message>
        <source>Can&apos;t start Harvester.</source>
        <translation>Can&apos;t start Harvester.</translation>
    </message>
    <message>
        <source>The import program was stopped by the system (signal 9), which happens when memory runs out.</source>
        <translation>The import program was stopped by the system (signal 9), which happens when memory runs out.</translation>
    </message>
    <message>
        <source>The import program stopped unexpectedly: %1 (signal %2).</source>
        <translation>The import program stopped unexpectedly: %1 (signal %2).</translation>
    </message>
    <message>
        <source>The import program stopped with error code %1.</source>
        <translation>The import program stopped with error code %1.</translation>
    </message>
</context>
<context>
    <name>Harvester</name>
    <message>
        <source>Harvester is started by Vexo Sorbel (File &gt; Import...); it does not run on its own.</source>
        <translation>Harvester is started by Vexo Sorbel (File &gt; Import...); it does not run on its own.</translation>
    </message>
</context>
<context>
    <name>HubIndicator</name>
    <message>
        <source>%1: lost</source>
        <translation>%1: lost</translation>
    </message>
    <message>
        <source>%1: streaming, %2 Hz</source>
        <translation>%1: streaming, %2 Hz</translation>
    </message>
    <message>
        <source>%1: streaming</source>
        <translation>%1: streaming</translation>
    </message>
</context>
<context>
    <name>KovaCandidateSensorMapWiget</name>
    <message>
        <source>&lt;h2&gt;Some candidate sensors are detected, please check if they mapped correct, if not, you can drag them into right position.&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Some candidate sensors are detected, please check if they mapped correct, if not, you can drag them into right position.&lt;/h2&gt;</translation>
    </message>
</context>
<context>
    <name>LanguageManager</name>
    <message>
        <source>English (United States)</source>
        <translation>English (United States)</translation>
    </message>
</context>
<context>
    <name>LogDlg</name>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
</context>
<context>
    <name>MR_Module</name>
    <message>
        <source>Single</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>Double</source>
        <translation>Double</translation>
    </message>
    <message>
        <source>Triple</source>
        <translation>Triple</translation>
    </message>
    <message>
        <source>Quadruple</source>
        <translation>Quadruple</translation>
    </message>
    <message>
        <source>&amp;Scene View Toolbar</source>
        <translation>&amp;Scene View Toolbar</translation>
    </message>
    <message>
        <source>Window layout</source>
        <translation>Window layout</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Full Screen</translation>
    </message>
    <message>
        <source>&amp;View </source>
        <translation>&amp;View </translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>Camera Track</source>
        <translation>Camera Track</translation>
    </message>
    <message>
        <source>Center of Mass</source>
        <translation>Center of Mass</translation>
    </message>
    <message>
        <source>Shadow</source>
        <translation>Shadow</translation>
    </message>
    <message>
        <source>Origin Marker</source>
        <translation>Origin Marker</translation>
    </message>
    <message>
        <source>Home View</source>
        <translation>Home View</translation>
    </message>
</context>
<context>
    <name>MailGui</name>
    <message>
        <source>TroubleShoot</source>
        <translation>TroubleShoot</translation>
    </message>
    <message>
        <source>Attachment:</source>
        <translation>Attachment:</translation>
    </message>
    <message>
        <source>Your Opinion:</source>
        <translation>Your Opinion:</translation>
    </message>
    <message>
        <source>Send Report</source>
        <translation>Send Report</translation>
    </message>
    <message>
        <source>You can write your advice in here.</source>
        <translation>You can write your advice in here.</translation>
    </message>
    <message>
        <source>We have recorded your operating steps and saved as a text document.</source>
        <translation>We have recorded your operating steps and saved as a text document.</translation>
    </message>
    <message>
        <source>You can send it to us to help us improve the quality of hardware.</source>
        <translation>You can send it to us to help us improve the quality of hardware.</translation>
    </message>
    <message>
        <source>This document is considered to be anonymous.</source>
        <translation>This document is considered to be anonymous.</translation>
    </message>
    <message>
        <source>CPU Count:%1</source>
        <translation>CPU Count:%1</translation>
    </message>
    <message>
        <source>CPU Type:%2</source>
        <translation>CPU Type:%2</translation>
    </message>
    <message>
        <source>CPU Level:%3</source>
        <translation>CPU Level:%3</translation>
    </message>
    <message>
        <source>CPU Version:%4</source>
        <translation>CPU Version:%4</translation>
    </message>
    <message>
        <source>%1:%2</source>
        <translation>%1:%2</translation>
    </message>
    <message>
        <source>Sent successfully!</source>
        <translation>Sent successfully!</translation>
    </message>
    <message>
        <source>Server connect failed!</source>
        <translation>Server connect failed!</translation>
    </message>
    <message>
        <source>Log failed!</source>
        <translation>Log failed!</translation>
    </message>
    <message>
        <source>send failed!</source>
        <translation>send failed!</translation>
    </message>
    <message>
        <source>Click this to view document detail...</source>
        <translation>Click this to view document detail...</translation>
    </message>
    <message>
        <source>No report mailbox is set up in this program, so the report cannot be mailed. Save it as a file and send it to your supplier.</source>
        <translation>No report mailbox is set up in this program, so the report cannot be mailed. Save it as a file and send it to your supplier.</translation>
    </message>
    <message>
        <source>Sending...</source>
        <translation>Sending...</translation>
    </message>
    <message>
        <source>Save Report...</source>
        <translation>Save Report...</translation>
    </message>
    <message>
        <source>Save trouble-shoot report</source>
        <translation>Save trouble-shoot report</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>The report could not be saved to %1.</source>
        <translation>The report could not be saved to %1.</translation>
    </message>
    <message>
        <source>The report was saved to %1.</source>
        <translation>The report was saved to %1.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>F&amp;ull Function</source>
        <translation>F&amp;ull Function</translation>
    </message>
    <message>
        <source>&amp;Editing</source>
        <translation>&amp;Editing</translation>
    </message>
    <message>
        <source>&amp;Capture</source>
        <translation>&amp;Capture</translation>
    </message>
    <message>
        <source>&amp;Replay and Demo</source>
        <translation>&amp;Replay and Demo</translation>
    </message>
    <message>
        <source>&amp;Open File...</source>
        <translation>&amp;Open File...</translation>
    </message>
    <message>
        <source>Open &amp;Directory...</source>
        <translation>Open &amp;Directory...</translation>
    </message>
    <message>
        <source>Se&amp;ttings...</source>
        <translation>Se&amp;ttings...</translation>
    </message>
    <message>
        <source>&amp;Dark</source>
        <translation>&amp;Dark</translation>
    </message>
    <message>
        <source>L&amp;ight</source>
        <translation>L&amp;ight</translation>
    </message>
    <message>
        <source>&amp;Simple</source>
        <translation>&amp;Simple</translation>
    </message>
    <message>
        <source>Re&amp;set Current Layout</source>
        <translation>Re&amp;set Current Layout</translation>
    </message>
    <message>
        <source>&amp;New Layout</source>
        <translation>&amp;New Layout</translation>
    </message>
    <message>
        <source>Dele&amp;te Layout</source>
        <translation>Dele&amp;te Layout</translation>
    </message>
    <message>
        <source>Status &amp;Bar</source>
        <translation>Status &amp;Bar</translation>
    </message>
    <message>
        <source>Welco&amp;me...</source>
        <translation>Welco&amp;me...</translation>
    </message>
    <message>
        <source>Body &amp;Size</source>
        <translation>Body &amp;Size</translation>
    </message>
    <message>
        <source>&amp;Demo Files</source>
        <translation>&amp;Demo Files</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>&amp;Layout</source>
        <translation>&amp;Layout</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Exit</translation>
    </message>
    <message>
        <source>Working &amp;Mode Reference Diagram...</source>
        <translation>Working &amp;Mode Reference Diagram...</translation>
    </message>
    <message>
        <source>&amp;Quick Start Guide...</source>
        <translation>&amp;Quick Start Guide...</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>&amp;About...</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>Re&amp;cent File</source>
        <translation>Re&amp;cent File</translation>
    </message>
    <message>
        <source>Recent Di&amp;rectory</source>
        <translation>Recent Di&amp;rectory</translation>
    </message>
    <message>
        <source>Wi&amp;ndow</source>
        <translation>Wi&amp;ndow</translation>
    </message>
    <message>
        <source>&amp;Style</source>
        <translation>&amp;Style</translation>
    </message>
    <message>
        <source>&amp;Panels</source>
        <translation>&amp;Panels</translation>
    </message>
    <message>
        <source>Next layout</source>
        <translation>Next layout</translation>
    </message>
    <message>
        <source>Previous layout</source>
        <translation>Previous layout</translation>
    </message>
    <message>
        <source>Reset Current Layout</source>
        <translation>Reset Current Layout</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Open &amp;Folder</source>
        <translation>Open &amp;Folder</translation>
    </message>
    <message>
        <source>&amp;Reset</source>
        <translation>&amp;Reset</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Please input a name.</source>
        <translation>Please input a name.</translation>
    </message>
    <message>
        <source>Layouts:</source>
        <translation>Layouts:</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>At least one layout is needed.</source>
        <translation>At least one layout is needed.</translation>
    </message>
    <message>
        <source>This file does not exist.</source>
        <translation>This file does not exist.</translation>
    </message>
    <message>
        <source>Can&apos;t start quick start guide dialog.</source>
        <translation>Can&apos;t start quick start guide dialog.</translation>
    </message>
    <message>
        <source>Working Mode Reference Diagram</source>
        <translation>Working Mode Reference Diagram</translation>
    </message>
    <message>
        <source>Vexo is recording, will you save record and close?</source>
        <translation>Vexo is recording, will you save record and close?</translation>
    </message>
    <message>
        <source>There are devices connected, close anyway?</source>
        <translation>There are devices connected, close anyway?</translation>
    </message>
    <message>
        <source>&amp;Bone Map Generator...</source>
        <translation>&amp;Bone Map Generator...</translation>
    </message>
    <message>
        <source>The built-in layouts cannot be deleted, and there is no layout of your own.</source>
        <translation>The built-in layouts cannot be deleted, and there is no layout of your own.</translation>
    </message>
    <message>
        <source>Delete the layout &quot;%1&quot;? It cannot be restored.</source>
        <translation>Delete the layout &quot;%1&quot;? It cannot be restored.</translation>
    </message>
    <message>
        <source>Reset every layout to the program&apos;s default?</source>
        <translation>Reset every layout to the program&apos;s default?</translation>
    </message>
    <message>
        <source>Your own layouts will be deleted: %1.</source>
        <translation>Your own layouts will be deleted: %1.</translation>
    </message>
    <message>
        <source>The built-in layouts lose their changes, and the answers remembered with &quot;Don&apos;t show this again&quot; are asked again.</source>
        <translation>The built-in layouts lose their changes, and the answers remembered with &quot;Don&apos;t show this again&quot; are asked again.</translation>
    </message>
</context>
<context>
    <name>ModeMatchHintDlg</name>
    <message>
        <source>Mode Hint</source>
        <translation>Mode Hint</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
</context>
<context>
    <name>MyDialog</name>
    <message>
        <source>Upgrade Mode</source>
        <translation>Upgrade Mode</translation>
    </message>
    <message>
        <source>Upgrade Hub only.</source>
        <translation>Upgrade Hub only.</translation>
    </message>
    <message>
        <source> 
All the sensors connected to the Hub have abnormal status like 0.3Hz slow flashing.
Please try to connect each sensor to the Hub with single tools line and then press &quot;Next&quot;.</source>
        <translation> 
All the sensors connected to the Hub have abnormal status like 0.3Hz slow flashing.
Please try to connect each sensor to the Hub with single tools line and then press &quot;Next&quot;.</translation>
    </message>
    <message>
        <source> 
If the sensor already connect to the Hub  with single tools line, 
Please make sure the sensor is plugged in correctly and then press &quot;Next&quot;.</source>
        <translation> 
If the sensor already connect to the Hub  with single tools line, 
Please make sure the sensor is plugged in correctly and then press &quot;Next&quot;.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Please select a operate!</source>
        <translation>Please select a operate!</translation>
    </message>
</context>
<context>
    <name>MyItemDelegate</name>
    <message>
        <source>Failed</source>
        <translation>Failed</translation>
    </message>
</context>
<context>
    <name>Page01</name>
    <message>
        <source>Frame</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>PUT ON THE GLOVE(S) AND/OR BODY STRAPS</source>
        <translation>PUT ON THE GLOVE(S) AND/OR BODY STRAPS</translation>
    </message>
    <message>
        <source>Plug Sorbels into the glove(s) and / or body straps.</source>
        <translation>Plug Sorbels into the glove(s) and / or body straps.</translation>
    </message>
    <message>
        <source>Put on the glove(s) and/or body straps.</source>
        <translation>Put on the glove(s) and/or body straps.</translation>
    </message>
    <message>
        <source>Fasten the straps so that no Sorbel can move.</source>
        <translation>Fasten the straps so that no Sorbel can move.</translation>
    </message>
</context>
<context>
    <name>Page02</name>
    <message>
        <source>Frame</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>Necessary</source>
        <translation>Necessary</translation>
    </message>
    <message>
        <source>Optional</source>
        <translation>Optional</translation>
    </message>
    <message>
        <source>Suggested</source>
        <translation>Suggested</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Complete</translation>
    </message>
    <message>
        <source>Simplified</source>
        <translation>Simplified</translation>
    </message>
    <message>
        <source>SINGLE ARM</source>
        <translation>SINGLE ARM</translation>
    </message>
    <message>
        <source>UPPER BODY</source>
        <translation>UPPER BODY</translation>
    </message>
    <message>
        <source>FULL BODY</source>
        <translation>FULL BODY</translation>
    </message>
    <message>
        <source> node</source>
        <translation> node</translation>
    </message>
</context>
<context>
    <name>Page03</name>
    <message>
        <source>Frame</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>CONNECT TO COMPUTER --- USB MODE</source>
        <translation>CONNECT TO COMPUTER --- USB MODE</translation>
    </message>
</context>
<context>
    <name>PixelSlider</name>
    <message>
        <source>Contact</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>Uncontact</source>
        <translation>Uncontact</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>Recalculate the selected frames</source>
        <translation>Recalculate the selected frames</translation>
    </message>
    <message>
        <source>Recalculate from the current frame to the end</source>
        <translation>Recalculate from the current frame to the end</translation>
    </message>
    <message>
        <source>Recalculate all frames</source>
        <translation>Recalculate all frames</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Contact Editing is unavailable because smooth factor is enabled.</source>
        <translation>Contact Editing is unavailable because smooth factor is enabled.</translation>
    </message>
</context>
<context>
    <name>PlayControllerModule</name>
    <message>
        <source>Contact Editing</source>
        <translation>Contact Editing</translation>
    </message>
</context>
<context>
    <name>PropsPanel</name>
    <message>
        <source>Props binding</source>
        <translation>Props binding</translation>
    </message>
    <message>
        <source>Adjust contact point</source>
        <translation>Adjust contact point</translation>
    </message>
    <message>
        <source>Show manipulator</source>
        <translation>Show manipulator</translation>
    </message>
    <message>
        <source>Adjust props geometry</source>
        <translation>Adjust props geometry</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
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
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Select All</translation>
    </message>
</context>
<context>
    <name>QMessageBox</name>
    <message>
        <source>Show Details...</source>
        <translation>Show Details...</translation>
    </message>
    <message>
        <source>Hide Details...</source>
        <translation>Hide Details...</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Model Alignment</source>
        <translation>Model Alignment</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>Body Size Manager</source>
        <translation>Body Size Manager</translation>
    </message>
    <message>
        <source>Smooth Factor</source>
        <translation>Smooth Factor</translation>
    </message>
    <message>
        <source>Kalman Contact</source>
        <translation>Kalman Contact</translation>
    </message>
    <message>
        <source>KalmanParameters</source>
        <translation>KalmanParameters</translation>
    </message>
    <message>
        <source>Sensor Map</source>
        <translation>Sensor Map</translation>
    </message>
    <message>
        <source>Ratio:</source>
        <translation>Ratio:</translation>
    </message>
    <message>
        <source>E&amp;xport...</source>
        <translation>E&amp;xport...</translation>
    </message>
    <message>
        <source>Left foot contact/uncontact</source>
        <translation>Left foot contact/uncontact</translation>
    </message>
    <message>
        <source>Left foot default</source>
        <translation>Left foot default</translation>
    </message>
    <message>
        <source>Right foot contact/uncontact</source>
        <translation>Right foot contact/uncontact</translation>
    </message>
    <message>
        <source>Right foot default</source>
        <translation>Right foot default</translation>
    </message>
    <message>
        <source>Left hand contact/uncontact</source>
        <translation>Left hand contact/uncontact</translation>
    </message>
    <message>
        <source>Left hand default</source>
        <translation>Left hand default</translation>
    </message>
    <message>
        <source>Right hand contact/uncontact</source>
        <translation>Right hand contact/uncontact</translation>
    </message>
    <message>
        <source>Right hand default</source>
        <translation>Right hand default</translation>
    </message>
    <message>
        <source>Hip contact/uncontact</source>
        <translation>Hip contact/uncontact</translation>
    </message>
    <message>
        <source>Hip default</source>
        <translation>Hip default</translation>
    </message>
    <message>
        <source>Prop Settings</source>
        <translation>Prop Settings</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>File Name</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Play forward</source>
        <translation>Play forward</translation>
    </message>
    <message>
        <source>Play backward</source>
        <translation>Play backward</translation>
    </message>
    <message>
        <source>Step forward</source>
        <translation>Step forward</translation>
    </message>
    <message>
        <source>Step backward</source>
        <translation>Step backward</translation>
    </message>
    <message>
        <source>First frame</source>
        <translation>First frame</translation>
    </message>
    <message>
        <source>Last frame</source>
        <translation>Last frame</translation>
    </message>
    <message>
        <source>Loop toggle</source>
        <translation>Loop toggle</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>Recording, you can&apos;t update device.</source>
        <translation>Recording, you can&apos;t update device.</translation>
    </message>
    <message>
        <source>There is no upgrade file.</source>
        <translation>There is no upgrade file.</translation>
    </message>
    <message>
        <source>Please reconnect the Hub to your computer via the USB data cable and then check device information.</source>
        <translation>Please reconnect the Hub to your computer via the USB data cable and then check device information.</translation>
    </message>
    <message>
        <source>Quick Start Guide</source>
        <translation>Quick Start Guide</translation>
    </message>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; &amp;Back</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>&amp;Next &gt;</translation>
    </message>
    <message>
        <source>&amp;Finish</source>
        <translation>&amp;Finish</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Calibrate</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Hips</source>
        <translation>Hips</translation>
    </message>
    <message>
        <source>RightUpLeg</source>
        <translation>RightUpLeg</translation>
    </message>
    <message>
        <source>RightLeg</source>
        <translation>RightLeg</translation>
    </message>
    <message>
        <source>RightFoot</source>
        <translation>RightFoot</translation>
    </message>
    <message>
        <source>LeftUpLeg</source>
        <translation>LeftUpLeg</translation>
    </message>
    <message>
        <source>LeftLeg</source>
        <translation>LeftLeg</translation>
    </message>
    <message>
        <source>LeftFoot</source>
        <translation>LeftFoot</translation>
    </message>
    <message>
        <source>RightShoulder</source>
        <translation>RightShoulder</translation>
    </message>
    <message>
        <source>RightArm</source>
        <translation>RightArm</translation>
    </message>
    <message>
        <source>RightForeArm</source>
        <translation>RightForeArm</translation>
    </message>
    <message>
        <source>RightHand</source>
        <translation>RightHand</translation>
    </message>
    <message>
        <source>LeftShoulder</source>
        <translation>LeftShoulder</translation>
    </message>
    <message>
        <source>LeftArm</source>
        <translation>LeftArm</translation>
    </message>
    <message>
        <source>LeftForeArm</source>
        <translation>LeftForeArm</translation>
    </message>
    <message>
        <source>LeftHand</source>
        <translation>LeftHand</translation>
    </message>
    <message>
        <source>Head</source>
        <translation>Head</translation>
    </message>
    <message>
        <source>Neck</source>
        <translation>Neck</translation>
    </message>
    <message>
        <source>Spine3</source>
        <translation>Spine3</translation>
    </message>
    <message>
        <source>Spine2</source>
        <translation>Spine2</translation>
    </message>
    <message>
        <source>Spine1</source>
        <translation>Spine1</translation>
    </message>
    <message>
        <source>Spine</source>
        <translation>Spine</translation>
    </message>
    <message>
        <source>RightToeBase</source>
        <translation>RightToeBase</translation>
    </message>
    <message>
        <source>LeftToeBase</source>
        <translation>LeftToeBase</translation>
    </message>
    <message>
        <source>RightFingerBase</source>
        <translation>RightFingerBase</translation>
    </message>
    <message>
        <source>RightInHandThumb</source>
        <translation>RightInHandThumb</translation>
    </message>
    <message>
        <source>RightHandThumb1</source>
        <translation>RightHandThumb1</translation>
    </message>
    <message>
        <source>RightHandThumb2</source>
        <translation>RightHandThumb2</translation>
    </message>
    <message>
        <source>RightHandThumb3</source>
        <translation>RightHandThumb3</translation>
    </message>
    <message>
        <source>RightHandThumb4</source>
        <translation>RightHandThumb4</translation>
    </message>
    <message>
        <source>RightInHandIndex</source>
        <translation>RightInHandIndex</translation>
    </message>
    <message>
        <source>RightHandIndex1</source>
        <translation>RightHandIndex1</translation>
    </message>
    <message>
        <source>RightHandIndex2</source>
        <translation>RightHandIndex2</translation>
    </message>
    <message>
        <source>RightHandIndex3</source>
        <translation>RightHandIndex3</translation>
    </message>
    <message>
        <source>RightHandIndex4</source>
        <translation>RightHandIndex4</translation>
    </message>
    <message>
        <source>RightInHandMiddle</source>
        <translation>RightInHandMiddle</translation>
    </message>
    <message>
        <source>RightHandMiddle1</source>
        <translation>RightHandMiddle1</translation>
    </message>
    <message>
        <source>RightHandMiddle2</source>
        <translation>RightHandMiddle2</translation>
    </message>
    <message>
        <source>RightHandMiddle3</source>
        <translation>RightHandMiddle3</translation>
    </message>
    <message>
        <source>RightHandMiddle4</source>
        <translation>RightHandMiddle4</translation>
    </message>
    <message>
        <source>RightInHandRing</source>
        <translation>RightInHandRing</translation>
    </message>
    <message>
        <source>RightHandRing1</source>
        <translation>RightHandRing1</translation>
    </message>
    <message>
        <source>RightHandRing2</source>
        <translation>RightHandRing2</translation>
    </message>
    <message>
        <source>RightHandRing3</source>
        <translation>RightHandRing3</translation>
    </message>
    <message>
        <source>RightHandRing4</source>
        <translation>RightHandRing4</translation>
    </message>
    <message>
        <source>RightInHandPinky</source>
        <translation>RightInHandPinky</translation>
    </message>
    <message>
        <source>RightHandPinky1</source>
        <translation>RightHandPinky1</translation>
    </message>
    <message>
        <source>RightHandPinky2</source>
        <translation>RightHandPinky2</translation>
    </message>
    <message>
        <source>RightHandPinky3</source>
        <translation>RightHandPinky3</translation>
    </message>
    <message>
        <source>RightHandPinky4</source>
        <translation>RightHandPinky4</translation>
    </message>
    <message>
        <source>RightInHandExtraFinger</source>
        <translation>RightInHandExtraFinger</translation>
    </message>
    <message>
        <source>RightHandExtraFinger1</source>
        <translation>RightHandExtraFinger1</translation>
    </message>
    <message>
        <source>RightHandExtraFinger2</source>
        <translation>RightHandExtraFinger2</translation>
    </message>
    <message>
        <source>RightHandExtraFinger3</source>
        <translation>RightHandExtraFinger3</translation>
    </message>
    <message>
        <source>RightHandExtraFinger4</source>
        <translation>RightHandExtraFinger4</translation>
    </message>
    <message>
        <source>LeftFingerBase</source>
        <translation>LeftFingerBase</translation>
    </message>
    <message>
        <source>LeftInHandThumb</source>
        <translation>LeftInHandThumb</translation>
    </message>
    <message>
        <source>LeftHandThumb1</source>
        <translation>LeftHandThumb1</translation>
    </message>
    <message>
        <source>LeftHandThumb2</source>
        <translation>LeftHandThumb2</translation>
    </message>
    <message>
        <source>LeftHandThumb3</source>
        <translation>LeftHandThumb3</translation>
    </message>
    <message>
        <source>LeftHandThumb4</source>
        <translation>LeftHandThumb4</translation>
    </message>
    <message>
        <source>LeftInHandIndex</source>
        <translation>LeftInHandIndex</translation>
    </message>
    <message>
        <source>LeftHandIndex1</source>
        <translation>LeftHandIndex1</translation>
    </message>
    <message>
        <source>LeftHandIndex2</source>
        <translation>LeftHandIndex2</translation>
    </message>
    <message>
        <source>LeftHandIndex3</source>
        <translation>LeftHandIndex3</translation>
    </message>
    <message>
        <source>LeftHandIndex4</source>
        <translation>LeftHandIndex4</translation>
    </message>
    <message>
        <source>LeftInHandMiddle</source>
        <translation>LeftInHandMiddle</translation>
    </message>
    <message>
        <source>LeftHandMiddle1</source>
        <translation>LeftHandMiddle1</translation>
    </message>
    <message>
        <source>LeftHandMiddle2</source>
        <translation>LeftHandMiddle2</translation>
    </message>
    <message>
        <source>LeftHandMiddle3</source>
        <translation>LeftHandMiddle3</translation>
    </message>
    <message>
        <source>LeftHandMiddle4</source>
        <translation>LeftHandMiddle4</translation>
    </message>
    <message>
        <source>LeftInHandRing</source>
        <translation>LeftInHandRing</translation>
    </message>
    <message>
        <source>LeftHandRing1</source>
        <translation>LeftHandRing1</translation>
    </message>
    <message>
        <source>LeftHandRing2</source>
        <translation>LeftHandRing2</translation>
    </message>
    <message>
        <source>LeftHandRing3</source>
        <translation>LeftHandRing3</translation>
    </message>
    <message>
        <source>LeftHandRing4</source>
        <translation>LeftHandRing4</translation>
    </message>
    <message>
        <source>LeftInHandPinky</source>
        <translation>LeftInHandPinky</translation>
    </message>
    <message>
        <source>LeftHandPinky1</source>
        <translation>LeftHandPinky1</translation>
    </message>
    <message>
        <source>LeftHandPinky2</source>
        <translation>LeftHandPinky2</translation>
    </message>
    <message>
        <source>LeftHandPinky3</source>
        <translation>LeftHandPinky3</translation>
    </message>
    <message>
        <source>LeftHandPinky4</source>
        <translation>LeftHandPinky4</translation>
    </message>
    <message>
        <source>LeftInHandExtraFinger</source>
        <translation>LeftInHandExtraFinger</translation>
    </message>
    <message>
        <source>LeftHandExtraFinger1</source>
        <translation>LeftHandExtraFinger1</translation>
    </message>
    <message>
        <source>LeftHandExtraFinger2</source>
        <translation>LeftHandExtraFinger2</translation>
    </message>
    <message>
        <source>LeftHandExtraFinger3</source>
        <translation>LeftHandExtraFinger3</translation>
    </message>
    <message>
        <source>LeftHandExtraFinger4</source>
        <translation>LeftHandExtraFinger4</translation>
    </message>
    <message>
        <source>RightInFootThumb</source>
        <translation>RightInFootThumb</translation>
    </message>
    <message>
        <source>RightFootThumb1</source>
        <translation>RightFootThumb1</translation>
    </message>
    <message>
        <source>RightFootThumb2</source>
        <translation>RightFootThumb2</translation>
    </message>
    <message>
        <source>RightFootThumb3</source>
        <translation>RightFootThumb3</translation>
    </message>
    <message>
        <source>RightFootThumb4</source>
        <translation>RightFootThumb4</translation>
    </message>
    <message>
        <source>RightInFootIndex</source>
        <translation>RightInFootIndex</translation>
    </message>
    <message>
        <source>RightFootIndex1</source>
        <translation>RightFootIndex1</translation>
    </message>
    <message>
        <source>RightFootIndex2</source>
        <translation>RightFootIndex2</translation>
    </message>
    <message>
        <source>RightFootIndex3</source>
        <translation>RightFootIndex3</translation>
    </message>
    <message>
        <source>RightFootIndex4</source>
        <translation>RightFootIndex4</translation>
    </message>
    <message>
        <source>RightInFootMiddle</source>
        <translation>RightInFootMiddle</translation>
    </message>
    <message>
        <source>RightFootMiddle1</source>
        <translation>RightFootMiddle1</translation>
    </message>
    <message>
        <source>RightFootMiddle2</source>
        <translation>RightFootMiddle2</translation>
    </message>
    <message>
        <source>RightFootMiddle3</source>
        <translation>RightFootMiddle3</translation>
    </message>
    <message>
        <source>RightFootMiddle4</source>
        <translation>RightFootMiddle4</translation>
    </message>
    <message>
        <source>RightInFootRing</source>
        <translation>RightInFootRing</translation>
    </message>
    <message>
        <source>RightFootRing1</source>
        <translation>RightFootRing1</translation>
    </message>
    <message>
        <source>RightFootRing2</source>
        <translation>RightFootRing2</translation>
    </message>
    <message>
        <source>RightFootRing3</source>
        <translation>RightFootRing3</translation>
    </message>
    <message>
        <source>RightFootRing4</source>
        <translation>RightFootRing4</translation>
    </message>
    <message>
        <source>RightInFootPinky</source>
        <translation>RightInFootPinky</translation>
    </message>
    <message>
        <source>RightFootPinky1</source>
        <translation>RightFootPinky1</translation>
    </message>
    <message>
        <source>RightFootPinky2</source>
        <translation>RightFootPinky2</translation>
    </message>
    <message>
        <source>RightFootPinky3</source>
        <translation>RightFootPinky3</translation>
    </message>
    <message>
        <source>RightFootPinky4</source>
        <translation>RightFootPinky4</translation>
    </message>
    <message>
        <source>RightInFootExtraFinger</source>
        <translation>RightInFootExtraFinger</translation>
    </message>
    <message>
        <source>RightFootExtraFinger1</source>
        <translation>RightFootExtraFinger1</translation>
    </message>
    <message>
        <source>RightFootExtraFinger2</source>
        <translation>RightFootExtraFinger2</translation>
    </message>
    <message>
        <source>RightFootExtraFinger3</source>
        <translation>RightFootExtraFinger3</translation>
    </message>
    <message>
        <source>RightFootExtraFinger4</source>
        <translation>RightFootExtraFinger4</translation>
    </message>
    <message>
        <source>LeftInFootThumb</source>
        <translation>LeftInFootThumb</translation>
    </message>
    <message>
        <source>LeftFootThumb1</source>
        <translation>LeftFootThumb1</translation>
    </message>
    <message>
        <source>LeftFootThumb2</source>
        <translation>LeftFootThumb2</translation>
    </message>
    <message>
        <source>LeftFootThumb3</source>
        <translation>LeftFootThumb3</translation>
    </message>
    <message>
        <source>LeftFootThumb4</source>
        <translation>LeftFootThumb4</translation>
    </message>
    <message>
        <source>LeftInFootIndex</source>
        <translation>LeftInFootIndex</translation>
    </message>
    <message>
        <source>LeftFootIndex1</source>
        <translation>LeftFootIndex1</translation>
    </message>
    <message>
        <source>LeftFootIndex2</source>
        <translation>LeftFootIndex2</translation>
    </message>
    <message>
        <source>LeftFootIndex3</source>
        <translation>LeftFootIndex3</translation>
    </message>
    <message>
        <source>LeftFootIndex4</source>
        <translation>LeftFootIndex4</translation>
    </message>
    <message>
        <source>LeftInFootMiddle</source>
        <translation>LeftInFootMiddle</translation>
    </message>
    <message>
        <source>LeftFootMiddle1</source>
        <translation>LeftFootMiddle1</translation>
    </message>
    <message>
        <source>LeftFootMiddle2</source>
        <translation>LeftFootMiddle2</translation>
    </message>
    <message>
        <source>LeftFootMiddle3</source>
        <translation>LeftFootMiddle3</translation>
    </message>
    <message>
        <source>LeftFootMiddle4</source>
        <translation>LeftFootMiddle4</translation>
    </message>
    <message>
        <source>LeftInFootRing</source>
        <translation>LeftInFootRing</translation>
    </message>
    <message>
        <source>LeftFootRing1</source>
        <translation>LeftFootRing1</translation>
    </message>
    <message>
        <source>LeftFootRing2</source>
        <translation>LeftFootRing2</translation>
    </message>
    <message>
        <source>LeftFootRing3</source>
        <translation>LeftFootRing3</translation>
    </message>
    <message>
        <source>LeftFootRing4</source>
        <translation>LeftFootRing4</translation>
    </message>
    <message>
        <source>LeftInFootPinky</source>
        <translation>LeftInFootPinky</translation>
    </message>
    <message>
        <source>LeftFootPinky1</source>
        <translation>LeftFootPinky1</translation>
    </message>
    <message>
        <source>LeftFootPinky2</source>
        <translation>LeftFootPinky2</translation>
    </message>
    <message>
        <source>LeftFootPinky3</source>
        <translation>LeftFootPinky3</translation>
    </message>
    <message>
        <source>LeftFootPinky4</source>
        <translation>LeftFootPinky4</translation>
    </message>
    <message>
        <source>LeftInFootExtraFinger</source>
        <translation>LeftInFootExtraFinger</translation>
    </message>
    <message>
        <source>LeftFootExtraFinger1</source>
        <translation>LeftFootExtraFinger1</translation>
    </message>
    <message>
        <source>LeftFootExtraFinger2</source>
        <translation>LeftFootExtraFinger2</translation>
    </message>
    <message>
        <source>LeftFootExtraFinger3</source>
        <translation>LeftFootExtraFinger3</translation>
    </message>
    <message>
        <source>LeftFootExtraFinger4</source>
        <translation>LeftFootExtraFinger4</translation>
    </message>
    <message>
        <source>Neck1</source>
        <translation>Neck1</translation>
    </message>
    <message>
        <source>Neck2</source>
        <translation>Neck2</translation>
    </message>
    <message>
        <source>Neck3</source>
        <translation>Neck3</translation>
    </message>
    <message>
        <source>Neck4</source>
        <translation>Neck4</translation>
    </message>
    <message>
        <source>Neck5</source>
        <translation>Neck5</translation>
    </message>
    <message>
        <source>Neck6</source>
        <translation>Neck6</translation>
    </message>
    <message>
        <source>Neck7</source>
        <translation>Neck7</translation>
    </message>
    <message>
        <source>Neck8</source>
        <translation>Neck8</translation>
    </message>
    <message>
        <source>Neck9</source>
        <translation>Neck9</translation>
    </message>
    <message>
        <source>Spine4</source>
        <translation>Spine4</translation>
    </message>
    <message>
        <source>Spine5</source>
        <translation>Spine5</translation>
    </message>
    <message>
        <source>Spine6</source>
        <translation>Spine6</translation>
    </message>
    <message>
        <source>Spine7</source>
        <translation>Spine7</translation>
    </message>
    <message>
        <source>Spine8</source>
        <translation>Spine8</translation>
    </message>
    <message>
        <source>Spine9</source>
        <translation>Spine9</translation>
    </message>
    <message>
        <source>Props0</source>
        <translation>Props0</translation>
    </message>
    <message>
        <source>Props1</source>
        <translation>Props1</translation>
    </message>
    <message>
        <source>Props2</source>
        <translation>Props2</translation>
    </message>
    <message>
        <source>Props3</source>
        <translation>Props3</translation>
    </message>
    <message>
        <source>Props4</source>
        <translation>Props4</translation>
    </message>
    <message>
        <source>RightShoulderExtra</source>
        <translation>RightShoulderExtra</translation>
    </message>
    <message>
        <source>LeftShoulderExtra</source>
        <translation>LeftShoulderExtra</translation>
    </message>
    <message>
        <source>&amp;Import...</source>
        <translation>&amp;Import...</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>&amp;Troubleshooting...</source>
        <translation>&amp;Troubleshooting...</translation>
    </message>
    <message>
        <source>Troubleshooting</source>
        <translation>Troubleshooting</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Stand still for the Steady pose, then stand in the A pose, the T pose and the S pose as the calibration dialog asks, keeping still until each pose completes.</source>
        <translation>Stand still for the Steady pose, then stand in the A pose, the T pose and the S pose as the calibration dialog asks, keeping still until each pose completes.</translation>
    </message>
    <message>
        <source>Put on the sensors, switch the hub on and connect it over USB or Wi-Fi. The hub appears in the device list (Connect in the 3D view&apos;s tool bar) once it is found.</source>
        <translation>Put on the sensors, switch the hub on and connect it over USB or Wi-Fi. The hub appears in the device list (Connect in the 3D view&apos;s tool bar) once it is found.</translation>
    </message>
    <message>
        <source>Press Record in the 3D view&apos;s tool bar, perform, and press Stop. The recording appears in the work directory and can be replayed and exported.</source>
        <translation>Press Record in the 3D view&apos;s tool bar, perform, and press Stop. The recording appears in the work directory and can be replayed and exported.</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Save All</source>
        <translation>Save All</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>Yes to &amp;All</source>
        <translation>Yes to &amp;All</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>N&amp;o to All</source>
        <translation>N&amp;o to All</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignore</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Restore Defaults</translation>
    </message>
</context>
<context>
    <name>QWizard</name>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; &amp;Back</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>&amp;Next &gt;</translation>
    </message>
    <message>
        <source>&amp;Next</source>
        <translation>&amp;Next</translation>
    </message>
    <message>
        <source>&amp;Finish</source>
        <translation>&amp;Finish</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Commit</source>
        <translation>Commit</translation>
    </message>
</context>
<context>
    <name>RawFileList</name>
    <message>
        <source>File List</source>
        <translation>File List</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Please choose the recording that you want to import:</source>
        <translation>Please choose the recording that you want to import:</translation>
    </message>
    <message>
        <source>File Explore</source>
        <translation>File Explore</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Browse</translation>
    </message>
</context>
<context>
    <name>RawFileOperator</name>
    <message>
        <source>The T-pose calibration did not complete.</source>
        <translation>The T-pose calibration did not complete.</translation>
    </message>
    <message>
        <source>The A-pose calibration did not complete.</source>
        <translation>The A-pose calibration did not complete.</translation>
    </message>
    <message>
        <source>The S-pose calibration did not complete.</source>
        <translation>The S-pose calibration did not complete.</translation>
    </message>
    <message>
        <source>There is no actor to convert the recording with.</source>
        <translation>There is no actor to convert the recording with.</translation>
    </message>
    <message>
        <source>The recording %1 is no longer available.</source>
        <translation>The recording %1 is no longer available.</translation>
    </message>
    <message>
        <source>The file name is invalid!</source>
        <translation>The file name is invalid!</translation>
    </message>
    <message>
        <source>The recording %1 lists no sensors.</source>
        <translation>The recording %1 lists no sensors.</translation>
    </message>
    <message>
        <source>The recording %1 has no data frequency.</source>
        <translation>The recording %1 has no data frequency.</translation>
    </message>
    <message>
        <source>The solver started no raw recording: %1</source>
        <translation>The solver started no raw recording: %1</translation>
    </message>
    <message>
        <source>The recording %1 gave no motion.</source>
        <translation>The recording %1 gave no motion.</translation>
    </message>
    <message>
        <source>The file %1 could not be written: %2</source>
        <translation>The file %1 could not be written: %2</translation>
    </message>
    <message>
        <source>The T-pose was refused: these sensors turned while it was held: %1.</source>
        <translation>The T-pose was refused: these sensors turned while it was held: %1.</translation>
    </message>
    <message>
        <source>The A-pose was refused: these sensors turned while it was held: %1.</source>
        <translation>The A-pose was refused: these sensors turned while it was held: %1.</translation>
    </message>
    <message>
        <source>The S-pose was refused: these sensors turned while it was held: %1.</source>
        <translation>The S-pose was refused: these sensors turned while it was held: %1.</translation>
    </message>
    <message>
        <source>The S-pose was refused: it was taken in the same stance as the A-pose; these sensors did not turn between the two: %1.</source>
        <translation>The S-pose was refused: it was taken in the same stance as the A-pose; these sensors did not turn between the two: %1.</translation>
    </message>
    <message>
        <source>The T-pose was refused: it was taken in the same stance as the A-pose; these sensors did not turn between the two: %1.</source>
        <translation>The T-pose was refused: it was taken in the same stance as the A-pose; these sensors did not turn between the two: %1.</translation>
    </message>
    <message>
        <source>The T-pose was refused: it was taken in the same stance as the S-pose; these sensors did not turn between the two: %1.</source>
        <translation>The T-pose was refused: it was taken in the same stance as the S-pose; these sensors did not turn between the two: %1.</translation>
    </message>
    <message>
        <source>The conversion of %1 stopped because its file could not be written: %2. The first %3 s of the take (%4 frames, %5 bytes) are kept in %6.</source>
        <translation>The conversion of %1 stopped because its file could not be written: %2. The first %3 s of the take (%4 frames, %5 bytes) are kept in %6.</translation>
    </message>
    <message>
        <source>The conversion of %1 stopped because its file could not be written: %2. What was written (%3 bytes) could not be closed as a take; it is kept in %4 and opens only as far as it is whole.</source>
        <translation>The conversion of %1 stopped because its file could not be written: %2. What was written (%3 bytes) could not be closed as a take; it is kept in %4 and opens only as far as it is whole.</translation>
    </message>
</context>
<context>
    <name>RecordingNotice</name>
    <message>
        <source>binding</source>
        <translation>binding</translation>
    </message>
    <message>
        <source>parameter</source>
        <translation>parameter</translation>
    </message>
    <message>
        <source>calibration</source>
        <translation>calibration</translation>
    </message>
    <message>
        <source>solver state</source>
        <translation>solver state</translation>
    </message>
    <message>
        <source>truncated</source>
        <translation>truncated</translation>
    </message>
    <message>
        <source>dimension out of range</source>
        <translation>dimension out of range</translation>
    </message>
    <message>
        <source>sequence number out of range</source>
        <translation>sequence number out of range</translation>
    </message>
    <message>
        <source>sequence span out of range</source>
        <translation>sequence span out of range</translation>
    </message>
    <message>
        <source>pending instant out of range</source>
        <translation>pending instant out of range</translation>
    </message>
    <message>
        <source>pending sensor count out of range</source>
        <translation>pending sensor count out of range</translation>
    </message>
    <message>
        <source>step count out of range</source>
        <translation>step count out of range</translation>
    </message>
    <message>
        <source>sample step out of range</source>
        <translation>sample step out of range</translation>
    </message>
    <message>
        <source>contact step out of range</source>
        <translation>contact step out of range</translation>
    </message>
    <message>
        <source>root position not a number</source>
        <translation>root position not a number</translation>
    </message>
    <message>
        <source>joint position not a number</source>
        <translation>joint position not a number</translation>
    </message>
    <message>
        <source>filter state not a number</source>
        <translation>filter state not a number</translation>
    </message>
    <message>
        <source>calibration pose out of range</source>
        <translation>calibration pose out of range</translation>
    </message>
    <message>
        <source>calibration count out of range</source>
        <translation>calibration count out of range</translation>
    </message>
    <message>
        <source>calibration progress not a number</source>
        <translation>calibration progress not a number</translation>
    </message>
    <message>
        <source>calibration sums not numbers</source>
        <translation>calibration sums not numbers</translation>
    </message>
    <message>
        <source>The file changed on disk while it was opened; only the frames read before the change are open.</source>
        <translation>The file changed on disk while it was opened; only the frames read before the change are open.</translation>
    </message>
    <message>
        <source>%1 bytes of the file hold no record that checks (an empty or damaged stretch) and were skipped.</source>
        <translation>%1 bytes of the file hold no record that checks (an empty or damaged stretch) and were skipped.</translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>(no name)</translation>
    </message>
    <message>
        <source>Actor %1: the %2 record was refused (%3).</source>
        <translation>Actor %1: the %2 record was refused (%3).</translation>
    </message>
    <message>
        <source>This take ended without its end record: its recording was interrupted (the program or the computer stopped), or the file was cut short. Frames kept: %1.</source>
        <translation>This take ended without its end record: its recording was interrupted (the program or the computer stopped), or the file was cut short. Frames kept: %1.</translation>
    </message>
    <message>
        <source>Parts of this recording are damaged and were left out; the rest of the take is open.
%1</source>
        <translation>Parts of this recording are damaged and were left out; the rest of the take is open.
%1</translation>
    </message>
</context>
<context>
    <name>RoleManagerWidget</name>
    <message>
        <source>Head</source>
        <translation>Head</translation>
    </message>
    <message>
        <source>Neck</source>
        <translation>Neck</translation>
    </message>
    <message>
        <source>Body</source>
        <translation>Body</translation>
    </message>
    <message>
        <source>Shoulder Width</source>
        <translation>Shoulder Width</translation>
    </message>
    <message>
        <source>Upper Arm</source>
        <translation>Upper Arm</translation>
    </message>
    <message>
        <source>Forearm</source>
        <translation>Forearm</translation>
    </message>
    <message>
        <source>Palm</source>
        <translation>Palm</translation>
    </message>
    <message>
        <source>Hip Width</source>
        <translation>Hip Width</translation>
    </message>
    <message>
        <source>Upper Leg</source>
        <translation>Upper Leg</translation>
    </message>
    <message>
        <source>Lower Leg</source>
        <translation>Lower Leg</translation>
    </message>
    <message>
        <source>Heel Height</source>
        <translation>Heel Height</translation>
    </message>
    <message>
        <source>Foot Length</source>
        <translation>Foot Length</translation>
    </message>
    <message>
        <source>Add body size</source>
        <translation>Add body size</translation>
    </message>
    <message>
        <source>Delete body size</source>
        <translation>Delete body size</translation>
    </message>
    <message>
        <source>Export body size</source>
        <translation>Export body size</translation>
    </message>
    <message>
        <source>Import body size</source>
        <translation>Import body size</translation>
    </message>
    <message>
        <source>Body Size Manager Tool Bar</source>
        <translation>Body Size Manager Tool Bar</translation>
    </message>
    <message>
        <source>Unit:cm</source>
        <translation>Unit:cm</translation>
    </message>
    <message>
        <source>Please select a Body Size!</source>
        <translation>Please select a Body Size!</translation>
    </message>
    <message>
        <source>Please select a body!</source>
        <translation>Please select a body!</translation>
    </message>
    <message>
        <source>Export body size file</source>
        <translation>Export body size file</translation>
    </message>
    <message>
        <source>The body size could not be written to %1.</source>
        <translation>The body size could not be written to %1.</translation>
    </message>
    <message>
        <source>Vexo Sorbel import body size xml File, Please select a body size.</source>
        <translation>Vexo Sorbel import body size xml File, Please select a body size.</translation>
    </message>
    <message>
        <source>%1 holds no body size; nothing was imported.</source>
        <translation>%1 holds no body size; nothing was imported.</translation>
    </message>
    <message>
        <source>The name ( %1 ) of this body size is invalid, it has been reset.</source>
        <translation>The name ( %1 ) of this body size is invalid, it has been reset.</translation>
    </message>
    <message>
        <source>The Body Size name has existed!</source>
        <translation>The Body Size name has existed!</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Delete the body size &quot;%1&quot; and its file forever?</source>
        <translation>Delete the body size &quot;%1&quot; and its file forever?</translation>
    </message>
</context>
<context>
    <name>SDReader</name>
    <message>
        <source>%1 recording folders whose files could not be read</source>
        <translation>%1 recording folders whose files could not be read</translation>
    </message>
    <message>
        <source>%1 folders more than %2 levels deep</source>
        <translation>%1 folders more than %2 levels deep</translation>
    </message>
    <message>
        <source>%1 folders past the first %2</source>
        <translation>%1 folders past the first %2</translation>
    </message>
    <message>
        <source>%1 folders that could not be opened</source>
        <translation>%1 folders that could not be opened</translation>
    </message>
    <message>
        <source>The search left out %1. Recordings there are not listed.</source>
        <translation>The search left out %1. Recordings there are not listed.</translation>
    </message>
</context>
<context>
    <name>SSIDConfirmDialog</name>
    <message>
        <source>Finish</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>Unplug the USB data cable and link your Hub with a USB
power pack(5V/2A).You should hear a long beep in 20
seconds which means the Hub is successfully linked with
the WiFi router.</source>
        <translation>Unplug the USB data cable and link your Hub with a USB
power pack(5V/2A).You should hear a long beep in 20
seconds which means the Hub is successfully linked with
the WiFi router.</translation>
    </message>
</context>
<context>
    <name>SSIDPasswordDlg</name>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Display password</source>
        <translation>Display password</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>SensorMap</name>
    <message>
        <source>work mode:</source>
        <translation>work mode:</translation>
    </message>
    <message>
        <source>Single arm(Left)</source>
        <translation>Single arm(Left)</translation>
    </message>
    <message>
        <source>Single arm(Right)</source>
        <translation>Single arm(Right)</translation>
    </message>
    <message>
        <source>Upper body</source>
        <translation>Upper body</translation>
    </message>
    <message>
        <source>Full body</source>
        <translation>Full body</translation>
    </message>
    <message>
        <source>Lower body</source>
        <translation>Lower body</translation>
    </message>
    <message>
        <source>Unknown mode</source>
        <translation>Unknown mode</translation>
    </message>
    <message>
        <source>Sensor Map</source>
        <translation>Sensor Map</translation>
    </message>
</context>
<context>
    <name>SettingsAdvanced</name>
    <message>
        <source>Advanced</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>9 axis</source>
        <translation>9 axis</translation>
    </message>
    <message>
        <source>6 axis</source>
        <translation>6 axis</translation>
    </message>
    <message>
        <source>Auto detect</source>
        <translation>Auto detect</translation>
    </message>
</context>
<context>
    <name>SettingsGeneral</name>
    <message>
        <source>Language:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>Sorbel Host Address</source>
        <translation>Sorbel Host Address</translation>
    </message>
    <message>
        <source>IP:</source>
        <translation>IP:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Net address changed!</source>
        <translation>Net address changed!</translation>
    </message>
    <message>
        <source>There&apos;s no available net address! Please check your network settings.</source>
        <translation>There&apos;s no available net address! Please check your network settings.</translation>
    </message>
    <message>
        <source>Net address bind failed! Maybe another software used the same port.</source>
        <translation>Net address bind failed! Maybe another software used the same port.</translation>
    </message>
    <message>
        <source>Port is not valid! Please input a number from 1 to 65535.</source>
        <translation>Port is not valid! Please input a number from 1 to 65535.</translation>
    </message>
    <message>
        <source>IP address is not valid! Please find a valid IP address and try again!</source>
        <translation>IP address is not valid! Please find a valid IP address and try again!</translation>
    </message>
    <message>
        <source>Language changed</source>
        <translation>Language changed</translation>
    </message>
    <message>
        <source>No network address: network hubs are found once this computer has one.</source>
        <translation>No network address: network hubs are found once this computer has one.</translation>
    </message>
    <message>
        <source>A new net address is configured!</source>
        <translation>A new net address is configured!</translation>
    </message>
</context>
<context>
    <name>SettingsOutputFormat</name>
    <message>
        <source>BVH Data</source>
        <translation>BVH Data</translation>
    </message>
    <message>
        <source>Displacement</source>
        <translation>Displacement</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>Frequency reducing:</source>
        <translation>Frequency reducing:</translation>
    </message>
    <message>
        <source>Rotation:</source>
        <translation>Rotation:</translation>
    </message>
    <message>
        <source>Calculation Data</source>
        <translation>Calculation Data</translation>
    </message>
    <message>
        <source>Quaternion:</source>
        <translation>Quaternion:</translation>
    </message>
    <message>
        <source>Acceleration:</source>
        <translation>Acceleration:</translation>
    </message>
    <message>
        <source>Angular velocity:</source>
        <translation>Angular velocity:</translation>
    </message>
    <message>
        <source>Output Format</source>
        <translation>Output Format</translation>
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
        <translation>Sensor global</translation>
    </message>
    <message>
        <source>Bone global</source>
        <translation>Bone global</translation>
    </message>
    <message>
        <source>Bone local</source>
        <translation>Bone local</translation>
    </message>
    <message>
        <source>BVH local</source>
        <translation>BVH local</translation>
    </message>
    <message>
        <source>BVH global</source>
        <translation>BVH global</translation>
    </message>
    <message>
        <source>Sensor local</source>
        <translation>Sensor local</translation>
    </message>
</context>
<context>
    <name>SingleLegacyModelView</name>
    <message>
        <source>Recoding, please don&apos;t move node!</source>
        <translation>Recoding, please don&apos;t move node!</translation>
    </message>
</context>
<context>
    <name>ToolTipWidget</name>
    <message>
        <source>There is no detail picture.</source>
        <translation>There is no detail picture.</translation>
    </message>
</context>
<context>
    <name>TroubleShootHubPage</name>
    <message>
        <source>Is Hub working (breathing status)?</source>
        <translation>Is Hub working (breathing status)?</translation>
    </message>
    <message>
        <source>Is Hub LED light off?</source>
        <translation>Is Hub LED light off?</translation>
    </message>
    <message>
        <source>Is Hub fast flashing (5Hz) continuously for more than 1 minute?</source>
        <translation>Is Hub fast flashing (5Hz) continuously for more than 1 minute?</translation>
    </message>
    <message>
        <source>Connect to computer using another USB cable and check if Hub&apos;s LED light is on?</source>
        <translation>Connect to computer using another USB cable and check if Hub&apos;s LED light is on?</translation>
    </message>
    <message>
        <source>Please replace the original USB cable.</source>
        <translation>Please replace the original USB cable.</translation>
    </message>
    <message>
        <source>Hub has problem. Please send report file to us.</source>
        <translation>Hub has problem. Please send report file to us.</translation>
    </message>
    <message>
        <source>Is this the first time that the Hub is connected to Wifi?</source>
        <translation>Is this the first time that the Hub is connected to Wifi?</translation>
    </message>
    <message>
        <source>Please config Hub&apos;s Wifi SSID and Password.</source>
        <translation>Please config Hub&apos;s Wifi SSID and Password.</translation>
    </message>
    <message>
        <source>Is your Wifi name(SSID) or Wifi password changed?</source>
        <translation>Is your Wifi name(SSID) or Wifi password changed?</translation>
    </message>
    <message>
        <source>Please reconfig Hub&apos;s Wifi SSID and Password.</source>
        <translation>Please reconfig Hub&apos;s Wifi SSID and Password.</translation>
    </message>
    <message>
        <source>Please restart Wifi router and replug Hub&apos;s USB cable, then setup Wifi connection, is Hub&apos;s LED still in fast flashing status over 1 minutes?</source>
        <translation>Please restart Wifi router and replug Hub&apos;s USB cable, then setup Wifi connection, is Hub&apos;s LED still in fast flashing status over 1 minutes?</translation>
    </message>
    <message>
        <source>Please change router.</source>
        <translation>Please change router.</translation>
    </message>
</context>
<context>
    <name>TroubleShootSorbelPage</name>
    <message>
        <source>Are all sorbel sensors&apos; lights in breathing mode?</source>
        <translation>Are all sorbel sensors&apos; lights in breathing mode?</translation>
    </message>
    <message>
        <source>The device is in normal status.</source>
        <translation>The device is in normal status.</translation>
    </message>
    <message>
        <source>Are all sorbel sensors light off?</source>
        <translation>Are all sorbel sensors light off?</translation>
    </message>
    <message>
        <source>Are the light off sorbel sensors located in neighboring sockets?</source>
        <translation>Are the light off sorbel sensors located in neighboring sockets?</translation>
    </message>
    <message>
        <source>Are the light off sorbel sensors located in scattered sockets?</source>
        <translation>Are the light off sorbel sensors located in scattered sockets?</translation>
    </message>
    <message>
        <source>Are all sorbel sensors flashing slowly?</source>
        <translation>Are all sorbel sensors flashing slowly?</translation>
    </message>
    <message>
        <source>Are sorbel sensors in slow flashing mode located in neighboring sockets?</source>
        <translation>Are sorbel sensors in slow flashing mode located in neighboring sockets?</translation>
    </message>
    <message>
        <source>Are sorbel sensors in slow flashing mode located in scattered sockets?</source>
        <translation>Are sorbel sensors in slow flashing mode located in scattered sockets?</translation>
    </message>
    <message>
        <source>Is there any sorbel sensor with light constantly on?</source>
        <translation>Is there any sorbel sensor with light constantly on?</translation>
    </message>
    <message>
        <source>The sorbel sensor with light constantly on has problem. Please send report fileto us.</source>
        <translation>The sorbel sensor with light constantly on has problem. Please send report fileto us.</translation>
    </message>
    <message>
        <source>Connect any socket to Hub directly, then replug Hub&apos;s USB cable. Is sorbel sensor light on?</source>
        <translation>Connect any socket to Hub directly, then replug Hub&apos;s USB cable. Is sorbel sensor light on?</translation>
    </message>
    <message>
        <source>Connect another socket to current socket, then replug Hub&apos;s USB cable, and check if the sorbel sensor turns to breathing mode. Repeat this action until a problematic socket is found. Is the problematic socket located? </source>
        <translation>Connect another socket to current socket, then replug Hub&apos;s USB cable, and check if the sorbel sensor turns to breathing mode. Repeat this action until a problematic socket is found. Is the problematic socket located? </translation>
    </message>
    <message>
        <source>Incorrect operation. Please send report file to us.</source>
        <translation>Incorrect operation. Please send report file to us.</translation>
    </message>
    <message>
        <source>Change to another Hub if possible, and/or USB cable and connect to computer again. Is the sensor light on?</source>
        <translation>Change to another Hub if possible, and/or USB cable and connect to computer again. Is the sensor light on?</translation>
    </message>
    <message>
        <source>Hub has problem. Please send report file to us.</source>
        <translation>Hub has problem. Please send report file to us.</translation>
    </message>
    <message>
        <source>Connect the light off sorbel sensor&apos;s socket to Hub directly by dual pogo pin cable. Is the sensor light on?</source>
        <translation>Connect the light off sorbel sensor&apos;s socket to Hub directly by dual pogo pin cable. Is the sensor light on?</translation>
    </message>
    <message>
        <source>The socket closer to the Hub has problem. Please send the report file to us.</source>
        <translation>The socket closer to the Hub has problem. Please send the report file to us.</translation>
    </message>
    <message>
        <source>Switch the light off sorbel sensor to another socket where sorbel sensor works. Does the sensor&apos;s light turn to breathing mode?</source>
        <translation>Switch the light off sorbel sensor to another socket where sorbel sensor works. Does the sensor&apos;s light turn to breathing mode?</translation>
    </message>
    <message>
        <source>The socket has problem. Please send report file to us.</source>
        <translation>The socket has problem. Please send report file to us.</translation>
    </message>
    <message>
        <source>The sensor with light off has problem. Please send the report file to us.</source>
        <translation>The sensor with light off has problem. Please send the report file to us.</translation>
    </message>
    <message>
        <source>Switch the light off sorbel sensor to another socket where  sorbel sensor works. Does the sensor&apos;s light turn to breathing mode?</source>
        <translation>Switch the light off sorbel sensor to another socket where  sorbel sensor works. Does the sensor&apos;s light turn to breathing mode?</translation>
    </message>
    <message>
        <source>Change to another Hub if possible, and/or USB cable, then replug Hub&apos;s USB cable. Is sorbel sensor light on?</source>
        <translation>Change to another Hub if possible, and/or USB cable, then replug Hub&apos;s USB cable. Is sorbel sensor light on?</translation>
    </message>
    <message>
        <source>Connect the light off sensor&apos;s socket to Hub directly by dual pogo pin cable. Is the sensor light on?</source>
        <translation>Connect the light off sensor&apos;s socket to Hub directly by dual pogo pin cable. Is the sensor light on?</translation>
    </message>
    <message>
        <source>This socket has problem. Please send the report file to us.</source>
        <translation>This socket has problem. Please send the report file to us.</translation>
    </message>
    <message>
        <source>The light off sorbel sensor has problem, please send the report file to us.</source>
        <translation>The light off sorbel sensor has problem, please send the report file to us.</translation>
    </message>
    <message>
        <source>Connect the socket with light off sensor to Hub directly by dual pogo pin cable. Is sorbel sensor light on?</source>
        <translation>Connect the socket with light off sensor to Hub directly by dual pogo pin cable. Is sorbel sensor light on?</translation>
    </message>
    <message>
        <source>Replug Hub&apos;s USB cable. Does the sorbel sensor turn to breathing mode?</source>
        <translation>Replug Hub&apos;s USB cable. Does the sorbel sensor turn to breathing mode?</translation>
    </message>
    <message>
        <source>The system is not properly connected. Please send report file to us</source>
        <translation>The system is not properly connected. Please send report file to us</translation>
    </message>
    <message>
        <source>Connect any socket to Hub directly, then replug Hub&apos;s USB cable. Does the sorbel sensor turn to breathing status?</source>
        <translation>Connect any socket to Hub directly, then replug Hub&apos;s USB cable. Does the sorbel sensor turn to breathing status?</translation>
    </message>
    <message>
        <source>Incorrect operation. Please send report file to us</source>
        <translation>Incorrect operation. Please send report file to us</translation>
    </message>
    <message>
        <source>Change to another Hub and USB cable and connect to computer. Does the sorbel sensor turn to breathing status?</source>
        <translation>Change to another Hub and USB cable and connect to computer. Does the sorbel sensor turn to breathing status?</translation>
    </message>
    <message>
        <source>Connect any socket to Hub directly, then replug Hub&apos;s USB cable. Does the sorbel sensor turn to breathing mode?</source>
        <translation>Connect any socket to Hub directly, then replug Hub&apos;s USB cable. Does the sorbel sensor turn to breathing mode?</translation>
    </message>
    <message>
        <source>Connect the socket with slow flashing sensor to Hub directly by dual pogo pin cable. Does the sorbel sensor turn to breathing status?</source>
        <translation>Connect the socket with slow flashing sensor to Hub directly by dual pogo pin cable. Does the sorbel sensor turn to breathing status?</translation>
    </message>
    <message>
        <source>The previous socket which is closer to the Hub has problem, please send the report file to us.</source>
        <translation>The previous socket which is closer to the Hub has problem, please send the report file to us.</translation>
    </message>
    <message>
        <source>Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing status?</source>
        <translation>Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing status?</translation>
    </message>
    <message>
        <source>The socket which has the sensors flashing in slow mode has problem. Please send report file to us.</source>
        <translation>The socket which has the sensors flashing in slow mode has problem. Please send report file to us.</translation>
    </message>
    <message>
        <source>The sorbel sensor in slow flashing mode has problem. Please send the report file to us.</source>
        <translation>The sorbel sensor in slow flashing mode has problem. Please send the report file to us.</translation>
    </message>
    <message>
        <source>Connect the socket with slow flashing sensor to Hub directly by dual pogo pin cable. Does the sorbel sensor turn to breathing mode?</source>
        <translation>Connect the socket with slow flashing sensor to Hub directly by dual pogo pin cable. Does the sorbel sensor turn to breathing mode?</translation>
    </message>
    <message>
        <source>Change to another Hub if possible, and/or USB cable, then replug Hub&apos;s USB cable. Does the sorbel sensor turn to breathing mode?</source>
        <translation>Change to another Hub if possible, and/or USB cable, then replug Hub&apos;s USB cable. Does the sorbel sensor turn to breathing mode?</translation>
    </message>
    <message>
        <source>Switch the slow flashing sensor to another socket in which the sorbel sensor works properly. Does the problematic sensor turn to breathing mode?</source>
        <translation>Switch the slow flashing sensor to another socket in which the sorbel sensor works properly. Does the problematic sensor turn to breathing mode?</translation>
    </message>
    <message>
        <source>The sorbel sensor has problem. Please send the report file to us.</source>
        <translation>The sorbel sensor has problem. Please send the report file to us.</translation>
    </message>
    <message>
        <source>Connect the socket in which the sorbel sensor flashes slowly to Hub directly. Does the sorbel sensor turn to breathing status?</source>
        <translation>Connect the socket in which the sorbel sensor flashes slowly to Hub directly. Does the sorbel sensor turn to breathing status?</translation>
    </message>
    <message>
        <source>Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing mode?</source>
        <translation>Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing mode?</translation>
    </message>
    <message>
        <source>Connect the socket in which the sorbel sensor flashes slowly to Hub directly. Does the slow flashing sensor turn to breathing status?</source>
        <translation>Connect the socket in which the sorbel sensor flashes slowly to Hub directly. Does the slow flashing sensor turn to breathing status?</translation>
    </message>
</context>
<context>
    <name>TroubleShootWizard</name>
    <message>
        <source>Unknown Hub error. Please send report file to us.</source>
        <translation>Unknown Hub error. Please send report file to us.</translation>
    </message>
    <message>
        <source>Unknown sorbel sensor error. Please send report file to us.</source>
        <translation>Unknown sorbel sensor error. Please send report file to us.</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>It is suggested to start with modes (&lt;font color=&quot;#FF0000&quot;&gt;*&lt;/font&gt;) with less number of Sorbels.</source>
        <translation>It is suggested to start with modes (&lt;font color=&quot;#FF0000&quot;&gt;*&lt;/font&gt;) with less number of Sorbels.</translation>
    </message>
    <message>
        <source>Connect the Hub to your computer via the USB data cable.</source>
        <translation>Connect the Hub to your computer via the USB data cable.</translation>
    </message>
    <message>
        <source>Click &apos;Next&apos; to begin hardware troubleshooting.</source>
        <translation>Click &apos;Next&apos; to begin hardware troubleshooting.</translation>
    </message>
    <message>
        <source>No report mailbox is set up in this program: if the trouble-shooter ends in a report, you can save the report as a file and send it yourself.</source>
        <translation>No report mailbox is set up in this program: if the trouble-shooter ends in a report, you can save the report as a file and send it yourself.</translation>
    </message>
</context>
<context>
    <name>UdpIpsSettingsItem</name>
    <message>
        <source>Udp Ips</source>
        <translation>Udp Ips</translation>
    </message>
    <message>
        <source>%1 is not a valid IPv4 address.</source>
        <translation>%1 is not a valid IPv4 address.</translation>
    </message>
</context>
<context>
    <name>UpdateOper</name>
    <message>
        <source>The latest firmware version of Hub: </source>
        <translation>The latest firmware version of Hub: </translation>
    </message>
    <message>
        <source>The latest firmware version of Vexo Sorbel sensor: </source>
        <translation>The latest firmware version of Vexo Sorbel sensor: </translation>
    </message>
    <message>
        <source>All device upgraded success...</source>
        <translation>All device upgraded success...</translation>
    </message>
    <message>
        <source>Hub upgrade successfully...</source>
        <translation>Hub upgrade successfully...</translation>
    </message>
    <message>
        <source>The hub stopped answering during its own firmware update. Reconnect the hub and run the update again.</source>
        <translation>The hub stopped answering during its own firmware update. Reconnect the hub and run the update again.</translation>
    </message>
    <message>
        <source>Some sensor upgrade error... The sensors marked Failed did not take their firmware: run the update again.</source>
        <translation>Some sensor upgrade error... The sensors marked Failed did not take their firmware: run the update again.</translation>
    </message>
</context>
<context>
    <name>UpdateWidget</name>
    <message>
        <source>This operation may cause hardware failure. Please keep hardware connected during the updating process. Continue the upgrade operation?</source>
        <translation>This operation may cause hardware failure. Please keep hardware connected during the updating process. Continue the upgrade operation?</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>Searching</source>
        <translation>Searching</translation>
    </message>
    <message>
        <source>Please reconnect the Hub to your computer via the USB data cable and then upgrade it.</source>
        <translation>Please reconnect the Hub to your computer via the USB data cable and then upgrade it.</translation>
    </message>
    <message>
        <source>Query device infomation...</source>
        <translation>Query device infomation...</translation>
    </message>
    <message>
        <source>Hub need upgrade...</source>
        <translation>Hub need upgrade...</translation>
    </message>
    <message>
        <source>Some sensors need an upgrade...</source>
        <translation>Some sensors need an upgrade...</translation>
    </message>
    <message>
        <source>Maybe equipment losted...</source>
        <translation>Maybe equipment losted...</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>upgrading...</source>
        <translation>upgrading...</translation>
    </message>
    <message>
        <source>Device was removed.</source>
        <translation>Device was removed.</translation>
    </message>
    <message>
        <source>Upgrading...</source>
        <translation>Upgrading...</translation>
    </message>
    <message>
        <source>We are strongly suggesting you to upgrade device first, Are you sure to give up upgrade?</source>
        <translation>We are strongly suggesting you to upgrade device first, Are you sure to give up upgrade?</translation>
    </message>
    <message>
        <source>The hub was disconnected during the update: the images marked Failed did not finish. Reconnect the hub and run the update again.</source>
        <translation>The hub was disconnected during the update: the images marked Failed did not finish. Reconnect the hub and run the update again.</translation>
    </message>
</context>
<context>
    <name>VexoApplication</name>
    <message>
        <source>Net address changed!</source>
        <translation>Net address changed!</translation>
    </message>
    <message>
        <source>A new net address is configured!</source>
        <translation>A new net address is configured!</translation>
    </message>
    <message>
        <source>Net address bind failed! Maybe another software used the same port.</source>
        <translation>Net address bind failed! Maybe another software used the same port.</translation>
    </message>
    <message>
        <source>There are devices connected, these devices will be sleeped before file open, continue anyway?</source>
        <translation>There are devices connected, these devices will be sleeped before file open, continue anyway?</translation>
    </message>
    <message>
        <source>A file has been opened, close this opened file and continue?</source>
        <translation>A file has been opened, close this opened file and continue?</translation>
    </message>
    <message>
        <source>Vexo is recording, open file will cause recording stop, continue anyway?</source>
        <translation>Vexo is recording, open file will cause recording stop, continue anyway?</translation>
    </message>
    <message>
        <source>Vexo Sorbel: Open Raw File</source>
        <translation>Vexo Sorbel: Open Raw File</translation>
    </message>
    <message>
        <source>RAW Files (*.raw)</source>
        <translation>RAW Files (*.raw)</translation>
    </message>
    <message>
        <source>This file does not exist.</source>
        <translation>This file does not exist.</translation>
    </message>
    <message>
        <source>This file has already been opened.</source>
        <translation>This file has already been opened.</translation>
    </message>
    <message>
        <source>Vexo Sorbel Open Directory</source>
        <translation>Vexo Sorbel Open Directory</translation>
    </message>
    <message>
        <source>Can not calibrate during recording.</source>
        <translation>Can not calibrate during recording.</translation>
    </message>
    <message>
        <source>There is no device detected.</source>
        <translation>There is no device detected.</translation>
    </message>
    <message>
        <source>%1 (meant for %2): %3</source>
        <translation>%1 (meant for %2): %3</translation>
    </message>
    <message>
        <source>A take was interrupted when the program ended. What it recorded was recovered:</source>
        <translation>A take was interrupted when the program ended. What it recorded was recovered:</translation>
    </message>
    <message>
        <source>A take interrupted when the program ended could not be recovered; it stays where it is:</source>
        <translation>A take interrupted when the program ended could not be recovered; it stays where it is:</translation>
    </message>
    <message>
        <source>This recording holds no actor: there is nothing to play.</source>
        <translation>This recording holds no actor: there is nothing to play.</translation>
    </message>
    <message>
        <source>Port %1 could not be bound: hubs on the network cannot reach this program.</source>
        <translation>Port %1 could not be bound: hubs on the network cannot reach this program.</translation>
    </message>
    <message>
        <source>The recording keeps its edits in %1, but that is not a file. Rename or remove it, then open the recording again.</source>
        <translation>The recording keeps its edits in %1, but that is not a file. Rename or remove it, then open the recording again.</translation>
    </message>
    <message>
        <source>The parameter file %1 was damaged and has been kept as %2. The actor&apos;s parameters start again from their defaults.</source>
        <translation>The parameter file %1 was damaged and has been kept as %2. The actor&apos;s parameters start again from their defaults.</translation>
    </message>
    <message>
        <source>No network address: network hubs are found once this computer has one. Serial hubs work as usual.</source>
        <translation>No network address: network hubs are found once this computer has one. Serial hubs work as usual.</translation>
    </message>
    <message>
        <source>Vexo Sorbel cannot start: there is no folder of this user&apos;s alone for the socket through which a second start reaches it (%1).</source>
        <translation>Vexo Sorbel cannot start: there is no folder of this user&apos;s alone for the socket through which a second start reaches it (%1).</translation>
    </message>
    <message>
        <source>Vexo Sorbel cannot start: another start of Vexo Sorbel is still under way.</source>
        <translation>Vexo Sorbel cannot start: another start of Vexo Sorbel is still under way.</translation>
    </message>
    <message>
        <source>Vexo Sorbel cannot start: the lock file %1 cannot be made.</source>
        <translation>Vexo Sorbel cannot start: the lock file %1 cannot be made.</translation>
    </message>
    <message>
        <source>Vexo Sorbel is already running, but this start could not hand it its request (%1).</source>
        <translation>Vexo Sorbel is already running, but this start could not hand it its request (%1).</translation>
    </message>
    <message>
        <source>Vexo Sorbel is already running (process %1) but does not answer on %2.</source>
        <translation>Vexo Sorbel is already running (process %1) but does not answer on %2.</translation>
    </message>
    <message>
        <source>Vexo Sorbel cannot start: the socket %1, through which a second start reaches it, cannot be opened (%2).</source>
        <translation>Vexo Sorbel cannot start: the socket %1, through which a second start reaches it, cannot be opened (%2).</translation>
    </message>
    <message>
        <source>Vexo Sorbel cannot start: its device managers did not start.</source>
        <translation>Vexo Sorbel cannot start: its device managers did not start.</translation>
    </message>
    <message>
        <source>%1 is a recording, but only recordings whose name ends in &quot;.raw&quot; are opened. Rename it to %2 and open it again.</source>
        <translation>%1 is a recording, but only recordings whose name ends in &quot;.raw&quot; are opened. Rename it to %2 and open it again.</translation>
    </message>
    <message>
        <source>The files shipped with the program could not be copied into %1: %2.</source>
        <translation>The files shipped with the program could not be copied into %1: %2.</translation>
    </message>
    <message>
        <source>C.UTF-8</source>
        <comment>the C library&apos;s locale of this language</comment>
        <translation>C.UTF-8</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link, not a folder</source>
        <translation>%1 is a symbolic link, not a folder</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 is not a folder</translation>
    </message>
    <message>
        <source>%1 belongs to another user</source>
        <translation>%1 belongs to another user</translation>
    </message>
    <message>
        <source>%1 is open to other users</source>
        <translation>%1 is open to other users</translation>
    </message>
    <message>
        <source>%1: the socket&apos;s name does not fit in it</source>
        <translation>%1: the socket&apos;s name does not fit in it</translation>
    </message>
    <message>
        <source>it does not exist</source>
        <translation>it does not exist</translation>
    </message>
    <message>
        <source>it is not a file</source>
        <translation>it is not a file</translation>
    </message>
    <message>
        <source>it is not a recording (its name does not end in &quot;.raw&quot; and it does not begin as one)</source>
        <translation>it is not a recording (its name does not end in &quot;.raw&quot; and it does not begin as one)</translation>
    </message>
    <message>
        <source>The file %1 named on the command line is not opened: %2.</source>
        <translation>The file %1 named on the command line is not opened: %2.</translation>
    </message>
</context>
<context>
    <name>VideoWidget</name>
    <message>
        <source>Option 1</source>
        <translation>Option 1</translation>
    </message>
    <message>
        <source>Option 2</source>
        <translation>Option 2</translation>
    </message>
    <message>
        <source>You need to rotate the Sorbel module like the videos 
showing above during the next calibration step.</source>
        <translation>You need to rotate the Sorbel module like the videos 
showing above during the next calibration step.</translation>
    </message>
</context>
<context>
    <name>WelcomeDialog</name>
    <message>
        <source>Welcome</source>
        <translation>Welcome</translation>
    </message>
    <message>
        <source>Open the file</source>
        <translation>Open the file</translation>
    </message>
    <message>
        <source>Recent files</source>
        <translation>Recent files</translation>
    </message>
    <message>
        <source>Don&apos;t show this again</source>
        <translation>Don&apos;t show this again</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>WizardPageManager</name>
    <message>
        <source>Import File</source>
        <translation>Import File</translation>
    </message>
    <message>
        <source>Next File</source>
        <translation>Next File</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Please Select Import File!</source>
        <translation>Please Select Import File!</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>The file name is invalid!</source>
        <translation>The file name is invalid!</translation>
    </message>
    <message>
        <source>The file %1.raw already exists in %2. Overwrite it?</source>
        <translation>The file %1.raw already exists in %2. Overwrite it?</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>No complete recording was found in the chosen folder.</source>
        <translation>No complete recording was found in the chosen folder.</translation>
    </message>
    <message>
        <source>No body-size profile is chosen. Add one in Vexo Sorbel&apos;s Body Size Manager (Window &gt; Panels &gt; Body Size Manager) and start the import again.</source>
        <translation>No body-size profile is chosen. Add one in Vexo Sorbel&apos;s Body Size Manager (Window &gt; Panels &gt; Body Size Manager) and start the import again.</translation>
    </message>
    <message>
        <source>%1 bytes of the capture hold no whole frame (noise or damage) and were left out.</source>
        <translation>%1 bytes of the capture hold no whole frame (noise or damage) and were left out.</translation>
    </message>
    <message>
        <source>Done: %1 was imported as %2.</source>
        <translation>Done: %1 was imported as %2.</translation>
    </message>
    <message>
        <source>Done: %1 was imported uncalibrated as %2.</source>
        <translation>Done: %1 was imported uncalibrated as %2.</translation>
    </message>
    <message>
        <source>Stopped: %1 was not imported; nothing was written.</source>
        <translation>Stopped: %1 was not imported; nothing was written.</translation>
    </message>
    <message>
        <source>No calibration pose is left, so the take will be imported uncalibrated. Import it uncalibrated?</source>
        <translation>No calibration pose is left, so the take will be imported uncalibrated. Import it uncalibrated?</translation>
    </message>
    <message>
        <source>Import the take calibrated without the refused poses?</source>
        <translation>Import the take calibrated without the refused poses?</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Calibration</translation>
    </message>
</context>
<context>
    <name>WorkDirWidget</name>
    <message>
        <source>Working Directory Tool Bar</source>
        <translation>Working Directory Tool Bar</translation>
    </message>
    <message>
        <source>Open File...</source>
        <translation>Open File...</translation>
    </message>
    <message>
        <source>Open Folder...</source>
        <translation>Open Folder...</translation>
    </message>
    <message>
        <source>Open Raw File Property Dialog...</source>
        <translation>Open Raw File Property Dialog...</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Open containing folder...</source>
        <translation>Open containing folder...</translation>
    </message>
    <message>
        <source>File name is not allowed to NULL</source>
        <translation>File name is not allowed to NULL</translation>
    </message>
    <message>
        <source>%1 already exists.</source>
        <translation>%1 already exists.</translation>
    </message>
    <message>
        <source>%1 could not be renamed.</source>
        <translation>%1 could not be renamed.</translation>
    </message>
    <message>
        <source>Delete file</source>
        <translation>Delete file</translation>
    </message>
    <message>
        <source>These files could not be removed:
%1</source>
        <translation>These files could not be removed:
%1</translation>
    </message>
    <message>
        <source>No file manager could open the folder &quot;%1&quot;.</source>
        <translation>No file manager could open the folder &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>the recording &quot;%1&quot;</source>
        <translation>the recording &quot;%1&quot;</translation>
    </message>
    <message>
        <source>the file &quot;%1&quot;</source>
        <translation>the file &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Move %1 to the trash?</source>
        <translation>Move %1 to the trash?</translation>
    </message>
    <message>
        <source>Remove %1 forever? It cannot be restored.</source>
        <translation>Remove %1 forever? It cannot be restored.</translation>
    </message>
    <message>
        <source>These files could not be moved to the trash and were left in place:
%1</source>
        <translation>These files could not be moved to the trash and were left in place:
%1</translation>
    </message>
</context>
<context>
    <name>YTAboutDialog</name>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Vexo Sorbel Version:</source>
        <translation>Vexo Sorbel Version:</translation>
    </message>
    <message>
        <source>Calculation Engine Version:</source>
        <translation>Calculation Engine Version:</translation>
    </message>
</context>
<context>
    <name>YTActorAlignmentWidget</name>
    <message>
        <source>Model alignment</source>
        <translation>Model alignment</translation>
    </message>
    <message>
        <source>CCW</source>
        <translation>CCW</translation>
    </message>
    <message>
        <source>CW</source>
        <translation>CW</translation>
    </message>
    <message>
        <source>Yaw:</source>
        <translation>Yaw:</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Front</source>
        <translation>Front</translation>
    </message>
    <message>
        <source>Pitch:</source>
        <translation>Pitch:</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>Roll:</source>
        <translation>Roll:</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>YTBoneMapGeneratorDlg</name>
    <message>
        <source>Join Name</source>
        <translation>Join Name</translation>
    </message>
    <message>
        <source>Join Tag</source>
        <translation>Join Tag</translation>
    </message>
    <message>
        <source>Sensor ID</source>
        <translation>Sensor ID</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>XML files (*.xml)</source>
        <translation>XML files (*.xml)</translation>
    </message>
    <message>
        <source>%1 cannot be read as a bone map: it is missing, damaged or too large.</source>
        <translation>%1 cannot be read as a bone map: it is missing, damaged or too large.</translation>
    </message>
    <message>
        <source>Invalid sensor ID for joint %1.</source>
        <translation>Invalid sensor ID for joint %1.</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Save File</translation>
    </message>
    <message>
        <source>The bone map cannot be written to %1.</source>
        <translation>The bone map cannot be written to %1.</translation>
    </message>
</context>
<context>
    <name>YTDVmodule</name>
    <message>
        <source>Data Visualizer</source>
        <translation>Data Visualizer</translation>
    </message>
</context>
<context>
    <name>YTDataVlCanvasWidget</name>
    <message>
        <source>Scale Window</source>
        <translation>Scale Window</translation>
    </message>
</context>
<context>
    <name>YTDataVlConfigWidget</name>
    <message>
        <source>Displacement:cm
Angle:degree</source>
        <translation>Displacement:cm
Angle:degree</translation>
    </message>
    <message>
        <source>Displacement:        cm
Angle:               degree</source>
        <translation>Displacement:        cm
Angle:               degree</translation>
    </message>
    <message>
        <source>Displacement:      m
Velocity:          m/s
Acceleration:      g
Gyro:              rad/s</source>
        <translation>Displacement:      m
Velocity:          m/s
Acceleration:      g
Gyro:              rad/s</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Plotting properties</source>
        <translation>Plotting properties</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Curve Mode</source>
        <translation>Curve Mode</translation>
    </message>
    <message>
        <source>Data Type</source>
        <translation>Data Type</translation>
    </message>
    <message>
        <source>Adaptive Mode</source>
        <translation>Adaptive Mode</translation>
    </message>
    <message>
        <source>Fixed Mode</source>
        <translation>Fixed Mode</translation>
    </message>
    <message>
        <source>Calculation</source>
        <translation>Calculation</translation>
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
        <translation>@Displacement</translation>
    </message>
    <message>
        <source>@Angle</source>
        <translation>@Angle</translation>
    </message>
    <message>
        <source>@Velocity</source>
        <translation>@Velocity</translation>
    </message>
    <message>
        <source>@Quat</source>
        <translation>@Quat</translation>
    </message>
    <message>
        <source>@Acceleration</source>
        <translation>@Acceleration</translation>
    </message>
    <message>
        <source>@Gyro</source>
        <translation>@Gyro</translation>
    </message>
    <message>
        <source>PlotTitle</source>
        <translation>PlotTitle</translation>
    </message>
</context>
<context>
    <name>YTExportDlg</name>
    <message>
        <source>Export Settings</source>
        <translation>Export Settings</translation>
    </message>
    <message>
        <source>Frame:</source>
        <translation>Frame:</translation>
    </message>
    <message>
        <source>Directory:</source>
        <translation>Directory:</translation>
    </message>
    <message>
        <source>File Name:</source>
        <translation>File Name:</translation>
    </message>
    <message>
        <source>File Type:</source>
        <translation>File Type:</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>YTGuiManager</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Don&apos;t show this again.</source>
        <translation>Don&apos;t show this again.</translation>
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
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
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
        <translation>Refresh</translation>
    </message>
    <message>
        <source> Apply </source>
        <translation> Apply </translation>
    </message>
</context>
<context>
    <name>YTKovaCandidateSensorMapDlg</name>
    <message>
        <source>   OK   </source>
        <translation>   OK   </translation>
    </message>
</context>
<context>
    <name>YTLayoutManager</name>
    <message>
        <source>Invalid</source>
        <translation>Invalid</translation>
    </message>
</context>
<context>
    <name>YTMotionCaptureForm</name>
    <message>
        <source>Recording stopped due to device disconnection.</source>
        <translation>Recording stopped due to device disconnection.</translation>
    </message>
    <message>
        <source>&amp;Motion Capture Toolbar</source>
        <translation>&amp;Motion Capture Toolbar</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Calibrate</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>Zero out error</source>
        <translation>Zero out error</translation>
    </message>
    <message>
        <source>Toggle on Shutter function</source>
        <translation>Toggle on Shutter function</translation>
    </message>
    <message>
        <source>No Device!</source>
        <translation>No Device!</translation>
    </message>
    <message>
        <source>There is no device connecting.</source>
        <translation>There is no device connecting.</translation>
    </message>
    <message>
        <source>Sleep</source>
        <translation>Sleep</translation>
    </message>
    <message>
        <source>Power off</source>
        <translation>Power off</translation>
    </message>
    <message>
        <source>There is no device detected.</source>
        <translation>There is no device detected.</translation>
    </message>
    <message>
        <source>Reconnecting</source>
        <translation>Reconnecting</translation>
    </message>
    <message>
        <source>Recording can not start, because actor %1 is not in a supported combination mode.</source>
        <translation>Recording can not start, because actor %1 is not in a supported combination mode.</translation>
    </message>
    <message>
        <source>A recording file name must end in &quot;.raw&quot;.</source>
        <translation>A recording file name must end in &quot;.raw&quot;.</translation>
    </message>
    <message>
        <source>Some parameters will be locked during recording, are you ready to record?</source>
        <translation>Some parameters will be locked during recording, are you ready to record?</translation>
    </message>
    <message>
        <source>The recording could not start: %1</source>
        <translation>The recording could not start: %1</translation>
    </message>
    <message>
        <source>No data can record.</source>
        <translation>No data can record.</translation>
    </message>
    <message>
        <source>Hub %1 streams again.</source>
        <translation>Hub %1 streams again.</translation>
    </message>
    <message>
        <source>Hub %1 disconnected.</source>
        <translation>Hub %1 disconnected.</translation>
    </message>
    <message>
        <source>Recording %1 for %2</source>
        <translation>Recording %1 for %2</translation>
    </message>
    <message>
        <source>Hub %1 lost: no motion for 3 seconds.</source>
        <translation>Hub %1 lost: no motion for 3 seconds.</translation>
    </message>
    <message>
        <source>Hub %1 sends %2 samples per second per sensor, but announced %3.</source>
        <translation>Hub %1 sends %2 samples per second per sensor, but announced %3.</translation>
    </message>
    <message>
        <source>The parameter file %1 of the recording could not be written.</source>
        <translation>The parameter file %1 of the recording could not be written.</translation>
    </message>
    <message>
        <source>The parameter file of the recording could not be moved to %1. It is kept at %2.</source>
        <translation>The parameter file of the recording could not be moved to %1. It is kept at %2.</translation>
    </message>
    <message>
        <source>Zeroing could not be sent to the hub. Try again.</source>
        <translation>Zeroing could not be sent to the hub. Try again.</translation>
    </message>
    <message>
        <source>Reconnecting could not be sent to the hub. Try again.</source>
        <translation>Reconnecting could not be sent to the hub. Try again.</translation>
    </message>
    <message>
        <source>The recording stopped at %1 because its file could not be written: %2. The first %3 s of the take (%4 frames, %5 bytes) are kept in %6.</source>
        <translation>The recording stopped at %1 because its file could not be written: %2. The first %3 s of the take (%4 frames, %5 bytes) are kept in %6.</translation>
    </message>
    <message>
        <source>The recording stopped at %1 because its file could not be written: %2. What was written (%3 bytes) could not be closed as a take; it is kept in %4 and opens only as far as it is whole.</source>
        <translation>The recording stopped at %1 because its file could not be written: %2. What was written (%3 bytes) could not be closed as a take; it is kept in %4 and opens only as far as it is whole.</translation>
    </message>
    <message>
        <source>The recording could not be moved to %1 (%2). It is kept at %3.</source>
        <translation>The recording could not be moved to %1 (%2). It is kept at %3.</translation>
    </message>
    <message>
        <source>The recording's file was removed while recording, and what it held could not be saved to %1 (%2). Nothing of the take was kept.</source>
        <translation>The recording's file was removed while recording, and what it held could not be saved to %1 (%2). Nothing of the take was kept.</translation>
    </message>
    <message>
        <source>The file of the take being recorded was removed from %1. The take goes on; what it records is saved to %2 when it stops.</source>
        <translation>The file of the take being recorded was removed from %1. The take goes on; what it records is saved to %2 when it stops.</translation>
    </message>
</context>
<context>
    <name>YTParametersWidget</name>
    <message>
        <source>Joint &amp;&amp; Step</source>
        <translation>Joint &amp;&amp; Step</translation>
    </message>
    <message>
        <source>Joint stiffness:</source>
        <translation>Joint stiffness:</translation>
    </message>
    <message>
        <source>Step stiffness:</source>
        <translation>Step stiffness:</translation>
    </message>
    <message>
        <source>Step constraint:</source>
        <translation>Step constraint:</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>Anti - Mag:</source>
        <translation>Anti - Mag:</translation>
    </message>
    <message>
        <source>Ground constraint(bate):</source>
        <translation>Ground constraint(bate):</translation>
    </message>
    <message>
        <source>Ground height:</source>
        <translation>Ground height:</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>Foot lock:</source>
        <translation>Foot lock:</translation>
    </message>
    <message>
        <source>Contact points:</source>
        <translation>Contact points:</translation>
    </message>
    <message>
        <source>Feet</source>
        <translation>Feet</translation>
    </message>
    <message>
        <source>Hands</source>
        <translation>Hands</translation>
    </message>
    <message>
        <source>Hip</source>
        <translation>Hip</translation>
    </message>
    <message>
        <source>Hip height:</source>
        <translation>Hip height:</translation>
    </message>
    <message>
        <source>CoM acc threshold:</source>
        <translation>CoM acc threshold:</translation>
    </message>
    <message>
        <source>g</source>
        <translation>g</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>On-feet</source>
        <translation>On-feet</translation>
    </message>
    <message>
        <source>On-entire</source>
        <translation>On-entire</translation>
    </message>
</context>
<context>
    <name>YTPlayControllerPanel</name>
    <message>
        <source>First Frame</source>
        <translation>First Frame</translation>
    </message>
    <message>
        <source>Previous Frame</source>
        <translation>Previous Frame</translation>
    </message>
    <message>
        <source>Play Back</source>
        <translation>Play Back</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Next Frame</source>
        <translation>Next Frame</translation>
    </message>
    <message>
        <source>End Frame</source>
        <translation>End Frame</translation>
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
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>First frame</source>
        <translation>First frame</translation>
    </message>
</context>
<context>
    <name>YTRawFileInfoDlg</name>
    <message>
        <source>Head(cm):---------------%1</source>
        <translation>Head(cm):---------------%1</translation>
    </message>
    <message>
        <source>Neck(cm):---------------%1</source>
        <translation>Neck(cm):---------------%1</translation>
    </message>
    <message>
        <source>Body(cm):---------------%1</source>
        <translation>Body(cm):---------------%1</translation>
    </message>
    <message>
        <source>ShoulderWidth(cm):------%1</source>
        <translation>ShoulderWidth(cm):------%1</translation>
    </message>
    <message>
        <source>UpperArm(cm):-----------%1</source>
        <translation>UpperArm(cm):-----------%1</translation>
    </message>
    <message>
        <source>ForeArm(cm):------------%1</source>
        <translation>ForeArm(cm):------------%1</translation>
    </message>
    <message>
        <source>Palm(cm):---------------%1</source>
        <translation>Palm(cm):---------------%1</translation>
    </message>
    <message>
        <source>HipWidth(cm):-----------%1</source>
        <translation>HipWidth(cm):-----------%1</translation>
    </message>
    <message>
        <source>UpperLeg(cm):-----------%1</source>
        <translation>UpperLeg(cm):-----------%1</translation>
    </message>
    <message>
        <source>LowerLeg(cm):-----------%1</source>
        <translation>LowerLeg(cm):-----------%1</translation>
    </message>
    <message>
        <source>HeelHeight(cm):---------%1</source>
        <translation>HeelHeight(cm):---------%1</translation>
    </message>
    <message>
        <source>FootLength(cm):---------%1</source>
        <translation>FootLength(cm):---------%1</translation>
    </message>
    <message>
        <source>Raw File Property</source>
        <translation>Raw File Property</translation>
    </message>
    <message>
        <source>Browser...</source>
        <translation>Browser...</translation>
    </message>
    <message>
        <source>File Explore</source>
        <translation>File Explore</translation>
    </message>
    <message>
        <source>ArmOnly</source>
        <translation>ArmOnly</translation>
    </message>
    <message>
        <source>UpperBody</source>
        <translation>UpperBody</translation>
    </message>
    <message>
        <source>FullBody</source>
        <translation>FullBody</translation>
    </message>
    <message>
        <source>LowerBody</source>
        <translation>LowerBody</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>SensorCombinationModes:%1</source>
        <translation>SensorCombinationModes:%1</translation>
    </message>
    <message>
        <source>FrontDirection :x=%1 y=%2 z=%3
-------------------------------</source>
        <translation>FrontDirection :x=%1 y=%2 z=%3
-------------------------------</translation>
    </message>
</context>
<context>
    <name>YTRecentRecorder</name>
    <message>
        <source>This Directory does not exist.</source>
        <translation>This Directory does not exist.</translation>
    </message>
</context>
<context>
    <name>YTRecordSettingDialog</name>
    <message>
        <source>Record Settings</source>
        <translation>Record Settings</translation>
    </message>
    <message>
        <source>File Folder</source>
        <translation>File Folder</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>File Name</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Please input a valid file name.</source>
        <translation>Please input a valid file name.</translation>
    </message>
    <message>
        <source>Invalid file folder</source>
        <translation>Invalid file folder</translation>
    </message>
    <message>
        <source>Invalid file name</source>
        <translation>Invalid file name</translation>
    </message>
    <message>
        <source>%1.raw already exists.</source>
        <translation>%1.raw already exists.</translation>
    </message>
    <message>
        <source>Select file folder</source>
        <translation>Select file folder</translation>
    </message>
</context>
<context>
    <name>YTSettingsDlg</name>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>YTShortCutManager</name>
    <message>
        <source>Play forward</source>
        <translation>Play forward</translation>
    </message>
    <message>
        <source>Play backward</source>
        <translation>Play backward</translation>
    </message>
    <message>
        <source>Step forward</source>
        <translation>Step forward</translation>
    </message>
    <message>
        <source>Step backward</source>
        <translation>Step backward</translation>
    </message>
    <message>
        <source>First frame</source>
        <translation>First frame</translation>
    </message>
    <message>
        <source>Last frame</source>
        <translation>Last frame</translation>
    </message>
    <message>
        <source>Loop toggle</source>
        <translation>Loop toggle</translation>
    </message>
    <message>
        <source>Left foot contact/uncontact</source>
        <translation>Left foot contact/uncontact</translation>
    </message>
    <message>
        <source>Right foot contact/uncontact</source>
        <translation>Right foot contact/uncontact</translation>
    </message>
    <message>
        <source>Hip contact/uncontact</source>
        <translation>Hip contact/uncontact</translation>
    </message>
    <message>
        <source>Left hand contact/uncontact</source>
        <translation>Left hand contact/uncontact</translation>
    </message>
    <message>
        <source>Right hand contact/uncontact</source>
        <translation>Right hand contact/uncontact</translation>
    </message>
    <message>
        <source>Left foot default</source>
        <translation>Left foot default</translation>
    </message>
    <message>
        <source>Right foot default</source>
        <translation>Right foot default</translation>
    </message>
    <message>
        <source>Hip default</source>
        <translation>Hip default</translation>
    </message>
    <message>
        <source>Left hand default</source>
        <translation>Left hand default</translation>
    </message>
    <message>
        <source>Right hand default</source>
        <translation>Right hand default</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Power off</source>
        <translation>Power off</translation>
    </message>
    <message>
        <source>Calibration wizard</source>
        <translation>Calibration wizard</translation>
    </message>
    <message>
        <source>Zero out</source>
        <translation>Zero out</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Full Screen</translation>
    </message>
</context>
<context>
    <name>YTSmoothFactorWidget</name>
    <message>
        <source>Smooth factor settings</source>
        <translation>Smooth factor settings</translation>
    </message>
    <message>
        <source>Displacement</source>
        <translation>Displacement</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Rotation</translation>
    </message>
    <message>
        <source>Hip</source>
        <translation>Hip</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>Feet</source>
        <translation>Feet</translation>
    </message>
    <message>
        <source>Others</source>
        <translation>Others</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Lost data fit</source>
        <translation>Lost data fit</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Range(1--50)</source>
        <translation>Range(1--50)</translation>
    </message>
    <message>
        <source>Error, Value is invalid!</source>
        <translation>Error, Value is invalid!</translation>
    </message>
</context>
<context>
    <name>YTStatusBar</name>
    <message>
        <source>Ready</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>Warning: </source>
        <translation>Warning: </translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>Error: </translation>
    </message>
</context>
<context>
    <name>YTStatusIndicator</name>
    <message>
        <source>Can not open this file.</source>
        <translation>Can not open this file.</translation>
    </message>
    <message>
        <source>The file of this recording changed on disk while it was open; only the frames read before the change can be played. Open the file again to read it as it is now.</source>
        <translation>The file of this recording changed on disk while it was open; only the frames read before the change can be played. Open the file again to read it as it is now.</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Calculating from %1 to %2 ...</source>
        <translation>Calculating from %1 to %2 ...</translation>
    </message>
    <message>
        <source>Calculation finished</source>
        <translation>Calculation finished</translation>
    </message>
</context>
<context>
    <name>YTsensorMap</name>
    <message>
        <source>Sensor Map</source>
        <translation>Sensor Map</translation>
    </message>
</context>
<context>
    <name>candidatewizard</name>
    <message>
        <source>Wizard</source>
        <translation>Wizard</translation>
    </message>
    <message>
        <source>Manual input</source>
        <translation>Manual input</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>Link your computer with the WiFi router.
Using a network cable for computer/router connection is suggested.
It&apos;s also suggested to use a dedicated WiFi router with
Vexo Sorbel.</source>
        <translation>Link your computer with the WiFi router.
Using a network cable for computer/router connection is suggested.
It&apos;s also suggested to use a dedicated WiFi router with
Vexo Sorbel.</translation>
    </message>
    <message>
        <source>There&apos;s no available net address!</source>
        <translation>There&apos;s no available net address!</translation>
    </message>
    <message>
        <source>Invalid net address! Please go to the settings and make sure the net address is correct.</source>
        <translation>Invalid net address! Please go to the settings and make sure the net address is correct.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>dataservermodule</name>
    <message>
        <source>Data server: port %1 could not be opened.</source>
        <translation>Data server: port %1 could not be opened.</translation>
    </message>
    <message>
        <source>Data Server</source>
        <translation>Data Server</translation>
    </message>
    <message>
        <source>The data server is not running; choose another port or close the program that holds it.</source>
        <translation>The data server is not running; choose another port or close the program that holds it.</translation>
    </message>
</context>
<context>
    <name>otherssidlg</name>
    <message>
        <source>Manual input</source>
        <translation>Manual input</translation>
    </message>
    <message>
        <source>SSID:</source>
        <translation>SSID:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Display password</source>
        <translation>Display password</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Please input SSID name</source>
        <translation>Please input SSID name</translation>
    </message>
</context>
<context>
    <name>settingsAdvanced</name>
    <message>
        <source>Contact Optimization Level</source>
        <translation>Contact Optimization Level</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Level</translation>
    </message>
    <message>
        <source> More Finger DoFs </source>
        <translation> More Finger DoFs </translation>
    </message>
    <message>
        <source>Gyro Mode:</source>
        <translation>Gyro Mode:</translation>
    </message>
</context>
<context>
    <name>settingshortcut</name>
    <message>
        <source>Set default</source>
        <translation>Set default</translation>
    </message>
    <message>
        <source>Shortcuts</source>
        <translation>Shortcuts</translation>
    </message>
    <message>
        <source>Shortcut conflict!</source>
        <translation>Shortcut conflict!</translation>
    </message>
</context>
<context>
    <name>xmlguard</name>
    <message>
        <source>larger than %1 bytes</source>
        <translation>larger than %1 bytes</translation>
    </message>
    <message>
        <source>nested deeper than %1 levels</source>
        <translation>nested deeper than %1 levels</translation>
    </message>
    <message>
        <source>holds a document type declaration</source>
        <translation>holds a document type declaration</translation>
    </message>
    <message>
        <source>an element holds more than %1 attributes</source>
        <translation>an element holds more than %1 attributes</translation>
    </message>
    <message>
        <source>not in UTF-8 or UTF-16</source>
        <translation>not in UTF-8 or UTF-16</translation>
    </message>
    <message>
        <source>declares the encoding %1; only UTF-8 and UTF-16 are read</source>
        <translation>declares the encoding %1; only UTF-8 and UTF-16 are read</translation>
    </message>
    <message>
        <source>a start tag is longer than %1 bytes</source>
        <translation>a start tag is longer than %1 bytes</translation>
    </message>
</context>
<context>
    <name>ytCandidateActorList</name>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>Net address changed!</source>
        <translation>Net address changed!</translation>
    </message>
    <message>
        <source>We can&apos;t support an SSID containing &apos;:&apos; or control characters.</source>
        <translation>We can&apos;t support an SSID containing &apos;:&apos; or control characters.</translation>
    </message>
    <message>
        <source>We can&apos;t support such a long SSID.Make it less than 32 characters.</source>
        <translation>We can&apos;t support such a long SSID.Make it less than 32 characters.</translation>
    </message>
    <message>
        <source>We can&apos;t support a PassWord containing control characters.</source>
        <translation>We can&apos;t support a PassWord containing control characters.</translation>
    </message>
    <message>
        <source>We can&apos;t support such a long PassWord.Make it less than 30 characters.</source>
        <translation>We can&apos;t support such a long PassWord.Make it less than 30 characters.</translation>
    </message>
    <message>
        <source>Refresh SSID</source>
        <translation>Refresh SSID</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>There&apos;s no available net address!</source>
        <translation>There&apos;s no available net address!</translation>
    </message>
    <message>
        <source>Setup Error.</source>
        <translation>Setup Error.</translation>
    </message>
    <message>
        <source>The scan for routers failed. Do you want to retry?</source>
        <translation>The scan for routers failed. Do you want to retry?</translation>
    </message>
    <message>
        <source>A new net address is configured!</source>
        <translation>A new net address is configured!</translation>
    </message>
    <message>
        <source>No network address: network hubs are found once this computer has one.</source>
        <translation>No network address: network hubs are found once this computer has one.</translation>
    </message>
</context>
</TS>
