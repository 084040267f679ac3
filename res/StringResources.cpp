/*
 * Holds the compiled-in texts in a constant table ordered by id and finds them by binary search.
 * The order is checked while compiling, because the search gives wrong answers on an unsorted
 * table. Nothing here changes at run time, so lookups need no lock and the returned views stay
 * valid for the whole run. Texts are handed out as stored: line breaks and the "%s" in entry 283
 * are left for the caller to deal with.
 */
#include "res/StringResources.h"

#include <algorithm>
#include <array>

namespace pst {
namespace {

// Sorted by id. 134 to 155 are the messages of the last-error codes 1 to 10, 100 to 103 and
// 300 to 307 (code 5 has none); 175 + n is the message of result code n.
constexpr auto kStrings = std::to_array<StringResourceEntry>({
    {101, "Tool list"},
    {129, "Tool list"},
    {131, "Tool list"},
    {133, "Error"},
    {134, "Serial port number error"},
    {135, "Baud rate error on serial port"},
    {136, "The serial port is repeatedly opened"},
    {137, "Failed to open the serial port"},
    {139, "Failed to modify the serial port configurations"},
    {140, "The operated serial port is not opened"},
    {141, "Failed to read the serial port"},
    {142, "Failed to write the serial port"},
    {143,
     "Failed to enable the serial port probably because it is\n occupied by some other "
     "software. Please change the \ncommunication port or close the software using the "
     "\nserial port"},
    {144, "Inadequate receive buffer size"},
    {145, "The lower layer reported the packet of zero in length"},
    {146, "Input too long data"},
    {147, "Operation timed out"},
    {148, "The card is offline"},
    {149, "Transmission errors"},
    {150, "The specified APP file doesn't exist"},
    {151, "The main control module is busy"},
    {152, "AT command execution error"},
    {153, "Memory request failed"},
    {154, "Download Password error"},
    {155, "The Flash Uart File does not exist"},
    {156, "The operation could not be completed."},
    {159, kToolTitle},
    {174, kToolTitle},
    {175, "Failed to write the serial port"},
    {176,
     "The FWT made no response, please check\n whether the FWT is out of order,\n and whether "
     "it is correctly\n connected to PC."},
    {177, "SPC code error occurs. Please enter a correct SPC code."},
    {178, "NV command execution failed."},
    {179, "Error! The NV entry to be modified is read-only!"},
    {180, "Error. No value is contained in the NV entry\nthat has been read."},
    {181, "Error! The operated NV entry does not exist!"},
    {182, "No free space to write new NV item."},
    {183, "Failed to allocate memory in the FWT."},
    {184, "Invalid  SPC Length"},
    {186, "NV operation error occurred."},
    {187, "The FWT can't identify the issued NV command."},
    {188, "NV command parameter error"},
    {189, "PRL fragment order error"},
    {190, "PRL data too long"},
    {191, "The PRL read buffer overflowed."},
    {192, "The PRL number that was read is inconsistent\nwith the expected one."},
    {193, "The PRL data of the FWT is invalid."},
    {196, "The FWT doesn't support this function."},
    {213, "DIAG error string"},
    {214, "DIAG error string"},
    {215, "DIAG error string"},
    {216, "DIAG error string"},
    {273, "Download Tool"},
    {274, "SysConfig"},
    {283, "About %s(&A)..."},
    {447, "输出窗口"},
    {448, "在线帮助"},
    {569, "Failed to initialize the COM library!"},
    {577, "Warning"},
    // Status-bar panes, then the prompts of the menu and toolbar commands.
    {32750, "Connect to the terminal"},
    {32751, "Disconnect from the terminal"},
    {32772, "SW Ver: XXX"},
    {32773, "HW Ver: XXX"},
    {32774, "ESN: XXX"},
    {32775, "Data Card"},
    {32776, "Open the help contents"},
    {32792, "Open the Korvan home page"},
    {32793, "Open the Korvan technical support page"},
    {57345, "Ready"},
    {57634, "Copy the selection to the clipboard"},
    {57635, "Cut the selection to the clipboard"},
    {57637, "Insert the clipboard contents"},
    {57643, "Undo the last action"},
    {57664, "Show the program information and version"},
    {57665, "Quit the application"},
    {57680, "Switch to the next window pane"},
    {57681, "Switch back to the previous window pane"},
    {59392, "Show or hide the toolbar"},
    {59393, "Show or hide the status bar"},
});

// Looks for the first neighbours where the left id is not below the right one; reaching the end
// means there are none. The pair 137, 139 passes, while a second 137 would match 137 >= 137 and
// stop the build. Comparing neighbours is enough to prove the whole order, so a new entry has to
// go in at its sorted place, not at the end.
static_assert(std::adjacent_find(kStrings.begin(), kStrings.end(),
                                 [](const auto& a, const auto& b) { return a.id >= b.id; }) ==
                  kStrings.end(),
              "string ids must be sorted and unique");

}  // namespace

// Ids have gaps, and a gap gives an empty view, not an error. Result code 10, for example, maps to
// 175 + 10 = 185, which has no entry, so its caller gets no text.
std::string_view StringResource(uint32_t id) {
    // Finds the first entry whose id is not below the wanted one, which need not be the wanted
    // one: 138 stops at 139.
    const auto* it = std::lower_bound(kStrings.begin(), kStrings.end(), id,
                                      [](const auto& e, uint32_t v) { return e.id < v; });
    // The end test must come first, since an id above 59393 leaves no entry to read. The id
    // comparison then rejects a neighbour found in place of a missing id.
    return (it != kStrings.end() && it->id == id) ? it->text : std::string_view();
}

// The span refers to the static table itself, so nothing is copied and it never dangles.
std::span<const StringResourceEntry> StringResourceTable() { return kStrings; }

}  // namespace pst
