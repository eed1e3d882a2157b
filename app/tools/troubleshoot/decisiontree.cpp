/*
 * Holds the troubleshooting questionnaire as one constant table and looks up its questions. A cell
 * is one question with its picture names and three outcomes: the first for yes, the second for no,
 * the third for going back. Flow 0 is the main line of questions; its SubFlow outcomes name flows
 * 1 to 8, which hold the detailed checks. For such an outcome, firstStep() turns the flow number
 * into an opening step, and findCell() turns flow and step into the cell. The table is constant,
 * so the lookups need no order of calls.
 */
#include "app/tools/troubleshoot/decisiontree.h"

#include <QtGlobal>

#include <iterator>

namespace troubleshoot {
namespace {

// clang-format off
const Cell kCells[] = {
    {0, 7, kHubContext, QT_TRANSLATE_NOOP("TroubleShootHubPage", "Is Hub working (breathing status)?"), "HubBreath", Led::Movie, "HubBreath",
        {Outcome::Special, 15},
        {Outcome::Step, 5},
        {Outcome::Special, 4}},
    {0, 5, kHubContext, QT_TRANSLATE_NOOP("TroubleShootHubPage", "Is Hub LED light off?"), "HubOffBackground", Led::Picture, "HubLightOff",
        {Outcome::SubFlow, 1},
        {Outcome::Step, 6},
        {Outcome::Step, 7}},
    {0, 6, kHubContext, QT_TRANSLATE_NOOP("TroubleShootHubPage", "Is Hub fast flashing (5Hz) continuously for more than 1 minute?"), "HubFastFlash", Led::Movie, "HubFastFlash",
        {Outcome::SubFlow, 2},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootWizard", "Unknown Hub error. Please send report file to us."), kWizardContext},
        {Outcome::Step, 5}},
    {0, 15, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Are all sorbel sensors' lights in breathing mode?"), "SorbelBreath", Led::Movie, "SorbelBreath",
        {Outcome::Warning, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The device is in normal status."), kSorbelContext},
        {Outcome::Step, 8},
        {Outcome::Special, 7}},
    {0, 8, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Are all sorbel sensors light off?"), "AllSensorsLightOff", Led::Hidden, nullptr,
        {Outcome::SubFlow, 3},
        {Outcome::Step, 9},
        {Outcome::Step, 15}},
    {0, 9, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Are the light off sorbel sensors located in neighboring sockets?"), "PartSorbelsLightOff", Led::Hidden, nullptr,
        {Outcome::SubFlow, 4},
        {Outcome::Step, 10},
        {Outcome::Step, 8}},
    {0, 10, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Are the light off sorbel sensors located in scattered sockets?"), "SensorRandomLightOff", Led::Hidden, nullptr,
        {Outcome::SubFlow, 5},
        {Outcome::Step, 11},
        {Outcome::Step, 9}},
    {0, 11, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Are all sorbel sensors flashing slowly?"), "AllSlowFlash", Led::Movie, "AllSlowFlash",
        {Outcome::SubFlow, 6},
        {Outcome::Step, 12},
        {Outcome::Step, 10}},
    {0, 12, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Are sorbel sensors in slow flashing mode located in neighboring sockets?"), "PartSlowBackground", Led::Movie, "PartSlowFlash",
        {Outcome::SubFlow, 7},
        {Outcome::Step, 13},
        {Outcome::Step, 11}},
    {0, 13, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Are sorbel sensors in slow flashing mode located in scattered sockets?"), "RandomSlowBackground", Led::Movie, "RandomSlowFlash",
        {Outcome::SubFlow, 8},
        {Outcome::Step, 14},
        {Outcome::Step, 12}},
    {0, 14, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Is there any sorbel sensor with light constantly on?"), "ConstLightBackground", Led::Picture, "SorbelConstLight",
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The sorbel sensor with light constantly on has problem. Please send report fileto us."), kSorbelContext},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootWizard", "Unknown sorbel sensor error. Please send report file to us."), nullptr},
        {Outcome::Step, 13}},
    {1, 6, kHubContext, QT_TRANSLATE_NOOP("TroubleShootHubPage", "Connect to computer using another USB cable and check if Hub's LED light is on?"), "ChangeNewUSBCable", Led::Hidden, nullptr,
        {Outcome::Warning, 0, QT_TRANSLATE_NOOP("TroubleShootHubPage", "Please replace the original USB cable."), kHubContext},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootHubPage", "Hub has problem. Please send report file to us."), kHubContext},
        {Outcome::Leave, 0}},
    {2, 8, kHubContext, QT_TRANSLATE_NOOP("TroubleShootHubPage", "Is this the first time that the Hub is connected to Wifi?"), "HubFirstTimeConnectWifi", Led::Hidden, nullptr,
        {Outcome::Warning, 0, QT_TRANSLATE_NOOP("TroubleShootHubPage", "Please config Hub's Wifi SSID and Password."), kHubContext},
        {Outcome::Step, 9},
        {Outcome::Leave, 0}},
    {2, 9, kHubContext, QT_TRANSLATE_NOOP("TroubleShootHubPage", "Is your Wifi name(SSID) or Wifi password changed?"), "WifiSSIDPassChanged", Led::Hidden, nullptr,
        {Outcome::Warning, 0, QT_TRANSLATE_NOOP("TroubleShootHubPage", "Please reconfig Hub's Wifi SSID and Password."), kHubContext},
        {Outcome::Step, 10},
        {Outcome::Step, 8}},
    {2, 10, kHubContext, QT_TRANSLATE_NOOP("TroubleShootHubPage", "Please restart Wifi router and replug Hub's USB cable, then setup Wifi connection, is Hub's LED still in fast flashing status over 1 minutes?"), "RestartHubRouter", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootHubPage", "Hub has problem. Please send report file to us."), kHubContext},
        {Outcome::Warning, 0, QT_TRANSLATE_NOOP("TroubleShootHubPage", "Please change router."), kHubContext},
        {Outcome::Step, 9}},
    {3, 11, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Connect any socket to Hub directly, then replug Hub's USB cable. Is sorbel sensor light on?"), "ModuleDirectLinkHub", Led::Hidden, nullptr,
        {Outcome::Step, 12},
        {Outcome::Step, 13},
        {Outcome::Leave, 0}},
    {3, 12, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Connect another socket to current socket, then replug Hub's USB cable, and check if the sorbel sensor turns to breathing mode. Repeat this action until a problematic socket is found. Is the problematic socket located? "), "AddInOnePiece", Led::Hidden, nullptr,
        {Outcome::Step, 14},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Incorrect operation. Please send report file to us."), kSorbelContext},
        {Outcome::Step, 11}},
    {3, 13, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Change to another Hub if possible, and/or USB cable and connect to computer again. Is the sensor light on?"), "ExchangeSorbelPosition", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Hub has problem. Please send report file to us."), kSorbelContext},
        {Outcome::Step, 16},
        {Outcome::Step, 11}},
    {3, 14, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Connect the light off sorbel sensor's socket to Hub directly by dual pogo pin cable. Is the sensor light on?"), "ModuleDirectLinkHub", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The socket closer to the Hub has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Step, 15},
        {Outcome::Step, 12}},
    {3, 15, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Switch the light off sorbel sensor to another socket where sorbel sensor works. Does the sensor's light turn to breathing mode?"), "ExchangeSorbelPosition", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The socket has problem. Please send report file to us."), kSorbelContext},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The sensor with light off has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Step, 14}},
    {3, 16, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Switch the light off sorbel sensor to another socket where  sorbel sensor works. Does the sensor's light turn to breathing mode?"), "ExchangeSorbelPosition", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The socket has problem. Please send report file to us."), kSorbelContext},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The sensor with light off has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Step, 13, nullptr, nullptr, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Change to another Hub if possible, and/or USB cable, then replug Hub's USB cable. Is sorbel sensor light on?"), "ChangeNewUSBCable"}},
    {4, 19, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Switch the light off sorbel sensor to another socket where sorbel sensor works. Does the sensor's light turn to breathing mode?"), "ExchangeSorbelPosition", Led::Hidden, nullptr,
        {Outcome::Step, 20},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The sensor with light off has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Leave, 0}},
    {4, 20, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Connect the light off sensor's socket to Hub directly by dual pogo pin cable. Is the sensor light on?"), "RemoveProblemSorbel", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The socket closer to the Hub has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "This socket has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Step, 19}},
    {5, 17, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Switch the light off sorbel sensor to another socket where sorbel sensor works. Does the sensor's light turn to breathing mode?"), "ExchangeSorbelPosition", Led::Hidden, nullptr,
        {Outcome::Step, 18},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The light off sorbel sensor has problem, please send the report file to us."), kSorbelContext},
        {Outcome::Leave, 0}},
    {5, 18, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Connect the socket with light off sensor to Hub directly by dual pogo pin cable. Is sorbel sensor light on?"), "ModuleDirectLinkHub", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The socket closer to the Hub has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "This socket has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Step, 17}},
    {6, 22, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Replug Hub's USB cable. Does the sorbel sensor turn to breathing mode?"), "ReplugUSB", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The system is not properly connected. Please send report file to us"), kSorbelContext},
        {Outcome::Step, 23},
        {Outcome::Leave, 0}},
    {6, 23, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Connect any socket to Hub directly, then replug Hub's USB cable. Does the sorbel sensor turn to breathing status?"), "ModuleDirectLinkHub", Led::Hidden, nullptr,
        {Outcome::Step, 24},
        {Outcome::Step, 25},
        {Outcome::Step, 22}},
    {6, 24, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Connect another socket to current socket, then replug Hub's USB cable, and check if the sorbel sensor turns to breathing mode. Repeat this action until a problematic socket is found. Is the problematic socket located? "), "AddInOnePiece", Led::Hidden, nullptr,
        {Outcome::Step, 26},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Incorrect operation. Please send report file to us"), kSorbelContext},
        {Outcome::Step, 23}},
    {6, 25, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Change to another Hub and USB cable and connect to computer. Does the sorbel sensor turn to breathing status?"), "ChangeNewUSBCable", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Hub has problem. Please send report file to us."), kSorbelContext},
        {Outcome::Step, 28},
        {Outcome::Step, 23, nullptr, nullptr, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Connect any socket to Hub directly, then replug Hub's USB cable. Does the sorbel sensor turn to breathing mode?"), nullptr}},
    {6, 26, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Connect the socket with slow flashing sensor to Hub directly by dual pogo pin cable. Does the sorbel sensor turn to breathing status?"), "ModuleDirectLinkHub", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The previous socket which is closer to the Hub has problem, please send the report file to us."), kSorbelContext},
        {Outcome::Step, 27},
        {Outcome::Step, 24}},
    {6, 27, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing status?"), "ExchangeSorbelPosition", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The socket which has the sensors flashing in slow mode has problem. Please send report file to us."), kSorbelContext},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The sorbel sensor in slow flashing mode has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Step, 26, nullptr, nullptr, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Connect the socket with slow flashing sensor to Hub directly by dual pogo pin cable. Does the sorbel sensor turn to breathing mode?"), nullptr}},
    {6, 28, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing status?"), "ExchangeSorbelPosition", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The socket which has the sensors flashing in slow mode has problem. Please send report file to us."), kSorbelContext},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The sorbel sensor in slow flashing mode has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Step, 25, nullptr, nullptr, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Change to another Hub if possible, and/or USB cable, then replug Hub's USB cable. Does the sorbel sensor turn to breathing mode?"), nullptr}},
    {7, 31, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Switch the slow flashing sensor to another socket in which the sorbel sensor works properly. Does the problematic sensor turn to breathing mode?"), "ExchangeSorbelPosition", Led::Hidden, nullptr,
        {Outcome::Step, 32},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The sorbel sensor has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Leave, 0}},
    {7, 32, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Connect the socket in which the sorbel sensor flashes slowly to Hub directly. Does the sorbel sensor turn to breathing status?"), "ModuleDirectLinkHub", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The socket closer to the Hub has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "This socket has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Step, 31, nullptr, nullptr, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing mode?"), nullptr}},
    {8, 29, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Switch the slow flashing sensor to another socket in which the sorbel sensor works properly. Does the problematic sensor turn to breathing mode?"), "ExchangeSorbelPosition", Led::Hidden, nullptr,
        {Outcome::Step, 30},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The sorbel sensor has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Leave, 0}},
    {8, 30, kSorbelContext, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Connect the socket in which the sorbel sensor flashes slowly to Hub directly. Does the slow flashing sensor turn to breathing status?"), "ModuleDirectLinkHub", Led::Hidden, nullptr,
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "The socket which has the sensors flashing in slow mode has problem. Please send report file to us."), kSorbelContext},
        {Outcome::Report, 0, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "This socket has problem. Please send the report file to us."), kSorbelContext},
        {Outcome::Step, 29, nullptr, nullptr, QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Switch the sorbel sensor in slow flashing mode to another socket. Does the sensor turn to breathing status?"), nullptr}},
};
// clang-format on

}  // namespace

