// The decision table walked through the wizard: every main step and every sub-flow step,
// their diagnoses and their Back roads, as the user meets them. The expectations are typed
// out by hand, not taken from the code.
#include <QLabel>
#include <QMovie>
#include <QPushButton>

#include "ts_env.h"

namespace decisionstest {

// Separator lines of the log, compared byte for byte. A click that leads on writes one before the
// text of the new question, so Yes on the first question gives this line followed by Q15.
const char* const Y = "---------------YES---------------";
const char* const N = "---------------NO---------------";
// One dash longer on each side than N. The hub's main questions write this form when No leads on,
// while the sensors' questions and the sub-flow steps write N, so the two cannot be exchanged.
const char* const N16 = "----------------NO----------------";
// Back writes this line once or twice. In the walks it comes once when leaving Q5, Q15 or Q8 in
// the main steps, and twice when leaving a later main question or a sub-flow step.
const char* const B = "---------------BACK---------------";

// The number in a name is the number of the main step, not its place in the order: the hub's
// questions come as 7, 5, 6, and the sensors' start at 15 and go on with 8 to 14.
const char* const Q7 = "Is Hub working (breathing status)?";
// Yes enters sub-flow 1 and No goes on to Q6. There Yes enters sub-flow 2, while No leaves nothing
// more to ask and reports an unknown hub error.
const char* const Q5 = "Is Hub LED light off?";
const char* const Q6 = "Is Hub fast flashing (5Hz) continuously for more than 1 minute?";
// Reached by Yes on Q7. Yes here gives the normal-status warning and stays on the question; No
// starts the search through Q8 to Q14.
const char* const Q15 = "Are all sorbel sensors' lights in breathing mode?";
// From here to Q13 a Yes enters a sub-flow and a No moves to the next question. Q8 leads to
// sub-flow 3, Q9 to 4, Q10 to 5, Q11 to 6, Q12 to 7 and Q13 to 8.
const char* const Q8 = "Are all sorbel sensors light off?";
const char* const Q9 = "Are the light off sorbel sensors located in neighboring sockets?";
const char* const Q10 = "Are the light off sorbel sensors located in scattered sockets?";
const char* const Q11 = "Are all sorbel sensors flashing slowly?";
const char* const Q12 = "Are sorbel sensors in slow flashing mode located in neighboring sockets?";
const char* const Q13 = "Are sorbel sensors in slow flashing mode located in scattered sockets?";
// The last question has no sub-flow. Both answers end in a report, Yes naming the sensor with the
// constant light and No an unknown sensor error, and the question stays on the screen.
const char* const Q14 = "Is there any sorbel sensor with light constantly on?";
// Shared by steps 3:15, 4:19 and 5:17. Step 3:16 looks the same but has two spaces after "where",
// so its rows spell the text out; using this constant there would make those walks fail.
const char* const SWITCH = "Switch the light off sorbel sensor to another socket where sorbel sensor works. Does the "
                           "sensor's light turn to breathing mode?";
// Used by steps 3:12 and 6:24. The space at the end is part of the text shown and logged, and the
// comparison is exact, so it must stay.
const char* const ADD =
    "Connect another socket to current socket, then replug Hub's USB cable, and check if the sorbel "
    "sensor turns to breathing mode. Repeat this action until a problematic socket is found. Is the "
    "problematic socket located? ";
// The text of steps 7:31 and 8:29 when they are entered from the main question. Coming back to
// them from the next step shows a shorter wording, which ends in "breathing mode" for 7:31 and
// "breathing status" for 8:29, so those rows spell it out.
const char* const SLOW = "Switch the slow flashing sensor to another socket in which the sorbel sensor works properly. "
                         "Does the problematic sensor turn to breathing mode?";
const char* const HUB = "Hub has problem. Please send report file to us.";
// Like the other texts used in kToldElsewhere it stands without the "R:" tag, which walkAndCheck()
// puts in front when it takes a text from that list.
const char* const CLOSER = "The socket closer to the Hub has problem. Please send the report file to us.";
const char* const THIS = "This socket has problem. Please send the report file to us.";
const char* const LOFF = "The sensor with light off has problem. Please send the report file to us.";
// Told on Yes at steps 6:27 and 6:28, where the sensor recovers in another socket, and also on Yes
// at 8:30. Step 7:32 asks almost the same as 8:30, but its Yes blames the socket closer to the
// hub.
const char* const SLOWSOCK =
    "The socket which has the sensors flashing in slow mode has problem. Please send report file "
    "to us.";
// Told on No at steps 6:27 and 6:28: the sensor keeps flashing slowly in another socket, so the
// problem moves with the sensor.
const char* const SLOWSENS = "The sorbel sensor in slow flashing mode has problem. Please send the report file to us.";

// After the clicks of `path` (Y, N, B) from the first question: the page ('H' hub, 'S'
// sensors), its question, background and LED ("m:" movie, "p:" picture, "" hidden), the
// log lines the last click wrote, the history ("subflow:step", "d" for a diagnosis) and
// what the last click told the user ("R:" report form, "W:" warning box, "" nothing).
struct Walk {
    // One letter per click, played on a fresh wizard. Back is a click like the others, so YNNYBY
    // enters sub-flow 4, leaves it and enters it again. The empty path checks the first question
    // itself. A row that leaves its text to kToldElsewhere must have the same path there.
    const char* path;
    // This page must be visible and the other one not. Yes on Q7 moves to the sensors' page, and
    // Back from Q15 returns to the hub's, as in the walk YB.
    char page;
    // Null skips the check of the text. It is used where an earlier row already ends on the same
    // step, or where the log list holds the question anyway. A diagnosis leaves the question
    // standing, so NYY and NYN expect the same text as NY.
    const char* question;
    // A picture's name in TroubleShootObj. It depends on the road and not only on the step: 3:13
    // shows ExchangeSorbelPosition when reached by No from 3:11, but ChangeNewUSBCable when
    // reached by Back from 3:16, and its question differs too. One expectation per step would
    // therefore not do.
    const char* background;
    // The tag takes two characters and is cut off before the lookup, so "m:HubBreath" asks for the
    // movie HubBreath. The name can differ from the background's: Q12 plays PartSlowFlash on
    // PartSlowBackground. The sub-flow steps expect the LED hidden.
    const char* led;
    // Lines in the order they are written: the answer, then the question it leads to. A diagnosis
    // in a sub-flow writes the answer alone, as in NYY. No on Q6 and No on Q14 write nothing at
    // all, and the empty list checks just that.
    std::vector<const char*> log;
    // Main steps leave no entries, so the field is empty for them. The sub-flow stands in front
    // because step numbers recur: main step 8 is not step 8 of sub-flow 2. A diagnosis adds a
    // second entry for its step, and one Back removes both: NNYNNN ends in "2:8 2:9 2:10 2:10d",
    // and Back leaves "2:8 2:9".
    const char* history;
    // An empty text and a null differ. Empty demands that the last click told nothing; null makes
    // walkAndCheck() look for a report text in kToldElsewhere. A click may open the report form or
    // show a warning, but not both.
    const char* told;
};

// clang-format off
const Walk kWalks[] = {
    // Main steps.
    {"", 'H', Q7, "HubBreath", "m:HubBreath", {}, "", ""},
    {"N", 'H', Q5, "HubOffBackground", "p:HubLightOff", {N16, Q5}, "", ""},
    {"NN", 'H', Q6, "HubFastFlash", "m:HubFastFlash", {N16, Q6}, "", ""},
    {"NNN", 'H', Q6, "HubFastFlash", "m:HubFastFlash", {}, "", "R:Unknown Hub error. Please send report file to us."},
    {"NB", 'H', Q7, "HubBreath", "m:HubBreath", {B, Q7}, "", ""},
    {"NNB", 'H', Q5, "HubOffBackground", "p:HubLightOff", {B, B, Q5}, "", ""},
    {"Y", 'S', Q15, "SorbelBreath", "m:SorbelBreath", {Y, Q15}, "", ""},
    {"YY", 'S', Q15, "SorbelBreath", "m:SorbelBreath", {Y}, "", "W:The device is in normal status."},
    {"YB", 'H', Q7, "HubBreath", "m:HubBreath", {B, Q7}, "", ""},
    {"YN", 'S', Q8, "AllSensorsLightOff", "", {N, Q8}, "", ""},
    {"YNB", 'S', Q15, "SorbelBreath", "m:SorbelBreath", {B, Q15}, "", ""},
    {"YNN", 'S', Q9, "PartSorbelsLightOff", "", {N, Q9}, "", ""},
    {"YNNB", 'S', Q8, "AllSensorsLightOff", "", {B, B, Q8}, "", ""},
    {"YNNN", 'S', Q10, "SensorRandomLightOff", "", {N, Q10}, "", ""},
    {"YNNNN", 'S', Q11, "AllSlowFlash", "m:AllSlowFlash", {N, Q11}, "", ""},
    {"YNNNNN", 'S', Q12, "PartSlowBackground", "m:PartSlowFlash", {N, Q12}, "", ""},
    {"YNNNNNN", 'S', Q13, "RandomSlowBackground", "m:RandomSlowFlash", {N, Q13}, "", ""},
    {"YNNNNNNN", 'S', Q14, "ConstLightBackground", "p:SorbelConstLight", {N, Q14}, "", ""},
    {"YNNNNNNNY", 'S', Q14, "ConstLightBackground", "p:SorbelConstLight", {Y}, "",
        "R:The sorbel sensor with light constantly on has problem. Please send report fileto us."},
    {"YNNNNNNNN", 'S', Q14, "ConstLightBackground", "p:SorbelConstLight", {}, "",
        "R:Unknown sorbel sensor error. Please send report file to us."},
    {"YNNNNNNNB", 'S', Q13, "RandomSlowBackground", "m:RandomSlowFlash", {B, B, Q13}, "", ""},
    // Sub-flow 1: the hub's LED is off.
    {"NY", 'H', "Connect to computer using another USB cable and check if Hub's LED light is on?", "ChangeNewUSBCable", "",
        {Y, "Connect to computer using another USB cable and check if Hub's LED light is on?"}, "1:6", ""},
    {"NYY", 'H', "Connect to computer using another USB cable and check if Hub's LED light is on?", "ChangeNewUSBCable", "",
        {Y}, "1:6 1:6d", "W:Please replace the original USB cable."},
    {"NYN", 'H', "Connect to computer using another USB cable and check if Hub's LED light is on?", "ChangeNewUSBCable", "",
        {N}, "1:6 1:6d", "R:Hub has problem. Please send report file to us."},
    {"NYNB", 'H', Q5, "HubOffBackground", "p:HubLightOff", {B, B, Q5}, "", ""},
    // Sub-flow 2: the hub flashes fast.
    {"NNY", 'H', "Is this the first time that the Hub is connected to Wifi?", "HubFirstTimeConnectWifi", "",
        {Y, "Is this the first time that the Hub is connected to Wifi?"}, "2:8", ""},
    {"NNYY", 'H', "Is this the first time that the Hub is connected to Wifi?", "HubFirstTimeConnectWifi", "", {Y}, "2:8 2:8d",
        "W:Please config Hub's Wifi SSID and Password."},
    {"NNYB", 'H', Q6, "HubFastFlash", "m:HubFastFlash", {B, B, Q6}, "", ""},
    {"NNYN", 'H', "Is your Wifi name(SSID) or Wifi password changed?", "WifiSSIDPassChanged", "",
        {N, "Is your Wifi name(SSID) or Wifi password changed?"}, "2:8 2:9", ""},
    {"NNYNY", 'H', "Is your Wifi name(SSID) or Wifi password changed?", "WifiSSIDPassChanged", "", {Y}, "2:8 2:9 2:9d",
        "W:Please reconfig Hub's Wifi SSID and Password."},
    {"NNYNB", 'H', "Is this the first time that the Hub is connected to Wifi?", "HubFirstTimeConnectWifi", "",
        {B, B, "Is this the first time that the Hub is connected to Wifi?"}, "2:8", ""},
    {"NNYNN", 'H', "Please restart Wifi router and replug Hub's USB cable, then setup Wifi connection, is Hub's LED still "
        "in fast flashing status over 1 minutes?", "RestartHubRouter", "", {N, "Please restart Wifi router and replug Hub's "
        "USB cable, then setup Wifi connection, is Hub's LED still in fast flashing status over 1 minutes?"}, "2:8 2:9 2:10", ""},
    {"NNYNNY", 'H', nullptr, "RestartHubRouter", "", {Y}, "2:8 2:9 2:10 2:10d", "R:Hub has problem. Please send report file to us."},
    {"NNYNNN", 'H', nullptr, "RestartHubRouter", "", {N}, "2:8 2:9 2:10 2:10d", "W:Please change router."},
    {"NNYNNNB", 'H', "Is your Wifi name(SSID) or Wifi password changed?", "WifiSSIDPassChanged", "",
        {B, B, "Is your Wifi name(SSID) or Wifi password changed?"}, "2:8 2:9", ""},
    // Sub-flow 3: every sensor is dark.
    {"YNY", 'S', "Connect any socket to Hub directly, then replug Hub's USB cable. Is sorbel sensor light on?",
        "ModuleDirectLinkHub", "", {Y, "Connect any socket to Hub directly, then replug Hub's USB cable. Is sorbel sensor "
        "light on?"}, "3:11", ""},
    {"YNYB", 'S', Q8, "AllSensorsLightOff", "", {B, B, Q8}, "", ""},
    {"YNYY", 'S', ADD, "AddInOnePiece", "", {Y, ADD}, "3:11 3:12", ""},
    {"YNYYN", 'S', ADD, "AddInOnePiece", "", {N}, "3:11 3:12 3:12d", "R:Incorrect operation. Please send report file to us."},
    {"YNYYNB", 'S', "Connect any socket to Hub directly, then replug Hub's USB cable. Is sorbel sensor light on?",
        "ModuleDirectLinkHub", "", {B, B, "Connect any socket to Hub directly, then replug Hub's USB cable. Is sorbel sensor "
        "light on?"}, "3:11", ""},
    {"YNYN", 'S', "Change to another Hub if possible, and/or USB cable and connect to computer again. Is the sensor light "
        "on?", "ExchangeSorbelPosition", "", {N, "Change to another Hub if possible, and/or USB cable and connect to "
        "computer again. Is the sensor light on?"}, "3:11 3:13", ""},
    {"YNYNY", 'S', nullptr, "ExchangeSorbelPosition", "", {Y}, "3:11 3:13 3:13d", "R:Hub has problem. Please send report file to us."},
    {"YNYNYN", 'S', "Switch the light off sorbel sensor to another socket where  sorbel sensor works. Does the sensor's "
        "light turn to breathing mode?", "ExchangeSorbelPosition", "", {N, "Switch the light off sorbel sensor to another "
        "socket where  sorbel sensor works. Does the sensor's light turn to breathing mode?"}, "3:11 3:13 3:16", ""},
    {"YNYNN", 'S', nullptr, "ExchangeSorbelPosition", "", {N, "Switch the light off sorbel sensor to another socket where  "
        "sorbel sensor works. Does the sensor's light turn to breathing mode?"}, "3:11 3:13 3:16", ""},
    {"YNYNNY", 'S', nullptr, "ExchangeSorbelPosition", "", {Y}, "3:11 3:13 3:16 3:16d",
        "R:The socket has problem. Please send report file to us."},
    {"YNYNNN", 'S', nullptr, "ExchangeSorbelPosition", "", {N}, "3:11 3:13 3:16 3:16d", "R:The sensor with light off has "
        "problem. Please send the report file to us."},
    {"YNYNNB", 'S', "Change to another Hub if possible, and/or USB cable, then replug Hub's USB cable. Is sorbel sensor "
        "light on?", "ChangeNewUSBCable", "", {B, B, "Change to another Hub if possible, and/or USB cable, then replug Hub's "
        "USB cable. Is sorbel sensor light on?"}, "3:11 3:13", ""},
    {"YNYNNBY", 'S', nullptr, "ChangeNewUSBCable", "", {Y}, "3:11 3:13 3:13d", "R:Hub has problem. Please send report file to us."},
    {"YNYYY", 'S', "Connect the light off sorbel sensor's socket to Hub directly by dual pogo pin cable. Is the sensor "
        "light on?", "ModuleDirectLinkHub", "", {Y, "Connect the light off sorbel sensor's socket to Hub directly by dual "
        "pogo pin cable. Is the sensor light on?"}, "3:11 3:12 3:14", ""},
    {"YNYYYY", 'S', nullptr, "ModuleDirectLinkHub", "", {Y}, "3:11 3:12 3:14 3:14d", "R:The socket closer to the Hub has "
        "problem. Please send the report file to us."},
    {"YNYYYB", 'S', ADD, "AddInOnePiece", "", {B, B, ADD}, "3:11 3:12", ""},
    {"YNYYYN", 'S', SWITCH, "ExchangeSorbelPosition", "", {N, SWITCH}, "3:11 3:12 3:14 3:15", ""},
    {"YNYYYNY", 'S', SWITCH, "ExchangeSorbelPosition", "", {Y}, "3:11 3:12 3:14 3:15 3:15d",
        "R:The socket has problem. Please send report file to us."},
    {"YNYYYNN", 'S', SWITCH, "ExchangeSorbelPosition", "", {N}, "3:11 3:12 3:14 3:15 3:15d", "R:The sensor with light off "
        "has problem. Please send the report file to us."},
    {"YNYYYNB", 'S', "Connect the light off sorbel sensor's socket to Hub directly by dual pogo pin cable. Is the sensor "
        "light on?", "ModuleDirectLinkHub", "", {B, B, "Connect the light off sorbel sensor's socket to Hub directly by dual "
        "pogo pin cable. Is the sensor light on?"}, "3:11 3:12 3:14", ""},
    // Sub-flow 4: dark sensors in neighbouring sockets.
    {"YNNY", 'S', SWITCH, "ExchangeSorbelPosition", "", {Y, SWITCH}, "4:19", ""},
    {"YNNYN", 'S', SWITCH, "ExchangeSorbelPosition", "", {N}, "4:19 4:19d", "R:The sensor with light off has problem. "
        "Please send the report file to us."},
    {"YNNYB", 'S', Q9, "PartSorbelsLightOff", "", {B, B, Q9}, "", ""},
    {"YNNYBY", 'S', SWITCH, "ExchangeSorbelPosition", "", {Y, SWITCH}, "4:19", ""},
    {"YNNYY", 'S', "Connect the light off sensor's socket to Hub directly by dual pogo pin cable. Is the sensor light on?",
        "RemoveProblemSorbel", "", {Y, "Connect the light off sensor's socket to Hub directly by dual pogo pin cable. Is "
        "the sensor light on?"}, "4:19 4:20", ""},
    {"YNNYYY", 'S', nullptr, "RemoveProblemSorbel", "", {Y}, "4:19 4:20 4:20d", "R:The socket closer to the Hub has problem. "
        "Please send the report file to us."},
    {"YNNYYN", 'S', nullptr, "RemoveProblemSorbel", "", {N}, "4:19 4:20 4:20d", "R:This socket has problem. Please send the "
        "report file to us."},
    {"YNNYYNB", 'S', SWITCH, "ExchangeSorbelPosition", "", {B, B, SWITCH}, "4:19", ""},
    // Sub-flow 5: dark sensors in scattered sockets.
    {"YNNNY", 'S', SWITCH, "ExchangeSorbelPosition", "", {Y, SWITCH}, "5:17", ""},
    {"YNNNYN", 'S', SWITCH, "ExchangeSorbelPosition", "", {N}, "5:17 5:17d", "R:The light off sorbel sensor has problem, "
        "please send the report file to us."},
    {"YNNNYB", 'S', Q10, "SensorRandomLightOff", "", {B, B, Q10}, "", ""},
    {"YNNNYBY", 'S', SWITCH, "ExchangeSorbelPosition", "", {Y, SWITCH}, "5:17", ""},
    {"YNNNYY", 'S', "Connect the socket with light off sensor to Hub directly by dual pogo pin cable. Is sorbel sensor light "
        "on?", "ModuleDirectLinkHub", "", {Y, "Connect the socket with light off sensor to Hub directly by dual pogo pin "
        "cable. Is sorbel sensor light on?"}, "5:17 5:18", ""},
    {"YNNNYYY", 'S', nullptr, "ModuleDirectLinkHub", "", {Y}, "5:17 5:18 5:18d", "R:The socket closer to the Hub has problem. "
        "Please send the report file to us."},
    {"YNNNYYN", 'S', nullptr, "ModuleDirectLinkHub", "", {N}, "5:17 5:18 5:18d", "R:This socket has problem. Please send the "
        "report file to us."},
    {"YNNNYYB", 'S', SWITCH, "ExchangeSorbelPosition", "", {B, B, SWITCH}, "5:17", ""},
    // Sub-flow 6: every sensor flashes slowly.
    {"YNNNNY", 'S', "Replug Hub's USB cable. Does the sorbel sensor turn to breathing mode?", "ReplugUSB", "",
        {Y, "Replug Hub's USB cable. Does the sorbel sensor turn to breathing mode?"}, "6:22", ""},
    {"YNNNNYY", 'S', nullptr, "ReplugUSB", "", {Y}, "6:22 6:22d", "R:The system is not properly connected. Please send report "
        "file to us"},
    {"YNNNNYB", 'S', Q11, "AllSlowFlash", "m:AllSlowFlash", {B, B, Q11}, "", ""},
    {"YNNNNYN", 'S', "Connect any socket to Hub directly, then replug Hub's USB cable. Does the sorbel sensor turn to "
        "breathing status?", "ModuleDirectLinkHub", "", {N, "Connect any socket to Hub directly, then replug Hub's USB cable. "
        "Does the sorbel sensor turn to breathing status?"}, "6:22 6:23", ""},
    {"YNNNNYNB", 'S', "Replug Hub's USB cable. Does the sorbel sensor turn to breathing mode?", "ReplugUSB", "",
        {B, B, "Replug Hub's USB cable. Does the sorbel sensor turn to breathing mode?"}, "6:22", ""},
    {"YNNNNYNY", 'S', ADD, "AddInOnePiece", "", {Y, ADD}, "6:22 6:23 6:24", ""},
    {"YNNNNYNYN", 'S', ADD, "AddInOnePiece", "", {N}, "6:22 6:23 6:24 6:24d", "R:Incorrect operation. Please send report file "
        "to us"},
    {"YNNNNYNYB", 'S', nullptr, "ModuleDirectLinkHub", "", {B, B, "Connect any socket to Hub directly, then replug Hub's USB "
        "cable. Does the sorbel sensor turn to breathing status?"}, "6:22 6:23", ""},
    {"YNNNNYNN", 'S', "Change to another Hub and USB cable and connect to computer. Does the sorbel sensor turn to breathing "
        "status?", "ChangeNewUSBCable", "", {N, "Change to another Hub and USB cable and connect to computer. Does the sorbel "
        "sensor turn to breathing status?"}, "6:22 6:23 6:25", ""},
    {"YNNNNYNNY", 'S', nullptr, "ChangeNewUSBCable", "", {Y}, "6:22 6:23 6:25 6:25d", "R:Hub has problem. Please send report "
        "file to us."},
    {"YNNNNYNNB", 'S', "Connect any socket to Hub directly, then replug Hub's USB cable. Does the sorbel sensor turn to "
        "breathing mode?", "ModuleDirectLinkHub", "", {B, B, "Connect any socket to Hub directly, then replug Hub's USB cable. "
        "Does the sorbel sensor turn to breathing mode?"}, "6:22 6:23", ""},
    {"YNNNNYNYY", 'S', "Connect the socket with slow flashing sensor to Hub directly by dual pogo pin cable. Does the sorbel "
        "sensor turn to breathing status?", "ModuleDirectLinkHub", "", {Y, "Connect the socket with slow flashing sensor to "
        "Hub directly by dual pogo pin cable. Does the sorbel sensor turn to breathing status?"}, "6:22 6:23 6:24 6:26", ""},
    {"YNNNNYNYYY", 'S', nullptr, "ModuleDirectLinkHub", "", {Y}, "6:22 6:23 6:24 6:26 6:26d", "R:The previous socket which is "
        "closer to the Hub has problem, please send the report file to us."},
    {"YNNNNYNYYB", 'S', ADD, "AddInOnePiece", "", {B, B, ADD}, "6:22 6:23 6:24", ""},
    {"YNNNNYNYYN", 'S', "Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing "
        "status?", "ExchangeSorbelPosition", "", {N, "Switch the sorbel sensor in slow flashing mode to another socket. Does "
        "the sensor turn to breathing status?"}, "6:22 6:23 6:24 6:26 6:27", ""},
    {"YNNNNYNYYNY", 'S', nullptr, "ExchangeSorbelPosition", "", {Y}, "6:22 6:23 6:24 6:26 6:27 6:27d", nullptr},
    {"YNNNNYNYYNN", 'S', nullptr, "ExchangeSorbelPosition", "", {N}, "6:22 6:23 6:24 6:26 6:27 6:27d", nullptr},
    {"YNNNNYNYYNB", 'S', "Connect the socket with slow flashing sensor to Hub directly by dual pogo pin cable. Does the "
        "sorbel sensor turn to breathing mode?", "ModuleDirectLinkHub", "", {B, B, "Connect the socket with slow flashing "
        "sensor to Hub directly by dual pogo pin cable. Does the sorbel sensor turn to breathing mode?"},
        "6:22 6:23 6:24 6:26", ""},
    {"YNNNNYNNN", 'S', "Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing "
        "status?", "ExchangeSorbelPosition", "", {N, "Switch the sorbel sensor in slow flashing mode to another socket. Does "
        "the sensor turn to breathing status?"}, "6:22 6:23 6:25 6:28", ""},
    {"YNNNNYNNNY", 'S', nullptr, "ExchangeSorbelPosition", "", {Y}, "6:22 6:23 6:25 6:28 6:28d", nullptr},
    {"YNNNNYNNNN", 'S', nullptr, "ExchangeSorbelPosition", "", {N}, "6:22 6:23 6:25 6:28 6:28d", nullptr},
    {"YNNNNYNNNB", 'S', "Change to another Hub if possible, and/or USB cable, then replug Hub's USB cable. Does the sorbel "
        "sensor turn to breathing mode?", "ChangeNewUSBCable", "", {B, B, "Change to another Hub if possible, and/or USB "
        "cable, then replug Hub's USB cable. Does the sorbel sensor turn to breathing mode?"}, "6:22 6:23 6:25", ""},
    {"YNNNNYNNNBY", 'S', nullptr, "ChangeNewUSBCable", "", {Y}, "6:22 6:23 6:25 6:25d", "R:Hub has problem. Please send report "
        "file to us."},
    // Sub-flow 7: slowly flashing sensors in neighbouring sockets.
    {"YNNNNNY", 'S', SLOW, "ExchangeSorbelPosition", "", {Y, SLOW}, "7:31", ""},
    {"YNNNNNYN", 'S', SLOW, "ExchangeSorbelPosition", "", {N}, "7:31 7:31d", "R:The sorbel sensor has problem. Please send the "
        "report file to us."},
    {"YNNNNNYB", 'S', Q12, "PartSlowBackground", "m:PartSlowFlash", {B, B, Q12}, "", ""},
    {"YNNNNNYY", 'S', "Connect the socket in which the sorbel sensor flashes slowly to Hub directly. Does the sorbel sensor "
        "turn to breathing status?", "ModuleDirectLinkHub", "", {Y, "Connect the socket in which the sorbel sensor flashes "
        "slowly to Hub directly. Does the sorbel sensor turn to breathing status?"}, "7:31 7:32", ""},
    {"YNNNNNYYY", 'S', nullptr, "ModuleDirectLinkHub", "", {Y}, "7:31 7:32 7:32d", nullptr},
    {"YNNNNNYYN", 'S', nullptr, "ModuleDirectLinkHub", "", {N}, "7:31 7:32 7:32d", nullptr},
    {"YNNNNNYYB", 'S', "Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing "
        "mode?", "ExchangeSorbelPosition", "", {B, B, "Switch the sorbel sensor in slow flashing mode to another socket. Does "
        "the sensor turn to breathing mode?"}, "7:31", ""},
    // Sub-flow 8: slowly flashing sensors in scattered sockets.
    {"YNNNNNNY", 'S', SLOW, "ExchangeSorbelPosition", "", {Y, SLOW}, "8:29", ""},
    {"YNNNNNNYN", 'S', SLOW, "ExchangeSorbelPosition", "", {N}, "8:29 8:29d", "R:The sorbel sensor has problem. Please send "
        "the report file to us."},
    {"YNNNNNNYB", 'S', Q13, "RandomSlowBackground", "m:RandomSlowFlash", {B, B, Q13}, "", ""},
    {"YNNNNNNYY", 'S', "Connect the socket in which the sorbel sensor flashes slowly to Hub directly. Does the slow flashing "
        "sensor turn to breathing status?", "ModuleDirectLinkHub", "", {Y, "Connect the socket in which the sorbel sensor "
        "flashes slowly to Hub directly. Does the slow flashing sensor turn to breathing status?"}, "8:29 8:30", ""},
    {"YNNNNNNYYY", 'S', nullptr, "ModuleDirectLinkHub", "", {Y}, "8:29 8:30 8:30d", nullptr},
    {"YNNNNNNYYN", 'S', nullptr, "ModuleDirectLinkHub", "", {N}, "8:29 8:30 8:30d", nullptr},
    {"YNNNNNNYYB", 'S', "Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing "
        "status?", "ExchangeSorbelPosition", "", {B, B, "Switch the sorbel sensor in slow flashing mode to another socket. "
        "Does the sensor turn to breathing status?"}, "8:29", ""},
};
// clang-format on

// The reports whose rows above leave the text to this list (long rows kept short).
struct Told {
    // Compared by content with Walk::path, so the whole path has to match, letter for letter.
    const char* path;
    const char* told;
};
// A row of kWalks with a null text needs its entry here. Without one the text stays empty and the
// walk is checked as if nothing were to be told, which fails when the report form opens. Only
// reports can stand here, since the "R:" tag is put in front of what is found.
const Told kToldElsewhere[] = {
    {"YNNNNYNYYNY", SLOWSOCK},
    {"YNNNNYNYYNN", SLOWSENS},
    {"YNNNNYNNNY", SLOWSOCK},
    {"YNNNNYNNNN", SLOWSENS},
    {"YNNNNNYYY", CLOSER},
    {"YNNNNNYYN", THIS},
    {"YNNNNNNYYY", SLOWSOCK},
    {"YNNNNNNYYN", THIS},
};

// Writes the shared history in the form of Walk::history, with one space between entries: step 8
// of sub-flow 2 and its diagnosis give "2:8 2:8d". An empty history gives an empty text, which is
// what the main steps expect.
QString historyText()
{
    QStringList out;
    for (const auto& r : TroubleShootObj::instance()->history())
        out << QStringLiteral("%1:%2%3").arg(r.subFlow).arg(r.step).arg(r.diagnosis ? "d" : "");
    return out.join(' ');
}

// Plays one row and compares what the user meets after its last click. A failed ASSERT returns
// from this function only, so the loop in the test still goes on with the next walk.
void walkAndCheck(const Walk& walk)
{
    // The history lives in the shared TroubleShootObj, so entries left by an earlier walk would
    // show up in the next. YNNY expects "4:19" alone, although the walk before it ended with three
    // entries of sub-flow 3.
    tstest::Env env;
    TroubleShootWizard* w = env.toQuestions();
    // Gives the empty path its starting point, since the loop below does not run for it.
    QByteArray before = env.log();
    const QString path = QString::fromLatin1(walk.path);
    for (int i = 0; i < path.size(); ++i) {
        // The log mark, the warnings and the report form are reset before each click, so what is
        // checked later belongs to the last click alone. In NYNB the No opens the report form;
        // without hide() it would still be visible after Back, where nothing is to be told.
        before = env.log();
        env.prompts.texts.clear();
        w->mailGui()->hide();
        // Y and N press their buttons and any other letter presses Back, so a mistyped letter does
        // not stop a walk but sends it another way.
        const QChar c = path[i];
        (c == 'Y' ? w->yesButton() : c == 'N' ? w->noButton() : w->backButton())->click();
    }
    // The casts bring both pages to their base class, which gives the conditional one type and
    // lets the checks below be written once for either page.
    TroubleShootPage* page = walk.page == 'H' ? static_cast<TroubleShootPage*>(w->hubPage())
                                              : static_cast<TroubleShootPage*>(w->sorbelPage());
    TroubleShootPage* other = walk.page == 'H' ? static_cast<TroubleShootPage*>(w->sorbelPage())
                                               : static_cast<TroubleShootPage*>(w->hubPage());
    // isVisible() is also false while the window around the page is not shown, so this covers the
    // wizard being on the screen.
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(other->isVisible());
    if (walk.question) {
        EXPECT_EQ(page->questionLabel()->text(), QString::fromUtf8(walk.question));
    }
    TroubleShootObj* obj = TroubleShootObj::instance();
    // A name the store does not know ends the walk here, before the pointer is used for its key.
    const QPixmap* bg = obj->picture(QString::fromLatin1(walk.background));
    ASSERT_NE(bg, nullptr) << walk.background;
    // Copies of one pixmap share their cacheKey(), so this checks that the label shows the very
    // picture held by the store. The same image loaded a second time would have another key and
    // fail.
    EXPECT_EQ(page->backgroundLabel()->pixmap(Qt::ReturnByValue).cacheKey(), bg->cacheKey()) << walk.background;
    const QString led = QString::fromLatin1(walk.led);
    // isHidden() asks about the label itself and not about the windows around it. An LED that is
    // only cleared, but not hidden, does not pass.
    if (led.isEmpty()) {
        EXPECT_TRUE(page->ledLabel()->isHidden());
    } else if (led.startsWith("m:")) {
        EXPECT_FALSE(page->ledLabel()->isHidden());
        // Pointers are compared: the label has to play the store's own movie object, not another
        // one with the same frames.
        EXPECT_EQ(page->ledLabel()->movie(), obj->movie(led.mid(2)));
    } else {
        EXPECT_FALSE(page->ledLabel()->isHidden());
        EXPECT_EQ(page->ledLabel()->pixmap(Qt::ReturnByValue).cacheKey(), obj->picture(led.mid(2))->cacheKey());
    }
    // Builds the bytes the log must have gained, with a line feed after each line. For the path N
    // that is N16, a line feed, Q5 and a line feed.
    QByteArray expectedLog;
    for (const char* line : walk.log)
        expectedLog += QByteArray(line) + '\n';
    const QByteArray after = env.log();
    // The earlier content must still be the beginning of the log, or mid() would cut at the wrong
    // place and the comparison would mean nothing. The rest is compared whole, so an extra line
    // fails as well as a missing one.
    ASSERT_TRUE(after.startsWith(before));
    EXPECT_EQ(after.mid(before.size()), expectedLog);
    EXPECT_EQ(historyText(), QString::fromLatin1(walk.history));

    // Null and an empty text both become an empty QString here, so the search below has to ask the
    // pointer itself.
    QString told = walk.told ? QString::fromUtf8(walk.told) : QString();
    if (!walk.told) {
        for (const Told& t : kToldElsewhere)
            if (qstrcmp(t.path, walk.path) == 0)
                told = QStringLiteral("R:") + QString::fromUtf8(t.told);
    }
    // A report shows in the form's tip label and must come without a warning box.
    if (told.startsWith("R:")) {
        EXPECT_TRUE(w->mailGui()->isVisible());
        EXPECT_EQ(w->mailGui()->tipLabel()->text(), told.mid(2));
        EXPECT_TRUE(env.prompts.texts.isEmpty());
    } else if (told.startsWith("W:")) {
        EXPECT_FALSE(w->mailGui()->isVisible());
        // Exactly one warning is allowed. The list was emptied before the last click, so a text
        // told twice by that click would fail.
        EXPECT_EQ(env.prompts.texts, QStringList{told.mid(2)});
    } else {
        // The last click only moved on or back, so neither way of telling the user anything may
        // have been used.
        EXPECT_FALSE(w->mailGui()->isVisible());
        EXPECT_TRUE(env.prompts.texts.isEmpty());
    }
}

// One process walks them all: each walk starts a fresh wizard.
TEST(TroubleShootDecisions, EveryWalkShowsItsQuestionPicturesLogLinesHistoryAndDiagnosis)
{
    // No row relies on the one before it, so rows can be added or moved without touching the
    // others.
    for (const Walk& walk : kWalks) {
        // The checks sit in one function shared by the rows, so without this trace a failure would
        // not tell which walk it belongs to.
        SCOPED_TRACE(std::string("path \"") + walk.path + "\"");
        walkAndCheck(walk);
    }
}

TEST(TroubleShootDecisions, NormalStatusIsToldAgainOnEveryYes)
{
    tstest::Env env;
    TroubleShootWizard* w = env.toQuestions();
    // The first Yes only moves from Q7 to Q15. The second and third answer Q15 itself, so three
    // clicks give two warnings.
    w->yesButton()->click();
    w->yesButton()->click();
    w->yesButton()->click();
    EXPECT_EQ(env.prompts.texts,
        QStringList(
            {QStringLiteral("The device is in normal status."), QStringLiteral("The device is in normal status.")}));
    // The step is still 15, the number of Q15: the warning does not move the wizard, which is why
    // the question can be answered again.
    EXPECT_EQ(w->step(), 15);
}

TEST(TroubleShootDecisions, AClickOnAnEmptyHistoryChangesNothing)
{
    tstest::Env env;
    TroubleShootWizard* w = env.toQuestions();
    // Leads to Q5, where the Yes below enters sub-flow 1 at its step 6.
    w->noButton()->click();
    w->yesButton()->click();  // sub-flow 1
    // Takes the entries away while the wizard still stands in sub-flow 1, so the clicks below find
    // no step to go by.
    TroubleShootObj::instance()->clearHistory();
    const QString shown = w->hubPage()->questionLabel()->text();
    // With its entry present, Yes would give a warning and No would open the report form, as in
    // NYY and NYN. Without it the three buttons must do nothing at all.
    for (QPushButton* b : {w->yesButton(), w->noButton(), w->backButton()})
        b->click();
    EXPECT_EQ(w->hubPage()->questionLabel()->text(), shown);
    // The sub-flow is not left either: an empty history is not taken for a return to the main
    // steps.
    EXPECT_EQ(w->subFlow(), 1);
    EXPECT_TRUE(env.prompts.texts.isEmpty());
    EXPECT_FALSE(w->mailGui()->isVisible());
}

}  // namespace decisionstest