// Both numbers form the key, because steps are reused between flows: step 6 is the fast flashing
// question in flow 0 and the other USB cable question in flow 1. A Step outcome carries a step but
// no flow, and in this table its target is a cell of the same flow. From (3, 11) a no gives step
// 13: findCell(3, 13) is the question about another Hub, while findCell(0, 13) asks about
// scattered slow flashing sensors. A new cell has to keep its pair unique and its Step targets
// within its flow.
const Cell* findCell(int subFlow, int step)
{
    // The loop variable must stay a reference: the address returned is that of the table entry,
    // and the address of a copy would dangle after the return. The first match wins, so a second
    // cell with the same pair could not be reached. For (3, 12) the scan passes the ninth entry,
    // (0, 12), because its flow differs, and stops at the seventeenth. The pointer stays valid for
    // the whole run of the program and must not be deleted.
    for (const Cell& c : kCells) {
        if (c.subFlow == subFlow && c.step == step)
            return &c;
    }
    // Null means that no cell has this pair, so the result needs a check before use. Numbers taken
    // from the table can lead here too: the opening question's third outcome is a Special with 4,
    // and flow 0 has no step 4. The 0 carried by Report, Warning and Leave outcomes is not a step
    // of any flow either. Step numbers also have a gap, as 21 is not used.
    return nullptr;
}

// Needed because a SubFlow outcome holds the number of a flow, not of a step. A yes at (0, 8)
// gives flow 3; firstStep(3) returns 11, and findCell(3, 11) is the question about connecting a
// socket directly to the Hub. The opening step cannot be worked out from the flow number: flow 4
// opens at 19, flow 5 at 17, flow 7 at 31 and flow 8 at 29.
int firstStep(int subFlow)
{
    // A sub-flow's first step is the first of its cells.
    for (const Cell& c : kCells) {
        // Position in the table decides, not the smallest step, so the order of rows within a
        // sub-flow matters. The opening cell of each sub-flow is also the one whose third outcome
        // is Leave. If (7, 32) stood above (7, 31), flow 7 would open at its second question, and
        // going back from there would lead to step 31 instead of out of the flow. The test for a
        // positive number shuts out the main flow: without it firstStep(0) would return 7. Rows of
        // different flows may change places freely, as flow 7 standing before flow 8 has no
        // effect.
        if (subFlow > 0 && c.subFlow == subFlow)
            return c.step;
    }
    // 0 stands for no opening step and is returned for flow 0, for negative numbers and for flows
    // above 8. It cannot be mistaken for a real step as long as no cell uses 0, a rule new rows
    // must keep. Passed on to findCell(), it gives null and not a wrong question. The main flow's
    // opening step therefore has to come from elsewhere than this function.
    return 0;
}

// Gives access to the whole table, for code that walks all questions rather than looking one up.
// Texts are source strings: QT_TRANSLATE_NOOP only marks them for extraction, so the reader has to
// translate them with the matching context. Pointers in a cell may be null; the LED picture name
// is null wherever the LED is Hidden. Some Step outcomes that go back carry wording of their own:
// the one from (3, 16) to step 13 has another question and picture than cell (3, 13) itself.
const Cell* cells(int* count)
{
    *count = int(std::size(kCells));
    // The array has no end marker, so the count is the only bound: valid indexes run from 0 to
    // count - 1, now 0 to 35. The compiler works out the size from the rows, so adding one needs
    // no change here. Flows stand in blocks, but steps are not sorted: flow 0 runs 7, 5, 6, 15, 8
    // and on to 14, so a binary search by step would fail. The table has static storage, so the
    // caller may keep the pointer but does not own it.
    return kCells;
}

}  // namespace troubleshoot
